#include "VLX.Types.h"

#include "VLX.RESTsend.Escape.h"

namespace VLX {

TVlxClientBase::TVlxClientBase() : FErrorMessages(std::make_unique<TVlxErrorMessages>()) {}

TVlxClientBase::~TVlxClientBase() = default;

void TVlxClientBase::SetVLXServerCePublicKey(const QString& base64Key) {
    FVLXServerCePublicKey = base64Key;
    FVlxServerPublicKeyBytes = QByteArray::fromBase64(base64Key.toLatin1());
}

bool TVlxClientBase::SetNaCLProperties(QStringList& headers, const QString& accessCode) const {
    if (!FNaCLEncryption)
        return false;
    QStringList added;
    if (!accessCode.isEmpty()) {
        const QString envelope = FNaCLEncryption->Encrypt(FVlxServerPublicKeyBytes, accessCode);
        if (FNaCLEncryption->CryptError() || envelope.isEmpty())
            return false;
        added << QStringLiteral("VLX-Access-Code: ") + EscapeFormValue(envelope);
    }
    added << QStringLiteral("VLX-Encryption: record");
    added << QStringLiteral("VLX-PublicKey: ") + EscapeFormValue(FNaCLEncryption->ClientPublicKeyAsBase64());
    headers += added;
    return true;
}

} // namespace VLX
