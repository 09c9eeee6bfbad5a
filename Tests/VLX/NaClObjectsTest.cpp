#include "VLX.NaCL.Objects.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace VLX;

namespace {

using TPairList = std::vector<std::pair<QString, QString>>;

// The client and the server end of the encryption: each seals for the other's key.
class NaClObjectsTest : public ::testing::Test {
protected:
    QByteArray ServerKey() const { return FServer.GetClientPublicKey(); }
    QByteArray ClientKey() const { return FClient.GetClientPublicKey(); }

    // Every pair of a sealed body as the server opens it; nested keys as "attributes.key".
    TPairList Opened(const TJsonValue& json, const QString& prefix = {}) {
        TPairList pairs;
        for (const auto& pair : json.GetObject()) {
            const QString key = prefix + QString::fromUtf8(pair.name.GetString());
            if (pair.value.IsObject()) {
                const TPairList inner = Opened(pair.value, key + ".");
                pairs.insert(pairs.end(), inner.begin(), inner.end());
                continue;
            }
            EXPECT_TRUE(pair.value.IsString()) << key.toStdString();
            const QString sealed = JsonValueText(pair.value);
            pairs.emplace_back(key, FServer.Decrypt(ClientKey(), sealed));
            EXPECT_FALSE(FServer.CryptError()) << key.toStdString();
        }
        return pairs;
    }

    TPairList SealedPairs(const TVlxObject& object, const TVlxSaveOptions& options = {}) {
        TJsonDocument json;
        EXPECT_TRUE(SaveEncryptedTo(object, FClient, ServerKey(), json, options));
        return json.IsObject() ? Opened(json) : TPairList{};
    }

    // A record as the server sends it while encrypting: texts sealed, tags as an array of
    // sealed names, numbers plain.
    std::unique_ptr<TVlxObject> ReadSealedAnswer(const char* plainJson) {
        TJsonDocument json;
        json.Parse(plainJson);
        EXPECT_TRUE(json.IsObject());
        Seal(json, json.GetAllocator());
        auto object = CreateObject(json, TypeNameDecrypter(FClient, ServerKey()));
        EXPECT_TRUE(object->NeedsToBeDecrypted());
        return object;
    }

    void Seal(TJsonValue& value, TJsonAllocator& allocator) {
        if (value.IsObject()) {
            for (auto& pair : value.GetObject())
                Seal(pair.value, allocator);
        } else if (value.IsArray()) {
            for (auto& element : value.GetArray())
                Seal(element, allocator);
        } else if (value.IsString()) {
            const QByteArray sealed = FServer.Encrypt(ClientKey(), JsonValueText(value)).toLatin1();
            value.SetString(sealed.constData(), rapidjson::SizeType(sealed.size()), allocator);
        }
    }

    TSaltyClientEncryption FClient;
    TSaltyClientEncryption FServer;
};

std::unique_ptr<TVlxSecAccount> SecretAccount() {
    auto account = std::make_unique<TVlxSecAccount>("Mail", "Work mail", "zeta,alpha", "line 1\r\nline 2",
                                                    "pattern", QString::fromUtf8("pässwörd"), "secret login",
                                                    "secret host", "https://mail.example", "sec 1\r\nsec 2");
    account->SetLauncher(vlxSSH);
    account->SetSecureFieldsUsed(true);
    return account;
}

} // namespace

TEST_F(NaClObjectsTest, SecretAccountSealsEveryPairAsHeld) {
    const auto account = SecretAccount();
    const TPairList expected{
        {"template", "account-sec"},
        {"name", "Mail"},
        {"description", "Work mail"},
        {"tags", "alpha,zeta"},
        {"note", "line 1\r\nline 2"},
        {"site", account->Site()},
        {"launcher", VlxLauncherName(vlxSSH)},
        {"sec-note", "sec 1\r\nsec 2"},
        {"site", "https://mail.example"},
        {"password", QString::fromUtf8("pässwörd")},
        {"passwordRe", QString::fromUtf8("pässwörd")},
        {"attributes.passwordPattern", "pattern"},
        {"attributes.sec-serverAddress", "secret host"},
        {"attributes.sec-loginName", "secret login"},
        {"attributes.sec-note", "sec 1\r\nsec 2"},
    };
    EXPECT_EQ(SealedPairs(*account), expected);
}

TEST_F(NaClObjectsTest, UpdateSealsTheIdAndLeavesPasswordsOut) {
    TVlxAccount account("Shop", "", "", "", "", "secret", "me", "shop.example", "https://shop.example");
    account.SetId(4711);
    account.SetSecureFieldsUsed(true);
    TVlxSaveOptions update;
    update.Update = true;
    const TPairList expected{
        {"id", "4711"},
        {"template", "account"},
        {"name", "Shop"},
        {"description", ""},
        {"tags", ""},
        {"note", ""},
        {"site", ""},
        {"site", "https://shop.example"},
        {"loginName", "me"},
        {"serverAddress", "shop.example"},
        {"attributes.passwordPattern", ""},
    };
    EXPECT_EQ(SealedPairs(account, update), expected);
}

TEST_F(NaClObjectsTest, FilesSealTheirContentAndSizeText) {
    const QByteArray bytes("\x00\x01binary\xff", 9);
    TVlxFile file("Key file", "", "", "", "file note", "key.bin", bytes);
    file.SetSecureFieldsUsed(true);
    TVlxSaveOptions withContent;
    withContent.FileContent = true;
    const TPairList filePairs = SealedPairs(file, withContent);
    ASSERT_FALSE(filePairs.empty());
    EXPECT_EQ(filePairs.back(), std::pair(QString("content"), QString::fromLatin1(bytes.toBase64())));

    TVlxExternalFile external("Big", "", "", "", "big.iso", "/vault/big.iso", "k", "iv", "aad", 99);
    external.SetFileSizeAsString("1234");
    external.SetSecureFieldsUsed(true);
    const TPairList externalPairs = SealedPairs(external);
    ASSERT_FALSE(externalPairs.empty());
    EXPECT_EQ(externalPairs.back(), std::pair(QString("attributes.fileSize"), QString("1234")));
    EXPECT_EQ(externalPairs[externalPairs.size() - 5],
              std::pair(QString("attributes.efFilePath"), QString("\\vault\\big.iso")));
}

TEST_F(NaClObjectsTest, BoxesSealOnlyIdTemplateAndName) {
    TVlxSafeBox box("Team", "pattern", true, 0);
    box.SetId(9);
    box.SetDescription("described");
    TVlxSaveOptions update;
    update.Update = true;
    const TPairList expected{{"id", "9"}, {"template", VlxTypeName(vlxSafeBox)}, {"name", "Team"}};
    EXPECT_EQ(SealedPairs(box, update), expected);
}

TEST_F(NaClObjectsTest, ValueThatFailsToEncryptStopsTheBody) {
    const auto account = SecretAccount();
    TJsonDocument json;
    EXPECT_FALSE(SaveEncryptedTo(*account, FClient, ServerKey().left(31), json));
    EXPECT_TRUE(json.IsNull());
    EXPECT_TRUE(JsonBytes(json) == "null");
}

TEST_F(NaClObjectsTest, SealedAnswersOpenInPlace) {
    auto account = ReadSealedAnswer(R"({"id":17,"template":"account-sec","name":"Mail","description":"d",
        "note":"n 1\r\nn 2","site":"https://mail.example","tags":["zeta","alpha"],"password":"pw","passwordRe":"pw",
        "attributes":{"passwordPattern":"p","sec-loginName":"sl","sec-serverAddress":"sa","sec-note":"sn"}})");
    ASSERT_EQ(account->GetObjType(), vlxAccountSec);
    ASSERT_TRUE(DecryptObject(*account, FClient, ServerKey()));
    const auto& sec = dynamic_cast<const TVlxSecAccount&>(*account);
    EXPECT_EQ(sec.Id(), 17);
    EXPECT_EQ(sec.Name(), "Mail");
    EXPECT_EQ(sec.Description(), "d");
    EXPECT_EQ(sec.Note(), "n 1\r\nn 2");
    EXPECT_EQ(sec.TagList().Tags(), QStringList({"alpha", "zeta"}));
    EXPECT_EQ(sec.Site(), "https://mail.example");
    EXPECT_EQ(sec.LoginSite(), "https://mail.example");
    EXPECT_EQ(sec.Password(), "pw");
    EXPECT_EQ(sec.PasswordRe(), "pw");
    EXPECT_EQ(sec.PasswordPattern(), "p");
    EXPECT_EQ(sec.SecLoginName(), "sl");
    EXPECT_EQ(sec.SecServerAddress(), "sa");
    EXPECT_EQ(sec.SecNote(), "sn");

    auto certificate = ReadSealedAnswer(R"({"id":3,"template":"cert","name":"C","fileName":"c.pfx",
        "attributes":{"alias":"al","filePassword":"fp","file":"c.pfx"}})");
    ASSERT_TRUE(DecryptObject(*certificate, FClient, ServerKey()));
    const auto& cert = dynamic_cast<const TVlxCertificate&>(*certificate);
    EXPECT_EQ(cert.GetFilename(), "c.pfx");
    EXPECT_EQ(cert.Alias(), "al");
    EXPECT_EQ(cert.FilePassword(), "fp");

    auto externalFile = ReadSealedAnswer(R"({"id":4,"template":"external-file","name":"E",
        "attributes":{"efFileName":"a.iso","efFilePath":"x/a.iso","efKey":"k","efIV":"i","efAAD":"d","fileSize":"77"}})");
    ASSERT_TRUE(DecryptObject(*externalFile, FClient, ServerKey()));
    const auto& external = dynamic_cast<const TVlxExternalFile&>(*externalFile);
    EXPECT_EQ(external.efOrigFileName(), "a.iso");
    EXPECT_EQ(external.efFilePath(), "x\\a.iso");
    EXPECT_EQ(external.efKey(), "k");
    EXPECT_EQ(external.efIV(), "i");
    EXPECT_EQ(external.efAAD(), "d");
    EXPECT_EQ(external.FileSizeAsString(), "77");

    auto creditCard = ReadSealedAnswer(R"({"id":5,"template":"ccard","name":"Card",
        "attributes":{"number":"4111","expiration":"2030-01","cvv":"123","pin":"0000","sec-note":"s"}})");
    ASSERT_TRUE(DecryptObject(*creditCard, FClient, ServerKey()));
    const auto& card = dynamic_cast<const TVlxCreditCard&>(*creditCard);
    EXPECT_EQ(card.Number(), "4111");
    EXPECT_EQ(card.Expiration(), "2030-01");
    EXPECT_EQ(card.Cvv(), "123");
    EXPECT_EQ(card.Pin(), "0000");
    EXPECT_EQ(card.SecNote(), "s");
}

TEST_F(NaClObjectsTest, DecryptionStopsAtTheFirstFieldThatDoesNotOpen) {
    auto object = ReadSealedAnswer(R"({"id":1,"template":"account","name":"N","description":"D",
        "password":"pw","passwordRe":"pw","loginName":"L"})");
    auto& account = dynamic_cast<TVlxAccount&>(*object);
    QString broken = account.PasswordRe();
    broken[broken.size() - 3] = broken[broken.size() - 3] == u'A' ? u'B' : u'A';
    account.SetPasswordRe(broken);
    const QString sealedLogin = account.LoginName();

    EXPECT_FALSE(DecryptObject(account, FClient, ServerKey()));
    EXPECT_TRUE(FClient.CryptError());
    EXPECT_EQ(account.Name(), "N");
    EXPECT_EQ(account.Description(), "D");
    EXPECT_EQ(account.Password(), "pw");
    EXPECT_EQ(account.PasswordRe(), broken);
    EXPECT_EQ(account.LoginName(), sealedLogin);
}

TEST_F(NaClObjectsTest, SealedPathSurvivesThePathSetter) {
    // The reader stores paths with "\" for "/"; a sealed path whose Base64 holds "/" must still open.
    int mangled = 0;
    for (int attempt = 0; attempt < 200 && mangled < 3; ++attempt) {
        auto object =
            ReadSealedAnswer(R"({"template":"external-file","name":"E","attributes":{"efFilePath":"a/b"}})");
        auto& external = dynamic_cast<TVlxExternalFile&>(*object);
        if (!external.efFilePath().contains(u'\\'))
            continue;
        ++mangled;
        ASSERT_TRUE(DecryptObject(external, FClient, ServerKey()));
        EXPECT_EQ(external.efFilePath(), "a\\b");
    }
    EXPECT_EQ(mangled, 3);
}
