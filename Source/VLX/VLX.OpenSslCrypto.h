#pragma once
// The symmetric ciphers: AES-256 keys derived from a pass phrase, the vector and
// cipher text of a pass-phrase encrypted LastPass export, AES-256-CBC decryption,
// and the numbered messages of every cipher failure.
//
// Operations return an error code (0 = success) that the caller turns into a
// message with CryptoErrorText. Keys, vectors and decrypted bytes are wiped
// before their memory is released.

#include <QByteArray>
#include <QString>

#include <array>

class QIODevice;

namespace VLX {

// Codes of the cipher operations (0 = none).
enum TCryptoError : int {
    ceNone = 0,
    ceReadError = 100,
    ceWriteError = 101,
    ceOpenFileError = 102,
    ceCreateFileError = 103,
    ceIOError = 105,
    ceBrokenByUser = 155,
    ceCypherInit = 5001,
    ceEncryptInit = 5002,
    ceDecryptInit = 5003,
    ceIvLength = 5004,
    ceKeyInit = 5005,
    ceAadInit = 5006,
    ceEncryptUpdate = 5007,
    ceDecryptUpdate = 5008,
    ceEncryptFinal = 5009,
    ceOutputBufferSize = 5010,
    ceInputBufferSize = 5011,
    ceGetTag = 5012,
    ceSetTag = 5013,
    ceTagVerify = 5014,
    ceKeyLength = 5015,
    ceFileHeader = 5016,
};

// ComputeIV found no vector.
inline constexpr int IvNotFound = 3;
inline constexpr int AesKeyLength = 32;
inline constexpr int AesBlockLength = 16;

// The message of a code, its placeholder filled with the file the code is
// about; "#code: " in front when asked (never for 155). An unknown code gives
// only "#code".
QString CryptoErrorText(int code, bool includeErrNo, const QString& inputFile, const QString& outputFile,
                        const QString& encryptedFile, const QString& decryptedFile);

// The base cipher object: two slots of key, vector and additional data, and the
// error state. The file operations of AES-GCM are not part of this program.
class TOpenSSLGcmCrypto {
public:
    TOpenSSLGcmCrypto();
    virtual ~TOpenSSLGcmCrypto();
    TOpenSSLGcmCrypto(const TOpenSSLGcmCrypto&) = delete;
    TOpenSSLGcmCrypto& operator=(const TOpenSSLGcmCrypto&) = delete;

    // Derives key slot 0 from the pass phrase and salt (both as UTF-8) with
    // PBKDF2-HMAC-SHA256; false leaves the key as it was.
    bool ComputeKey(const QString& exportPassword, const QString& salt, int iterations);
    // Reads "!" + Base64 vector + "|" from the start of the stream into vector
    // slot 0 (at most 16 bytes kept) and leaves the stream after the "|"; 0, or
    // IvNotFound when there is no such vector of at least 16 bytes.
    int ComputeIV(QIODevice& inputStream);

    // Upper-case hex, two digits a byte.
    QString Key() const { return Hex(FKey[0]); }
    void SetKey(const QString& hex) { SetHex(FKey[0], hex); }
    QString Key2() const { return Hex(FKey[1]); }
    void SetKey2(const QString& hex) { SetHex(FKey[1], hex); }
    QString Iv() const { return Hex(FIv[0]); }
    void SetIv(const QString& hex) { SetHex(FIv[0], hex); }
    QString Iv2() const { return Hex(FIv[1]); }
    void SetIv2(const QString& hex) { SetHex(FIv[1], hex); }
    QString Aad() const { return Hex(FAad[0]); }
    void SetAad(const QString& hex) { SetHex(FAad[0], hex); }
    QString Aad2() const { return Hex(FAad[1]); }
    void SetAad2(const QString& hex) { SetHex(FAad[1], hex); }
    const QByteArray& KeyBytes() const { return FKey[0]; }
    void SetKeyBytes(const QByteArray& bytes) { SetBytes(FKey[0], bytes); }
    const QByteArray& IvBytes() const { return FIv[0]; }
    void SetIvBytes(const QByteArray& bytes) { SetBytes(FIv[0], bytes); }
    // Slot 0 with a terminating zero byte, the form OpenSSL takes; the caller
    // wipes the copy.
    QByteArray KeyStr() const { return ZeroTerminated(FKey[0]); }
    QByteArray IvStr() const { return ZeroTerminated(FIv[0]); }

    int LastError() const { return FLastError; }
    void SetLastError(int code) { FLastError = code; }
    // CryptoErrorText of LastError, then two line breaks and ErrorMsg when set.
    QString LastErrorMsg() const;
    const QString& ErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const QString& value) { FErrorMsg = value; }
    bool IncludedErrNo() const { return FIncludedErrNo; }
    void SetIncludedErrNo(bool value) { FIncludedErrNo = value; }

    // The files the messages name.
    const QString& InputFile() const { return FInputFile; }
    void SetInputFile(const QString& value) { FInputFile = value; }
    const QString& OutputFile() const { return FOutputFile; }
    void SetOutputFile(const QString& value) { FOutputFile = value; }
    const QString& EncryptedFile() const { return FEncryptedFile; }
    void SetEncryptedFile(const QString& value) { FEncryptedFile = value; }
    const QString& DecryptedFile() const { return FDecryptedFile; }
    void SetDecryptedFile(const QString& value) { FDecryptedFile = value; }

protected:
    std::array<QByteArray, 2> FKey;
    std::array<QByteArray, 2> FIv;
    std::array<QByteArray, 2> FAad;
    int FLastError = ceNone;
    bool FIncludedErrNo = false;
    QString FErrorMsg;
    QString FInputFile, FOutputFile, FEncryptedFile, FDecryptedFile;

private:
    static QString Hex(const QByteArray& bytes);
    static void SetHex(QByteArray& slot, const QString& hex);
    static void SetBytes(QByteArray& slot, const QByteArray& bytes);
    static QByteArray ZeroTerminated(const QByteArray& bytes);
    void WipeSlots();
};

// AES-256-CBC over whole byte arrays in memory.
class TOpenSSLCbcCrypto : public TOpenSSLGcmCrypto {
public:
    // Key from the pass phrase, vector and cipher text from the export's text
    // form "!" + Base64 vector + "|" + Base64 cipher text. 0 when ready to
    // decrypt; 5005 when the key cannot be derived, 5004 without a vector.
    int PrepareLastPass(const QString& exportPassword, const QString& salt, QIODevice& inputStream,
                        int iterations, QByteArray& cipher);
    // Decrypts with key and vector slot 0 and removes the PKCS#7 padding. A wrong
    // key shows as 5012 from the final step. On failure `plain` is wiped empty;
    // the caller wipes it after use.
    int Decrypt(const QByteArray& cipher, QByteArray& plain);
};

} // namespace VLX
