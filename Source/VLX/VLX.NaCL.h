#pragma once
// Client-side field encryption: libsodium's crypto_box (Curve25519, XSalsa20, Poly1305)
// between this client's key pair and the server's public key, and the envelope in which
// one encrypted value travels ("<nonce Base64>:<tag and cipher text Base64>").

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>

class QIODevice;

namespace VLX {

using TNaClKey = std::array<unsigned char, 32>;

// libsodium could not be started; the text reads like a library that could not be loaded.
class ESodiumError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One sealing or opening between the other party's public key and our secret key.
class TCurve25519XSalsa20Poly1305 {
public:
    static constexpr qsizetype NonceLength = 24;
    static constexpr qsizetype TagLength = 16;

    TCurve25519XSalsa20Poly1305(const QByteArray& publicKey, const TNaClKey& secretKey);
    TCurve25519XSalsa20Poly1305(const TCurve25519XSalsa20Poly1305&) = delete;
    TCurve25519XSalsa20Poly1305& operator=(const TCurve25519XSalsa20Poly1305&) = delete;
    ~TCurve25519XSalsa20Poly1305();

    // Sealed bytes are the tag followed by the cipher text. All return false when libsodium
    // is not ready, a key or nonce has the wrong length, or libsodium refuses.
    bool Encrypt(const QByteArray& plain, QByteArray& sealed, const QByteArray& nonce) const;
    bool TryDecrypt(const QByteArray& sealed, QByteArray& plain, const QByteArray& nonce) const;
    // sealed must hold size + TagLength bytes; plain must hold size - TagLength bytes.
    bool EncryptBuffer(const unsigned char* plain, std::size_t size, unsigned char* sealed,
                       const QByteArray& nonce) const;
    bool TryDecryptBuffer(const unsigned char* sealed, std::size_t size, unsigned char* plain,
                          const QByteArray& nonce) const;

    static bool GetKeyPair(TNaClKey& publicKey, TNaClKey& secretKey);

private:
    bool Usable(const QByteArray& nonce) const;

    TNaClKey FSecretKey;
    QByteArray FPublicKey;
};

// One encrypted value: the nonce and the sealed bytes.
class TEncryptedData {
public:
    TEncryptedData(QByteArray iv, QByteArray data) : FIv(std::move(iv)), FData(std::move(data)) {}
    // Split at the first ":" and Base64-decoded; without ":" the whole is the sealed part.
    // A part that is no valid Base64 decodes to nothing.
    static TEncryptedData FromText(const QString& envelope);
    // The binary form CopyToBuffer writes: nonce, ":", sealed bytes. A buffer without the
    // ":" after the nonce has no nonce.
    static TEncryptedData FromBuffer(const QByteArray& buffer);

    const QByteArray& Iv() const { return FIv; }
    const QByteArray& Data() const { return FData; }
    qsizetype BufferLen() const { return FIv.size() + FData.size() + 1; }

    QString ToString() const;
    // Replaces the buffer's contents by the binary form and returns its length.
    qsizetype CopyToBuffer(QByteArray& buffer) const;

private:
    QByteArray FIv;
    QByteArray FData;
};

// The client's side of the encryption: its own key pair, made new for every instance.
class TSaltyClientEncryption {
public:
    // Throws ESodiumError when libsodium cannot be started.
    TSaltyClientEncryption();
    TSaltyClientEncryption(const TSaltyClientEncryption&) = delete;
    TSaltyClientEncryption& operator=(const TSaltyClientEncryption&) = delete;
    ~TSaltyClientEncryption();

    // Another instance with the same key pair, for another connection of the same sign-in
    // (an instance keeps an error flag, so threads must not share one).
    std::unique_ptr<TSaltyClientEncryption> Copy() const;

    // The envelope of the text's UTF-8 bytes, with a fresh nonce; empty and CryptError() on
    // failure.
    QString Encrypt(const QByteArray& remotePublicKey, const QString& plain);
    // The text inside an envelope; empty input gives empty output without error. Empty and
    // CryptError() when the envelope is malformed or does not open.
    QString Decrypt(const QByteArray& remotePublicKey, const QString& envelope);

    // Binary envelopes to and from streams; false and CryptError() on failure.
    bool EncryptBuffer(const QByteArray& remotePublicKey, const QByteArray& plain, QIODevice& target);
    bool DecryptBuffer(const QByteArray& remotePublicKey, const QByteArray& envelope, QIODevice& target);

    // Throws ESodiumError when libsodium cannot be started.
    static void GetKeyPair(TNaClKey& publicKey, TNaClKey& secretKey);

    QByteArray GetClientPublicKey() const;
    QString ClientPublicKeyAsBase64() const;
    bool CryptError() const { return FCryptError; }
    void SetCryptError(bool value) { FCryptError = value; }

private:
    TNaClKey FClientPublicKey;
    TNaClKey FClientSecretKey;
    bool FCryptError = false;
};

} // namespace VLX
