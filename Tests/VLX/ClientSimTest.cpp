// The client against vaultik-sim over HTTPS, with client-side encryption off and on:
// sign-in by password, certificate and second factor, the server's demands for an access
// code and a new sign-in answered through the callbacks, and the data operations.

#include "VaultikSim.h"

#include "VLX.Clients.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

using namespace VLX;

namespace {

const char kTotpSecret[] = "JBSWY3DPEHPK3PXP";

// ---------------------------------------------------------------- second factor codes

QByteArray Base32Decode(const QByteArray& text) {
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : text) {
        buffer = (buffer << 5) | quint32(alphabet.indexOf(c));
        bits += 5;
        if (bits >= 8) {
            out += char((buffer >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
    }
    return out;
}

// The six-digit code of the current 30-second step.
QString TotpNow() {
    const QByteArray key = Base32Decode(kTotpSecret);
    quint64 counter = quint64(std::time(nullptr)) / 30;
    unsigned char message[8];
    for (int i = 7; i >= 0; --i, counter >>= 8)
        message[i] = static_cast<unsigned char>(counter & 0xFF);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), int(key.size()), message, sizeof message, digest, &length);
    const int offset = digest[length - 1] & 0x0F;
    const quint32 binary = (quint32(digest[offset] & 0x7F) << 24) | (quint32(digest[offset + 1]) << 16) |
                           (quint32(digest[offset + 2]) << 8) | quint32(digest[offset + 3]);
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

QString WrongCode(const QString& good) {
    return QStringLiteral("%1").arg((good.toInt() + 1) % 1000000, 6, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- certificates

struct TKeyAndCert {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key{nullptr, &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> Cert{nullptr, &X509_free};
};

// A certificate for the common name, signed by the issuer (itself when none).
TKeyAndCert MakeCertificate(const char* commonName, const TKeyAndCert* issuer) {
    TKeyAndCert made;
    made.Key.reset(EVP_EC_gen("P-256"));
    made.Cert.reset(X509_new());
    X509* cert = made.Cert.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 11);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, made.Key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(issuer ? issuer->Cert.get() : cert));
    if (!issuer) {
        // A v3 certificate signs others only when it says it is a CA.
        X509_EXTENSION* constraints =
            X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
        X509_add_ext(cert, constraints, -1);
        X509_EXTENSION_free(constraints);
    }
    X509_sign(cert, issuer ? issuer->Key.get() : made.Key.get(), EVP_sha256());
    return made;
}

QByteArray Der(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

QByteArray Pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(length));
    BIO_free(bio);
    return pem;
}

const TKeyAndCert& ClientCA() {
    static const TKeyAndCert ca = MakeCertificate("Test Client CA", nullptr);
    return ca;
}

// ---------------------------------------------------------------- server

QByteArray Config() {
    QJsonObject config = QJsonDocument::fromJson(R"({
      "secondFactor": true,
      "users": [
        {"name": "alice", "password": "alice-pw", "accessCode": "1234",
         "roles": ["VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"]},
        {"name": "tom", "password": "tom-pw", "totpSecret": "JBSWY3DPEHPK3PXP", "roles": ["VLX_USER"]},
        {"name": "carol", "certificateSubject": "CN=carol", "roles": ["VLX_USER", "AUDITOR"]}
      ],
      "tags": [{"name": "web"}, {"name": "mail"}],
      "boxes": [
        {"name": "Team", "type": "SAFEBOX_GROUP", "acl": "CDM"},
        {"name": "Solo", "acl": "CDM"},
        {"name": "Shared", "parent": "Team", "acl": "CDM"},
        {"name": "Inner", "type": "SAFEBOX_GROUP", "parent": "Team", "acl": "CDM"},
        {"name": "Deep", "parent": "Inner", "acl": "CDM"}
      ]})")
                             .object();
    config[QStringLiteral("clientCA")] = QString::fromLatin1(Pem(ClientCA().Cert.get()));
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

QByteArray RefusalBody(const char* messageKey) {
    return QByteArray(R"({"msg":[{"severity":"ERROR","message":"m:)") + messageKey +
           R"(","translationKey":"","recordId":null}]})";
}

class ClientOverSim : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString(); }

    std::unique_ptr<TVlxClient> NewClient(const QString& user, const QString& password,
                                          const QString& accessCode = QString()) const {
        auto client = std::make_unique<TVlxClient>(Sim.BaseUrl(), user, password, accessCode,
                                                   QStringLiteral("SYSTEM"), vlxlngEnglish);
        TVlxTlsSettings tls;
        tls.CertCAFile = Sim.CertificatePemPath();
        client->SetTlsSettings(tls);
        return client;
    }

    // The main window's order: status, sign-in, sign-in state, user configuration.
    static bool SignIn(TVlxClient& client, const QByteArray* certificate = nullptr) {
        bool authenticated = false;
        return client.Status(true) &&
               client.Connect(certificate, QStringLiteral("VLX Importer"), QStringLiteral("1.0.0"),
                              QStringLiteral("2024-05-01 10:00:00"), true) &&
               client.LoginStatus(authenticated, true) && authenticated &&
               client.GetUserConfiguration(QString(), true);
    }

    std::unique_ptr<TVlxClient> Alice(const QString& accessCode = QStringLiteral("1234")) {
        auto client = NewClient(QStringLiteral("alice"), QStringLiteral("alice-pw"), accessCode);
        EXPECT_TRUE(SignIn(*client)) << client->GetErrorMsg().toStdString();
        return client;
    }

    int BoxId(const char* name) {
        for (const QJsonValue& box : Sim.Store()[QStringLiteral("boxes")].toArray())
            if (box[QStringLiteral("name")].toString() == QLatin1String(name))
                return box[QStringLiteral("id")].toInt();
        return -1;
    }

    QJsonObject StoredRecord(int id) {
        for (const QJsonValue& record : Sim.Store()[QStringLiteral("records")].toArray())
            if (record[QStringLiteral("id")].toInt() == id)
                return record.toObject();
        return {};
    }

    int RequestsTo(const QString& pathPart) {
        int count = 0;
        for (const QJsonValue& request : Sim.Requests())
            count += request[QStringLiteral("target")].toString().contains(pathPart);
        return count;
    }

    vlxtest::VaultikSim Sim{Config(), GetParam()};
};

QStringList Names(const TVlxList& list) {
    QStringList names;
    for (const auto& object : list)
        names << object->Name();
    return names;
}

// ---------------------------------------------------------------- sign-in

TEST_P(ClientOverSim, PasswordSignInReadsTheUserAndTurnsEncryptionOnWhenAsked) {
    auto client = Alice();
    EXPECT_TRUE(client->Connected());
    EXPECT_FALSE(client->ConnectedByCertificate());
    EXPECT_EQ(client->VlxProduct(), QStringLiteral("Vaultik5"));
    EXPECT_TRUE(client->SafeBoxManager());
    EXPECT_FALSE(client->Auditor());
    EXPECT_TRUE(client->HasAccessCode());
    EXPECT_EQ(client->LoginPasswordRequirements().MinLength, 8);
    EXPECT_EQ(client->DecryptNaCL(), GetParam());
    // The password is wiped once the server accepted it.
    EXPECT_TRUE(client->Password().isEmpty());
    EXPECT_TRUE(client->Authenticated());
}

TEST_P(ClientOverSim, AddressTestAnswersForAServerOnly) {
    TVlxTlsSettings tls;
    tls.CertCAFile = Sim.CertificatePemPath();
    EXPECT_TRUE(TVlxClient::TestAddress(QStringLiteral("  ") + Sim.BaseUrl(), tls));
    EXPECT_FALSE(TVlxClient::TestAddress(QStringLiteral("   "), tls));
    // The server's certificate is not trusted without its CA.
    EXPECT_FALSE(TVlxClient::TestAddress(Sim.BaseUrl()));
}

TEST_P(ClientOverSim, WrongPasswordShowsTheServersTextAndKeepsThePasswordUntilSignedOut) {
    auto client = NewClient(QStringLiteral("alice"), QStringLiteral("nope"));
    ASSERT_TRUE(client->Status(true)) << client->GetErrorMsg().toStdString();
    EXPECT_FALSE(client->Connect(nullptr, QString(), QString(), QString(), true));
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(client->ErrorCode(), 401);
    EXPECT_EQ(client->ErrorKey(), QStringLiteral("login.failed"));
    EXPECT_EQ(client->GetErrorMsg(), QStringLiteral("Login failed: unknown user name or bad password"));
    EXPECT_EQ(client->Password(), QStringLiteral("nope"));

    // The refusal left no transport behind; signing out still wipes what was typed.
    client->SetAccessCode(QStringLiteral("1234"));
    client->Disconnect(true);
    EXPECT_TRUE(client->Password().isEmpty());
    EXPECT_TRUE(client->AccessCode().isEmpty());
}

TEST_P(ClientOverSim, CertificateSignsInItsUser) {
    const TKeyAndCert carol = MakeCertificate("carol", &ClientCA());
    const QByteArray der = Der(carol.Cert.get());
    auto client = NewClient(QString(), QString());
    ASSERT_TRUE(SignIn(*client, &der)) << client->GetErrorMsg().toStdString();
    EXPECT_TRUE(client->ConnectedByCertificate());
    EXPECT_TRUE(client->Auditor());
    EXPECT_EQ(client->UserName(), QStringLiteral("carol"));

    const TKeyAndCert stranger = MakeCertificate("carol", nullptr);
    const QByteArray strangerDer = Der(stranger.Cert.get());
    auto refused = NewClient(QString(), QString());
    EXPECT_FALSE(refused->Connect(&strangerDer, QString(), QString(), QString(), true));
    EXPECT_EQ(refused->ErrorCode(), 401);
}

TEST_P(ClientOverSim, SecondFactorRejectsAWrongCodeAndAcceptsTheRightOne) {
    auto client = NewClient(QStringLiteral("tom"), QStringLiteral("tom-pw"));
    ASSERT_TRUE(client->Status(true));
    ASSERT_TRUE(client->Connect(nullptr, QString(), QString(), QString(), true))
        << client->GetErrorMsg().toStdString();
    EXPECT_TRUE(client->SecondFactorRequired());
    TVlxList boxes;
    EXPECT_FALSE(client->GetSafeBoxes(0, &boxes, true, false, false)); // not before the second factor

    const QString code = TotpNow();
    EXPECT_FALSE(client->SecondFactor(WrongCode(code)));
    // The key survives, so the dialog can let the user type again.
    EXPECT_EQ(client->ErrorCode(), 500);
    EXPECT_EQ(client->ErrorKey(), QStringLiteral("err.secondfactor.invalid"));
    EXPECT_EQ(client->GetErrorMsg(), QStringLiteral("Invalid security code"));

    ASSERT_TRUE(client->SecondFactor(code)) << client->GetErrorMsg().toStdString();
    bool authenticated = false;
    ASSERT_TRUE(client->LoginStatus(authenticated, true));
    EXPECT_FALSE(client->SecondFactorRequired());
    EXPECT_TRUE(client->GetSafeBoxes(0, &boxes, true, false, false)) << client->GetErrorMsg().toStdString();
}

// ---------------------------------------------------------------- the server's demands

TEST_P(ClientOverSim, AccessCodeIsAskedThenRejectedThenRetried) {
    auto client = Alice(QString());
    QList<bool> invalidFlags;
    client->SetOnGetAccessCode([&](QString& code, bool invalid) {
        invalidFlags << invalid;
        code = invalidFlags.size() == 1 ? QStringLiteral("9999") : QStringLiteral("1234");
        return true;
    });
    TVlxAccount account(QStringLiteral("Coded"), QString(), QString(), QString(), QString(),
                        QStringLiteral("pw"), QStringLiteral("me"), QString(), QString());
    qint32 id = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &account, id, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(invalidFlags, (QList<bool>{false, true}));
    EXPECT_EQ(client->AccessCode(), QStringLiteral("1234"));
    EXPECT_EQ(StoredRecord(id)[QStringLiteral("name")].toString(), QStringLiteral("Coded"));
}

TEST_P(ClientOverSim, CancelledAccessCodePromptEndsTheOperationWithTheServersReason) {
    auto client = Alice(QString());
    client->SetOnGetAccessCode([](QString&, bool) { return false; });
    TVlxAccount account(QStringLiteral("Never"), QString(), QString(), QString(), QString(),
                        QStringLiteral("pw"), QString(), QString(), QString());
    qint32 id = 0;
    EXPECT_FALSE(client->Add(BoxId("Solo"), &account, id, false));
    EXPECT_EQ(client->ErrorKey(), QStringLiteral("AccessCodeValidator.missing"));
    EXPECT_EQ(client->GetErrorMsg(), QStringLiteral("Access code is missing"));
}

TEST_P(ClientOverSim, ARefusedSignInMidOperationSignsInAgainThroughTheCallbacks) {
    auto client = Alice();
    int prompts = 0;
    client->SetOnUserLogin(
        [&](const QString& baseURL, const QString& domain, const QString& user, QString& password) {
            ++prompts;
            EXPECT_EQ(baseURL, Sim.BaseUrl());
            EXPECT_EQ(domain, QStringLiteral("SYSTEM"));
            EXPECT_EQ(user, QStringLiteral("alice"));
            password = QStringLiteral("alice-pw");
            return true;
        });
    client->SetOnGetAccessCode([](QString& code, bool) {
        code = QStringLiteral("1234");
        return true;
    });
    ASSERT_TRUE(Sim.FailRequest(1, 401, RefusalBody("login.failed")));
    TVlxList boxes;
    ASSERT_TRUE(client->GetSafeBoxes(0, &boxes, false, true, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(Names(boxes), (QStringList{QStringLiteral("Team"), QStringLiteral("Solo")}));
    EXPECT_EQ(client->ErrorCode(), 0);
}

TEST_P(ClientOverSim, CancelledSignInPromptEndsWithNothingToShow) {
    auto client = Alice();
    client->SetOnUserLogin([](const QString&, const QString&, const QString&, QString&) { return false; });
    ASSERT_TRUE(Sim.FailRequest(1, 401, RefusalBody("login.failed")));
    TVlxList boxes;
    EXPECT_FALSE(client->GetSafeBoxes(0, &boxes, true, false, false));
    EXPECT_EQ(client->ErrorCode(), 0);
    EXPECT_TRUE(client->ErrorKey().isEmpty());
    EXPECT_TRUE(client->GetErrorMsg().isEmpty()) << client->GetErrorMsg().toStdString();
}

TEST_P(ClientOverSim, SignInAgainAsksOnceMoreAfterARejectedSecondFactor) {
    auto client = NewClient(QStringLiteral("tom"), QStringLiteral("tom-pw"));
    ASSERT_TRUE(client->Status(true));
    ASSERT_TRUE(client->Connect(nullptr, QString(), QString(), QString(), true));
    ASSERT_TRUE(client->SecondFactor(TotpNow()));
    int prompts = 0;
    client->SetOnUserLogin([&](const QString&, const QString&, const QString&, QString& password) {
        ++prompts;
        password = QStringLiteral("tom-pw");
        return true;
    });
    int checks = 0;
    client->SetOnCheckSecondFactor([&](TVlxClient& self) {
        const QString code = TotpNow();
        self.SecondFactor(++checks == 1 ? WrongCode(code) : code);
        return true;
    });
    ASSERT_TRUE(Sim.FailRequest(1, 401, RefusalBody("login.failed")));
    TVlxList boxes;
    ASSERT_TRUE(client->GetSafeBoxes(0, &boxes, true, false, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(checks, 2);

    client->SetOnCheckSecondFactor([](TVlxClient&) { return false; });
    ASSERT_TRUE(Sim.FailRequest(1, 401, RefusalBody("login.failed")));
    EXPECT_FALSE(client->GetSafeBoxes(0, &boxes, true, false, false));
    EXPECT_EQ(client->ErrorCode(), 401);
    EXPECT_EQ(client->ErrorKey(), QStringLiteral("login.failed"));
    EXPECT_EQ(client->GetErrorMsg(), QStringLiteral("You have been logged out"));
    EXPECT_FALSE(client->Connected());
}

// ---------------------------------------------------------------- Safe Boxes

TEST_P(ClientOverSim, SafeBoxesExpandNestedGroupsInTheOrderMet) {
    auto client = Alice();
    TVlxList boxes;
    ASSERT_TRUE(client->GetSafeBoxes(0, &boxes, true, false, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(Names(boxes), (QStringList{"Team", "Solo", "Shared", "Inner", "Deep"}));

    ASSERT_TRUE(client->GetSafeBoxes(0, &boxes, false, false, true));
    EXPECT_EQ(Names(boxes), QStringList{"Solo"});
    ASSERT_TRUE(client->GetSafeBoxes(BoxId("Team"), &boxes, false, false, false));
    EXPECT_EQ(Names(boxes), QStringList{"Shared"});

    auto group = client->GetSafeBox(BoxId("Inner"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetObjType(), vlxSafeBoxGroup);
}

TEST_P(ClientOverSim, BoxCreatedInsideAGroupHasItAsParent) {
    auto client = Alice();
    TVlxSafeBox box(QStringLiteral("Fresh"), QString(), false, 0);
    qint32 id = 0;
    ASSERT_TRUE(client->Add(BoxId("Team"), &box, id, true)) << client->GetErrorMsg().toStdString();
    EXPECT_GT(id, 0);
    TVlxList boxes;
    ASSERT_TRUE(client->GetSafeBoxes(BoxId("Team"), &boxes, false, false, false));
    EXPECT_TRUE(boxes.FindSafeBox(QStringLiteral("Fresh")).has_value());
}

// ---------------------------------------------------------------- records

TEST_P(ClientOverSim, SecretFieldsReadBackEqualToWhatWasSent) {
    auto client = Alice();
    const QString password = QStringLiteral("pä ss/wörd:+=&%");
    TVlxAccount account(QStringLiteral("Web"), QStringLiteral("desc"), QStringLiteral("web"),
                        QStringLiteral("line 1\r\nline 2"), QString(), password, QStringLiteral("login"),
                        QStringLiteral("srv"), QStringLiteral("https://example.com"));
    TVlxSecAccount secret(QStringLiteral("Vault"), QString(), QString(), QString(), QString(),
                          QStringLiteral("s3cr3t"), QStringLiteral("root"), QStringLiteral("10.0.0.1"),
                          QString(), QStringLiteral("hidden\r\nnote\r\n"));
    TVlxCreditCard card(QStringLiteral("Card"), QString(), QString(), QString(), QString(),
                        QStringLiteral("4111111111111111"), QStringLiteral("2030-01-01"),
                        QStringLiteral("123"), QStringLiteral("9876"));
    qint32 accountId = 0, secretId = 0, cardId = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &account, accountId, false))
        << client->GetErrorMsg().toStdString();
    ASSERT_TRUE(client->Add(BoxId("Solo"), &secret, secretId, false)) << client->GetErrorMsg().toStdString();
    ASSERT_TRUE(client->Add(BoxId("Solo"), &card, cardId, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(StoredRecord(accountId)[QStringLiteral("password")].toString(), password);
    if (GetParam()) {
        for (const QJsonValue& request : Sim.Requests())
            EXPECT_FALSE(request[QStringLiteral("body")].toString().contains(QStringLiteral("s3cr3t")));
    }

    auto readAccount = client->GetRecord(accountId, true, false);
    ASSERT_TRUE(readAccount) << client->GetErrorMsg().toStdString();
    const auto& gotAccount = dynamic_cast<const TVlxAccount&>(*readAccount);
    EXPECT_EQ(gotAccount.Password(), password);
    EXPECT_EQ(gotAccount.LoginName(), QStringLiteral("login"));
    EXPECT_EQ(gotAccount.Note(), QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(gotAccount.Tags(), QStringLiteral("web"));
    EXPECT_FALSE(gotAccount.NeedsToBeDecrypted());

    auto readSecret = client->GetRecord(secretId, true, false);
    ASSERT_TRUE(readSecret) << client->GetErrorMsg().toStdString();
    const auto& gotSecret = dynamic_cast<const TVlxSecAccount&>(*readSecret);
    EXPECT_EQ(gotSecret.Password(), QStringLiteral("s3cr3t"));
    EXPECT_EQ(gotSecret.SecLoginName(), QStringLiteral("root"));
    EXPECT_EQ(gotSecret.SecServerAddress(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(gotSecret.SecNote(), QStringLiteral("hidden\r\nnote\r\n")); // byte for byte

    auto readCard = client->GetRecord(cardId, true, false);
    ASSERT_TRUE(readCard) << client->GetErrorMsg().toStdString();
    const auto& gotCard = dynamic_cast<const TVlxCreditCard&>(*readCard);
    EXPECT_EQ(gotCard.Number(), QStringLiteral("4111111111111111"));
    EXPECT_EQ(gotCard.Cvv(), QStringLiteral("123"));
    EXPECT_EQ(gotCard.Pin(), QStringLiteral("9876"));

    // Without an access code and without a prompt the secret fields are not read.
    auto noCode = NewClient(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    ASSERT_TRUE(SignIn(*noCode));
    EXPECT_FALSE(noCode->GetRecord(accountId, true, false));
    EXPECT_EQ(noCode->ErrorCode(), 500);
    EXPECT_EQ(noCode->GetErrorMsg(), QStringLiteral("Invalid access code"));
}

TEST_P(ClientOverSim, DuplicateNamesTheExistingRecordWhichIsThenUpdated) {
    auto client = Alice();
    TVlxAccount first(QStringLiteral("Mail"), QString(), QString(), QString(), QString(),
                      QStringLiteral("old"), QStringLiteral("me"), QString(), QString());
    qint32 firstId = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &first, firstId, false)) << client->GetErrorMsg().toStdString();

    TVlxAccount again(QStringLiteral("Mail"), QStringLiteral("new description"), QString(), QString(),
                      QString(), QStringLiteral("new"), QStringLiteral("me"), QString(), QString());
    qint32 id = 0;
    EXPECT_FALSE(client->Add(BoxId("Solo"), &again, id, false));
    EXPECT_EQ(client->ErrorCode(), 422);
    EXPECT_EQ(client->ErrorKey(), QStringLiteral("account.duplicate"));
    EXPECT_EQ(client->RecordId(), firstId);
    EXPECT_EQ(client->GetErrorMsg(), QStringLiteral("Record Mail already exists in this Safe Box"));

    auto existing = client->GetRecord(client->RecordId(), true, false);
    ASSERT_TRUE(existing) << client->GetErrorMsg().toStdString();
    ASSERT_TRUE(existing->AssignNonEmptyFieldsFrom(again));
    ASSERT_TRUE(client->Update(existing.get(), true)) << client->GetErrorMsg().toStdString();
    const QJsonObject stored = StoredRecord(firstId);
    EXPECT_EQ(stored[QStringLiteral("description")].toString(), QStringLiteral("new description"));
    EXPECT_EQ(stored[QStringLiteral("password")].toString(), QStringLiteral("new"));
}

TEST_P(ClientOverSim, AFailingPasswordChangeFailsTheUpdate) {
    auto client = Alice();
    TVlxSecAccount secret(QStringLiteral("Root"), QString(), QString(), QString(), QString(),
                          QStringLiteral("a"), QStringLiteral("root"), QString(), QString(), QString());
    qint32 id = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &secret, id, false)) << client->GetErrorMsg().toStdString();
    secret.SetPassword(QStringLiteral("b"));
    ASSERT_TRUE(Sim.ClearRequests());
    ASSERT_TRUE(Sim.FailPath(QStringLiteral("/passwords"), 500, {}, QStringLiteral("POST")));
    EXPECT_FALSE(client->Update(&secret, true));
    EXPECT_EQ(client->ErrorCode(), 500);
    const QJsonArray requests = Sim.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0][QStringLiteral("method")].toString(), QStringLiteral("PUT"));
    EXPECT_EQ(requests[1][QStringLiteral("method")].toString(), QStringLiteral("POST"));
}

TEST_P(ClientOverSim, FileRecordIsCreatedThenItsContentUploaded) {
    auto client = Alice();
    const QByteArray content("binary\0content\xff", 16);
    TVlxFile file(QStringLiteral("Doc"), QString(), QString(), QString(), QStringLiteral("about the file"),
                  QStringLiteral("doc.bin"), content);
    qint64 written = 0;
    qint32 id = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &file, id, false,
                            [&](bool writing, const char*, qsizetype length) {
                                if (writing)
                                    written += length;
                            }))
        << client->GetErrorMsg().toStdString();
    EXPECT_GE(written, content.size());
    EXPECT_EQ(QByteArray::fromBase64(StoredRecord(id)[QStringLiteral("content")].toString().toLatin1()),
              content);

    auto read = client->GetRecord(id, true, true);
    ASSERT_TRUE(read) << client->GetErrorMsg().toStdString();
    const auto& got = dynamic_cast<const TVlxFile&>(*read);
    EXPECT_EQ(got.GetFilename(), QStringLiteral("doc.bin"));
    ASSERT_TRUE(got.Stream());
    EXPECT_EQ(*got.Stream(), content);

    // No content: the record is made and nothing is uploaded.
    TVlxFile empty(QStringLiteral("Empty"), QString(), QString(), QString(), QString(),
                   QStringLiteral("e.bin"), QByteArray());
    ASSERT_TRUE(Sim.ClearRequests());
    ASSERT_TRUE(client->Add(BoxId("Solo"), &empty, id, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(RequestsTo(QStringLiteral("upload")), 0);
}

// ---------------------------------------------------------------- tags, search, recycle bin

TEST_P(ClientOverSim, TagsOfABoxAndOfTheDomain) {
    auto client = Alice();
    QStringList names;
    ASSERT_TRUE(client->GetRecordTags(BoxId("Solo"), names)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(names, (QStringList{"web", "mail"}));
    TDomainTagsList tags;
    ASSERT_TRUE(client->GetRecordTags(tags, QString()));
    EXPECT_EQ(tags.Count(), 2);
    EXPECT_GE(tags.FindBy(QStringLiteral("MAIL")), 0);
}

TEST_P(ClientOverSim, AnImportStampWithPathCharactersStillFindsItsRecords) {
    auto client = Alice();
    const QString stamp = QStringLiteral("Importer 2024 May 05  10:00:00 a/b?c#d%20e");
    TVlxAccount account(QStringLiteral("Odd/name?#%"), QString(), QString(),
                        QStringLiteral("before\r\n") + stamp, QString(), QStringLiteral("pw"), QString(),
                        QString(), QString());
    qint32 id = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &account, id, false)) << client->GetErrorMsg().toStdString();

    TRecordIdList hits;
    ASSERT_TRUE(client->SearchByNote(stamp, hits)) << client->GetErrorMsg().toStdString();
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].Id, id);
    EXPECT_EQ(hits[0].ParentId, BoxId("Solo"));

    TSearchResultList results;
    ASSERT_TRUE(client->Search(QStringLiteral("name?#%"), results, qtDefault))
        << client->GetErrorMsg().toStdString();
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results[0].Id(), id);
}

TEST_P(ClientOverSim, DeletedRecordsAreRestoredOrPurged) {
    auto client = Alice();
    TVlxAccount account(QStringLiteral("Gone"), QString(), QString(), QString(), QString(),
                        QStringLiteral("pw"), QString(), QString(), QString());
    qint32 id = 0;
    ASSERT_TRUE(client->Add(BoxId("Solo"), &account, id, false));
    ASSERT_TRUE(client->Delete(&account)) << client->GetErrorMsg().toStdString();
    TDeletedItemList bin;
    ASSERT_TRUE(client->GetDeletedRecords(bin)) << client->GetErrorMsg().toStdString();
    ASSERT_EQ(bin.Count(), 1);
    EXPECT_EQ(bin[0].Id(), id);

    ASSERT_TRUE(client->RestoreDeletedRecord(id)) << client->GetErrorMsg().toStdString();
    EXPECT_FALSE(StoredRecord(id)[QStringLiteral("deleted")].toBool());
    ASSERT_TRUE(client->Delete(&account));
    ASSERT_TRUE(client->RemoveDeletedRecords({id})) << client->GetErrorMsg().toStdString();
    EXPECT_TRUE(StoredRecord(id).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Encryption, ClientOverSim, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
