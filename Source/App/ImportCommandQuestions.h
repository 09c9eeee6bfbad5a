#pragma once
// vlx-import's answers to the import and removal questions: everything comes from
// the command line, read once; a question asked a second time (wrong password,
// rejected code) is answered no, and the run ends with the reason.

#include "Import.Session.Remove.h"
#include "ImportCommandOptions.h"

#include <QString>

namespace ImportCommand {

struct TSecrets {
    QString SourcePassword;
    QString Password;
    QString AccessCode;
    ~TSecrets();
};

class TCommandQuestions : public Import::TRemoveQuestions {
public:
    TCommandQuestions(const TOptions& options, TSecrets& secrets);
    ~TCommandQuestions() override;

    bool SourceSecrets(const Import::TSourceKind& kind, Import::TSourceOpening& opening,
                       const QString& rejection) override;
    bool ChooseFolders(const Import::TDirectory& root, QStringList& names) override;

    Import::TStep ChooseMethod(Import::TCommonImporter& importer, Import::TImportMethod& method) override;

    QString ServerAddress() override;
    bool Credentials(QString& url, QString& domain, QString& userName, QString& password,
                     bool duringRun) override;
    bool TrustCertificate(VLX::TVlxClient& client) override;
    bool AllowPlainHttp(const QString& url) override;
    bool SecondFactor(VLX::TVlxClient& client, QString& code, bool rejected) override;
    bool AccessCode(VLX::TVlxClient& client, QString& code, bool rejected) override;
    void SsoSignedIn(const QString& userName) override;

    Import::TStep ChooseDestination(VLX::TVlxClient& client, bool group,
                                    Import::TContainerChoice& choice) override;
    bool AcceptMissingTags(const QStringList& tags, bool mayCreate) override;
    Import::TStep ChooseStamp(QString& stamp) override;
    Import::TStep Confirm(const Import::TImportSummary& summary) override;

    void RunStarting(int count) override;
    void RecordStatus(const QString& name, bool before, int ok, int errors) override;
    void RunEnded() override;

    // A removal does what the options say: --yes, --remove-empty, --purge.
    bool ConfirmRemoval(const QString& stamp, int count) override;
    bool ConfirmEmptyContainers(const QString& question, const QStringList& names, bool groups) override;
    bool ConfirmPurge(int count) override;

    void ShowError(const QString& message) override;
    void ShowInformation(const QString& message) override;

    // The last error shown; a bad folder name is a usage error.
    const QString& LastError() const { return FLastError; }
    bool UsageError() const { return FUsageError; }

private:
    const TOptions& FOptions;
    TSecrets& FSecrets;
    bool FCredentialsGiven = false;
    QString FLastError;
    bool FUsageError = false;
    // The progress line on a terminal.
    int FTotal = 0;
    int FCurrent = 0;
    bool FProgress = false;
};

} // namespace ImportCommand
