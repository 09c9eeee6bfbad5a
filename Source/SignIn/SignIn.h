#pragma once
// The sign-in sequence: makes sure the window's client is connected and signed
// in before any work on the server, asking for what the server demands, and
// answers the client's own requests for credentials during an operation.

#include "VLX.RESTsend.VlxOpenSSL.h"

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

namespace VLX {
class TVlxClient;
}
namespace Import {
class TLoginDialog;
}

namespace SignIn {

// The window's state the sequence reads and updates.
struct TSignInState {
    QString Domain;   // last used, offered in the login dialog
    QString Username; // last used
    std::uint32_t KeyboardLayout = 0;
    // Certificates trusted for good, by server address; saved with the settings.
    VLX::TVlxCertificatePins TrustedCertificates;
};

class TSignIn {
public:
    // address gives the main window's server address; refused is called when the
    // user turns down a request the client raised by itself (the running import
    // is then cancelled).
    TSignIn(QWidget* owner, Import::TLoginDialog* loginDialog, TSignInState& state,
            std::function<QString()> address, std::function<void()> refused);

    // True when the client ends connected and signed in.
    bool SignIn(VLX::TVlxClient& client);
    bool LoginWithDialog(VLX::TVlxClient& client);
    // url, domain and userName are updated when the user confirms outside inThread.
    bool ShowLoginDialog(QString& url, QString& domain, QString& userName, bool inThread, QString& password);
    bool VerifySecondFactor(VLX::TVlxClient& client);
    // Status, offering to trust a server certificate that does not verify.
    bool Status(VLX::TVlxClient& client, bool loadMessages);

    // Binds the client's login, access-code and second-factor requests to the
    // dialogs below; they run on the owner's thread, the caller waiting.
    void BindClientCallbacks(VLX::TVlxClient& client);
    bool VLXImportLoginDialog(const QString& baseURL, const QString& domain, const QString& userName,
                              QString& password);
    bool VLXImportGetAccessCode(VLX::TVlxClient& client, QString& accessCode);
    bool VLXImportCheckSecondFactor(VLX::TVlxClient& client);

private:
    void ShowError(const QString& message);
    void ShowLoginError(const VLX::TVlxClient& client);

    QWidget* FOwner;
    Import::TLoginDialog* FLoginDialog;
    TSignInState& FState;
    std::function<QString()> FAddress;
    std::function<void()> FRefused;
};

} // namespace SignIn
