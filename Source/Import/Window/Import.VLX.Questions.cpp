#include "Import.VLX.Questions.h"

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "Import.Dlg.Confirmation.h"
#include "Import.Dlg.ExportingStatus.h"
#include "Import.Dlg.ImportStamp.h"
#include "Import.Dlg.KPLoading.h"
#include "Import.Dlg.KeePswd.h"
#include "Import.Dlg.LoggedUser.h"
#include "Import.Dlg.MethodTree.h"
#include "Import.Dlg.RootGroupList.h"
#include "Import.Dlg.SafeBox.h"
#include "Import.Dlg.TagProblem.h"
#include "Import.Sources.h"
#include "Import.VLX.Destination.h"
#include "Import.VLX.MainAll.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"
#include "Import.VLX.WaitCursor.h"
#include "SignIn.MainThread.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

namespace Import {

TWindowQuestions::TWindowQuestions(TMainImportWin5& window)
    : FWindow(window), FSignIn(&window, window.LoginDialog, window.FSignInState) {}

TWindowQuestions::~TWindowQuestions() = default;

void TWindowQuestions::StartRun(TImportSession& session) {
    FChooser = std::make_unique<TDestinationChooser>(&FWindow, *FWindow.FClient, session);
}

void TWindowQuestions::EndRun(const TImportReport& report) {
    if (FChooser && report.Sent == 0)
        FChooser->OfferToRemoveUnused();
    FChooser.reset();
}

bool TWindowQuestions::SourceSecrets(const TSourceKind&, TSourceOpening& opening, const QString& rejection) {
    TKeePswdDialog& dialog = *FWindow.KeePswdDialog;
    dialog.Clear();
    // Asked again after a wrong one: why, and the key file as it was.
    dialog.SetRejection(rejection);
    if (!rejection.isEmpty())
        dialog.edtKeyFile->setText(opening.KeyFile);
    bool given = false;
    {
        TWaitCursor::TPause pause;
        given = dialog.exec() == QDialog::Accepted;
    }
    if (given) {
        opening.Secret = dialog.MasterPassword();
        opening.KeyFile = dialog.KeyFilename();
    }
    dialog.Clear();
    dialog.SetRejection(QString());
    return given;
}

bool TWindowQuestions::ChooseFolders(const TDirectory& root, QStringList& names) {
    TRootGroupList choice(FWindow.FCurrentPage, &FWindow);
    choice.SetFolders(root);
    TWaitCursor::TPause pause;
    if (choice.exec() != QDialog::Accepted)
        return false;
    names = choice.SelectedNames();
    return !names.isEmpty();
}

bool TWindowQuestions::RunCancellable(const std::function<bool()>& pass,
                                      const std::function<void()>& cancel) {
    // The window stays painted and its Cancel answers while the pass works elsewhere;
    // the box shows only when the pass takes a while.
    QProgressDialog progress(QStringLiteral("Opening the file..."), QStringLiteral("Cancel"), 0, 0, &FWindow);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    std::atomic<bool> done = false;
    bool result = false;
    // An exception must not end the worker (that ends the program): it is thrown
    // again here, on the caller's thread, once the worker is joined.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result = pass();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    bool canceled = false;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!canceled && progress.wasCanceled()) {
            canceled = true;
            cancel();
        }
        QThread::msleep(5);
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TWindowQuestions::LoadingStarted() {
    FWindow.XmlLoadingStatus->Start();
}

void TWindowQuestions::RecordLoaded() {
    FWindow.XmlLoadingStatus->Inc();
}

TStep TWindowQuestions::ChooseMethod(TCommonImporter& importer, TImportMethod& method) {
    TImportedMethodTree methods(&FWindow);
    methods.OnFillTree = [&importer](TImportMethod shown, TImportTreeNode& tree) {
        importer.CreateTree(tree, shown, 5, 10, QString());
    };
    methods.SetMethod(method);
    if (methods.exec() != QDialog::Accepted || methods.Method() < 0)
        return stStop;
    method = TImportMethod(methods.Method());
    FWindow.FSetMethod = true;
    return stNext;
}

QString TWindowQuestions::ServerAddress() {
    return FWindow.edtVlxUrl->text();
}

bool TWindowQuestions::Credentials(QString& url, QString& domain, QString& userName, QString& password,
                                   bool duringRun) {
    if (!FSignIn.Credentials(url, domain, userName, password, duringRun))
        return false;
    // An address changed in the login dialog becomes the window's, so that the
    // window always shows the server the records go to.
    if (!duringRun && url.trimmed() != FWindow.edtVlxUrl->text().trimmed())
        FWindow.edtVlxUrl->setText(url.trimmed());
    return true;
}

bool TWindowQuestions::TrustCertificate(VLX::TVlxClient& client) {
    return FSignIn.TrustCertificate(client);
}

bool TWindowQuestions::AllowPlainHttp(const QString& url) {
    bool allowed = false;
    SignIn::RunOnThreadOf(&FWindow, [&] {
        TWaitCursor::TPause pause;
        allowed =
            QMessageBox::warning(&FWindow, FWindow.windowTitle(),
                                 QStringLiteral("The address %1 uses plain http://: the password, the access "
                                                "code and the records travel unencrypted.\r\n\r\nConnect "
                                                "anyway?")
                                     .arg(url),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
    return allowed;
}

bool TWindowQuestions::SecondFactor(VLX::TVlxClient& client, QString& code, bool) {
    return FSignIn.SecondFactor(client, code);
}

bool TWindowQuestions::AccessCode(VLX::TVlxClient& client, QString& code, bool rejected) {
    return FSignIn.AccessCode(client, code, rejected);
}

void TWindowQuestions::SsoSignedIn(const QString& userName) {
    TWaitCursor::TPause pause;
    FWindow.LoggedUserDialog->SetUsername(userName);
    FWindow.LoggedUserDialog->exec();
}

TStep TWindowQuestions::ChooseDestination(VLX::TVlxClient&, bool group, TContainerChoice& choice) {
    TSafeBoxDialog destination(group, &FWindow);
    destination.OnChoose = [this, group](TContainerChoice& chosen) {
        return group ? FChooser->ChooseGroup(chosen) : FChooser->ChooseBox(chosen);
    };
    destination.SetChoice(choice);
    TWaitCursor::TPause pause;
    if (destination.exec() != QDialog::Accepted)
        return stBack;
    choice = destination.Choice();
    return stNext;
}

bool TWindowQuestions::AcceptMissingTags(const QStringList& tags, bool mayCreate) {
    TTagProblemDlg dialog(mayCreate, tags, &FWindow);
    TWaitCursor::TPause pause;
    return dialog.exec() == QDialog::Accepted;
}

TStep TWindowQuestions::ChooseStamp(QString& stamp) {
    TImportStampDialog dialog(&FWindow);
    dialog.SetStamp(stamp);
    TWaitCursor::TPause pause;
    const bool given = dialog.exec() == QDialog::Accepted;
    stamp = dialog.Stamp();
    return given ? stNext : stBack;
}

TStep TWindowQuestions::Confirm(const TImportSummary& summary) {
    TConfirmationDialog confirmation(&FWindow);
    confirmation.SetTexts({QString::number(summary.Count), summary.MethodText, summary.Target,
                           summary.Stamp.isEmpty() ? QStringLiteral(" (not used)") : summary.Stamp,
                           summary.Server});
    TWaitCursor::TPause pause;
    return confirmation.exec() == QDialog::Accepted ? stNext : stBack;
}

void TWindowQuestions::RunStarting(int count) {
    TExportingStatus& status = *FWindow.ExportingStatus;
    status.setWindowTitle(FRemoving ? QStringLiteral("Removing the Import") : QStringLiteral("Importing"));
    status.Start(count);
    status.ShowRecord(QString());
    status.SetAborted(false);
    status.ShowCounters(0, 0);
    status.show();
    FWindow.FRunnedImport = true;
    FWindow.gridAccounts->SetHintsEnabled(false);
}

void TWindowQuestions::RecordStatus(const QString& name, bool before, int ok, int errors) {
    TExportingStatus& status = *FWindow.ExportingStatus;
    status.ShowRecord(name);
    if (before)
        status.Advance();
    status.ShowCounters(ok, errors);
    status.repaint();
}

void TWindowQuestions::RecordMarkChanged(int row, bool) {
    FWindow.FPreview->RefreshRow(row);
}

bool TWindowQuestions::AbortRequested() {
    TExportingStatus& status = *FWindow.ExportingStatus;
    if (!status.Aborted())
        return false;
    if (QMessageBox::question(&status, FWindow.windowTitle(),
                              FRemoving ? QStringLiteral("Do you want to abort removing the import?")
                                        : QStringLiteral("Do you want to abort the import?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes)
        return true;
    status.SetAborted(false);
    return false;
}

void TWindowQuestions::ProcessEvents() {
    QCoreApplication::processEvents();
}

void TWindowQuestions::RunEnded() {
    FWindow.FRunnedImport = false;
    FWindow.gridAccounts->SetHintsEnabled(!FWindow.FLongTimeTask);
    FWindow.ExportingStatus->hide();
}

void TWindowQuestions::SetBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TWindowQuestions::ShowError(const QString& message) {
    // A loader's first pass reports from the thread it runs on.
    SignIn::RunOnThreadOf(&FWindow, [&] {
        TWaitCursor::TPause pause;
        QMessageBox::critical(&FWindow, FWindow.windowTitle(), message);
    });
}

void TWindowQuestions::ShowInformation(const QString& message) {
    TWaitCursor::TPause pause;
    QMessageBox::information(&FWindow, FWindow.windowTitle(), message);
}

} // namespace Import
