#include "SignIn.h"

#include "Import.Dlg.Login.h"
#include "Import.Dlg.SecondFactor.h"
#include "Import.VLX.WaitCursor.h"
#include "SignIn.AccessCode.h"
#include "SignIn.CertificateTrust.h"
#include "SignIn.MainThread.h"
#include "VLX.Clients.h"

namespace SignIn {

TSignInDialogs::TSignInDialogs(QWidget* owner, Import::TLoginDialog* loginDialog, TSignInState& state)
    : FOwner(owner), FLoginDialog(loginDialog), FState(state) {}

bool TSignInDialogs::Credentials(QString& url, QString& domain, QString& userName, QString& password,
                                 bool duringRun) {
    bool given = false;
    RunOnThreadOf(FOwner, [&] {
        if (duringRun) {
            QString urlCopy = url, domainCopy = domain, userCopy = userName;
            given = ShowLoginDialog(urlCopy, domainCopy, userCopy, true, password);
            return;
        }
        if (domain.isEmpty())
            domain = FState.Domain;
        if (userName.isEmpty())
            userName = FState.Username;
        given = ShowLoginDialog(url, domain, userName, false, password);
        if (given) {
            FState.Domain = domain;
            FState.Username = userName;
        }
    });
    return given;
}

bool TSignInDialogs::ShowLoginDialog(QString& url, QString& domain, QString& userName, bool inThread,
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

bool TSignInDialogs::TrustCertificate(VLX::TVlxClient& client) {
    bool trusted = false;
    RunOnThreadOf(FOwner,
                  [&] { trusted = TrustRefusedCertificate(FOwner, client, FState.TrustedCertificates); });
    return trusted;
}

bool TSignInDialogs::SecondFactor(VLX::TVlxClient& client, QString& code) {
    bool entered = false;
    RunOnThreadOf(FOwner, [&] {
        Import::TWaitCursor::TPause pause;
        entered = Import::ShowSecondFactorDialog(FOwner, &client, code);
    });
    return entered;
}

bool TSignInDialogs::AccessCode(VLX::TVlxClient& client, QString& code, bool rejected) {
    bool entered = false;
    // Each wrong code counts toward the server's ban: the user must see that the
    // last one was refused, and the server's words (which may say how many tries remain).
    QString rejection;
    if (rejected) {
        const QString reason = client.ErrorMsg().trimmed();
        rejection = QStringLiteral("The access code was rejected") +
                    (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
    }
    RunOnThreadOf(FOwner, [&] {
        entered = AskAccessCode(FOwner, FState.KeyboardLayout, client, false, rejection);
        if (entered)
            code = client.AccessCode();
    });
    return entered;
}

} // namespace SignIn
