#pragma once
// The base of the server client: the server's key material, the client-side
// cipher while the server asks for encryption, and the server's message tables.

#include "VLX.NaCL.h"
#include "VLX.Types.ErrorMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace VLX {

class TVlxClientBase {
public:
    TVlxClientBase();
    TVlxClientBase(const TVlxClientBase&) = delete;
    TVlxClientBase& operator=(const TVlxClientBase&) = delete;
    virtual ~TVlxClientBase();

    // The cipher; absent while client-side encryption is off. Setting it frees the old one.
    TSaltyClientEncryption* NaCLEncryption() const { return FNaCLEncryption.get(); }
    void SetNaCLEncryption(std::unique_ptr<TSaltyClientEncryption> cipher) {
        FNaCLEncryption = std::move(cipher);
    }
    void StopNaCLEncryptionForDebuggingOnly() { FNaCLEncryption.reset(); }
    // Signing out of the base ends client-side encryption.
    virtual void Disconnect(bool /*wipe*/) { FNaCLEncryption.reset(); }

    // The server's public key as received (Base64); setting it also decodes the key bytes.
    const QString& VLXServerCePublicKey() const { return FVLXServerCePublicKey; }
    void SetVLXServerCePublicKey(const QString& base64Key);
    const QByteArray& VLXServerPublicKeyBytes() const { return FVlxServerPublicKeyBytes; }
    void SetVLXServerPublicKeyBytes(const QByteArray& key) { FVlxServerPublicKeyBytes = key; }
    // The key bytes in Base64 without line breaks.
    QString VLXServerPublicKeyBase64() const {
        return QString::fromLatin1(FVlxServerPublicKeyBytes.toBase64());
    }
    const QString& VLXServerCeAlgorithm() const { return FVLXServerCeAlgorithm; }
    void SetVLXServerCeAlgorithm(const QString& algorithm) { FVLXServerCeAlgorithm = algorithm; }

    TVlxErrorMessages& ErrorMessages() const { return *FErrorMessages; }

    // Adds the encryption headers to a request's header lines: the access code (when one
    // is given) encrypted for the server, "record" encryption and the client's public key.
    // False, with no header added, when there is no cipher or the access code does not
    // encrypt: the request must not go out without it.
    bool SetNaCLProperties(QStringList& headers, const QString& accessCode) const;

private:
    QString FVLXServerCePublicKey;
    QByteArray FVlxServerPublicKeyBytes;
    QString FVLXServerCeAlgorithm;
    std::unique_ptr<TSaltyClientEncryption> FNaCLEncryption;
    std::unique_ptr<TVlxErrorMessages> FErrorMessages;
};

} // namespace VLX
