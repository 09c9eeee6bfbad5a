#include "Oxa.CryptoLib.h"
#include "VLX.OpenSslCrypto.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace VLX;

namespace {

// Made by Tests/Fixtures/LastPass/make-fixtures.sh with the openssl command.
const QString PassPhrase = QStringLiteral("Correct H\u00f6rse 1");
// The fixtures were checked to fail the padding with this one.
const QString WrongPassPhrase = QStringLiteral("Correct Horse 1");
const QString Salt = QStringLiteral("encryptedExport");

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(VLX_LASTPASS_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

struct TDecrypted {
    int Prepared = -1;
    int Decrypted = -1;
    QByteArray Plain;
};

TDecrypted DecryptExport(QByteArray exportText, const QString& passPhrase, int iterations) {
    TDecrypted result;
    TOpenSSLCbcCrypto crypto;
    QBuffer stream(&exportText);
    stream.open(QIODevice::ReadOnly);
    QByteArray cipher;
    result.Prepared = crypto.PrepareLastPass(passPhrase, Salt, stream, iterations, cipher);
    if (result.Prepared == 0)
        result.Decrypted = crypto.Decrypt(cipher, result.Plain);
    return result;
}

int ReadIV(QByteArray text, QByteArray* iv = nullptr, QByteArray* rest = nullptr) {
    TOpenSSLCbcCrypto crypto;
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    const int result = crypto.ComputeIV(stream);
    if (iv)
        *iv = crypto.IvBytes();
    if (rest)
        *rest = stream.readAll();
    return result;
}

// The vector of an encrypted export as its Base64 text and its cipher text.
QByteArray VectorText(const QByteArray& exportText) {
    return exportText.mid(1, exportText.indexOf('|') - 1);
}

QByteArray CipherText(const QByteArray& exportText) {
    return exportText.mid(exportText.indexOf('|') + 1);
}

} // namespace

TEST(OpenSslCrypto, ComputeKeyIsPbkdf2HmacSha256OfTheUtf8Texts) {
    TOpenSSLCbcCrypto crypto;
    // RFC 7914, section 11: the first 32 bytes of P="passwd", S="salt", c=1.
    ASSERT_TRUE(crypto.ComputeKey(QStringLiteral("passwd"), QStringLiteral("salt"), 1));
    EXPECT_EQ(crypto.Key(),
              QStringLiteral("55AC046E56E3089FEC1691C22544B605F94185216DDE0465E68B9D57C20DACBC"));
    EXPECT_EQ(crypto.KeyBytes().size(), AesKeyLength);
    EXPECT_EQ(crypto.KeyStr().size(), AesKeyLength + 1);
    EXPECT_EQ(crypto.KeyStr().back(), '\0');

    // A count the library refuses leaves the key as it was.
    EXPECT_FALSE(crypto.ComputeKey(QStringLiteral("other"), QStringLiteral("salt"), 0));
    EXPECT_EQ(crypto.Key(),
              QStringLiteral("55AC046E56E3089FEC1691C22544B605F94185216DDE0465E68B9D57C20DACBC"));
}

TEST(OpenSslCrypto, SlotsReadAndWriteUpperCaseHex) {
    TOpenSSLGcmCrypto crypto;
    EXPECT_TRUE(crypto.Key().isEmpty());
    EXPECT_TRUE(crypto.Iv2().isEmpty());
    crypto.SetIv(QStringLiteral("00ff10ab"));
    crypto.SetAad2(QStringLiteral("0102"));
    EXPECT_EQ(crypto.Iv(), QStringLiteral("00FF10AB"));
    EXPECT_EQ(crypto.IvBytes(), QByteArray::fromHex("00ff10ab"));
    EXPECT_EQ(crypto.Aad2(), QStringLiteral("0102"));
    EXPECT_TRUE(crypto.Aad().isEmpty());
}

TEST(OpenSslCrypto, ComputeIVFindsTheVectorBetweenBangAndBar) {
    const QByteArray sixteen = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    QByteArray iv, rest;
    EXPECT_EQ(ReadIV('!' + sixteen.toBase64() + "|cipher", &iv, &rest), 0);
    EXPECT_EQ(iv, sixteen);
    EXPECT_EQ(rest, "cipher");

    // Longer vectors are cut to 16 bytes.
    EXPECT_EQ(ReadIV('!' + (sixteen + "tail").toBase64() + "|x", &iv), 0);
    EXPECT_EQ(iv, sixteen);

    struct TCase {
        const char* Name;
        QByteArray Text;
    };
    const TCase refused[] = {
        {"empty", ""},
        {"no bang", sixteen.toBase64() + "|x"},
        {"no bar", '!' + sixteen.toBase64()},
        {"vector of 15 bytes", '!' + sixteen.left(15).toBase64() + "|x"},
        {"vector of no Base64", "!@@@@|x"},
        {"bar after the first 128 bytes", '!' + sixteen.toBase64() + QByteArray(103, ' ') + "|x"},
    };
    for (const TCase& c : refused)
        EXPECT_EQ(ReadIV(c.Text), IvNotFound) << c.Name;

    // The bar as the 128th byte is still found.
    const QByteArray lastPlace = '!' + sixteen.toBase64() + QByteArray(102, ' ') + "|x";
    ASSERT_EQ(lastPlace.indexOf('|'), 127);
    EXPECT_EQ(ReadIV(lastPlace, &iv), 0);
    EXPECT_EQ(iv, sixteen);
}

TEST(OpenSslCrypto, DecryptsExportsMadeByOpenSsl) {
    const QByteArray plain = Fixture("export.csv");
    const TDecrypted standard = DecryptExport(Fixture("export.encrypted.csv"), PassPhrase, 100100);
    EXPECT_EQ(standard.Prepared, 0);
    EXPECT_EQ(standard.Decrypted, 0);
    EXPECT_EQ(standard.Plain, plain);

    // Another count, and cipher text broken into lines.
    const TDecrypted wrapped = DecryptExport(Fixture("export.encrypted-5000.csv"), PassPhrase, 5000);
    EXPECT_EQ(wrapped.Decrypted, 0);
    EXPECT_EQ(wrapped.Plain, plain);
}

TEST(OpenSslCrypto, FailuresGiveTheirCodes) {
    // Few iterations keep the table quick; the standard count is taken once.
    const QByteArray good = Fixture("export.encrypted-5000.csv");
    const QByteArray wrongVector = '!' + QByteArray(16, 'x').toBase64() + '|' + CipherText(good);
    // Changing the block before the last changes the same bits of the last plain
    // block: every padding byte (1 to 16) turns into one above 16.
    QByteArray badPadding = QByteArray::fromBase64(CipherText(good));
    badPadding[badPadding.size() - AesBlockLength - 1] ^= char(0xFF);
    struct TCase {
        const char* Name;
        QByteArray Text;
        QString PassPhrase;
        int Iterations;
        int Prepared;
        int Decrypted;
    };
    const TCase cases[] = {
        {"wrong pass phrase", Fixture("export.encrypted.csv"), WrongPassPhrase, 100100, 0, ceGetTag},
        {"wrong pass phrase, fewer iterations", good, WrongPassPhrase, 5000, 0, ceGetTag},
        {"wrong iteration count", good, PassPhrase, 5001, 0, ceGetTag},
        {"no iterations", good, PassPhrase, 0, ceKeyInit, -1},
        {"plain export", Fixture("export.csv"), PassPhrase, 1, ceIvLength, -1},
        {"short vector", '!' + QByteArray(8, 'v').toBase64() + '|' + CipherText(good), PassPhrase, 1,
         ceIvLength, -1},
        {"empty cipher text", '!' + VectorText(good) + '|', PassPhrase, 5000, 0, ceGetTag},
        {"cipher text cut short", good.left(good.size() - 8), PassPhrase, 5000, 0, ceGetTag},
        {"padding changed", '!' + VectorText(good) + '|' + badPadding.toBase64(), PassPhrase, 5000, 0,
         ceGetTag},
    };
    for (const TCase& c : cases) {
        const TDecrypted result = DecryptExport(c.Text, c.PassPhrase, c.Iterations);
        EXPECT_EQ(result.Prepared, c.Prepared) << c.Name;
        EXPECT_EQ(result.Decrypted, c.Decrypted) << c.Name;
        EXPECT_TRUE(result.Plain.isEmpty()) << c.Name;
    }

    // A changed vector only spoils the first block: the padding still checks out.
    const TDecrypted spoiled = DecryptExport(wrongVector, PassPhrase, 5000);
    EXPECT_EQ(spoiled.Decrypted, 0);
    const QByteArray plain = Fixture("export.csv");
    EXPECT_NE(spoiled.Plain.left(AesBlockLength), plain.left(AesBlockLength));
    EXPECT_EQ(spoiled.Plain.mid(AesBlockLength), plain.mid(AesBlockLength));
}

TEST(OpenSslCrypto, DecryptChecksKeyAndVectorLengths) {
    TOpenSSLCbcCrypto crypto;
    QByteArray plain = "left over";
    crypto.SetIvBytes(QByteArray(16, '\1'));
    EXPECT_EQ(crypto.Decrypt(QByteArray(16, '\0'), plain), ceKeyLength);
    EXPECT_TRUE(plain.isEmpty());
    crypto.SetKeyBytes(QByteArray(32, '\2'));
    crypto.SetIvBytes(QByteArray(15, '\1'));
    EXPECT_EQ(crypto.Decrypt(QByteArray(16, '\0'), plain), ceIvLength);
    EXPECT_EQ(crypto.LastError(), ceIvLength);
}

TEST(OpenSslCrypto, ErrorTexts) {
    const QString in = QStringLiteral("in.csv"), out = QStringLiteral("out.tmp"),
                  encrypted = QStringLiteral("enc.csv"), decrypted = QStringLiteral("dec.csv");
    struct TCase {
        int Code;
        bool Prefix;
        const char* Text;
    };
    const TCase cases[] = {
        {100, true, "#100: Read error (in.csv)"},
        {101, true, "#101: Write error/disk full (out.tmp)"},
        {102, false, "Open file error (in.csv)"},
        {103, true, "#103: Create file error (out.tmp)"},
        {105, true, "#105: I/O error (in.csv)"},
        {155, true, "Broken by user"},
        {5001, true, "#5001: Cypher initialization failed"},
        {5002, true, "#5002: Encrypting initialization failed (enc.csv)"},
        {5003, true, "#5003: Decrypting initialization failed (dec.csv)"},
        {5004, true, "#5004: Setting Initialization Vector length failed"},
        {5005, false, "Key initialization failed"},
        {5006, true, "#5006: Additional authenticated data initialization failed"},
        {5007, true, "#5007: Encrypt udate failed (enc.csv)"},
        {5008, true, "#5008: Decrypt update failed (dec.csv)"},
        {5009, true, "#5009: End of encrypting failed (enc.csv)"},
        {5010, true, "#5010: Invalid output buffer size"},
        {5011, true, "#5011: Invalid input buffer size"},
        {5012, true, "#5012: Getting Tag failed (enc.csv)"},
        {5013, true, "#5013: Setting Tag failed (dec.csv)"},
        {5014, true, "#5014: Tag verify failed (dec.csv)"},
        {5015, true, "#5015: Invalid Key lenght"},
        {5016, true, "#5016: Invalid file header"},
        {5017, true, "#5017"},
        {3, false, "#3"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CryptoErrorText(c.Code, c.Prefix, in, out, encrypted, decrypted), QString::fromUtf8(c.Text))
            << c.Code;
}

TEST(OpenSslCrypto, LastErrorMsgTellsTheLastFailure) {
    TOpenSSLCbcCrypto crypto;
    crypto.SetEncryptedFile(QStringLiteral("/home/a/export.csv"));
    QByteArray text = Fixture("export.encrypted-5000.csv");
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    QByteArray cipher, plain;
    ASSERT_EQ(crypto.PrepareLastPass(WrongPassPhrase, Salt, stream, 5000, cipher), 0);
    EXPECT_EQ(crypto.LastError(), 0);
    ASSERT_EQ(crypto.Decrypt(cipher, plain), ceGetTag);
    EXPECT_EQ(crypto.LastError(), ceGetTag);
    EXPECT_EQ(crypto.LastErrorMsg(), QStringLiteral("Getting Tag failed (/home/a/export.csv)"));
    crypto.SetIncludedErrNo(true);
    crypto.SetErrorMsg(QStringLiteral("detail"));
    EXPECT_EQ(crypto.LastErrorMsg(),
              QStringLiteral("#5012: Getting Tag failed (/home/a/export.csv)\r\n\r\ndetail"));
}

TEST(OpenSslCrypto, BindingStartsTheLibraryAgainAndAgain) {
    EXPECT_NO_THROW(Oxa::BindOpenSslFunctions());
    EXPECT_NO_THROW(Oxa::BindOpenSslFunctions());
}
