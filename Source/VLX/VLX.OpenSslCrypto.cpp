#include "VLX.OpenSslCrypto.h"

#include "Oxa.Wipe.h"

#include <QIODevice>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace VLX {

namespace {

// Which of the four files a message names.
enum class TFileOf { None, Input, Output, Encrypted, Decrypted };

struct TErrorText {
    int Code;
    const char* Text;
    TFileOf File;
};

// The texts are shown to users as they always read, spelling included.
constexpr TErrorText ErrorTexts[] = {
    {ceReadError, "Read error (%1)", TFileOf::Input},
    {ceWriteError, "Write error/disk full (%1)", TFileOf::Output},
    {ceOpenFileError, "Open file error (%1)", TFileOf::Input},
    {ceCreateFileError, "Create file error (%1)", TFileOf::Output},
    {ceIOError, "I/O error (%1)", TFileOf::Input},
    {ceBrokenByUser, "Broken by user", TFileOf::None},
    {ceCypherInit, "Cypher initialization failed", TFileOf::None},
    {ceEncryptInit, "Encrypting initialization failed (%1)", TFileOf::Encrypted},
    {ceDecryptInit, "Decrypting initialization failed (%1)", TFileOf::Decrypted},
    {ceIvLength, "Setting Initialization Vector length failed", TFileOf::None},
    {ceKeyInit, "Key initialization failed", TFileOf::None},
    {ceAadInit, "Additional authenticated data initialization failed", TFileOf::None},
    {ceEncryptUpdate, "Encrypt udate failed (%1)", TFileOf::Encrypted},
    {ceDecryptUpdate, "Decrypt update failed (%1)", TFileOf::Decrypted},
    {ceEncryptFinal, "End of encrypting failed (%1)", TFileOf::Encrypted},
    {ceOutputBufferSize, "Invalid output buffer size", TFileOf::None},
    {ceInputBufferSize, "Invalid input buffer size", TFileOf::None},
    {ceGetTag, "Getting Tag failed (%1)", TFileOf::Encrypted},
    {ceSetTag, "Setting Tag failed (%1)", TFileOf::Decrypted},
    {ceTagVerify, "Tag verify failed (%1)", TFileOf::Decrypted},
    {ceKeyLength, "Invalid Key lenght", TFileOf::None},
    {ceFileHeader, "Invalid file header", TFileOf::None},
};

// The largest vector text ComputeIV reads: the "|" must lie in the first 128 bytes.
constexpr qint64 LastIvPosition = 127;

struct TCipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

const unsigned char* UBytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// OpenSSL keeps failures in a per-thread queue; the TLS layer must not meet ours.
int Failed(int code) {
    ERR_clear_error();
    return code;
}

} // namespace

QString CryptoErrorText(int code, bool includeErrNo, const QString& inputFile, const QString& outputFile,
                        const QString& encryptedFile, const QString& decryptedFile) {
    for (const TErrorText& entry : ErrorTexts) {
        if (entry.Code != code)
            continue;
        QString text = QString::fromLatin1(entry.Text);
        switch (entry.File) {
        case TFileOf::Input:
            text = text.arg(inputFile);
            break;
        case TFileOf::Output:
            text = text.arg(outputFile);
            break;
        case TFileOf::Encrypted:
            text = text.arg(encryptedFile);
            break;
        case TFileOf::Decrypted:
            text = text.arg(decryptedFile);
            break;
        case TFileOf::None:
            break;
        }
        if (includeErrNo && code != ceBrokenByUser)
            return QStringLiteral("#%1: %2").arg(code).arg(text);
        return text;
    }
    return QStringLiteral("#%1").arg(code);
}

// ---------------------------------------------------------------- TOpenSSLGcmCrypto

TOpenSSLGcmCrypto::TOpenSSLGcmCrypto() {
    WipeSlots();
}

TOpenSSLGcmCrypto::~TOpenSSLGcmCrypto() {
    WipeSlots();
}

void TOpenSSLGcmCrypto::WipeSlots() {
    for (auto* bank : {&FKey, &FIv, &FAad})
        for (QByteArray& slot : *bank)
            Oxa::WipeByteArray(slot);
}

QString TOpenSSLGcmCrypto::Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

void TOpenSSLGcmCrypto::SetHex(QByteArray& slot, const QString& hex) {
    Oxa::WipedBytes text(hex.toLatin1());
    SetBytes(slot, QByteArray::fromHex(text.Bytes()));
}

void TOpenSSLGcmCrypto::SetBytes(QByteArray& slot, const QByteArray& bytes) {
    Oxa::WipeByteArray(slot);
    // A deep copy: the slot must be the only holder of its bytes to be wiped.
    slot = QByteArray(bytes.constData(), bytes.size());
}

QByteArray TOpenSSLGcmCrypto::ZeroTerminated(const QByteArray& bytes) {
    QByteArray copy(bytes.constData(), bytes.size());
    copy.append('\0');
    return copy;
}

QString TOpenSSLGcmCrypto::LastErrorMsg() const {
    QString text =
        CryptoErrorText(FLastError, FIncludedErrNo, FInputFile, FOutputFile, FEncryptedFile, FDecryptedFile);
    if (!FErrorMsg.isEmpty())
        text += QStringLiteral("\r\n\r\n") + FErrorMsg;
    return text;
}

bool TOpenSSLGcmCrypto::ComputeKey(const QString& exportPassword, const QString& salt, int iterations) {
    Oxa::WipedBytes password(exportPassword.toUtf8());
    const QByteArray saltBytes = salt.toUtf8();
    unsigned char key[AesKeyLength];
    Oxa::WipeBytes(key, sizeof key);
    const int done =
        PKCS5_PBKDF2_HMAC(password.Bytes().constData(), int(password.Bytes().size()), UBytes(saltBytes),
                          int(saltBytes.size()), iterations, EVP_sha256(), AesKeyLength, key);
    if (done == 1)
        SetBytes(FKey[0], QByteArray(reinterpret_cast<const char*>(key), AesKeyLength));
    else
        ERR_clear_error();
    Oxa::WipeBytes(key, sizeof key);
    return done == 1;
}

int TOpenSSLGcmCrypto::ComputeIV(QIODevice& inputStream) {
    char c = 0;
    if (!inputStream.seek(0) || !inputStream.getChar(&c) || c != '!')
        return IvNotFound;
    QByteArray text;
    bool closed = false;
    while (inputStream.pos() <= LastIvPosition) {
        if (!inputStream.getChar(&c))
            break;
        if (c == '|') {
            closed = true;
            break;
        }
        text.append(c);
    }
    if (!closed)
        return IvNotFound;
    QByteArray iv = QByteArray::fromBase64(text);
    if (iv.size() > AesBlockLength)
        iv.truncate(AesBlockLength);
    // A shorter vector would make the cipher read past it.
    if (iv.size() < AesBlockLength)
        return IvNotFound;
    SetBytes(FIv[0], iv);
    return 0;
}

// ---------------------------------------------------------------- TOpenSSLCbcCrypto

int TOpenSSLCbcCrypto::PrepareLastPass(const QString& exportPassword, const QString& salt,
                                       QIODevice& inputStream, int iterations, QByteArray& cipher) {
    inputStream.seek(0);
    cipher.clear();
    if (!ComputeKey(exportPassword, salt, iterations))
        return FLastError = ceKeyInit;
    if (ComputeIV(inputStream) != 0)
        return FLastError = ceIvLength;
    cipher = QByteArray::fromBase64(inputStream.readAll());
    return FLastError = ceNone;
}

int TOpenSSLCbcCrypto::Decrypt(const QByteArray& cipher, QByteArray& plain) {
    Oxa::WipeByteArray(plain);
    const auto fail = [&](int code) {
        Oxa::WipeByteArray(plain);
        return FLastError = Failed(code);
    };
    if (FKey[0].size() != AesKeyLength)
        return fail(ceKeyLength);
    if (FIv[0].size() < AesBlockLength)
        return fail(ceIvLength);
    if (cipher.size() > INT_MAX - 2 * AesBlockLength - 1)
        return fail(ceInputBufferSize);

    plain.resize(cipher.size() + 2 * AesBlockLength + 1);
    const std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        return fail(ceCypherInit);
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, UBytes(FKey[0]), UBytes(FIv[0])) != 1)
        return fail(ceDecryptInit);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int updated = 0;
    if (EVP_DecryptUpdate(context.get(), out, &updated, UBytes(cipher), int(cipher.size())) != 1)
        return fail(ceDecryptUpdate);
    int finished = 0;
    if (EVP_DecryptFinal_ex(context.get(), out + updated, &finished) != 1)
        return fail(ceGetTag);
    const qsizetype written = qsizetype(updated) + finished;
    // Shrinking keeps the buffer; what lay beyond the text must not stay in it.
    Oxa::WipeBytes(plain.data() + written, std::size_t(plain.size() - written));
    plain.truncate(written);
    return FLastError = ceNone;
}

} // namespace VLX
