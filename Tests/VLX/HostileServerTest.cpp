// The client against a server that misbehaves or is not what it should be:
// answers nested too deeply or without end, an address without a scheme, a
// certificate that changed behind a pinned address, and connections that fail.

#include "VaultikSim.h"

#include "VLX.Clients.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace VLX;

namespace {

const char* const kConfig = R"({"encryption": false,
  "users": [{"domain": "SYSTEM", "name": "ann", "password": "ann-pw", "roles": ["VLX_USER", "SAFEBOX_USER"]}],
  "boxes": [{"name": "Box", "type": "SAFEBOX"}]})";

class HostileServer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString(); }

    std::unique_ptr<TVlxClient> NewClient(const QString& url) const {
        auto client = std::make_unique<TVlxClient>(url, QStringLiteral("ann"), QStringLiteral("ann-pw"),
                                                   QString(), QStringLiteral("SYSTEM"), vlxlngEnglish);
        TVlxTlsSettings tls;
        tls.CertCAFile = Sim.CertificatePemPath();
        client->SetTlsSettings(tls);
        return client;
    }

    static bool SignIn(TVlxClient& client) {
        return client.Status(true) && client.Connect(nullptr, QStringLiteral("VLX Importer"),
                                                     QStringLiteral("1.0"), QStringLiteral("b"), true);
    }

    vlxtest::VaultikSim Sim{QByteArray(kConfig)};
};

TEST_F(HostileServer, AddressWithoutSchemeSignsInOverTls) {
    auto client = NewClient(QStringLiteral("127.0.0.1:%1").arg(Sim.Port()));
    ASSERT_FALSE(client->BaseURL().startsWith(QLatin1String("http"))) << client->BaseURL().toStdString();
    ASSERT_TRUE(SignIn(*client)) << client->GetErrorMsg().toStdString();
    // Only TLS reaches the server at all; the certificate seen proves it.
    EXPECT_EQ(client->PeerCertificate().Sha256, Sim.CertificateSha256());
    TVlxList boxes;
    EXPECT_TRUE(client->GetSafeBoxes(0, &boxes, true, false, false)) << client->GetErrorMsg().toStdString();
    EXPECT_EQ(boxes.Count(), 1);
}

TEST_F(HostileServer, PlainHttpNeedsTheOptIn) {
    vlxtest::VaultikSimOptions options;
    options.ConfigJson = kConfig;
    options.PlainHttp = true;
    vlxtest::VaultikSim plain(options);
    ASSERT_TRUE(plain.IsRunning()) << plain.ErrorText().toStdString();
    auto client = NewClient(plain.BaseUrl());
    EXPECT_FALSE(client->Status(true));
    EXPECT_EQ(client->ErrorCode(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(client->GetErrorMsg().contains(QLatin1String("plain http://")))
        << client->GetErrorMsg().toStdString();
    EXPECT_TRUE(plain.Requests().isEmpty());

    client->SetAllowPlainHttp(true);
    EXPECT_TRUE(SignIn(*client)) << client->GetErrorMsg().toStdString();
}

// The rules go into the configuration: a body this large is more than the
// inspection endpoint takes.
TEST(HostileAnswers, NestedAndEndlessAnswersEndWithAMessage) {
    // About 390 KiB of brackets once overflowed the stack of the recursive parse.
    const QByteArray nested = "{\"safeboxes\":" + QByteArray(400000, '[');
    const struct {
        const char* label;
        QJsonObject rule;
        int code;
        const char* message;
    } cases[] = {
        {"nested answer",
         QJsonObject{{"path", "safe/boxes"}, {"status", 200}, {"body", QString::fromLatin1(nested)}},
         TVlxClient::ExceptionErrorCode, "The server's answer is nested deeper than 64 levels"},
        {"nested error body",
         QJsonObject{{"path", "safe/boxes"},
                     {"status", 500},
                     {"body", QString::fromLatin1("{\"msg\":" + QByteArray(400000, '['))}},
         500, "(error answer nested deeper than 64 levels, not read)"},
        {"endless answer",
         QJsonObject{
             {"path", "safe/boxes"}, {"status", 200}, {"body", QString(65536, u' ')}, {"endless", true}},
         CURLE_FILESIZE_EXCEEDED, " exceeds 4 MiB; the transfer was stopped"},
    };
    for (const auto& c : cases) {
        QJsonObject config = QJsonDocument::fromJson(kConfig).object();
        config[QStringLiteral("faults")] = QJsonArray{c.rule};
        vlxtest::VaultikSim sim(QJsonDocument(config).toJson(QJsonDocument::Compact));
        ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
        TVlxClient client(sim.BaseUrl(), QStringLiteral("ann"), QStringLiteral("ann-pw"), QString(),
                          QStringLiteral("SYSTEM"), vlxlngEnglish);
        TVlxTlsSettings tls;
        tls.CertCAFile = sim.CertificatePemPath();
        client.SetTlsSettings(tls);
        client.SetMaxAnswerSize(qint64(4) << 20);
        ASSERT_TRUE(client.Status(true) && client.Connect(nullptr, QStringLiteral("VLX Importer"),
                                                          QStringLiteral("1.0"), QStringLiteral("b"), true))
            << c.label << ": " << client.GetErrorMsg().toStdString();
        TVlxList boxes;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(client.GetSafeBoxes(0, &boxes, true, false, false)) << c.label;
        EXPECT_LT(timer.elapsed(), 30000) << c.label;
        EXPECT_EQ(client.ErrorCode(), c.code) << c.label;
        EXPECT_TRUE(client.GetErrorMsg().contains(QLatin1String(c.message)))
            << c.label << ": " << client.GetErrorMsg().toStdString();
        // The client is still usable afterwards.
        EXPECT_TRUE(client.Status(true)) << c.label << ": " << client.GetErrorMsg().toStdString();
    }
}

TEST_F(HostileServer, ChangedPinnedCertificateIsRefusedWithBothFingerprints) {
    auto client = NewClient(Sim.BaseUrl());
    TVlxTlsSettings tls; // no CA: only the pin makes the certificate trusted
    const QByteArray trusted = Sim.CertificateSha256();
    tls.TrustedCertificates[TVlxOpenSSL::ServerAddress(Sim.BaseUrl())].insert(trusted);
    client->SetTlsSettings(tls);
    ASSERT_TRUE(client->Status(true)) << client->GetErrorMsg().toStdString();

    ASSERT_TRUE(Sim.RestartWithNewCertificate());
    EXPECT_FALSE(client->Status(true));
    EXPECT_EQ(client->ErrorCode(), CURLE_PEER_FAILED_VERIFICATION);
    const TVlxCertificateInfo peer = client->PeerCertificate();
    EXPECT_EQ(peer.Sha256, Sim.CertificateSha256());
    EXPECT_EQ(peer.TrustedBefore, QList<QByteArray>{trusted});
    EXPECT_EQ(peer.Rejection, QStringLiteral("The server certificate has changed since it was trusted"));
    // Status keeps the transport's reason instead of a text of its own.
    const QString message = client->GetErrorMsg();
    EXPECT_TRUE(message.startsWith(peer.Rejection + u':')) << message.toStdString();
    EXPECT_TRUE(message.contains(TVlxCertificateInfo::Fingerprint(peer.Sha256))) << message.toStdString();
    EXPECT_TRUE(message.contains(TVlxCertificateInfo::Fingerprint(trusted))) << message.toStdString();

    // A first contact is no change.
    auto fresh = std::make_unique<TVlxClient>(Sim.BaseUrl(), vlxlngEnglish);
    EXPECT_FALSE(fresh->Status(true));
    EXPECT_TRUE(fresh->PeerCertificate().TrustedBefore.isEmpty());
    EXPECT_TRUE(fresh->GetErrorMsg().startsWith(QLatin1String("The server certificate is not trusted (")))
        << fresh->GetErrorMsg().toStdString();
}

TEST_F(HostileServer, ConnectionErrorsSayWhatHappened) {
    vlxtest::VaultikSimOptions options;
    options.ConfigJson = kConfig;
    options.PlainHttp = true;
    vlxtest::VaultikSim plain(options);
    ASSERT_TRUE(plain.IsRunning()) << plain.ErrorText().toStdString();
    QString plainAsHttps = plain.BaseUrl();
    plainAsHttps.replace(QLatin1String("http://"), QLatin1String("https://"));
    const struct {
        const char* label;
        QString url;
        int code;
        const char* message;
    } cases[] = {
        // Port 1 on loopback: nothing listens there.
        {"refused", QStringLiteral("https://127.0.0.1:1/"), CURLE_COULDNT_CONNECT,
         "The connection to 127.0.0.1 was refused or the server is unreachable"},
        {"unknown name", QStringLiteral("https://no-such-host.invalid/"), CURLE_COULDNT_RESOLVE_HOST,
         "The server name \"no-such-host.invalid\" was not found"},
        {"other scheme", QStringLiteral("ftp://127.0.0.1/"), CURLE_UNSUPPORTED_PROTOCOL,
         "\"ftp://127.0.0.1/public/api/status\": only https:// (and, when allowed, http://) addresses are "
         "accepted, not ftp://"},
        {"TLS to a plain HTTP port", plainAsHttps, CURLE_SSL_CONNECT_ERROR,
         "The secure connection to 127.0.0.1 failed; it may not be an HTTPS port"},
    };
    for (const auto& c : cases) {
        TVlxClient client(c.url, vlxlngEnglish);
        EXPECT_FALSE(client.Status(true)) << c.label;
        EXPECT_EQ(client.ErrorCode(), c.code) << c.label;
        EXPECT_TRUE(client.GetErrorMsg().startsWith(QLatin1String(c.message)))
            << c.label << ": " << client.GetErrorMsg().toStdString();
    }
}

} // namespace
