// The Import button: one press runs the import session over the current
// preview, and the report shows what it did.

#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.Session.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"
#include "Import.VLX.Questions.h"

#include <QCheckBox>
#include <QComboBox>

namespace Import {

namespace {

// Tabs that line the messages of short names up.
QString ReportTabs(const QString& name) {
    return QString(name.size() < 6 ? 3 : name.size() < 13 ? 2 : 1, u'\t');
}

} // namespace

void TMainImportWin5::ImportClicked() {
    ReportWin->Clear();
    if (FCurrentPage != spRemoveImport)
        RunImport();
}

void TMainImportWin5::RunImport() {
    TImportSettings settings;
    settings.Method = FMethod;
    // The CSV page keeps the window's method; "Back" from the destination
    // returns to the method on the KeePass pages only.
    settings.AskMethod = FCurrentPage != spCsv;
    settings.BackToMethod = FCurrentPage == spKdbx || FCurrentPage == spKdb || FCurrentPage == spXml;
    settings.Update = FCurrentPage == spCsv && chbUpdateAccounts->isChecked();
    settings.Connections = FConnections;
    FQuestions->StartRun(*FSession);
    const TImportReport report = FSession->Import(*FLoader, *FClient, settings);
    FMethod = settings.Method;

    if (report.Sending) {
        if (report.Error.isEmpty())
            AddImportStamp(report.Stamp);
        ShowReport(report);
    }
    if (FLoader->CountOfMarked() == 0 && FLoader->Count() > 0)
        FPreview->SetHeaderMark(MarkOff);
    UpdateButtons();
    ExportingStatus->Start(0);
    ExportingStatus->hide();
    gridAccounts->setFocus();
    gridAccounts->viewport()->update();
}

void TMainImportWin5::ShowReport(const TImportReport& report) {
    ReportWin->Clear();
    ReportWin->AddHeading(QStringLiteral("Imported to "));
    ReportWin->AddHeading(report.Method, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nImported signature: "));
    ReportWin->AddHeading(report.Stamp, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nOK:\t\t"));
    ReportWin->AddHeading(QString::number(report.Sent), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nErrs:\t\t"));
    ReportWin->AddHeading(QString::number(report.Errors), rsBold);
    // Failed and unsent records stay marked in the preview for another run.
    ReportWin->AddHeading(QStringLiteral("\r\nFailed:\t\t"));
    ReportWin->AddHeading(QString::number(report.Failed), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nNot sent:\t"));
    ReportWin->AddHeading(QString::number(report.NotSent), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\n"));
    ReportWin->AddHeading(QStringLiteral("Details:\r\n"), rsUnderline);
    ReportWin->AddHeading(QStringLiteral("\r\n"));
    for (const TContainerFailure& failure : report.ContainerErrors) {
        if (!failure.Prefix.isEmpty())
            ReportWin->AddDetail(failure.Prefix);
        ReportWin->AddDetail(failure.Name, rsBold);
        ReportWin->AddDetail(failure.Postfix + QStringLiteral("\r\n"));
    }
    for (const TRecordFailure& failure : report.Failures) {
        ReportWin->AddDetail(failure.Name + u':' + ReportTabs(failure.Name));
        ReportWin->AddDetail(failure.Message, rsItalic);
        ReportWin->AddDetail(QStringLiteral("\r\n"));
    }
    if (report.Fatal)
        ReportWin->AddDetail(QStringLiteral("\r\n**** Terminated by application ****"), rsBold);
    else if (report.Aborted || report.Canceled)
        ReportWin->AddDetail(QStringLiteral("\r\n**** Aborted by user ****"), rsBold);
    ReportWin->Render();
    ReportWin->exec();
}

void TMainImportWin5::AddImportStamp(const QString& stamp) {
    if (stamp.trimmed().isEmpty())
        return;
    int index = -1;
    for (int i = 0; i < cbxRevertBackPattern->count(); ++i)
        if (cbxRevertBackPattern->itemText(i).compare(stamp, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    if (index < 0) {
        cbxRevertBackPattern->addItem(stamp);
        index = cbxRevertBackPattern->count() - 1;
    }
    cbxRevertBackPattern->setCurrentIndex(index);
}

} // namespace Import
