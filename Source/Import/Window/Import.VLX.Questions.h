#pragma once
// The main window's answers to the import and removal questions: its dialogs,
// its progress window, its wait panel and its preview grid.

#include "Import.Session.Remove.h"
#include "SignIn.h"

#include <memory>

namespace Import {

class TDestinationChooser;
class TMainImportWin5;

class TWindowQuestions : public TRemoveQuestions {
public:
    explicit TWindowQuestions(TMainImportWin5& window);
    ~TWindowQuestions() override;

    // A new press of Import: containers created earlier are no longer preselected.
    void StartRun(TImportSession& session);
    // The press of Import is over: what it made and left unused may go again.
    void EndRun(const TImportReport& report);

    bool SourceSecrets(const TSourceKind& kind, TSourceOpening& opening, const QString& rejection) override;
    bool ChooseFolders(const TDirectory& root, QStringList& names) override;
    bool RunCancellable(const std::function<bool()>& pass, const std::function<void()>& cancel) override;
    void LoadingStarted() override;
    void RecordLoaded() override;

    TStep ChooseMethod(TCommonImporter& importer, TImportMethod& method) override;

    QString ServerAddress() override;
    bool Credentials(QString& url, QString& domain, QString& userName, QString& password,
                     bool duringRun) override;
    bool TrustCertificate(VLX::TVlxClient& client) override;
    bool AllowPlainHttp(const QString& url) override;
    bool SecondFactor(VLX::TVlxClient& client, QString& code, bool rejected) override;
    bool AccessCode(VLX::TVlxClient& client, QString& code, bool rejected) override;
    void SsoSignedIn(const QString& userName) override;

    TStep ChooseDestination(VLX::TVlxClient& client, bool group, TContainerChoice& choice) override;
    bool AcceptMissingTags(const QStringList& tags, bool mayCreate) override;
    TStep ChooseStamp(QString& stamp) override;
    TStep Confirm(const TImportSummary& summary) override;

    void RunStarting(int count) override;
    void RecordStatus(const QString& name, bool before, int ok, int errors) override;
    void RecordMarkChanged(int row, bool mark) override;
    bool AbortRequested() override;
    void ProcessEvents() override;
    void RunEnded() override;

    // Removing an import (Import.VLX.Questions.Remove.cpp). While removing, the
    // progress window and the abort question speak of the removal.
    void SetRemoving(bool removing) { FRemoving = removing; }
    void SearchActivity(const QString& text) override;
    void SearchDetail(const QString& text) override;
    bool ConfirmRemoval(const QString& stamp, int count) override;
    bool ConfirmEmptyContainers(const QString& question, const QStringList& names, bool groups) override;
    bool ConfirmPurge(int count) override;

    void SetBusy(bool busy) override;
    void ShowError(const QString& message) override;
    void ShowInformation(const QString& message) override;

private:
    TMainImportWin5& FWindow;
    SignIn::TSignInDialogs FSignIn;
    std::unique_ptr<TDestinationChooser> FChooser;
    bool FRemoving = false;
};

} // namespace Import
