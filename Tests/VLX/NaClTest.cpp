#include "VLX.NaCL.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace VLX;

namespace {

QByteArray KeyBytes(const TNaClKey& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
}

// The server's end: its own key pair, opening what the client sealed and sealing answers.
class NaClTest : public ::testing::Test {
protected:
    void SetUp() override { TSaltyClientEncryption::GetKeyPair(FServerPublic, FServerSecret); }

    QByteArray ServerKey() const { return KeyBytes(FServerPublic); }

    bool ServerOpens(const QString& envelope, QString& plain) const {
        const TEncryptedData data = TEncryptedData::FromText(envelope);
        QByteArray bytes;
        if (!TCurve25519XSalsa20Poly1305(FClient.GetClientPublicKey(), FServerSecret)
                 .TryDecrypt(data.Data(), bytes, data.Iv()))
            return false;
        plain = QString::fromUtf8(bytes);
        return true;
    }

    QString ServerSeals(const QString& plain, const QByteArray& nonce) const {
        QByteArray sealed;
        EXPECT_TRUE(TCurve25519XSalsa20Poly1305(FClient.GetClientPublicKey(), FServerSecret)
                        .Encrypt(plain.toUtf8(), sealed, nonce));
        return TEncryptedData(nonce, sealed).ToString();
    }

    // The client's envelope of the text with one byte of the part at partIndex (0 nonce, 1 sealed) flipped.
    QString Tampered(const QString& plain, int partIndex, qsizetype byte) {
        const TEncryptedData data = TEncryptedData::FromText(FClient.Encrypt(ServerKey(), plain));
        QByteArray parts[2] = {data.Iv(), data.Data()};
        parts[partIndex][byte] = static_cast<char>(parts[partIndex][byte] ^ 0x01);
        return TEncryptedData(parts[0], parts[1]).ToString();
    }

    TNaClKey FServerPublic{};
    TNaClKey FServerSecret{};
    TSaltyClientEncryption FClient;
};

const QString Texts[] = {
    "",
    "password",
    QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy – 🐎 ключ"),
    QString("line one\r\nline two\r\n"),
    QString(5000, QChar(u'x')),
};

} // namespace

TEST_F(NaClTest, BothSidesOpenWhatTheOtherSealed) {
    for (const QString& text : Texts) {
        const QString envelope = FClient.Encrypt(ServerKey(), text);
        EXPECT_FALSE(FClient.CryptError());
        QString opened;
        ASSERT_TRUE(ServerOpens(envelope, opened)) << envelope.toStdString();
        EXPECT_EQ(opened, text);

        QByteArray nonce(TCurve25519XSalsa20Poly1305::NonceLength, '\x5a');
        EXPECT_EQ(FClient.Decrypt(ServerKey(), ServerSeals(text, nonce)), text);
        EXPECT_FALSE(FClient.CryptError());
    }
}

TEST_F(NaClTest, EnvelopeTextForm) {
    const QString envelope = FClient.Encrypt(ServerKey(), "abc");
    const qsizetype separator = envelope.indexOf(u':');
    EXPECT_EQ(separator, 32);
    EXPECT_EQ(envelope.count(u':'), 1);
    const TEncryptedData data = TEncryptedData::FromText(envelope);
    EXPECT_EQ(data.Iv().size(), 24);
    EXPECT_EQ(data.Data().size(), 16 + 3);
    EXPECT_EQ(data.Data().toBase64(), envelope.mid(separator + 1).toLatin1());
    EXPECT_EQ(data.BufferLen(), 24 + 19 + 1);
    EXPECT_EQ(data.ToString(), envelope);
}

TEST_F(NaClTest, EveryEncryptionDrawsAFreshNonce) {
    const QString first = FClient.Encrypt(ServerKey(), "same text");
    const QString second = FClient.Encrypt(ServerKey(), "same text");
    EXPECT_NE(first.section(u':', 0, 0), second.section(u':', 0, 0));
    EXPECT_NE(first, second);
    for (const QString& envelope : {first, second}) {
        QString opened;
        ASSERT_TRUE(ServerOpens(envelope, opened));
        EXPECT_EQ(opened, "same text");
    }
}

TEST_F(NaClTest, EmptyTextStillTravelsSealed) {
    const QString envelope = FClient.Encrypt(ServerKey(), "");
    EXPECT_FALSE(envelope.isEmpty());
    EXPECT_EQ(TEncryptedData::FromText(envelope).Data().size(), TCurve25519XSalsa20Poly1305::TagLength);

    FClient.SetCryptError(true);
    EXPECT_EQ(FClient.Decrypt(ServerKey(), ServerSeals("", QByteArray(24, '\1'))), "");
    EXPECT_FALSE(FClient.CryptError());

    FClient.SetCryptError(true);
    EXPECT_EQ(FClient.Decrypt(ServerKey(), ""), "");
    EXPECT_FALSE(FClient.CryptError());
}

TEST_F(NaClTest, LongerNonceUsesItsFirstBytes) {
    const QByteArray nonce(24, '\7');
    const TEncryptedData sealed = TEncryptedData::FromText(ServerSeals("kept", nonce));
    const QString longer = TEncryptedData(nonce + QByteArray(6, '\x99'), sealed.Data()).ToString();
    EXPECT_EQ(FClient.Decrypt(ServerKey(), longer), "kept");
    EXPECT_FALSE(FClient.CryptError());
}

TEST_F(NaClTest, BrokenEnvelopesFailWithCryptError) {
    const QString good = ServerSeals("secret", QByteArray(24, '\3'));
    const TEncryptedData parts = TEncryptedData::FromText(good);
    TNaClKey otherPublic{}, otherSecret{};
    TSaltyClientEncryption::GetKeyPair(otherPublic, otherSecret);

    struct Case {
        const char* What;
        QString Envelope;
        QByteArray Key;
    };
    const Case cases[] = {
        {"sealed byte changed", Tampered("secret", 1, 0), ServerKey()},
        {"last sealed byte changed", Tampered("secret", 1, 16 + 5), ServerKey()},
        {"nonce byte changed", Tampered("secret", 0, 23), ServerKey()},
        {"no separator", QString::fromLatin1(parts.Iv().toBase64() + parts.Data().toBase64()), ServerKey()},
        {"nonce too short", TEncryptedData(parts.Iv().left(23), parts.Data()).ToString(), ServerKey()},
        {"sealed part shorter than the tag", TEncryptedData(parts.Iv(), parts.Data().left(15)).ToString(),
         ServerKey()},
        {"sealed part not Base64", good.section(u':', 0, 0) + ":***", ServerKey()},
        {"only a separator", ":", ServerKey()},
        {"sealed for someone else", good, KeyBytes(otherPublic)},
        {"server key of a wrong length", good, ServerKey().left(31)},
    };
    for (const Case& c : cases) {
        FClient.SetCryptError(false);
        EXPECT_EQ(FClient.Decrypt(c.Key, c.Envelope), "") << c.What;
        EXPECT_TRUE(FClient.CryptError()) << c.What;
    }
    // A good envelope clears the flag again.
    EXPECT_EQ(FClient.Decrypt(ServerKey(), good), "secret");
    EXPECT_FALSE(FClient.CryptError());
}

TEST_F(NaClTest, EncryptingForAMalformedKeyFails) {
    for (const QByteArray& key : {QByteArray(), ServerKey().left(31), ServerKey() + "x"}) {
        EXPECT_EQ(FClient.Encrypt(key, "secret"), "");
        EXPECT_TRUE(FClient.CryptError());
    }
    EXPECT_FALSE(FClient.Encrypt(ServerKey(), "secret").isEmpty());
    EXPECT_FALSE(FClient.CryptError());
}

TEST_F(NaClTest, EveryInstanceHasItsOwnKeyPair) {
    TSaltyClientEncryption other;
    EXPECT_EQ(FClient.GetClientPublicKey().size(), 32);
    EXPECT_NE(FClient.GetClientPublicKey(), other.GetClientPublicKey());
    EXPECT_EQ(FClient.ClientPublicKeyAsBase64(),
              QString::fromLatin1(FClient.GetClientPublicKey().toBase64()));
    // What one client sealed, another cannot open as if it were its own.
    const QString envelope = ServerSeals("for FClient", QByteArray(24, '\4'));
    EXPECT_EQ(other.Decrypt(ServerKey(), envelope), "");
    EXPECT_TRUE(other.CryptError());
}

TEST_F(NaClTest, BinaryEnvelopeRoundTrip) {
    for (const QString& text : Texts) {
        const QByteArray plain = text.toUtf8();
        QBuffer sealed;
        sealed.open(QIODevice::WriteOnly);
        ASSERT_TRUE(FClient.EncryptBuffer(ServerKey(), plain, sealed));
        const QByteArray envelope = sealed.data();
        ASSERT_EQ(envelope.size(), 24 + 1 + 16 + plain.size());
        EXPECT_EQ(envelope[24], ':');

        // The server answers in the same form; the client opens it.
        const TEncryptedData data = TEncryptedData::FromBuffer(envelope);
        QByteArray serverPlain;
        ASSERT_TRUE(TCurve25519XSalsa20Poly1305(FClient.GetClientPublicKey(), FServerSecret)
                        .TryDecrypt(data.Data(), serverPlain, data.Iv()));
        EXPECT_EQ(serverPlain, plain);
        QByteArray answer;
        TEncryptedData(data.Iv(), TEncryptedData::FromText(ServerSeals(text, data.Iv())).Data())
            .CopyToBuffer(answer);
        QBuffer opened;
        opened.open(QIODevice::WriteOnly);
        ASSERT_TRUE(FClient.DecryptBuffer(ServerKey(), answer, opened));
        EXPECT_EQ(opened.data(), plain);
    }

    QByteArray broken(24 + 1 + 16, ':');
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    EXPECT_FALSE(FClient.DecryptBuffer(ServerKey(), broken, target));
    EXPECT_TRUE(FClient.CryptError());
    EXPECT_TRUE(target.data().isEmpty());
}
