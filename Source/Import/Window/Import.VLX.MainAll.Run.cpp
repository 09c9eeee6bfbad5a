// The Import button: one press runs the import session over the current
// preview, and the report shows what it did.

#include "Import.VLX.MainAll.h"

#include "CommonLoader.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.Session.h"
#include "Import.VLX.Application.h"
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
    // A fault ends the run with its box; the window is left as after any stopped run.
    if (FCurrentPage == spRemoveImport) {
        RemoveImport();
    } else if (!RunGuarded(this, [this] { RunImport(); })) {
        ExportingStatus->hide();
        UpdateButtons();
    }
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
    FQuestions->EndRun(report);
    FMethod = settings.Method;

    if (report.Sending) {
        if (report.Error.isEmpty())
            AddImportStamp(report.Stamp);
        ShowReport(report);
    }
    // Sent records were unmarked one by one: the header says what is left.
    FPreview->UpdateHeaderMark();
    UpdateButtons();
    ExportingStatus->Start(0);
    ExportingStatus->hide();
    gridAccounts->setFocus();
    gridAccounts->viewport()->update();
}

void TMainImportWin5::ShowReport(const TImportReport& report) {
    ReportWin->Clear();
    // Which server and container: an address changed between runs must show.
    ReportWin->AddHeading(QStringLiteral("Method:\t\t"));
    ReportWin->AddHeading(report.Method, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nServer:\t\t"));
    ReportWin->AddHeading(report.Server, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nTarget:\t\t"));
    ReportWin->AddHeading(TargetText(report.Target), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nImported signature: "));
    ReportWin->AddHeading(report.Stamp, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nOK:\t\t"));
    ReportWin->AddHeading(QString::number(report.Sent), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nErrs:\t\t"));
    ReportWin->AddHeading(QString::number(report.Errors), rsBold);
    // Failed and unsent records stay marked in the preview for another run.
    ReportWin->AddHeading(QStringLiteral("\r\nFailed:\t"));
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
