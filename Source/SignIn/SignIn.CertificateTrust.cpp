#include "SignIn.CertificateTrust.h"

#include "Import.Dlg.CertificateTrust.h"
#include "Import.VLX.WaitCursor.h"
#include "VLX.Clients.h"

namespace SignIn {

bool TrustRefusedCertificate(QWidget* owner, VLX::TVlxClient& client, VLX::TVlxCertificatePins& saved) {
    const VLX::TVlxCertificateInfo peer = client.PeerCertificate();
    if (client.ErrorCode() != CURLE_PEER_FAILED_VERIFICATION || peer.IsEmpty() || peer.Address.isEmpty())
        return false;
    Import::TCertificateTrustDialog dialog(peer, owner);
    Import::TWaitCursor::TPause pause;
    dialog.exec();
    if (dialog.Trust() == Import::TCertificateTrustDialog::ctNone)
        return false;
    VLX::TVlxTlsSettings tls = client.TlsSettings();
    tls.TrustedCertificates[peer.Address].insert(peer.Sha256);
    client.SetTlsSettings(tls);
    if (dialog.Trust() == Import::TCertificateTrustDialog::ctAlways)
        saved[peer.Address].insert(peer.Sha256);
    client.ClearError(true);
    return true;
}

} // namespace SignIn
