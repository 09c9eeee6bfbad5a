#pragma once
// One import, from opening a source to the report, for every source kind and
// for both front ends. The session keeps the order of the steps (load, folder
// choice, method, sign-in, destination, tags, stamp, confirmation, sending,
// report); whatever it needs from the user it asks through TImportQuestions,
// which the window answers with its dialogs and vlx-import with its options.

#include "ImportMethod.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace VLX {
class TVlxClient;
}
namespace Sentiq {
class TSentiq;
}

namespace Import {

class TCommonImporter;
class TCommonLoader;
class TDirectory;
struct TSourceKind;
struct TSourceOpening;

// What a question's answer does to the run.
enum TStep { stNext, stBack, stStop };

// The target as the confirmation and the reports show it: "/ " + the chosen
// container, or "/ (root)" for the generating methods.
QString TargetText(const QString& container);

// What the confirmation shows.
struct TImportSummary {
    int Count = 0;
    QString MethodText;
    QString Target; // "/ (root)" or "/ " + the chosen container
    QString Stamp;  // empty: no stamp
    QString Server;
};

struct TRecordFailure {
    QString Name;
    int Code = 0;
    QString Message;
};

struct TContainerFailure {
    QString Name;
    QString Prefix;
    QString Postfix;
};

// The outcome of one press of Import, over every send attempt of it.
struct TImportReport {
    QString Method; // the method's report text
    QString Target; // name of the chosen container, empty for the generating methods
    QString Stamp;
    QString Server;
    // Of the records marked when sending started, each is sent, failed, not sent or
    // already there; failed and unsent records stay marked for a later run.
    int Marked = 0;  // records marked when sending started
    int Sent = 0;    // created or updated on the server
    int Failed = 0;  // refused by the server
    int NotSent = 0; // never answered: stopped, aborted, or the containers failed
    int Resumed = 0; // already on the server from the run being resumed
    int Errors = 0;  // the engine's error count, containers included
    QStringList MissingTags;
    bool MayCreateTags = false;
    std::vector<TRecordFailure> Failures;
    std::vector<TContainerFailure> ContainerErrors;
    QString Error;        // what ended the run early, when anything did
    bool Sending = false; // the run reached sending
    bool Fatal = false;
    bool Canceled = false; // a credential request during the run was refused
    bool Aborted = false;  // the user stopped the run

    bool Complete() const {
        return Sending && Error.isEmpty() && Failed == 0 && NotSent == 0 && ContainerErrors.empty() &&
               Sent + Resumed == Marked;
    }
};

// The choices of one press of Import.
struct TImportSettings {
    TImportMethod Method = imSpecifyBox;
    // False: the method stays as set (no question).
    bool AskMethod = true;
    // "Back" from the destination returns to the method (else it ends the run).
    bool BackToMethod = true;
    // Update accounts of the same name instead of reporting them.
    bool Update = false;
    // Skip records that an earlier run of the same stamp already sent.
    bool Resume = false;
    // Connections that send records at once; 1 sends one after the other.
    int Connections = DefaultConnections;
    static constexpr int DefaultConnections = 4;
    static constexpr int MaxConnections = 16;
    // The front end can answer a question again: "Back" returns to the method
    // and a rejected access code is asked again. Otherwise they end the run.
    bool Interactive = true;
};

class TImportQuestions {
public:
    virtual ~TImportQuestions();

    // Loading. The secrets the kind asks for at each load (master password and key
    // file); false cancels the load. After a wrong one, rejection says why (the key
    // file given before stays in opening).
    virtual bool SourceSecrets(const TSourceKind& kind, TSourceOpening& opening,
                               const QString& rejection) = 0;
    // The top-level folders to read (display names); false cancels the load.
    virtual bool ChooseFolders(const TDirectory& root, QStringList& names) = 0;
    // Runs the first pass of a load, which may derive a key for seconds, letting the
    // user stop it with cancel (callable from this thread while pass runs on another).
    // The default runs it here and offers no way to stop it.
    virtual bool RunCancellable(const std::function<bool()>& pass, const std::function<void()>& cancel) {
        (void)cancel;
        return pass();
    }
    virtual void LoadingStarted() {}
    virtual void RecordLoaded() {}
    virtual void LoadingEnded(bool /*loaded*/) {}

    // The method, with the engine to preview each one.
    virtual TStep ChooseMethod(TCommonImporter& importer, TImportMethod& method) = 0;

    // Sign-in. The server address in use.
    virtual QString ServerAddress() = 0;
    // Credentials; during an operation (duringRun) only the password may change.
    virtual bool Credentials(QString& url, QString& domain, QString& userName, QString& password,
                             bool duringRun) = 0;
    // The client's last failure was a server certificate that did not verify:
    // true when the user trusts it (the client then accepts it).
    virtual bool TrustCertificate(VLX::TVlxClient& client) = 0;
    // The address uses plain http://: true when the user accepts that the password,
    // access code and records travel unencrypted.
    virtual bool AllowPlainHttp(const QString& url) = 0;
    // A second-factor code; rejected says the last one was refused.
    virtual bool SecondFactor(VLX::TVlxClient& client, QString& code, bool rejected) = 0;
    // An access code; rejected says the last one was refused.
    virtual bool AccessCode(VLX::TVlxClient& client, QString& code, bool rejected) = 0;
    // Signed in with the single-sign-on certificate, no credentials asked: greets
    // the user; userName is the name the certificate gives, empty when unknown.
    virtual void SsoSignedIn(const QString& /*userName*/) {}

    // The Safe Box Group (group) or Safe Box of a specify method.
    virtual TStep ChooseDestination(VLX::TVlxClient& client, bool group, TContainerChoice& choice) = 0;
    // Tags the server's repository lacks; false ends the run.
    virtual bool AcceptMissingTags(const QStringList& tags, bool mayCreate) = 0;
    // The Import Stamp, proposed in stamp; empty means none.
    virtual TStep ChooseStamp(QString& stamp) = 0;
    virtual TStep Confirm(const TImportSummary& summary) = 0;

    // Sending. The engine's events arrive here.
    virtual void RunStarting(int /*count*/) {}
    virtual void RecordStatus(const QString& /*name*/, bool /*before*/, int /*ok*/, int /*errors*/) {}
    virtual void RecordMarkChanged(int /*row*/, bool /*mark*/) {}
    virtual void RecordFailed(const TRecordFailure&) {}
    virtual void ContainerFailed(const TContainerFailure&) {}
    // Asked after each record: true stops the run.
    virtual bool AbortRequested() { return false; }
    virtual void ProcessEvents() {}
    virtual void RunEnded() {}

    // Server work is under way (a wait indicator), or no longer.
    virtual void SetBusy(bool /*busy*/) {}
    virtual void ShowError(const QString& message) = 0;
    virtual void ShowInformation(const QString& message) = 0;
};

class TImportSession {
public:
    explicit TImportSession(TImportQuestions& questions);

    // Reads one source in its passes, asking for secrets and folders; null when
    // cancelled or unreadable (the reason has been shown).
    std::unique_ptr<TCommonLoader> Load(const TSourceKind& kind, TSourceOpening& opening);

    // One press of Import: every step from the method to the report.
    TImportReport Import(TCommonLoader& loader, VLX::TVlxClient& client, TImportSettings& settings);

    // Connects and signs the client in to the address in use, asking for what the
    // server demands; false after showing why (nothing shown when the user cancelled).
    bool SignIn(VLX::TVlxClient& client);
    // Signs the client out (forgetting password and access code) when it is signed
    // in to another server than the address in use; true when it did.
    bool SignOutIfMoved(VLX::TVlxClient& client);
    // Binds the client's own credential requests (raised during an operation) to
    // the questions; one the user turns down cancels the run under way. The
    // certificate request is answered by the single-sign-on client.
    void BindClientCallbacks(VLX::TVlxClient& client);
    void BindCertificateCallback(VLX::TVlxClient& client);
    // The single-sign-on client that signs in before any credentials are asked
    // (not owned); none: credentials only.
    void SetSentiq(Sentiq::TSentiq* sentiq) { FSentiq = sentiq; }
    // The server's status, offering to trust a certificate that does not verify.
    bool Status(VLX::TVlxClient& client, bool loadMessages);
    // True when the client holds an access code, asking for one when it has none.
    bool EnsureAccessCode(VLX::TVlxClient& client);
    // True when the last failure was a rejected access code; the code is then
    // wiped and the next question says it was rejected.
    bool AccessCodeRejected(VLX::TVlxClient& client);

private:
    struct TRun;

    TStep PlanMethod(TRun& run);
    TStep SignInStep(TRun& run);
    TStep ChooseDestination(TRun& run);
    TStep CheckTags(TRun& run);
    TStep ChooseStamp(TRun& run);
    TStep Confirm(TRun& run);
    TStep Send(TRun& run);
    void BindEngineEvents(TRun& run);
    // Failed and unsent records among those marked when sending started.
    void CountResults(TRun& run);

    bool LoginWithCredentials(VLX::TVlxClient& client);
    // Initialised and reporting an authenticated user.
    bool SentiqAuthenticated() const;
    // Signs in with the login certificate; true when the client is connected.
    bool LoginWithSentiq(VLX::TVlxClient& client);
    // The client's certificate request: a fresh login certificate.
    bool SentiqCertificate(QByteArray& stream);
    // Lets the client use plain http:// when the address asks for it and the user agrees.
    void PermitPlainHttp(VLX::TVlxClient& client);
    bool VerifySecondFactor(VLX::TVlxClient& client);
    void ShowLoginError(const VLX::TVlxClient& client);

    // A credential request the user turned down cancels the running engine.
    void Refused();

    TImportQuestions& FQuestions;
    TCommonImporter* FRunning = nullptr;
    // The stamp of the last import of the source loaded last: a rerun of the same
    // source offers it again, so that one import stays under one stamp.
    const TCommonLoader* FStampSource = nullptr;
    QString FKeptStamp;
    // The access code last given was refused by the server.
    bool FAccessCodeRejected = false;
    Sentiq::TSentiq* FSentiq = nullptr;
    // Set at the first certificate sign-in, which also reads who the user is.
    bool FSentiqLogged = false;
    QString FSentiqUser;
};

} // namespace Import
