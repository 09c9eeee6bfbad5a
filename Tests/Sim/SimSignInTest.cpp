// Sign-in by form, certificate and second factor; status, login state, user
// configuration and message tables.

#include "SimCertificate.h"
#include "SimTestSupport.h"
#include "SimTotp.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <ctime>

using namespace vlxtest;
using namespace simtest;

// Each call takes the key bytes, a Unix time in seconds and a digit count. The last time is past
// the 32-bit range, so the step counter must be 64-bit.
TEST(SimTotp, MatchesTheRfc6238Vectors) {
    const std::string key = "12345678901234567890";
    // SHA-1 vectors of RFC 6238, 8 digits.
    EXPECT_EQ(vsim::TotpCode(key, 59, 8), "94287082");
    EXPECT_EQ(vsim::TotpCode(key, 1111111109, 8), "07081804");
    EXPECT_EQ(vsim::TotpCode(key, 1234567890, 8), "89005924");
    EXPECT_EQ(vsim::TotpCode(key, 20000000000, 8), "65353130");
    // The base32 form of the same 20-byte key decodes back to it, while text with characters
    // outside base32 yields a result that tests false.
    EXPECT_EQ(vsim::Base32Decode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"), key);
    EXPECT_FALSE(vsim::Base32Decode("not base32!"));
}

// TotpVerify takes the base32 secret rather than the raw key. Codes for 30 seconds earlier or
// later (one step) pass, while 90 seconds earlier (three steps) fails, as does a 5-digit string.
TEST(SimTotp, AcceptsOneStepEitherSideOnly) {
    const std::string secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    const std::string key = "12345678901234567890";
    const std::int64_t now = 1700000000;
    EXPECT_TRUE(vsim::TotpVerify(secret, vsim::TotpCode(key, now - 30), now));
    EXPECT_TRUE(vsim::TotpVerify(secret, vsim::TotpCode(key, now + 30), now));
    EXPECT_FALSE(vsim::TotpVerify(secret, vsim::TotpCode(key, now - 90), now));
    EXPECT_FALSE(vsim::TotpVerify(secret, "12345", now));
}

TEST(SimSignIn, FormLoginSetsASessionWithTheRoles) {
    VaultikSim sim(Config());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto session = sim.NewSession();

    // Before sign-in the login state is false, and a data request gets 401 with the key
    // "login.failed".
    EXPECT_FALSE(session->Get("public/api/loginStatus").Json().object()["authenticated"].toBool());
    const HttpReply anonymous = session->Get("safe/boxes");
    EXPECT_EQ(anonymous.Status, 401);
    EXPECT_EQ(ErrorKey(anonymous), "login.failed");

    // A wrong password gives the same 401 and key, and the reply's msg array marks the first
    // message with severity ERROR.
    const HttpReply wrong =
        session->Post("api/login", Form({{"login", "SYSTEM\\alice"}, {"password", "nope"}}));
    EXPECT_EQ(wrong.Status, 401);
    EXPECT_EQ(ErrorKey(wrong), "login.failed");
    EXPECT_EQ(wrong.Json().object()["msg"].toArray().first().toObject()["severity"].toString(), "ERROR");

    // The login field alone, domain and name joined by a backslash.
    const HttpReply login = session->Post(
        "api/login",
        Form({{"login", "SYSTEM\\alice"}, {"password", "alice-pw"}, {"clientName", "VLX Importer"}}));
    ASSERT_EQ(login.Status, 200);
    // The login reply reports roles and account flags as boolean keys alongside "authenticated".
    const QJsonObject state = login.Json().object();
    EXPECT_TRUE(state["authenticated"].toBool());
    EXPECT_TRUE(state["SAFEBOX_MANAGER"].toBool());
    EXPECT_FALSE(state["VLX_ADMIN"].toBool());
    EXPECT_TRUE(state["hasAccessCode"].toBool());
    EXPECT_FALSE(state["secondFactorRequired"].toBool());

    // After sign-in the same session reports Alice's uid, and her configuration splits the login
    // into name and domain.
    const QJsonObject status = session->Get("public/api/loginStatus").Json().object();
    EXPECT_TRUE(status["authenticated"].toBool());
    EXPECT_EQ(status["uid"].toString(), "u1");
    const QJsonObject config = session->Get("public/api/user/config").Json().object();
    EXPECT_EQ(config["username"].toString(), "alice");
    EXPECT_EQ(config["domain"].toString(), "SYSTEM");
    EXPECT_EQ(config["lang"].toString(), "en");
    EXPECT_TRUE(config["loginPasswordRequirements"].toObject().contains("minLength"));
    EXPECT_EQ(session->Get("safe/boxes").Status, 200);

    // A second client has a session of its own.
    EXPECT_EQ(sim.NewSession()->Get("safe/boxes").Status, 401);
}

// Each message table must hold a non-empty text for every key in the list, in all four languages.
TEST(SimSignIn, MessageTablesInFourLanguagesHoldTheKeysTheClientReactsTo) {
    VaultikSim sim;
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto session = sim.NewSession();
    for (const char* language : {"en", "cs", "de", "fr"}) {
        const QJsonObject table = session->Get(QString("public/api/messages/") + language).Json().object();
        for (const char* key : {"login.failed", "err.secondfactor.invalid", "AccessCodeValidator.missing",
                                "AccessCodeValidator.invalid.password", "AccessCode.banned",
                                "account.duplicate", "safebox.duplicate", "cfg.err.stringtoolong"})
            EXPECT_FALSE(table[key].toString().isEmpty()) << language << " " << key;
    }
    // English and German bodies differ, so no single table is served for every language; an
    // unknown language gets 404.
    EXPECT_NE(session->Get("public/api/messages/en").Body, session->Get("public/api/messages/de").Body);
    EXPECT_EQ(session->Get("public/api/messages/xx").Status, 404);
}

TEST(SimSignIn, SecondFactorGuardsTheDataUntilAValidCode) {
    const char* secret = "JBFHX9CSUMMI2IFV";
    // The configuration switches the second factor on and defines one user, carol, with a TOTP
    // secret.
    VaultikSim sim(JsonBytes(
        {{"secondFactor", true},
         {"users", QJsonArray{QJsonObject{{"name", "carol"}, {"password", "pw"}, {"totpSecret", secret}}}}}));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto session = sim.NewSession();
    // The status reports the second-factor requirement even before sign-in.
    EXPECT_TRUE(session->Get("public/api/status").Json().object()["secondFactorRequired"].toBool());

    const HttpReply login =
        session->Post("api/login", Form({{"username", "carol"}, {"domain", "SYSTEM"}, {"password", "pw"}}));
    ASSERT_EQ(login.Status, 200);
    EXPECT_TRUE(login.Json().object()["secondFactorRequired"].toBool());
    EXPECT_TRUE(session->Get("public/api/loginStatus").Json().object()["secondFactorRequired"].toBool());
    // Between password and code, the configuration can be read but the boxes still answer 401.
    EXPECT_EQ(session->Get("public/api/user/config").Status, 200)
        << "the sign-in sequence reads it before the code";
    EXPECT_EQ(session->Get("safe/boxes").Status, 401);

    // A wrong code is refused with status 500 and the key "err.secondfactor.invalid".
    const HttpReply wrong = session->Post("api/user/secondfactor", Form({{"securityCode", "000000"}}));
    EXPECT_EQ(wrong.Status, 500);
    EXPECT_EQ(ErrorKey(wrong), "err.secondfactor.invalid");
    // A client may not bring its own secret for a user who has one.
    const std::string foreign = vsim::TotpCode(*vsim::Base32Decode("GEZDGNBVGY3TQOJQ"), std::time(nullptr));
    EXPECT_EQ(session
                  ->Post("api/user/secondfactor", Form({{"securityCode", QString::fromStdString(foreign)},
                                                        {"key", "GEZDGNBVGY3TQOJQ"}}))
                  .Status,
              500);

    // The code is computed from carol's secret at the current time; the one-step tolerance covers
    // a step boundary falling between this line and the check.
    const QString code =
        QString::fromStdString(vsim::TotpCode(*vsim::Base32Decode(secret), std::time(nullptr)));
    EXPECT_EQ(session->Post("api/user/secondfactor", Form({{"securityCode", code}})).Status, 200);
    // The program sends the accepted code once more.
    EXPECT_EQ(session->Post("api/user/secondfactor", Form({{"securityCode", code}})).Status, 200);
    EXPECT_EQ(session->Get("safe/boxes").Status, 200);
    EXPECT_FALSE(session->Get("public/api/status").Json().object()["secondFactorRequired"].toBool());
}

namespace {

// A client certificate for the subject, signed by the issuer's key.
QByteArray ClientCertificateDer(const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
    // The subject gets a fresh P-256 key; only its public half goes into the certificate.
    vsim::PKeyPtr key(EVP_EC_gen("P-256"));
    vsim::X509Ptr cert(X509_new());
    // Version value 2 marks an X.509 v3 certificate. The serial is fixed at 7, and the validity
    // runs from one minute ago to one hour ahead.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The issuer name is copied from the issuer's subject and the signature uses the issuer's key,
    // so a certificate from the stranger names a different issuer.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    X509_sign(cert.get(), issuerKey, EVP_sha256());
    // Because der starts as null, i2d_X509 allocates the buffer itself; its bytes are copied into
    // the QByteArray before OPENSSL_free releases it.
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert.get(), &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

QString Pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // The data pointer points into the BIO's own buffer, so the text is copied before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    QString text = QString::fromLatin1(data, length);
    BIO_free(bio);
    return text;
}

} // namespace

TEST(SimSignIn, CertificateLoginChecksTheCaAndMapsTheSubject) {
    std::string error;
    auto ca = vsim::MakeCertificate(error);
    auto stranger = vsim::MakeCertificate(error);
    ASSERT_TRUE(ca && stranger) << error;
    // The simulator trusts only the ca certificate, given as PEM, and maps the subject "CN=dave"
    // to dave.
    VaultikSim sim(Config({{"clientCA", Pem(ca->Cert.get())},
                           {"users", QJsonArray{QJsonObject{{"name", "dave"},
                                                            {"certificateSubject", "CN=dave"},
                                                            {"roles", QJsonArray{"VLX_USER"}}}}}}));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    // Each attempt uses a new session, so a successful sign-in does not carry over to the next
    // one. The DER bytes are sent base64-encoded and then percent-encoded in the authCert form
    // field.
    const auto certLogin = [&sim](const QByteArray& der) {
        auto session = sim.NewSession();
        return session->Post("api/certlogin", "authCert=" + QUrl::toPercentEncoding(der.toBase64()),
                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    };
    const HttpReply good = certLogin(ClientCertificateDer("dave", ca->Cert.get(), ca->Key.get()));
    EXPECT_EQ(good.Status, 200);
    EXPECT_TRUE(good.Json().object()["authenticated"].toBool());

    // The stranger-signed certificate fails the CA check, a valid "erin" certificate matches no
    // user, and bytes that are not a certificate are refused with 401.
    EXPECT_EQ(certLogin(ClientCertificateDer("dave", stranger->Cert.get(), stranger->Key.get())).Status, 401)
        << "signed by another CA";
    EXPECT_EQ(ErrorKey(certLogin(ClientCertificateDer("erin", ca->Cert.get(), ca->Key.get()))),
              "login.failed")
        << "no user for the subject";
    EXPECT_EQ(certLogin("not a certificate").Status, 401);
}
