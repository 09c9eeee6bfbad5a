#pragma once
// The program's one connection to a Vaultik server: sign-in by password or
// certificate, the server's demands for an access code and a second factor
// answered through callbacks, the error state every operation leaves, and the
// data operations on Safe Boxes, records, tags, search and the recycle bin.

#include "VLX.Classes.h"
#include "VLX.RESTsend.h"
#include "VLX.ResultRecords.h"
#include "VLX.Types.ErrorState.h"
#include "VLX.Uri.h"
#include "VLX.VlxList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace VLX {

class TVlxClient;

// Strength rules for passwords and access codes.
struct TRequirements {
    qint32 MinLength = 0;
    qint32 MinUpper = 0;
    qint32 MinLower = 0;
    qint32 MinDigits = 0;
    qint32 MinSpecials = 0;
    double MinEntropy = 0;
};

struct TVlxVersion {
    qint32 Version = 1;
    qint32 Revision = 0;
    qint32 Build = 0;
    // Version * 1000000 + Revision * 1000 + Build, wrapping as 32-bit signed.
    qint64 Encoded() const;
    // "5.12.3"; a missing version is 1.0.0, parts that are no number count their leading digits.
    static TVlxVersion Parse(const QString& text);
};

struct TCheckPasswordResult {
    QString TimeToCrackOffline, TimeToCrackOnline;
    qint64 SecondsToCrackOffline = 0, SecondsToCrackOnline = 0;
    double Entropy = 0;
    qint32 Lowercase = 0, Uppercase = 0, Digits = 0, Special = 0, Len = 0;
    bool LowercaseBad = false, UppercaseBad = false, DigitsBad = false, SpecialBad = false,
         EntropyBad = false;
};

enum TWipeItem { wipPassword, wipAccessCode };
using TWipeSet = TSmallSet<TWipeItem>;

enum TQueryType { qtNone, qtDefault, qtStandard };

// A record id with the id of the box that holds it (-1 when unknown).
struct TRecordIdPair {
    qint32 Id = 0;
    qint32 ParentId = -1;
};
using TRecordIdList = QList<TRecordIdPair>;

// Fills the stream with a certificate to sign in with; false when there is none.
using TLoginGetCertificate = std::function<bool(QByteArray& stream)>;
// Asks the user for the password; false when the user gave up.
using TLoginUserCallback = std::function<bool(const QString& baseURL, const QString& domain,
                                              const QString& userName, QString& password)>;
// Asks for the access code; invalid is set when the server rejected the previous one.
using TGetAccessCodeCallback = std::function<bool(QString& accessCode, bool invalid)>;
// Runs the second factor (calling SecondFactor on the client); true when completed.
using TClientCheckSecondFactor = std::function<bool(TVlxClient& client)>;
// Sees the blocks of a file upload or download.
using THookMonitor = TTransferMonitor;

class TVlxClient : public TVlxUri {
public:
    // The error codes the client sets itself.
    static constexpr int ExceptionErrorCode = 999;
    static constexpr int MessagesErrorCode = 410;
    static constexpr int InvitationErrorCode = -1;

    TVlxClient();
    TVlxClient(const QString& baseURL, TVlxLanguage language);
    TVlxClient(const QString& baseURL, const QString& userName, const QString& password,
               const QString& accessCode, const QString& domain, TVlxLanguage language);
    ~TVlxClient() override;

    // ---- settings and credentials
    const QString& BaseURL() const { return FBaseURL; }
    void SetBaseURL(const QString& url);
    const QString& DllPath() const { return FModulePath; }
    void SetDllPath(const QString& path) { FModulePath = path; }
    const QString& Domain() const { return FDomain; }
    void SetDomain(const QString& domain) { FDomain = domain; }
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& name) { FUserName = name; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& password);
    const QString& AccessCode() const { return FAccessCode; }
    // Also given to the transport.
    void SetAccessCode(const QString& accessCode);
    int ConnectionTimeout() const { return FConnectionTimeout; }
    // Milliseconds; 0 keeps the transport's default.
    void SetConnectionTimeout(int milliseconds);
    TVlxLanguage Language() const { return ErrorMessages().Language(); }
    // Fetches the language's message table; a table that cannot be fetched keeps the old language.
    void SetLanguage(TVlxLanguage language) { ErrorMessages().SetLanguage(language); }
    // The server certificate is always verified; these add trusted CAs, pins and a client
    // certificate, and reach the transport at once.
    const TVlxTlsSettings& TlsSettings() const { return FTls; }
    void SetTlsSettings(const TVlxTlsSettings& settings);
    // The server certificate of the last TLS handshake; empty without a transport. Its
    // Rejection and TrustedBefore tell why it was refused and whether it changed.
    TVlxCertificateInfo PeerCertificate() const;
    // Plain http:// addresses are refused unless this is set (the user confirmed);
    // reaches the transport at once.
    bool AllowPlainHttp() const { return FAllowPlainHttp; }
    void SetAllowPlainHttp(bool allow);
    // The largest answer taken (TRESTsend::DefaultMaxAnswerSize unless set).
    qint64 MaxAnswerSize() const { return FMaxAnswerSize; }
    void SetMaxAnswerSize(qint64 bytes);

    // ---- callbacks (all optional)
    void SetOnGetCertificate(TLoginGetCertificate callback) { FOnGetCertificate = std::move(callback); }
    void SetOnUserLogin(TLoginUserCallback callback) { FOnUserLogin = std::move(callback); }
    void SetOnGetAccessCode(TGetAccessCodeCallback callback) { FOnGetAccessCode = std::move(callback); }
    void SetOnCheckSecondFactor(TClientCheckSecondFactor callback) {
        FOnCheckSecondFactor = std::move(callback);
    }
    const TLoginGetCertificate& OnGetCertificate() const { return FOnGetCertificate; }
    const TLoginUserCallback& OnUserLogin() const { return FOnUserLogin; }
    const TGetAccessCodeCallback& OnGetAccessCode() const { return FOnGetAccessCode; }
    const TClientCheckSecondFactor& OnCheckSecondFactor() const { return FOnCheckSecondFactor; }

    // ---- error state
    int ErrorCode() const { return FError.ErrorCode; }
    const QString& ErrorKey() const { return FError.ErrorKey; }
    const QString& ErrorSubj() const { return FError.ErrorSubj; }
    qint32 RecordId() const { return FError.RecordId; }
    // The text to show for the last failure; empty when there is nothing to report.
    QString GetErrorMsg() const;
    QString ErrorMsg() const { return GetErrorMsg(); }
    void ClearError(bool includeKey);
    // The error state with the text to show in ErrorMsg, to hand a failure to another
    // thread or client; and taking such a state over.
    TVlxErrorState ErrorState() const;
    void SetErrorState(const TVlxErrorState& error);

    // ---- further connections in this sign-in (VLX.Clients.Connections.cpp)
    // A client of its own (its own connection) in the same session: address, TLS
    // settings and trusted certificates, access code, cipher keys and session cookies.
    // It asks nobody for anything: failures that need the user go back to this client
    // through Recover. Call while no request of this client runs.
    std::unique_ptr<TVlxClient> NewSessionConnection();
    // Brings a connection made by NewSessionConnection up to this client's session
    // again (after a new sign-in or access code). The other client must be idle.
    void ShareSessionWith(TVlxClient& other) const;
    // A request on another connection of this session failed with `failure`: answered
    // as a failure of this client's own request would be (signing in again, asking for
    // the access code). True when the request may be sent again; otherwise the error
    // state tells why not.
    bool Recover(const TVlxErrorState& failure);

    // ---- state read from the server
    bool Connected() const { return FConnected; }
    // True signs in with the stored credentials (signing out on failure); false signs out and wipes.
    void SetConnected(bool value);
    bool ConnectedByCertificate() const { return FConnectedByCertificate; }
    // Signed in, and the server confirms it.
    bool Authenticated();
    bool DecryptNaCL() const { return NaCLEncryption() != nullptr; }
    const QString& VlxProduct() const { return FVlxProduct; }
    const QString& VlxApiVersion() const { return FVlxApiVersion; }
    qint64 VlxGmtTime() const { return FVlxGmtTime; }
    const QString& VlxServerTime() const { return FVlxServerTime; }
    const QString& VlxVersion() const { return FVlxVersion; }
    qint64 VlxVersionEncoded() const { return TVlxVersion::Parse(FVlxVersion).Encoded(); }
    int ResponseSize() const { return FResponseSize; }
    int AccessCodeValidityTimeoutSec() const { return FAccessCodeValidityTimeoutSec; }
    bool SecondFactorRequired() const { return FSecondFactorRequired; }
    bool HasAccessCode() const { return FHasAccessCode; }
    bool MustConfigureSecondFactor() const { return FMustConfigureSecondFactor; }
    const QString& Uid() const { return FUid; }
    const QString& Locale() const { return FLocale; }
    bool VlxUser() const { return FVlxUser; }
    bool VlxAdmin() const { return FVlxAdmin; }
    bool CfgAdmin() const { return FCfgAdmin; }
    bool UserManager() const { return FUserManager; }
    bool SafeBoxUser() const { return FSafeBoxUser; }
    bool SafeBoxAdmin() const { return FSafeBoxAdmin; }
    bool SafeBoxManager() const { return FSafeBoxManager; }
    bool Auditor() const { return FAuditor; }
    bool SecurityOfficer() const { return FSecurityOfficer; }
    const TRequirements& LoginPasswordRequirements() const { return FLoginPasswordRequirements; }
    const TRequirements& AccessCodeRequirements() const { return FAccessCodeRequirements; }

    // ---- sign-in (each true on success; on failure the error state tells why)
    // Tests the server and reads its identity; while signed in it also turns client-side
    // encryption on when the server asks for it.
    bool Status(bool loadMessages = true);
    // A certificate (DER bytes) signs in with it; none signs in with the stored password.
    bool Connect(const QByteArray* certificate, const QString& clientName, const QString& clientVersion,
                 const QString& clientBuild, bool forceDisconnect);
    bool LoginStatus(bool& authenticated, bool callEvents);
    bool GetUserConfiguration(const QString& invitation, bool checkBase);
    bool SecondFactor(const QString& securityCode, const QString& totpKey = QString());
    // Signs out locally: the transport with its session goes; client-side encryption stays.
    void Disconnect(bool wipe) override;
    void WipeStrings(TWipeSet which);
    void CancelTraffic();
    void RestoreTraffic();
    // The Test button: whether a server answers as Vaultik at that address.
    static bool TestAddress(const QString& address, const TVlxTlsSettings& tls = {});

    // ---- operations the importer does not call
    bool RegisterSecondFactor(QString& secretKeyUri, const QString& securityKey, const QString& issuer,
                              const QString& userName = QString(), const QString& domain = QString());
    bool GetSecondFactorQR(const QString& secretKeyUri, QByteArray& picture);
    bool SetNewAccessCode(const QString& newCode);
    bool GeneratePasswordOrAccCode(TGenerateType type, const QString& invitation, QString& newValue,
                                   bool checkBase);
    bool CheckPasswordCorrectness(TGenerateType type, const QString& invitation, const QString& password,
                                  TCheckPasswordResult& result, bool checkBase);
    bool SetPasswordToInvitedUser(const QString& invitation, const QString& newPassword, bool checkBase);
    bool GetAbout(QByteArray& page);

    // ---- Safe Boxes, records, tags, search, recycle bin
    // Objects given as pointers must not be null; an absent object, an id of 0 or a missing
    // stream is a programming error and throws std::invalid_argument.
    bool GetSafeBoxes(int boxId, TVlxList* list, bool expandAll, bool includeGroupBoxes, bool recordsCount);
    std::unique_ptr<TVlxObject> GetSafeBox(int boxId);
    bool GetRecords(int boxId, TVlxList* list, bool fileSizes);
    std::unique_ptr<TVlxObject> GetRecord(int recordId, bool includeSecretFields, bool download,
                                          const THookMonitor& monitor = {});
    bool Add(int boxId, TVlxObject* object, qint32& id, bool forceAdd, const THookMonitor& monitor = {},
             bool forceCreateTag = false);
    bool Update(TVlxObject* object, bool uploadFileOrChangePasswords);
    bool UpdatePassword(TVlxObject* object);
    // The object's own content, or `stream` when the object has none.
    bool UploadFile(TVlxFile* file, const QByteArray* stream, const THookMonitor& monitor = {});
    bool DownloadFile(TVlxFile* file, QByteArray* stream, const THookMonitor& monitor = {});
    bool GetRecordTags(int boxId, TDomainTagsList& tags);
    bool GetRecordTags(int boxId, QStringList& tags);
    bool GetRecordTags(TDomainTagsList& tags, const QString& domain);
    bool GetRecordTags(QStringList& tags, const QString& domain);
    bool SearchByNote(const QString& pattern, TRecordIdList& ids);
    bool Search(const QString& expression, TSearchResultList& results, TQueryType queryType);
    bool Delete(TVlxObject* object);
    bool RemoveDeletedRecords(const QList<qint32>& ids);
    bool RemoveDeletedRecord(qint32 id) { return RemoveDeletedRecords({id}); }
    bool RestoreDeletedRecords(const QList<qint32>& ids);
    bool RestoreDeletedRecord(qint32 id) { return RestoreDeletedRecords({id}); }
    bool GetDeletedRecords(TDeletedItemList& items);
    bool GetExternalFileParams(int boxId, QString& key, QString& iv, QString& aad, QString& filePath);
    // -1 when the server could not tell.
    qint64 FileSizeLimit();
    bool SetWatched(TVlxSafeBox* box, bool withRecords);
    bool GetStations(TVlxList* list, const QString& configName);
    bool GetConfigurations(TVlxList* list);
    bool GetAgentPassword(const QString& stationName, const QString& configName, const QString& platform,
                          const QString& userName, const QDate& date, QString& password);
    bool GetStationPassword(const QString& stationName, const QString& configName, const QString& platform,
                            const QString& userName, const QDate& date, QString& password);
    bool GetTicketPassword(const QString& ticket, const QString& station, const QString& platform,
                           const QString& user, QString& password);

private:
    // Sends one request on the transport and leaves the answer body; true when one arrived.
    using TSend = std::function<bool(TRESTsend& http, QByteArray* answer)>;
    // Reads a 200 answer; false (with the error state set) when it does not do.
    using TRead = std::function<bool(const QByteArray& answer)>;

    void EnsureTransport();
    // Swaps the transport under the lock that CancelTraffic takes on another thread.
    void ReplaceTransport(std::unique_ptr<TRESTsend> transport);
    // The request frame: send, judge, retry while HandleAuthFailure says so; exceptions
    // become error 999.
    bool Run(const TSend& send, const TRead& read = {}, bool callEvents = true);
    // Runs `body` turning exceptions into error 999; false when one was raised.
    bool Guarded(const std::function<bool()>& body);
    bool CheckResponse(TRESTsend& http, bool sent, const QByteArray& answer);
    bool HandleAuthFailure(bool callEvents);
    bool AskAccessCode(bool invalid);
    bool SignInAgain();
    bool LoadMessages(QByteArray& stream);
    void SetError(int code, const QString& message, const QString& key);
    void SetException(const std::exception& error);
    void ReadLoginState(const QByteArray& answer, bool& authenticated);
    void ReadStatus(const QByteArray& answer);
    void ReadUserConfiguration(const QByteArray& answer);
    bool InvitationCode(const QString& invitation, bool checkBase, QString& code, QString& query);

    // An object's body, sealed while the server asks for it; a value that does not seal
    // stops the request with error 997.
    QByteArray RecordBody(const TVlxObject& object, bool update);
    // Ends the request under way; the error state is already set.
    [[noreturn]] void Abort(int code, const QString& message, const QString& key);
    // A value outside objects: sealed and path-escaped while encryption is on. A value that
    // does not seal stops the request with error 997.
    QString SealedValue(const QString& plain);
    // A value outside objects that the server sealed while encryption is on; false with
    // error 997 when it does not open.
    bool OpenedValue(const QString& value, QString& plain);
    // Opens an object read while encryption is on; error 997 when it does not open.
    bool DecryptIfNeeded(TVlxObject& object);
    std::unique_ptr<TVlxObject> ReadObject(const QByteArray& answer, const QString& name,
                                           TVlxObjectType passwordClass = vlxAccount);
    bool ReadSecretFields(TVlxObject& object, bool download, bool toBeDecrypted, const THookMonitor& monitor);
    bool ReadRecordPasswords(TVlxObject& object, bool toBeDecrypted);
    bool FetchBoxes(int groupId, bool recordsCount, TVlxList& list);
    template <class TTarget> bool FetchTags(const QString& path, TTarget& target);
    bool SendDeletedIds(const QList<qint32>& ids, bool restore);
    bool FetchPassword(const QString& path, QString& password);

    std::unique_ptr<TRESTsend> FHTTP;
    // Held while FHTTP changes and while another thread cancels through it.
    mutable std::mutex FTransportLock;
    bool FAllowPlainHttp = false;
    qint64 FMaxAnswerSize = TRESTsend::DefaultMaxAnswerSize;
    QString FModulePath;
    QString FBaseURL;
    QString FDomain, FUserName, FPassword, FAccessCode;
    TVlxErrorState FError;
    // Status of the answer judged since the last ClearError (200 for none).
    int FLastStatus = 200;
    QString FLastStatusText;
    bool FConnected = false;
    bool FConnectedByCertificate = false;
    QString FVlxProduct, FVlxApiVersion;
    qint64 FVlxGmtTime = 0;
    QString FVlxServerTime, FVlxVersion;
    int FResponseSize = 0;
    int FConnectionTimeout = 0;
    int FAccessCodeValidityTimeoutSec = -1;
    bool FSecondFactorRequired = false;
    bool FHasAccessCode = false;
    bool FVlxUser = false, FVlxAdmin = false, FCfgAdmin = false, FUserManager = false, FSafeBoxUser = false,
         FSafeBoxAdmin = false, FSafeBoxManager = false, FAuditor = false, FSecurityOfficer = false;
    bool FMustConfigureSecondFactor = false;
    QString FUid, FLocale;
    TRequirements FLoginPasswordRequirements, FAccessCodeRequirements;
    TVlxTlsSettings FTls;
    bool FLoginCallbackRuns = false;
    bool FAcCallbackRuns = false;
    TLoginGetCertificate FOnGetCertificate;
    TLoginUserCallback FOnUserLogin;
    TGetAccessCodeCallback FOnGetAccessCode;
    TClientCheckSecondFactor FOnCheckSecondFactor;
};

} // namespace VLX
