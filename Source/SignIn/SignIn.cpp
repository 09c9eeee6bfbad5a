#include "SignIn.h"

#include "Import.Dlg.Login.h"
#include "Import.Dlg.SecondFactor.h"
#include "Import.VLX.WaitCursor.h"
#include "Oxa.Wipe.h"
#include "SignIn.AccessCode.h"
#include "SignIn.CertificateTrust.h"
#include "SignIn.MainThread.h"
#include "VLX.Clients.h"
#include "VLX.ProgramInfo.h"

#include <QMessageBox>

namespace SignIn {

namespace {

const QString ClientName = QStringLiteral("VLX Importer");

// Detaches the client's three login requests for a scope, so that a credential
// dialog cannot open from inside another one.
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

bool Connect(VLX::TVlxClient& client) {
    return client.Connect(nullptr, ClientName, VLX::ProgramVersionText(3), VLX::BuildDateText(true), true);
}

} // namespace

TSignIn::TSignIn(QWidget* owner, Import::TLoginDialog* loginDialog, TSignInState& state,
                 std::function<QString()> address, std::function<void()> refused)
    : FOwner(owner), FLoginDialog(loginDialog), FState(state), FAddress(std::move(address)),
      FRefused(std::move(refused)) {}

void TSignIn::ShowError(const QString& message) {
    Import::TWaitCursor::TPause pause;
    QMessageBox::critical(FOwner, QStringLiteral("Error"), message);
}

void TSignIn::ShowLoginError(const VLX::TVlxClient& client) {
    ShowError(client.ErrorCode() == 401 ? QStringLiteral("Login failed: unknown user name or bad password")
                                        : client.ErrorMsg());
}

bool TSignIn::Status(VLX::TVlxClient& client, bool loadMessages) {
    while (!client.Status(loadMessages))
        if (!TrustRefusedCertificate(FOwner, client, FState.TrustedCertificates))
            return false;
    return true;
}

bool TSignIn::SignIn(VLX::TVlxClient& client) {
    TDetachedLoginEvents detached(client);
    if (!client.Connected())
        client.SetBaseURL(FAddress().trimmed());
    {
        Import::TWaitCursor wait;
        if (!Status(client, true)) {
            ShowError(client.ErrorMsg());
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
    while (!LoginWithDialog(client)) {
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
    return client.Connected();
}

bool TSignIn::LoginWithDialog(VLX::TVlxClient& client) {
    client.RestoreTraffic();
    QString url = FAddress();
    QString password;
    if (!ShowLoginDialog(url, FState.Domain, FState.Username, false, password))
        return false;
    client.SetBaseURL(url);
    client.SetDomain(FState.Domain);
    client.SetUserName(FState.Username);
    client.SetPassword(password);
    Oxa::WipeString(password);

    Import::TWaitCursor wait;
    if (!Status(client, false)) {
        ShowError(client.ErrorMsg());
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

bool TSignIn::ShowLoginDialog(QString& url, QString& domain, QString& userName, bool inThread,
                              QString& password) {
    FLoginDialog->Clear(false);
    FLoginDialog->SetURL(url);
    FLoginDialog->SetDomain(domain);
    FLoginDialog->SetUsername(userName);
    FLoginDialog->SetPassword(QString());
    FLoginDialog->SetKeyboardLayout(FState.KeyboardLayout);
    FLoginDialog->SetInThread(inThread);
    bool confirmed = false;
    {
        Import::TWaitCursor::TPause pause;
        confirmed = FLoginDialog->exec() == QDialog::Accepted;
    }
    if (confirmed) {
        if (!inThread) {
            url = FLoginDialog->URL();
            domain = FLoginDialog->Domain();
            userName = FLoginDialog->Username();
        }
        password = FLoginDialog->Password();
    }
    // The typed password does not stay in the box's memory.
    FLoginDialog->Clear(true);
    FState.KeyboardLayout = FLoginDialog->KeyboardLayout();
    return confirmed;
}

bool TSignIn::VerifySecondFactor(VLX::TVlxClient& client) {
    if (!client.SecondFactorRequired())
        return true;
    for (;;) {
        QString code;
        bool entered = false;
        {
            Import::TWaitCursor::TPause pause;
            entered = Import::ShowSecondFactorDialog(FOwner, &client, code);
        }
        if (!entered) {
            client.Disconnect(true);
            return false;
        }
        if (client.SecondFactor(code, QString()))
            return true;
        if (client.ErrorCode() != 500) {
            client.Disconnect(true);
            ShowError(QStringLiteral("Second Factor"));
            return false;
        }
    }
}

void TSignIn::BindClientCallbacks(VLX::TVlxClient& client) {
    client.SetOnUserLogin([this](const QString& baseURL, const QString& domain, const QString& userName,
                                 QString& password) {
        bool result = false;
        RunOnThreadOf(FOwner, [&] { result = VLXImportLoginDialog(baseURL, domain, userName, password); });
        return result;
    });
    client.SetOnGetAccessCode([this, &client](QString& accessCode, bool) {
        bool result = false;
        RunOnThreadOf(FOwner, [&] { result = VLXImportGetAccessCode(client, accessCode); });
        return result;
    });
    client.SetOnCheckSecondFactor([this](VLX::TVlxClient& caller) {
        bool result = false;
        RunOnThreadOf(FOwner, [&] { result = VLXImportCheckSecondFactor(caller); });
        return result;
    });
}

bool TSignIn::VLXImportLoginDialog(const QString& baseURL, const QString& domain, const QString& userName,
                                   QString& password) {
    QString url = baseURL, domainCopy = domain, userCopy = userName;
    const bool given = ShowLoginDialog(url, domainCopy, userCopy, true, password);
    if (!given && FRefused)
        FRefused();
    return given;
}

bool TSignIn::VLXImportGetAccessCode(VLX::TVlxClient& client, QString& accessCode) {
    if (AskAccessCode(FOwner, FState.KeyboardLayout, client, false)) {
        accessCode = client.AccessCode();
        return true;
    }
    if (FRefused)
        FRefused();
    return false;
}

bool TSignIn::VLXImportCheckSecondFactor(VLX::TVlxClient& client) {
    TDetachedLoginEvents detached(client);
    const bool verified = VerifySecondFactor(client);
    if (!verified && FRefused)
        FRefused();
    return verified;
}

} // namespace SignIn
