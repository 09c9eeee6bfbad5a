#pragma once
// A server certificate that failed verification, shown to the user who may
// trust it; a certificate trusted for good is pinned for its server address.

#include "VLX.RESTsend.Tls.h"

class QWidget;

namespace VLX {
class TVlxClient;
}

namespace SignIn {

// When the client's last failure was a refused server certificate: asks the
// user, and on trust adds the pin to the client (and to saved, when trusted
// for good). True when the request may be repeated.
bool TrustRefusedCertificate(QWidget* owner, VLX::TVlxClient& client, VLX::TVlxCertificatePins& saved);

} // namespace SignIn
