#include "ImportCommandReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ImportCommand {

using Import::TImportReport;

namespace {

QString ContainerLine(const Import::TContainerFailure& failure) {
    return failure.Prefix + failure.Name + failure.Postfix;
}

QByteArray TextReport(const TImportReport& report) {
    QStringList lines;
    lines << QStringLiteral("Method: %1").arg(report.Method);
    lines << QStringLiteral("Server: %1").arg(report.Server);
    lines << QStringLiteral("Target: %1").arg(Import::TargetText(report.Target));
    lines << QStringLiteral("Import Stamp: %1")
                 .arg(report.Stamp.isEmpty() ? QStringLiteral("(not used)") : report.Stamp);
    lines << QStringLiteral("Marked: %1  Sent: %2  Failed: %3  Not sent: %4  Already there: %5  Errors: %6")
                 .arg(report.Marked)
                 .arg(report.Sent)
                 .arg(report.Failed)
                 .arg(report.NotSent)
                 .arg(report.Resumed)
                 .arg(report.Errors);
    if (!report.MissingTags.isEmpty())
        lines << QStringLiteral("Tags missing on the server (%1): %2")
                     .arg(report.MayCreateTags ? QStringLiteral("created with the records")
                                               : QStringLiteral("no permission to create them"),
                          report.MissingTags.join(QStringLiteral(", ")));
    for (const Import::TContainerFailure& failure : report.ContainerErrors)
        lines << QStringLiteral("Container error: ") + ContainerLine(failure);
    for (const Import::TRecordFailure& failure : report.Failures)
        lines << QStringLiteral("Failed: %1: %2 (%3)").arg(failure.Name, failure.Message).arg(failure.Code);
    if (!report.Error.isEmpty())
        lines << (report.Fatal ? QStringLiteral("Import Error: ") : QStringLiteral("Stopped: ")) +
                     report.Error;
    lines << (report.Complete() ? QStringLiteral("Result: every record arrived")
                                : QStringLiteral("Result: incomplete"));
    return lines.join(u'\n').toUtf8() + '\n';
}

QByteArray JsonReport(const TImportReport& report) {
    QJsonArray containerErrors;
    for (const Import::TContainerFailure& failure : report.ContainerErrors)
        containerErrors.append(ContainerLine(failure));
    QJsonArray failures;
    for (const Import::TRecordFailure& failure : report.Failures)
        failures.append(
            QJsonObject{{"name", failure.Name}, {"code", failure.Code}, {"message", failure.Message}});
    const QJsonObject json{
        {"method", report.Method},
        {"target", report.Target},
        {"server", report.Server},
        {"stamp", report.Stamp},
        {"marked", report.Marked},
        {"sent", report.Sent},
        {"failed", report.Failed},
        {"notSent", report.NotSent},
        {"alreadyThere", report.Resumed},
        {"errors", report.Errors},
        {"missingTags", QJsonArray::fromStringList(report.MissingTags)},
        {"mayCreateTags", report.MayCreateTags},
        {"containerErrors", containerErrors},
        {"failures", failures},
        {"error", report.Error},
        {"fatal", report.Fatal},
        {"complete", report.Complete()},
    };
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

QByteArray FormatReport(const TImportReport& report, TReportFormat format) {
    return format == rfJson ? JsonReport(report) : TextReport(report);
}

} // namespace ImportCommand
