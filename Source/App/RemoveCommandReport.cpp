#include "RemoveCommandReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ImportCommand {

using Import::TRemovedContainer;
using Import::TRemoveReport;

namespace {

QString ContainerText(const TRemovedContainer& container) {
    return (container.Group ? QStringLiteral("Safe Box Group \"") : QStringLiteral("Safe Box \"")) +
           container.Name + u'"';
}

QJsonArray ContainerArray(const std::vector<TRemovedContainer>& containers) {
    QJsonArray array;
    for (const TRemovedContainer& container : containers)
        array.append(QJsonObject{
            {"id", container.Id}, {"name", container.Name}, {"kind", container.Group ? "group" : "box"}});
    return array;
}

QByteArray TextReport(const TRemoveReport& report, bool dryRun) {
    QStringList lines;
    lines << (dryRun ? QStringLiteral("Would remove from %1 (dry run, nothing deleted)")
                     : QStringLiteral("Removed import from %1"))
                 .arg(report.Server);
    lines << QStringLiteral("Import Stamp: ") + report.Stamp;
    lines << QStringLiteral("Found: %1  Deleted: %2  Failed: %3  Not deleted: %4  Kept: %5")
                 .arg(report.Found)
                 .arg(report.Deleted)
                 .arg(report.Failed)
                 .arg(report.LeftNames.size())
                 .arg(report.Kept);
    if (dryRun) {
        for (const QString& record : report.Records)
            lines << QStringLiteral("Record: ") + record;
        for (const TRemovedContainer& container : report.EmptyContainers)
            lines << QStringLiteral("Left empty: ") + ContainerText(container);
    } else {
        for (const QString& name : report.DeletedNames)
            lines << QStringLiteral("Deleted: ") + name;
        for (const Import::TRecordFailure& failure : report.Failures)
            lines
                << QStringLiteral("Failed: %1: %2 (%3)").arg(failure.Name, failure.Message).arg(failure.Code);
        for (const QString& name : report.LeftNames)
            lines << QStringLiteral("Not deleted: ") + name;
        for (const TRemovedContainer& container : report.EmptyContainers)
            lines << QStringLiteral("Left empty: ") + ContainerText(container);
        for (const TRemovedContainer& container : report.DeletedContainers)
            lines << QStringLiteral("Deleted: ") + ContainerText(container);
        for (const QString& kept : report.KeptContainers)
            lines << QStringLiteral("Kept: ") + kept;
        for (const QString& error : report.ContainerErrors)
            lines << QStringLiteral("Container error: ") + error;
        if (report.PurgeAsked)
            lines << QStringLiteral("Purged: %1").arg(report.Purged);
        for (const QString& item : report.NotPurged)
            lines << QStringLiteral("Not purged: ") + item;
        if (!report.PurgeError.isEmpty())
            lines << QStringLiteral("Purge: ") + report.PurgeError;
    }
    if (!report.Error.isEmpty())
        lines << QStringLiteral("Stopped: ") + report.Error;
    if (!dryRun)
        lines << (report.Complete() ? QStringLiteral("Result: everything chosen was deleted")
                                    : QStringLiteral("Result: incomplete"));
    return lines.join(u'\n').toUtf8() + '\n';
}

QByteArray JsonReport(const TRemoveReport& report, bool dryRun) {
    QJsonArray failures;
    for (const Import::TRecordFailure& failure : report.Failures)
        failures.append(
            QJsonObject{{"name", failure.Name}, {"code", failure.Code}, {"message", failure.Message}});
    const QJsonObject json{
        {"dryRun", dryRun},
        {"stamp", report.Stamp},
        {"found", report.Found},
        {"deleted", report.Deleted},
        {"failed", report.Failed},
        {"kept", report.Kept},
        {"records", QJsonArray::fromStringList(report.Records)},
        {"deletedRecords", QJsonArray::fromStringList(report.DeletedNames)},
        {"notDeleted", QJsonArray::fromStringList(report.LeftNames)},
        {"failures", failures},
        {"leftEmpty", ContainerArray(report.EmptyContainers)},
        {"deletedContainers", ContainerArray(report.DeletedContainers)},
        {"keptContainers", QJsonArray::fromStringList(report.KeptContainers)},
        {"containerErrors", QJsonArray::fromStringList(report.ContainerErrors)},
        {"purgeAsked", report.PurgeAsked},
        {"purged", report.Purged},
        {"notPurged", QJsonArray::fromStringList(report.NotPurged)},
        {"purgeError", report.PurgeError},
        {"error", report.Error},
        {"complete", !dryRun && report.Complete()},
    };
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

QByteArray FormatRemoveReport(const TRemoveReport& report, TReportFormat format, bool dryRun) {
    return format == rfJson ? JsonReport(report, dryRun) : TextReport(report, dryRun);
}

QByteArray FormatStamps(const QStringList& stamps, TReportFormat format) {
    if (format == rfJson)
        return QJsonDocument(QJsonObject{{"stamps", QJsonArray::fromStringList(stamps)}})
                   .toJson(QJsonDocument::Compact) +
               '\n';
    QByteArray text;
    for (const QString& stamp : stamps)
        text += stamp.toUtf8() + '\n';
    return text;
}

} // namespace ImportCommand
