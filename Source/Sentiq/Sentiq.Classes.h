#pragma once
// TSentiq: the program's single-sign-on client. It binds the SSO client's API
// library once, at creation; without an installed or usable library it stays
// uninitialised and the program signs in with the login dialog instead.

#include "Sentiq.CertInfo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Sentiq {

struct TSentiqApi;

enum TSentiqStatus { sqDisconnected, sqConnecting, sqAuthenticating, sqAuthenticated };

// What greets a user signed in by single sign-on, with the name when known.
QString SentiqGreeting(const QString& userName);

// Receives the SSO client's log messages (level, text).
using TSentiqLogMsgCallback = std::function<void(int level, const QString& message)>;

class TSentiq {
public:
    // Binds the library the location files name (none named: uninitialised).
    explicit TSentiq(bool logged);
    // Binds the library at apiPath; an empty path: uninitialised.
    TSentiq(bool logged, const QString& apiPath);
    virtual ~TSentiq();
    TSentiq(const TSentiq&) = delete;
    TSentiq& operator=(const TSentiq&) = delete;

    bool Initialized() const { return FApi != nullptr; }
    // Why a configured library is not used ("SENTIQ: ... failed to ..."); empty
    // when it is, or when none is configured.
    const QString& LoadError() const { return FLoadError; }

    // sqDisconnected while uninitialised.
    TSentiqStatus Status() const;
    // A fresh login certificate (DER), owned by the object and kept until the next
    // request; null when uninitialised, not authenticated or refused.
    const QByteArray* LoginCertificate();
    // The identity in the user's certificate; true when something was read. The
    // certificate bytes go to certificate when given and something was read.
    bool GetUserInfo(TSentiqCertInfo& info, QByteArray* certificate = nullptr);

    bool Logged() const { return FLogged; }
    // True makes this object the receiver of the library's log messages.
    void SetLogged(bool logged);
    void SetOnSentiqLogMsgCallback(TSentiqLogMsgCallback callback);

    // Passes a message to the receiver, as the library's own are (only when Logged).
    void Log(int level, const QString& message);

protected:
    // Where messages go when no callback is set: nowhere.
    virtual void WriteLog(int level, const QString& message);

private:
    static void LibraryLog(int level, const char* message);
    void Bind(const QString& apiPath);

    bool FLogged = false;
    std::unique_ptr<TSentiqApi> FApi;
    std::optional<QByteArray> FLoginCertificate;
    TSentiqLogMsgCallback FOnSentiqLogMsgCallback;
    QString FLoadError;
};

} // namespace Sentiq
