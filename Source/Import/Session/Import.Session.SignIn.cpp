// Signing in: status, the single-sign-on certificate or credentials, session
// check, user configuration and second factor in the order the server expects,
// plus the access code and the client's own requests for credentials while an
// operation runs.

#include "Import.Session.h"

#include "CommonImporter.h"
#include "Import.Session.Busy.h"
#include "Oxa.CryptoLib.h"
#include "Oxa.Wipe.h"
#include "Sentiq.Classes.h"
#include "VLX.Clients.h"
#include "VLX.ProgramInfo.h"

namespace Import {

namespace {

const QString ClientName = QStringLiteral("VLX Importer");

// Detaches the client's three login requests for a scope, so that a credential
// question cannot open from inside another one.
class TDetachedLoginEvents {
public:
    explicit TDetachedLoginEvents(VLX::TVlxClient& client)
        : FClient(client), FUserLogin(client.OnUserLogin()), FGetAccessCode(client.OnGetAccessCode()),
          FCheckSecondFactor(client.OnCheckSecondFactor()) {
        client.SetOnUserLogin(nullptr);
        client.SetOnGetAccessCode(nullptr);
        client.SetOnCheckSecondFactor(nullptr);
    }
    ~TDetachedLoginEvents() {
        FClient.SetOnUserLogin(FUserLogin);
        FClient.SetOnGetAccessCode(FGetAccessCode);
        FClient.SetOnCheckSecondFactor(FCheckSecondFactor);
    }
    TDetachedLoginEvents(const TDetachedLoginEvents&) = delete;
    TDetachedLoginEvents& operator=(const TDetachedLoginEvents&) = delete;

private:
    VLX::TVlxClient& FClient;
    VLX::TLoginUserCallback FUserLogin;
    VLX::TGetAccessCodeCallback FGetAccessCode;
    VLX::TClientCheckSecondFactor FCheckSecondFactor;
};

// Signs in with the certificate, or with the stored password when there is none.
bool Connect(VLX::TVlxClient& client, const QByteArray* certificate = nullptr) {
    return client.Connect(certificate, ClientName, VLX::ProgramVersionText(3), VLX::BuildDateText(true),
                          true);
}

// The name the single-sign-on certificate gives the user; empty when it can't be read.
QString SentiqUserName(Sentiq::TSentiq& sentiq) {
    try {
        Oxa::BindOpenSslFunctions();
    } catch (const Oxa::ECryptoLibError& error) {
        sentiq.Log(3, QString::fromStdString(error.what()));
        return QString();
    }
    Sentiq::TSentiqCertInfo info;
    return sentiq.GetUserInfo(info) ? QString::fromUtf8(info.Cn) : QString();
}

} // namespace

void TImportSession::ShowLoginError(const VLX::TVlxClient& client) {
    FQuestions.ShowError(client.ErrorCode() == 401
                             ? QStringLiteral("Login failed: unknown user name or bad password")
                             : client.ErrorMsg());
}

void TImportSession::PermitPlainHttp(VLX::TVlxClient& client) {
    const QString url = client.BaseURL().trimmed();
    if (!client.AllowPlainHttp() && url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        client.SetAllowPlainHttp(FQuestions.AllowPlainHttp(url));
}

bool TImportSession::Status(VLX::TVlxClient& client, bool loadMessages) {
    PermitPlainHttp(client);
    while (!client.Status(loadMessages))
        if (!FQuestions.TrustCertificate(client))
            return false;
    return true;
}

bool TImportSession::SignOutIfMoved(VLX::TVlxClient& client) {
    if (!client.Connected())
        return false;
    // Compared as the client keeps its address, so "host:8843" and
    // "https://host:8843/" are the same server.
    const QString address =
        VLX::TVlxClient::PrepareURL(FQuestions.ServerAddress().trimmed(), true, false, true);
    if (address == client.BaseURL())
        return false;
    client.Disconnect(true);
    return true;
}

bool TImportSession::SignIn(VLX::TVlxClient& client) {
    TDetachedLoginEvents detached(client);
    // A session made with another server must not receive the records meant for
    // the address the user now sees.
    SignOutIfMoved(client);
    if (!client.Connected())
        client.SetBaseURL(FQuestions.ServerAddress().trimmed());
    {
        TBusy busy(FQuestions);
        if (!Status(client, true)) {
            FQuestions.ShowError(client.ErrorMsg());
            return false;
        }
        client.ClearError(true);
        bool authenticated = false;
        if (client.Connected() && client.LoginStatus(authenticated, true) && !authenticated)
            client.Disconnect(true);
        if (client.Connected()) {
            client.RestoreTraffic();
            return true;
        }
    }
    const bool interactive = !LoginWithSentiq(client);
    // Wrong credentials are asked again; anything else ends the sign-in.
    while (interactive && !LoginWithCredentials(client)) {
        const int code = client.ErrorCode();
        const QString key = client.ErrorKey();
        client.Disconnect(true);
        if (code != 401 || key != QLatin1String("login.failed"))
            return false;
    }
    if (!VerifySecondFactor(client)) {
        client.Disconnect(true);
        return false;
    }
    if (client.Connected() && !interactive && SentiqAuthenticated())
        FQuestions.SsoSignedIn(FSentiqUser);
    return client.Connected();
}

bool TImportSession::SentiqAuthenticated() const {
    return FSentiq && FSentiq->Initialized() && FSentiq->Status() == Sentiq::sqAuthenticated;
}

bool TImportSession::LoginWithSentiq(VLX::TVlxClient& client) {
    if (!SentiqAuthenticated())
        return false;
    TBusy busy(FQuestions);
    const QByteArray* certificate = FSentiq->LoginCertificate();
    if (!certificate)
        return false;
    if (!Connect(client, certificate)) {
        // Not shown: the login question follows, as for a user without single sign-on.
        FSentiq->Log(3, QStringLiteral("certificate sign-in refused: ") + client.ErrorMsg());
        return false;
    }
    if (!FSentiqLogged) {
        FSentiqLogged = true;
        FSentiqUser = SentiqUserName(*FSentiq);
    }
    return true;
}

bool TImportSession::SentiqCertificate(QByteArray& stream) {
    if (!SentiqAuthenticated())
        return false;
    const QByteArray* certificate = FSentiq->LoginCertificate();
    if (!certificate)
        return false;
    stream = *certificate;
    return true;
}

bool TImportSession::LoginWithCredentials(VLX::TVlxClient& client) {
    client.RestoreTraffic();
    QString url = FQuestions.ServerAddress().trimmed();
    QString domain = client.Domain();
    QString userName = client.UserName();
    QString password;
    if (!FQuestions.Credentials(url, domain, userName, password, false)) {
        Oxa::WipeString(password);
        client.ClearError(true);
        return false;
    }
    client.SetBaseURL(url);
    client.SetDomain(domain);
    client.SetUserName(userName);
    client.SetPassword(password);
    Oxa::WipeString(password);

    TBusy busy(FQuestions);
    if (!Status(client, false)) {
        FQuestions.ShowError(client.ErrorMsg());
        client.ClearError(false);
        client.Disconnect(true);
        return false;
    }
    if (!Connect(client)) {
        ShowLoginError(client);
        return false;
    }
    bool authenticated = false;
    if (client.LoginStatus(authenticated, true) && client.GetUserConfiguration(QString(), true))
        return true;
    ShowLoginError(client);
    client.ClearError(false);
    client.Disconnect(true);
    return false;
}

bool TImportSession::VerifySecondFactor(VLX::TVlxClient& client) {
    if (!client.SecondFactorRequired())
        return true;
    for (bool rejected = false;; rejected = true) {
        QString code;
        if (!FQuestions.SecondFactor(client, code, rejected)) {
            client.Disconnect(true);
            return false;
        }
        const bool verified = client.SecondFactor(code, QString());
        Oxa::WipeString(code);
        if (verified)
            return true;
        // The server answers a wrong code with 500; anything else is no retry.
        if (client.ErrorCode() != 500) {
            client.Disconnect(true);
            FQuestions.ShowError(QStringLiteral("Second Factor"));
            return false;
        }
    }
}

bool TImportSession::EnsureAccessCode(VLX::TVlxClient& client) {
    if (!client.AccessCode().trimmed().isEmpty())
        return true;
    QString code;
    const bool given = FQuestions.AccessCode(client, code, FAccessCodeRejected);
    if (given) {
        client.SetAccessCode(code);
        FAccessCodeRejected = false;
    }
    Oxa::WipeString(code);
    return given;
}

bool TImportSession::AccessCodeRejected(VLX::TVlxClient& client) {
    if (client.ErrorKey() != QLatin1String("AccessCodeValidator.invalid.password"))
        return false;
    client.SetAccessCode(QString());
    client.WipeStrings(VLX::TWipeSet{VLX::wipAccessCode});
    FAccessCodeRejected = true;
    return true;
}

void TImportSession::Refused() {
    if (FRunning)
        FRunning->SetCanceled(true);
}

void TImportSession::BindCertificateCallback(VLX::TVlxClient& client) {
    client.SetOnGetCertificate([this](QByteArray& stream) { return SentiqCertificate(stream); });
}

void TImportSession::BindClientCallbacks(VLX::TVlxClient& client) {
    BindCertificateCallback(client);
    client.SetOnUserLogin(
        [this](const QString& baseURL, const QString& domain, const QString& userName, QString& password) {
            QString url = baseURL, domainCopy = domain, userCopy = userName;
            const bool given = FQuestions.Credentials(url, domainCopy, userCopy, password, true);
            if (!given)
                Refused();
            return given;
        });
    client.SetOnGetAccessCode([this, &client](QString& accessCode, bool invalid) {
        client.SetAccessCode(QString());
        client.WipeStrings(VLX::TWipeSet{VLX::wipAccessCode});
        QString code;
        const bool given = FQuestions.AccessCode(client, code, invalid);
        if (given) {
            client.SetAccessCode(code);
            accessCode = client.AccessCode();
        } else {
            Refused();
        }
        Oxa::WipeString(code);
        return given;
    });
    client.SetOnCheckSecondFactor([this](VLX::TVlxClient& caller) {
        TDetachedLoginEvents detached(caller);
        const bool verified = VerifySecondFactor(caller);
        if (!verified)
            Refused();
        return verified;
    });
}

} // namespace Import
