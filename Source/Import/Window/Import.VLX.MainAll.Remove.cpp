// The Remove Import page: the stamps on the server, the records of one stamp
// in the preview, and the Remove button, all through the removal session. The
// searches run on a worker thread behind the wait panel. The client's credential
// requests stay bound to the window's import session.

#include "Import.VLX.MainAll.h"

#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.ImportStampList.h"
#include "Import.Dlg.ReportWin.h"
#include "Import.RevertClasses.h"
#include "Import.Session.Remove.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"
#include "Import.VLX.Questions.h"
#include "VLX.Clients.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <thread>

namespace Import {

namespace {

// What the transport leaves for a request that Cancel stopped: libcurl's code for a
// transfer ended by its progress callback (CURLE_ABORTED_BY_CALLBACK).
constexpr int CancelledCode = 42;

// Flags the questions as removing for a scope.
class TRemoving {
public:
    explicit TRemoving(TWindowQuestions& questions) : FQuestions(questions) { FQuestions.SetRemoving(true); }
    ~TRemoving() { FQuestions.SetRemoving(false); }
    TRemoving(const TRemoving&) = delete;
    TRemoving& operator=(const TRemoving&) = delete;

private:
    TWindowQuestions& FQuestions;
};

} // namespace

void TMainImportWin5::ConnectRemovePage() {
    // Stamps can also be typed.
    cbxRevertBackPattern->setEditable(true);
    cbxRevertBackPattern->setInsertPolicy(QComboBox::NoInsert);
    panPleaseWait->setVisible(false);
    connect(btnRevertBackGetPattern, &QPushButton::clicked, this, &TMainImportWin5::SelectStampClicked);
    connect(btnLoadRecordsforRevert, &QPushButton::clicked, this, &TMainImportWin5::LoadRevertRecords);
    connect(cbxRevertBackPattern, &QComboBox::currentTextChanged, this, &TMainImportWin5::UpdateButtons);
    connect(cbxRevertBackPattern, &QComboBox::activated, this, [this](int index) {
        if (cbxRevertBackPattern->count() > 0 && index != FStoreBackPatternIdx &&
            btnLoadRecordsforRevert->isEnabled())
            LoadRevertRecords();
    });
    connect(cbxRevertBackPattern->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (btnLoadRecordsforRevert->isEnabled())
            LoadRevertRecords();
    });
}

bool TMainImportWin5::RunLongTimeTask(const QString& activity, TCommonLoader& loader,
                                      const std::function<bool()>& work) {
    SetLongTimeTask(true);
    stWhatIsDoing->setText(activity);
    std::atomic<bool> done = false;
    bool result = false;
    std::thread worker([&] {
        QThread::msleep(100);
        result = work();
        done = true;
    });
    // The window stays painted and its Cancel answers while the worker searches.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (FLongTimeTaskBroken)
            loader.SetFinished(true);
        QThread::msleep(5);
    }
    worker.join();
    SetLongTimeTask(false);
    return result;
}

void TMainImportWin5::ReportSearchError() {
    if (FClient->ErrorCode() != 0 && !(FLongTimeTaskBroken && FClient->ErrorCode() == CancelledCode)) {
        const QString message = FClient->ErrorMsg();
        if (!message.isEmpty())
            ShowError(message);
    }
    FClient->ClearError(true);
    FLongTimeTaskBroken = false;
    FClient->RestoreTraffic();
}

bool TMainImportWin5::SelectFromStamps(TRemoveSession& session) {
    FClient->RestoreTraffic();
    FClient->ClearError(true);
    FLongTimeTaskBroken = false;
    auto owned = std::make_unique<TRevertLoader>(FClient.get(), false, cbxRevertBackPattern->currentText());
    TRevertLoader& loader = *owned;
    ReplaceLoader(std::move(owned));
    if (!session.SignIn(*FClient))
        return false;
    QStringList stamps;
    const bool listed = RunLongTimeTask(QStringLiteral("Searching for existing Import stamps"), loader,
                                        [&] { return session.ListStamps(loader, stamps); });
    if (!listed) {
        ReportSearchError();
        return false;
    }
    if (stamps.isEmpty()) {
        TNoImportStampDialog none(this);
        none.exec();
        return false;
    }
    cbxRevertBackPattern->clear();
    cbxRevertBackPattern->addItems(stamps);
    cbxRevertBackPattern->setCurrentIndex(-1);
    TImportStampListDialog list(this);
    list.SetStamps(stamps);
    if (list.exec() != QDialog::Accepted || list.Stamp().isEmpty())
        return false;
    cbxRevertBackPattern->setCurrentIndex(cbxRevertBackPattern->findText(list.Stamp()));
    cbxRevertBackPattern->setFocus();
    return true;
}

void TMainImportWin5::SelectStampClicked() {
    TRemoveSession session(*FQuestions);
    if (SelectFromStamps(session))
        LoadRevertRecords();
    FLongTimeTaskBroken = false;
    FClient->RestoreTraffic();
    UpdateButtons();
}

void TMainImportWin5::LoadRevertRecords() {
    const QString pattern = cbxRevertBackPattern->currentText().trimmed();
    if (pattern.isEmpty())
        return;
    FClient->RestoreTraffic();
    FClient->ClearError(true);
    FLongTimeTaskBroken = false;
    auto owned = std::make_unique<TRevertLoader>(FClient.get(), false, pattern);
    TRevertLoader& loader = *owned;
    ReplaceLoader(std::move(owned));
    TRemoveSession session(*FQuestions);
    if (!session.SignIn(*FClient))
        return;
    FStoreBackPatternIdx = cbxRevertBackPattern->currentIndex();
    const bool loaded = RunLongTimeTask(QStringLiteral("Searching records with specified pattern"), loader,
                                        [&] { return session.LoadRecords(loader); });
    if (!loaded)
        ReportSearchError();
    // A cancelled or failed search leaves nothing to delete.
    if (!loaded)
        loader.Clear();
    FillGrid();
}

void TMainImportWin5::RemoveImport() {
    auto* loader = dynamic_cast<TRevertLoader*>(FLoader.get());
    if (!loader)
        return;
    TRemoveSession session(*FQuestions);
    if (!session.SignIn(*FClient)) {
        if (!FClient->ErrorMsg().isEmpty())
            ShowError(FClient->ErrorMsg());
        return;
    }
    FStoreBackPatternIdx = -1;
    TRemoveReport report;
    {
        TRemoving removing(*FQuestions);
        report = session.Remove(*loader, *FClient);
    }
    if (report.Deleting) {
        if (report.Error.isEmpty() || report.Aborted) {
            const int index = cbxRevertBackPattern->findText(report.Stamp, Qt::MatchFixedString);
            if (index >= 0)
                cbxRevertBackPattern->removeItem(index);
            cbxRevertBackPattern->setCurrentIndex(-1);
            cbxRevertBackPattern->setEditText(QString());
        }
        ShowRemoveReport(report);
        if (!report.DeletedContainers.empty())
            QMessageBox::information(this, windowTitle(), QStringLiteral("Safe Boxes Deleted."));
    }
    loader->ShrinkRecords();
    FillGrid();
    if (FLoader->Count() == 0)
        FPreview->SetHeaderMark(MarkOff);
    ExportingStatus->hide();
    gridAccounts->setFocus();
}

void TMainImportWin5::ShowRemoveReport(const TRemoveReport& report) {
    ReportWin->Clear();
    ReportWin->AddHeading(QStringLiteral("Removed import from Vaultik\r\n\r\nImport Signature Pattern: "));
    ReportWin->AddHeading(report.Stamp, rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\nOK:\t\t"));
    ReportWin->AddHeading(QString::number(report.Deleted), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\nErrs:\t\t"));
    ReportWin->AddHeading(QString::number(report.Failed), rsBold);
    ReportWin->AddHeading(QStringLiteral("\r\n\r\n"));
    ReportWin->AddHeading(QStringLiteral("Details:\r\n"), rsUnderline);
    ReportWin->AddHeading(QStringLiteral("\r\n"));
    for (const TRecordFailure& failure : report.Failures) {
        ReportWin->AddDetail(failure.Name + QStringLiteral(":\t"));
        ReportWin->AddDetail(failure.Message, rsItalic);
        ReportWin->AddDetail(QStringLiteral("\r\n"));
    }
    for (const QString& line : report.KeptContainers + report.ContainerErrors + report.NotPurged)
        ReportWin->AddDetail(line + QStringLiteral("\r\n"));
    if (!report.PurgeError.isEmpty())
        ReportWin->AddDetail(report.PurgeError + QStringLiteral("\r\n"));
    if (report.Fatal)
        ReportWin->AddDetail(QStringLiteral("\r\n**** Terminated by application ****\r\n"), rsBold);
    else if (report.Aborted || report.Canceled)
        ReportWin->AddDetail(QStringLiteral("\r\n**** Aborted by user ****\r\n"), rsBold);
    ReportWin->Render();
    ReportWin->exec();
}

} // namespace Import
