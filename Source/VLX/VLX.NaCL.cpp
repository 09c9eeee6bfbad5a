#include "VLX.NaCL.h"

#include "Oxa.Wipe.h"

#include <QIODevice>

#include <sodium.h>

namespace VLX {

namespace {

static_assert(TCurve25519XSalsa20Poly1305::NonceLength == crypto_box_NONCEBYTES);
static_assert(TCurve25519XSalsa20Poly1305::TagLength == crypto_box_MACBYTES);
static_assert(sizeof(TNaClKey) == crypto_box_PUBLICKEYBYTES && sizeof(TNaClKey) == crypto_box_SECRETKEYBYTES);

constexpr char EnvelopeSeparator = ':';

bool SodiumReady() {
    static const int started = sodium_init();
    return started >= 0;
}

void EnsureSodium() {
    if (!SodiumReady())
        throw ESodiumError(QStringLiteral("Cannot load %1 (#%2)")
                               .arg(QStringLiteral("libsodium " SODIUM_VERSION_STRING))
                               .arg(-1)
                               .toStdString());
}

const unsigned char* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* Bytes(QByteArray& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

QByteArray FromBase64(const QByteArray& text) {
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QByteArray NewNonce() {
    QByteArray nonce(TCurve25519XSalsa20Poly1305::NonceLength, '\0');
    randombytes_buf(nonce.data(), static_cast<std::size_t>(nonce.size()));
    return nonce;
}

} // namespace

// --- TCurve25519XSalsa20Poly1305

TCurve25519XSalsa20Poly1305::TCurve25519XSalsa20Poly1305(const QByteArray& publicKey,
                                                         const TNaClKey& secretKey)
    : FSecretKey(secretKey), FPublicKey(publicKey) {}

TCurve25519XSalsa20Poly1305::~TCurve25519XSalsa20Poly1305() {
    Oxa::WipeBytes(FSecretKey.data(), FSecretKey.size());
}

bool TCurve25519XSalsa20Poly1305::Usable(const QByteArray& nonce) const {
    // libsodium reads fixed lengths from these pointers; shorter input must never reach it.
    return SodiumReady() && FPublicKey.size() == crypto_box_PUBLICKEYBYTES && nonce.size() == NonceLength;
}

bool TCurve25519XSalsa20Poly1305::EncryptBuffer(const unsigned char* plain, std::size_t size,
                                                unsigned char* sealed, const QByteArray& nonce) const {
    return Usable(nonce) &&
           crypto_box_easy(sealed, plain, size, Bytes(nonce), Bytes(FPublicKey), FSecretKey.data()) == 0;
}

bool TCurve25519XSalsa20Poly1305::TryDecryptBuffer(const unsigned char* sealed, std::size_t size,
                                                   unsigned char* plain, const QByteArray& nonce) const {
    return Usable(nonce) && size >= static_cast<std::size_t>(TagLength) &&
           crypto_box_open_easy(plain, sealed, size, Bytes(nonce), Bytes(FPublicKey), FSecretKey.data()) == 0;
}

bool TCurve25519XSalsa20Poly1305::Encrypt(const QByteArray& plain, QByteArray& sealed,
                                          const QByteArray& nonce) const {
    sealed.resize(plain.size() + TagLength);
    if (EncryptBuffer(Bytes(plain), static_cast<std::size_t>(plain.size()), Bytes(sealed), nonce))
        return true;
    sealed.clear();
    return false;
}

bool TCurve25519XSalsa20Poly1305::TryDecrypt(const QByteArray& sealed, QByteArray& plain,
                                             const QByteArray& nonce) const {
    if (sealed.size() < TagLength)
        return false;
    plain.resize(sealed.size() - TagLength);
    if (TryDecryptBuffer(Bytes(sealed), static_cast<std::size_t>(sealed.size()), Bytes(plain), nonce))
        return true;
    Oxa::WipeByteArray(plain);
    return false;
}

bool TCurve25519XSalsa20Poly1305::GetKeyPair(TNaClKey& publicKey, TNaClKey& secretKey) {
    return SodiumReady() && crypto_box_keypair(publicKey.data(), secretKey.data()) == 0;
}

// --- TEncryptedData

TEncryptedData TEncryptedData::FromText(const QString& envelope) {
    const QByteArray text = envelope.toLatin1();
    const qsizetype separator = text.indexOf(EnvelopeSeparator);
    if (separator < 0)
        return TEncryptedData({}, FromBase64(text));
    return TEncryptedData(FromBase64(text.left(separator)), FromBase64(text.mid(separator + 1)));
}

TEncryptedData TEncryptedData::FromBuffer(const QByteArray& buffer) {
    const qsizetype nonceLength = TCurve25519XSalsa20Poly1305::NonceLength;
    if (buffer.size() <= nonceLength || buffer[nonceLength] != EnvelopeSeparator)
        return TEncryptedData({}, buffer);
    return TEncryptedData(buffer.left(nonceLength), buffer.mid(nonceLength + 1));
}

QString TEncryptedData::ToString() const {
    return QString::fromLatin1(FIv.toBase64() + EnvelopeSeparator + FData.toBase64());
}

qsizetype TEncryptedData::CopyToBuffer(QByteArray& buffer) const {
    buffer = FIv + EnvelopeSeparator + FData;
    return buffer.size();
}

// --- TSaltyClientEncryption

TSaltyClientEncryption::TSaltyClientEncryption() {
    GetKeyPair(FClientPublicKey, FClientSecretKey);
}

TSaltyClientEncryption::~TSaltyClientEncryption() {
    Oxa::WipeBytes(FClientSecretKey.data(), FClientSecretKey.size());
}

std::unique_ptr<TSaltyClientEncryption> TSaltyClientEncryption::Copy() const {
    auto copy = std::make_unique<TSaltyClientEncryption>();
    // The fresh pair the constructor made is replaced; its secret goes first.
    Oxa::WipeBytes(copy->FClientSecretKey.data(), copy->FClientSecretKey.size());
    copy->FClientPublicKey = FClientPublicKey;
    copy->FClientSecretKey = FClientSecretKey;
    return copy;
}

void TSaltyClientEncryption::GetKeyPair(TNaClKey& publicKey, TNaClKey& secretKey) {
    EnsureSodium();
    if (!TCurve25519XSalsa20Poly1305::GetKeyPair(publicKey, secretKey))
        throw ESodiumError("crypto_box_keypair failed");
}

QByteArray TSaltyClientEncryption::GetClientPublicKey() const {
    return QByteArray(reinterpret_cast<const char*>(FClientPublicKey.data()),
                      static_cast<qsizetype>(FClientPublicKey.size()));
}

QString TSaltyClientEncryption::ClientPublicKeyAsBase64() const {
    return QString::fromLatin1(GetClientPublicKey().toBase64());
}

QString TSaltyClientEncryption::Encrypt(const QByteArray& remotePublicKey, const QString& plain) {
    FCryptError = false;
    const QByteArray nonce = NewNonce();
    const Oxa::WipedBytes utf8(plain.toUtf8());
    QByteArray sealed;
    if (!TCurve25519XSalsa20Poly1305(remotePublicKey, FClientSecretKey)
             .Encrypt(utf8.Bytes(), sealed, nonce)) {
        FCryptError = true;
        return {};
    }
    return TEncryptedData(nonce, sealed).ToString();
}

QString TSaltyClientEncryption::Decrypt(const QByteArray& remotePublicKey, const QString& envelope) {
    FCryptError = false;
    if (envelope.isEmpty())
        return {};
    const TEncryptedData data = TEncryptedData::FromText(envelope);
    Oxa::WipedBytes plain;
    // Of a longer nonce only its first bytes count.
    const QByteArray nonce = data.Iv().left(TCurve25519XSalsa20Poly1305::NonceLength);
    // An envelope without ":" has no nonce and cannot open.
    if (!TCurve25519XSalsa20Poly1305(remotePublicKey, FClientSecretKey)
             .TryDecrypt(data.Data(), plain.Bytes(), nonce)) {
        FCryptError = true;
        return {};
    }
    return QString::fromUtf8(plain.Bytes());
}

bool TSaltyClientEncryption::EncryptBuffer(const QByteArray& remotePublicKey, const QByteArray& plain,
                                           QIODevice& target) {
    const QByteArray nonce = NewNonce();
    QByteArray sealed;
    FCryptError =
        !TCurve25519XSalsa20Poly1305(remotePublicKey, FClientSecretKey).Encrypt(plain, sealed, nonce);
    if (FCryptError)
        return false;
    QByteArray envelope;
    const qsizetype length = TEncryptedData(nonce, sealed).CopyToBuffer(envelope);
    FCryptError = target.write(envelope) != length;
    return !FCryptError;
}

bool TSaltyClientEncryption::DecryptBuffer(const QByteArray& remotePublicKey, const QByteArray& envelope,
                                           QIODevice& target) {
    const TEncryptedData data = TEncryptedData::FromBuffer(envelope);
    Oxa::WipedBytes plain;
    FCryptError = !TCurve25519XSalsa20Poly1305(remotePublicKey, FClientSecretKey)
                       .TryDecrypt(data.Data(), plain.Bytes(), data.Iv()) ||
                  target.write(plain.Bytes()) != plain.Bytes().size();
    return !FCryptError;
}

} // namespace VLX
