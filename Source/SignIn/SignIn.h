#pragma once
// The window's answers to the sign-in questions of the import session: the
// login, access-code and second-factor dialogs and the certificate-trust
// dialog. Requests the client raises from a worker thread are shown on the
// owner's thread, the caller waiting.

#include "VLX.RESTsend.Tls.h"

#include <QString>

#include <cstdint>

class QWidget;

namespace VLX {
class TVlxClient;
}
namespace Import {
class TLoginDialog;
}

namespace SignIn {

// The window's state the dialogs read and update.
struct TSignInState {
    QString Domain;   // last used, offered in the login dialog
    QString Username; // last used
    std::uint32_t KeyboardLayout = 0;
    // Certificates trusted for good, by server address; saved with the settings.
    VLX::TVlxCertificatePins TrustedCertificates;
};

class TSignInDialogs {
public:
    TSignInDialogs(QWidget* owner, Import::TLoginDialog* loginDialog, TSignInState& state);

    // The login dialog. Outside an operation the address, domain and user name
    // may change (empty ones are filled from the state first); during one
    // (duringRun) only the password is asked.
    bool Credentials(QString& url, QString& domain, QString& userName, QString& password, bool duringRun);
    bool TrustCertificate(VLX::TVlxClient& client);
    bool SecondFactor(VLX::TVlxClient& client, QString& code);
    // A rejected code is asked again with the server's reason in the dialog.
    bool AccessCode(VLX::TVlxClient& client, QString& code, bool rejected = false);

private:
    bool ShowLoginDialog(QString& url, QString& domain, QString& userName, bool inThread, QString& password);

    QWidget* FOwner;
    Import::TLoginDialog* FLoginDialog;
    TSignInState& FState;
};

} // namespace SignIn
