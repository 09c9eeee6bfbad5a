// TSentiq: status, login certificate, the user's identity and the log of the
// single-sign-on client's API library.

#include "Sentiq.Classes.h"

#include "Sentiq.API.h"

#include <mutex>

namespace Sentiq {

namespace {

// The library logs from its own threads too; one object at a time receives it.
std::recursive_mutex ReceiverLock;
TSentiq* Receiver = nullptr;

// The library's buffer, released on every path.
class TLibraryBuffer {
public:
    explicit TLibraryBuffer(const TSentiqApi& api) : FApi(api) {}
    ~TLibraryBuffer() {
        if (Data)
            FApi.FreeMemory(Data);
    }
    TLibraryBuffer(const TLibraryBuffer&) = delete;
    TLibraryBuffer& operator=(const TLibraryBuffer&) = delete;

    QByteArray Bytes() const {
        return Data && Length > 0 ? QByteArray(reinterpret_cast<const char*>(Data), Length) : QByteArray();
    }

    unsigned char* Data = nullptr;
    int Length = 0;

private:
    const TSentiqApi& FApi;
};

} // namespace

QString SentiqGreeting(const QString& userName) {
    return userName.isEmpty() ? QStringLiteral("User authenticated by Sentiq SSO")
                              : QStringLiteral("User %1 authenticated by Sentiq SSO").arg(userName);
}

TSentiq::TSentiq(bool logged) : TSentiq(logged, LocateSentiqApi()) {}

TSentiq::TSentiq(bool logged, const QString& apiPath) {
    Bind(apiPath);
    SetLogged(logged);
}

TSentiq::~TSentiq() {
    SetLogged(false);
    FLoginCertificate.reset();
    FApi.reset();
}

void TSentiq::Bind(const QString& apiPath) {
    // Not installed is no failure; an unusable library is, but the program goes on
    // without single sign-on rather than stopping.
    if (apiPath.isEmpty())
        return;
    FApi = BindSentiqApi(apiPath, FLoadError);
}

TSentiqStatus TSentiq::Status() const {
    if (!FApi)
        return sqDisconnected;
    const int status = FApi->GetStatus();
    return status >= sqDisconnected && status <= sqAuthenticated ? TSentiqStatus(status) : sqDisconnected;
}

const QByteArray* TSentiq::LoginCertificate() {
    if (!FApi || Status() != sqAuthenticated)
        return nullptr;
    static const char16_t target[] = u"-";
    static const char16_t session[] = u"no session";
    TLibraryBuffer buffer(*FApi);
    if (FApi->RequestAuthCertificate(reinterpret_cast<const sentiq_char16*>(target),
                                     reinterpret_cast<const sentiq_char16*>(session), 2, &buffer.Data,
                                     &buffer.Length) != SENTIQ_OK ||
        buffer.Bytes().isEmpty())
        return nullptr;
    FLoginCertificate = buffer.Bytes();
    return &*FLoginCertificate;
}

bool TSentiq::GetUserInfo(TSentiqCertInfo& info, QByteArray* certificate) {
    info = TSentiqCertInfo();
    if (Status() != sqAuthenticated) {
        Log(3, QStringLiteral("Sentiq SSO client is not authenticated -> will not request certificate"));
        return false;
    }
    TLibraryBuffer buffer(*FApi);
    if (FApi->GetCertificate(0, 30, &buffer.Data, &buffer.Length) != SENTIQ_OK) {
        Log(3, QStringLiteral("failed to get certificate!"));
        return false;
    }
    const QByteArray der = buffer.Bytes();
    const bool read = ReadSentiqCertInfo(der, info);
    if (read && certificate)
        *certificate = der;
    return read;
}

void TSentiq::SetLogged(bool logged) {
    FLogged = logged;
    if (!FApi)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(ReceiverLock);
        if (logged)
            Receiver = this;
        else if (Receiver == this)
            Receiver = nullptr;
        else
            return; // another object receives the log; leave its registration alone
    }
    FApi->SetLoggingCallback(logged ? &TSentiq::LibraryLog : nullptr);
}

void TSentiq::SetOnSentiqLogMsgCallback(TSentiqLogMsgCallback callback) {
    std::lock_guard<std::recursive_mutex> guard(ReceiverLock);
    FOnSentiqLogMsgCallback = std::move(callback);
}

void TSentiq::Log(int level, const QString& message) {
    std::lock_guard<std::recursive_mutex> guard(ReceiverLock);
    if (!FLogged)
        return;
    if (FOnSentiqLogMsgCallback)
        FOnSentiqLogMsgCallback(level, message);
    else
        WriteLog(level, message);
}

void TSentiq::WriteLog(int, const QString&) {}

void TSentiq::LibraryLog(int level, const char* message) {
    std::lock_guard<std::recursive_mutex> guard(ReceiverLock);
    if (Receiver)
        Receiver->Log(level, QString::fromUtf8(message ? message : ""));
}

} // namespace Sentiq
