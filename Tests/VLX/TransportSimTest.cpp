// The transport over real HTTPS against vaultik-sim: certificate trust and
// pinning, one kept connection with its session cookie, and the cancel switch.

#include "VaultikSim.h"

#include "VLX.Classes.h"
#include "VLX.RESTsend.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <thread>

using namespace VLX;

namespace {

QByteArray PemToDer(const QByteArray& pem) {
    QByteArray base64;
    bool inside = false;
    for (const QByteArray& line : pem.split('\n')) {
        if (line.startsWith("-----BEGIN"))
            inside = true;
        else if (line.startsWith("-----END"))
            break;
        else if (inside)
            base64 += line.trimmed();
    }
    return QByteArray::fromBase64(base64);
}

const char* const kConfig = R"({"encryption": false,
  "users": [{"domain": "SYSTEM", "name": "ann", "password": "pa ss&word", "roles": ["VLX_USER"]}]})";

class TransportOverHttps : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString(); }

    QString Url(const char* path) const { return Sim.BaseUrl() + QString::fromLatin1(path); }
    bool GetStatus() { return Http.OpenGet(Url("public/api/status"), &Response, false); }

    void Trust(const QByteArray& sha256) {
        TVlxTlsSettings settings = Http.SSL().Settings();
        settings.TrustedCertificates[TVlxOpenSSL::ServerAddress(Sim.BaseUrl())].insert(sha256);
        Http.SSL().SetSettings(settings);
    }

    static vlxtest::VaultikSimOptions Options() {
        vlxtest::VaultikSimOptions options;
        options.ConfigJson = kConfig;
        return options;
    }

    vlxtest::VaultikSim Sim{Options()};
    TRESTsend Http{nullptr, QString()};
    QByteArray Response;
};

TEST_F(TransportOverHttps, SelfSignedServerIsRefusedUntilTrustedThenAccepted) {
    EXPECT_FALSE(GetStatus());
    EXPECT_EQ(Http.SockLastError(), CURLE_PEER_FAILED_VERIFICATION);
    const TVlxCertificateInfo peer = Http.SSL().PeerCertificate();
    EXPECT_EQ(peer.Sha256, Sim.CertificateSha256());
    EXPECT_EQ(peer.Sha1, Sim.CertificateSha1());
    EXPECT_EQ(peer.Address, QStringLiteral("127.0.0.1:%1").arg(Sim.Port()));
    EXPECT_FALSE(peer.Subject.isEmpty());
    EXPECT_FALSE(peer.Issuer.isEmpty());
    // The error text names the certificate, so it can be shown on its own.
    EXPECT_TRUE(Http.SockLastErrorDesc().contains(TVlxCertificateInfo::Fingerprint(peer.Sha256)))
        << Http.SockLastErrorDesc().toStdString();

    Trust(peer.Sha256);
    ASSERT_TRUE(GetStatus()) << Http.SockLastErrorDesc().toStdString();
    EXPECT_EQ(Http.ResultCode(), 200);
    EXPECT_TRUE(Http.SSL().Rejection().isEmpty());
}

TEST_F(TransportOverHttps, ChangedCertificateAfterTrustingIsRefused) {
    const QByteArray trusted = Sim.CertificateSha256();
    Trust(trusted);
    ASSERT_TRUE(GetStatus()) << Http.SockLastErrorDesc().toStdString();

    ASSERT_TRUE(Sim.RestartWithNewCertificate());
    ASSERT_NE(Sim.CertificateSha256(), trusted);
    EXPECT_FALSE(GetStatus());
    EXPECT_EQ(Http.SockLastError(), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(Http.SSL().Rejection(),
              QStringLiteral("The server certificate has changed since it was trusted"));
    EXPECT_EQ(Http.SSL().PeerCertificate().Sha256, Sim.CertificateSha256());
    EXPECT_EQ(Http.SSL().PeerCertificate().TrustedBefore, QList<QByteArray>{trusted});
    EXPECT_TRUE(Http.SockLastErrorDesc().endsWith("; trusted before: SHA-256 " +
                                                  TVlxCertificateInfo::Fingerprint(trusted)))
        << Http.SockLastErrorDesc().toStdString();
}

TEST_F(TransportOverHttps, ConfiguredCertificateAuthorityIsTrustedWithoutPin) {
    QFile pemFile(Sim.CertificatePemPath());
    ASSERT_TRUE(pemFile.open(QIODevice::ReadOnly));
    const QByteArray pem = pemFile.readAll();
    const QByteArray der = PemToDer(pem);

    struct Case {
        const char* name;
        std::function<void(TVlxTlsSettings&)> set;
        bool accepted;
    };
    const Case cases[] = {
        {"CA file", [&](TVlxTlsSettings& s) { s.CertCAFile = Sim.CertificatePemPath(); }, true},
        {"CA PEM text", [&](TVlxTlsSettings& s) { s.CertCA = QString::fromLatin1(pem); }, true},
        {"CA bytes (PEM)", [&](TVlxTlsSettings& s) { s.CertCABytes = pem; }, true},
        {"CA bytes (DER)", [&](TVlxTlsSettings& s) { s.CertCABytes = der; }, true},
        {"unreadable CA", [&](TVlxTlsSettings& s) { s.CertCA = QStringLiteral("not a certificate"); }, false},
    };
    for (const Case& c : cases) {
        TRESTsend http(nullptr, QString());
        TVlxTlsSettings settings;
        c.set(settings);
        http.SSL().SetSettings(settings);
        EXPECT_EQ(http.OpenGet(Url("public/api/status"), &Response, false), c.accepted)
            << c.name << ": " << http.SockLastErrorDesc().toStdString();
    }
}

TEST_F(TransportOverHttps, ImprintMustMatchOnTopOfTrust) {
    Trust(Sim.CertificateSha256());
    Http.SSL().SetImprint(Sim.CertificateSha1());
    EXPECT_TRUE(GetStatus()) << Http.SockLastErrorDesc().toStdString();

    QByteArray wrong = Sim.CertificateSha1();
    wrong[0] = char(wrong[0] ^ 0x01);
    Http.SSL().SetImprint(wrong);
    EXPECT_FALSE(GetStatus());
    EXPECT_TRUE(Http.SSL().Rejection().contains(QStringLiteral("imprint")))
        << Http.SSL().Rejection().toStdString();
}

TEST_F(TransportOverHttps, OneConnectionServesASignedInSequence) {
    Trust(Sim.CertificateSha256());
    ASSERT_TRUE(GetStatus()) << Http.SockLastErrorDesc().toStdString();
    EXPECT_EQ(Http.NumConnects(), 1);

    TBodyStringList form;
    form.Add(QStringLiteral("login"), QStringLiteral("ann"));
    form.Add(QStringLiteral("password"), QStringLiteral("pa ss&word"));
    ASSERT_TRUE(Http.OpenPost(Url("api/login"), form, &Response));
    EXPECT_EQ(Http.ResultCode(), 200) << Response.toStdString();
    EXPECT_EQ(Http.NumConnects(), 0);

    // The session lives in the cookie the sign-in answer set.
    ASSERT_TRUE(Http.OpenGet(Url("public/api/loginStatus"), &Response, false));
    EXPECT_EQ(Http.NumConnects(), 0);
    EXPECT_TRUE(QJsonDocument::fromJson(Response).object().value(QStringLiteral("authenticated")).toBool())
        << Response.toStdString();

    TRESTsend other(nullptr, QString());
    other.SSL().SetSettings(Http.SSL().Settings());
    ASSERT_TRUE(other.OpenGet(Url("public/api/loginStatus"), &Response, false));
    EXPECT_FALSE(QJsonDocument::fromJson(Response).object().value(QStringLiteral("authenticated")).toBool());
}

TEST_F(TransportOverHttps, CancelFromAnotherThreadEndsADelayedAnswer) {
    Trust(Sim.CertificateSha256());
    ASSERT_TRUE(GetStatus());
    ASSERT_TRUE(Sim.DelayAnswers(10000));
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Http.CancelTraffic();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(GetStatus());
    const qint64 elapsed = timer.elapsed();
    canceller.join();
    EXPECT_EQ(Http.SockLastError(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_LT(elapsed, 3000);
    RecordProperty("request_ms_with_cancel_at_500", int(elapsed));

    Http.RestoreTraffic();
    ASSERT_TRUE(Sim.ClearFaults());
    EXPECT_TRUE(GetStatus()) << Http.SockLastErrorDesc().toStdString();
}

} // namespace
