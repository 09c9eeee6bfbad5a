#include "VLX.Clients.h"

#include "Oxa.Wipe.h"
#include "VLX.Clients.Answer.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace VLX {

namespace {

const QString kLoginFailedKey = QStringLiteral("login.failed");
const QString kInvalidAccessCodeKey = QStringLiteral("AccessCodeValidator.invalid.password");
const QString kMissingAccessCodeKey = QStringLiteral("AccessCodeValidator.missing");
const QString kBannedAccessCodeKey = QStringLiteral("AccessCode.banned");
const QString kSecondFactorInvalidKey = QStringLiteral("err.secondfactor.invalid");
const QString kHttpErrorKey = QStringLiteral("http.Error");

// Sets a flag for the length of a scope: the prompts must not start again inside themselves.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};

// Thrown by Abort: the error state is set and the request ends.
struct TAbortRequest {};

// Seconds the answer asks to wait before the next try: Retry-After as seconds or as
// an HTTP date; -1 when it says nothing usable.
int RetryAfterSeconds(const QStringList& headers) {
    static const QLatin1String name("retry-after:");
    for (const QString& line : headers) {
        if (!line.startsWith(name, Qt::CaseInsensitive))
            continue;
        const QString value = line.mid(name.size()).trimmed();
        bool number = false;
        const int seconds = value.toInt(&number);
        if (number)
            return seconds >= 0 ? seconds : -1;
        const QDateTime when = QDateTime::fromString(value, Qt::RFC2822Date);
        if (when.isValid())
            return int(std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0, 86400));
    }
    return -1;
}

// The number a version part starts with; 0 when it starts with none.
qint32 LeadingNumber(const QString& part) {
    qsizetype digits = 0;
    while (digits < part.size() && part.at(digits).isDigit())
        ++digits;
    return part.left(digits).toInt();
}

} // namespace

// ---------------------------------------------------------------- version

qint64 TVlxVersion::Encoded() const {
    // The server's clients compute this in 32-bit signed arithmetic; keep its wrap-around.
    const quint32 wrapped = quint32(Version) * 1000000u + quint32(Revision) * 1000u + quint32(Build);
    return qint32(wrapped);
}

TVlxVersion TVlxVersion::Parse(const QString& text) {
    TVlxVersion version;
    if (text.trimmed().isEmpty())
        return version;
    const QStringList parts = text.split(u'.');
    qint32* const fields[] = {&version.Version, &version.Revision, &version.Build};
    for (qsizetype i = 0; i < 3; ++i)
        *fields[i] = i < parts.size() ? LeadingNumber(parts.at(i).trimmed()) : 0;
    return version;
}

// ---------------------------------------------------------------- creation

TVlxClient::TVlxClient() : TVlxClient(QString(), vlxlngEnglish) {}

TVlxClient::TVlxClient(const QString& baseURL, TVlxLanguage language)
    : TVlxClient(baseURL, QString(), QString(), QString(), QStringLiteral("SYSTEM"), vlxlngEnglish) {
    SetLanguage(language);
}

TVlxClient::TVlxClient(const QString& baseURL, const QString& userName, const QString& password,
                       const QString& accessCode, const QString& domain, TVlxLanguage language)
    : FDomain(domain), FUserName(userName), FPassword(password), FAccessCode(accessCode) {
    SetBaseURL(baseURL);
    ErrorMessages().SetOnLoad([this](QByteArray& stream) { return LoadMessages(stream); });
    // There is no transport yet, so this stays English until a later change succeeds.
    SetLanguage(language);
}

TVlxClient::~TVlxClient() {
    WipeStrings({wipPassword, wipAccessCode});
    Disconnect(true);
    ErrorMessages().SetOnLoad({});
}

void TVlxClient::SetBaseURL(const QString& url) {
    FBaseURL = PrepareURL(url, true, false, true);
}

void TVlxClient::SetPassword(const QString& password) {
    Oxa::WipeString(FPassword);
    FPassword = password;
}

void TVlxClient::SetAccessCode(const QString& accessCode) {
    if (FHTTP)
        FHTTP->SetAccessCode(accessCode);
    Oxa::WipeString(FAccessCode);
    FAccessCode = accessCode;
}

void TVlxClient::SetConnectionTimeout(int milliseconds) {
    FConnectionTimeout = milliseconds;
    if (milliseconds != 0 && FHTTP)
        FHTTP->SetConnectTimeout(milliseconds);
}

void TVlxClient::SetTlsSettings(const TVlxTlsSettings& settings) {
    FTls = settings;
    if (FHTTP)
        FHTTP->SSL().SetSettings(FTls);
}

TVlxCertificateInfo TVlxClient::PeerCertificate() const {
    return FHTTP ? FHTTP->SSL().PeerCertificate() : TVlxCertificateInfo();
}

void TVlxClient::SetAllowPlainHttp(bool allow) {
    FAllowPlainHttp = allow;
    if (FHTTP)
        FHTTP->SetAllowPlainHttp(allow);
}

void TVlxClient::SetMaxAnswerSize(qint64 bytes) {
    FMaxAnswerSize = bytes;
    if (FHTTP)
        FHTTP->SetMaxAnswerSize(bytes);
}

void TVlxClient::EnsureTransport() {
    if (FHTTP)
        return;
    auto transport = std::make_unique<TRESTsend>(this, FAccessCode);
    if (FConnectionTimeout != 0)
        transport->SetConnectTimeout(FConnectionTimeout);
    transport->SSL().SetSettings(FTls);
    transport->SetAllowPlainHttp(FAllowPlainHttp);
    transport->SetMaxAnswerSize(FMaxAnswerSize);
    ReplaceTransport(std::move(transport));
}

void TVlxClient::ReplaceTransport(std::unique_ptr<TRESTsend> transport) {
    std::unique_ptr<TRESTsend> old;
    {
        const std::lock_guard lock(FTransportLock);
        old = std::move(FHTTP);
        FHTTP = std::move(transport);
    }
    // Freed outside the lock: a cancel waiting for it must not wait for the teardown.
}

// ---------------------------------------------------------------- error state

QString TVlxClient::GetErrorMsg() const {
    return ComposeErrorMsg(FError, FLastStatus, FLastStatusText, Language());
}

void TVlxClient::ClearError(bool includeKey) {
    FResponseSize = 0;
    const QString key = FError.ErrorKey;
    FError = TVlxErrorState();
    if (!includeKey)
        FError.ErrorKey = key;
    FLastStatus = 200;
    FLastStatusText.clear();
    RestoreTraffic();
}

TVlxErrorState TVlxClient::ErrorState() const {
    TVlxErrorState state = FError;
    state.ErrorMsg = GetErrorMsg();
    state.ErrorSubj.clear();
    return state;
}

void TVlxClient::SetErrorState(const TVlxErrorState& error) {
    FError = error;
    FLastStatus = 200;
    FLastStatusText.clear();
}

void TVlxClient::SetError(int code, const QString& message, const QString& key) {
    FError.ErrorCode = code;
    FError.ErrorMsg = message;
    FError.ErrorKey = key;
}

void TVlxClient::SetException(const std::exception& error) {
    const auto* vlxError = dynamic_cast<const EVlxError*>(&error);
    SetError(ExceptionErrorCode, vlxError ? vlxError->Message() : QString::fromUtf8(error.what()),
             ExceptionClassName(error));
}

void TVlxClient::CancelTraffic() {
    // Called from the main thread while a worker may be replacing the transport.
    const std::lock_guard lock(FTransportLock);
    if (FHTTP)
        FHTTP->CancelTraffic();
}

void TVlxClient::RestoreTraffic() {
    const std::lock_guard lock(FTransportLock);
    if (FHTTP)
        FHTTP->RestoreTraffic();
}

void TVlxClient::WipeStrings(TWipeSet which) {
    if (which.Contains(wipPassword))
        Oxa::WipeString(FPassword);
    if (which.Contains(wipAccessCode)) {
        // The transport's copy first, so the client's buffer is no longer shared when wiped.
        if (FHTTP)
            FHTTP->SetAccessCode(QString());
        Oxa::WipeString(FAccessCode);
    }
}

// ---------------------------------------------------------------- message tables

bool TVlxClient::LoadMessages(QByteArray& stream) {
    if (!FHTTP || FBaseURL.isEmpty())
        return false;
    // A refusal is no message table; taking its body as one would leave a table that
    // never gets fetched again.
    const bool sent = FHTTP->OpenGet(FBaseURL + MessagesPath(Language()), &stream, false);
    if (sent && FHTTP->ResultCode() == 200)
        return true;
    Oxa::WipeByteArray(stream);
    // The transport's reason when nothing arrived; the status when something else did.
    SetError(MessagesErrorCode,
             sent ? QStringLiteral("The server's message table could not be fetched (HTTP status %1); it is "
                                   "probably not a Vaultik server")
                        .arg(FHTTP->ResultCode())
                  : QStringLiteral("The server's message table could not be fetched: %1")
                        .arg(FHTTP->SockLastErrorDesc()),
             FError.ErrorKey);
    return false;
}

// ---------------------------------------------------------------- request frame

void TVlxClient::Abort(int code, const QString& message, const QString& key) {
    SetError(code, message, key);
    throw TAbortRequest();
}

bool TVlxClient::Guarded(const std::function<bool()>& body) {
    try {
        return body();
    } catch (const TAbortRequest&) {
        return false;
    } catch (const std::logic_error&) {
        throw; // a programming error reaches the caller
    } catch (const std::exception& error) {
        SetException(error);
        return false;
    }
}

bool TVlxClient::Run(const TSend& send, const TRead& read, bool callEvents) {
    return Guarded([&] {
        EnsureTransport();
        ClearError(true);
        for (;;) {
            Oxa::WipedBytes answer;
            const bool sent = send(*FHTTP, &answer.Bytes());
            if (CheckResponse(*FHTTP, sent, answer.Bytes())) {
                FResponseSize = int(answer.Bytes().size());
                return read ? read(answer.Bytes()) : true;
            }
            if (!HandleAuthFailure(callEvents))
                return false;
            // A new sign-in comes with a new transport; the repeated request starts clean.
            EnsureTransport();
            ClearError(true);
        }
    });
}

bool TVlxClient::CheckResponse(TRESTsend& http, bool sent, const QByteArray& answer) {
    if (!sent) {
        SetError(http.SockLastError(), http.SockLastErrorDesc(), QString());
        return false;
    }
    FLastStatus = http.ResultCode();
    FLastStatusText = http.ResultString();
    if (FLastStatus == 200)
        return true;
    ReadRefusedAnswer(FLastStatus, FLastStatusText, answer, ErrorMessages(), FError);
    FError.RetryAfterSec = RetryAfterSeconds(http.ResponseHeaders());
    if (FError.ErrorKey == kInvalidAccessCodeKey || FError.ErrorKey == kBannedAccessCodeKey)
        WipeStrings({wipAccessCode});
    return false;
}

bool TVlxClient::HandleAuthFailure(bool callEvents) {
    if (!callEvents)
        return false;
    if (FError.ErrorCode == 401 && FError.ErrorKey == kLoginFailedKey && FOnUserLogin)
        return SignInAgain();

    if (FError.ErrorKey == kInvalidAccessCodeKey || FError.ErrorKey == kMissingAccessCodeKey) {
        if (FAcCallbackRuns)
            return false;
        WipeStrings({wipAccessCode});
        return AskAccessCode(FError.ErrorKey == kInvalidAccessCodeKey);
    }
    if (FError.ErrorCode == 400 &&
        FError.ErrorMsg.startsWith(QLatin1String("missing query parameter (VLX-Access-Code)"),
                                   Qt::CaseInsensitive))
        return !FAcCallbackRuns && AskAccessCode(false);
    // A 500 keeps a key the server named (a rejected second factor must stay recognisable).
    if (FError.ErrorCode == 500 && (FError.ErrorKey.isEmpty() || FError.ErrorKey == kHttpErrorKey))
        FError.ErrorKey = QStringLiteral("internal.server.Error");
    return false;
}

bool TVlxClient::AskAccessCode(bool invalid) {
    if (!FOnGetAccessCode)
        return false;
    TFlagGuard guard(FAcCallbackRuns);
    QString code;
    const bool given = FOnGetAccessCode(code, invalid);
    if (given && !code.isEmpty())
        SetAccessCode(code);
    Oxa::WipeString(code);
    return given;
}

bool TVlxClient::SignInAgain() {
    if (FLoginCallbackRuns)
        return false;
    TFlagGuard guard(FLoginCallbackRuns);
    WipeStrings({wipAccessCode});
    for (;;) {
        bool signedIn = false;
        if (FOnGetCertificate) {
            Oxa::WipedBytes certificate;
            if (FOnGetCertificate(certificate.Bytes()) && !certificate.Bytes().isEmpty()) {
                Disconnect(false);
                signedIn = Connect(&certificate.Bytes(), QString(), QString(), QString(), true);
            }
        }
        if (!signedIn) {
            if (!FOnUserLogin)
                break;
            QString password;
            const bool given = FOnUserLogin(FBaseURL, FDomain, FUserName, password);
            if (!given) {
                Oxa::WipeString(password);
                break;
            }
            Disconnect(false);
            SetPassword(password);
            Oxa::WipeString(password);
            signedIn = Connect(nullptr, QString(), QString(), QString(), true);
            WipeStrings({wipPassword});
        }
        if (signedIn && !FSecondFactorRequired)
            return true;
        if (signedIn) {
            ClearError(true);
            if (!FOnCheckSecondFactor || !FOnCheckSecondFactor(*this)) {
                Disconnect(true);
                SetError(401, QStringLiteral("You have been logged out"), kLoginFailedKey);
                return false;
            }
            if (FError.ErrorCode == 0 && FError.ErrorMsg.isEmpty())
                return true;
            if (FError.ErrorKey == kLoginFailedKey || FError.ErrorKey == kSecondFactorInvalidKey)
                continue;
            // Signing out clears the error state; the reason must still be shown.
            const TVlxErrorState reason = FError;
            Disconnect(true);
            FError = reason;
            return false;
        }
        if (FError.ErrorKey != kLoginFailedKey)
            return false;
    }
    // The user gave up: nothing to show.
    ClearError(true);
    return false;
}

// ---------------------------------------------------------------- signing out

void TVlxClient::Disconnect(bool wipe) {
    FConnectedByCertificate = false;
    ClearError(true);
    // A refused sign-in has dropped the transport already; what was typed goes all the same.
    if (wipe)
        WipeStrings({wipPassword, wipAccessCode});
    if (!FHTTP)
        return;
    ReplaceTransport(nullptr);
    FConnected = false;
}

void TVlxClient::SetConnected(bool value) {
    if (value)
        Connect(nullptr, QString(), QString(), QString(), true);
    else
        Disconnect(true);
}

bool TVlxClient::Authenticated() {
    bool authenticated = false;
    return FConnected && LoginStatus(authenticated, true) && authenticated;
}

bool TVlxClient::TestAddress(const QString& address, const TVlxTlsSettings& tls) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    TVlxClient client(trimmed, vlxlngEnglish);
    client.SetTlsSettings(tls);
    client.SetConnectionTimeout(2000);
    return client.Status(true);
}

} // namespace VLX
