// Signing in with the single-sign-on certificate against vaultik-sim with a
// client CA: through the import session as the window and vlx-import drive it,
// the certificate the client asks for by itself, and vlx-import --sso.

#include "Import.Session.h"
#include "Sentiq.Classes.h"
#include "SentiqTestSupport.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Import;
using namespace sentiqtest;

namespace {

const TTestCA& ClientCA() {
    static const TTestCA ca("Vaultik Client CA");
    return ca;
}

QByteArray SimConfig() {
    QJsonObject config = QJsonDocument::fromJson(R"({
      "users": [
        {"name": "carol", "certificateSubject": "CN=carol",
         "roles": ["VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"]},
        {"name": "alice", "password": "alice-pw", "roles": ["VLX_USER", "SAFEBOX_USER"]}
      ],
      "tags": [{"name": "web"}, {"name": "mail"}, {"name": "bank"}, {"name": "cards"}, {"name": "diary"}]
    })")
                             .object();
    config[QStringLiteral("clientCA")] = QString::fromLatin1(ClientCA().CertPem());
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

// Only sign-in questions are expected; each one asked is logged.
class TSignInQuestions : public TImportQuestions {
public:
    explicit TSignInQuestions(vlxtest::VaultikSim& sim) : FSim(sim) {}

    QStringList Asked;

    bool SourceSecrets(const TSourceKind&, TSourceOpening&, const QString&) override { return Unexpected("secrets"); }
    bool ChooseFolders(const TDirectory&, QStringList&) override { return Unexpected("folders"); }
    TStep ChooseMethod(TCommonImporter&, TImportMethod&) override { return Step("method"); }
    QString ServerAddress() override { return FSim.BaseUrl(); }
    // Given once; asked again, the user gives up (a fault then fails instead of looping).
    bool Credentials(QString& url, QString& domain, QString& userName, QString& password, bool) override {
        Asked << QStringLiteral("credentials");
        if (Asked.count(QStringLiteral("credentials")) > 1)
            return false;
        url = FSim.BaseUrl();
        domain = QStringLiteral("SYSTEM");
        userName = QStringLiteral("alice");
        password = QStringLiteral("alice-pw");
        return true;
    }
    bool TrustCertificate(VLX::TVlxClient&) override { return Unexpected("trust"); }
    bool AllowPlainHttp(const QString&) override { return Unexpected("plain http"); }
    bool SecondFactor(VLX::TVlxClient&, QString&, bool) override { return Unexpected("second factor"); }
    bool AccessCode(VLX::TVlxClient&, QString&, bool) override { return Unexpected("access code"); }
    void SsoSignedIn(const QString& userName) override { Asked << QStringLiteral("sso ") + userName; }
    TStep ChooseDestination(VLX::TVlxClient&, bool, TContainerChoice&) override {
        return Step("destination");
    }
    bool AcceptMissingTags(const QStringList&, bool) override { return Unexpected("tags"); }
    TStep ChooseStamp(QString&) override { return Step("stamp"); }
    TStep Confirm(const TImportSummary&) override { return Step("confirm"); }
    void ShowError(const QString& message) override { Asked << QStringLiteral("error ") + message; }
    void ShowInformation(const QString& message) override {
        Asked << QStringLiteral("information ") + message;
    }

private:
    bool Unexpected(const char* what) {
        Asked << QLatin1String(what);
        return false;
    }
    TStep Step(const char* what) {
        Unexpected(what);
        return stStop;
    }

    vlxtest::VaultikSim& FSim;
};

class SentiqSignIn : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString(); }

    std::unique_ptr<VLX::TVlxClient> NewClient() const {
        auto client = std::make_unique<VLX::TVlxClient>();
        VLX::TVlxTlsSettings tls;
        tls.CertCAFile = Sim.CertificatePemPath();
        client->SetTlsSettings(tls);
        return client;
    }

    int CertificateSignIns() {
        int count = 0;
        for (const auto& request : Sim.Requests())
            count +=
                request.toObject()[QStringLiteral("target")].toString().contains(QStringLiteral("certlogin"));
        return count;
    }

    vlxtest::VaultikSim Sim{SimConfig()};
    TStandIn StandIn;
};

} // namespace

TEST_F(SentiqSignIn, EachStateOfTheClientTakesItsRoad) {
    const TIssued carol = ClientCA().Issue("carol", "otherName:2.5.4.3;UTF8:carol,email:carol@example.com");
    const TIssued mailOnly = ClientCA().Issue("carol", "email:carol@example.com");
    const TTestCA strangerCA("Stranger CA");
    const TIssued stranger = strangerCA.Issue("carol", "otherName:2.5.4.3;UTF8:carol");
    const QString library = TStandIn::LibraryPath();
    const struct {
        const char* Name;
        QString Library;
        const char* Status;
        const TIssued* Certificate;
        QStringList Asked;
        QString User; // who is signed in
        bool ByCertificate;
        bool Refused; // the refusal is in the log
    } cases[] = {
        {"authenticated",
         library,
         "authenticated",
         &carol,
         {QStringLiteral("sso carol")},
         "carol",
         true,
         false},
        {"nobody named", library, "authenticated", &mailOnly, {QStringLiteral("sso ")}, "carol", true, false},
        {"connecting", library, "connecting", &carol, {QStringLiteral("credentials")}, "alice", false, false},
        {"authenticating",
         library,
         "authenticating",
         &carol,
         {QStringLiteral("credentials")},
         "alice",
         false,
         false},
        {"refused",
         library,
         "authenticated",
         &stranger,
         {QStringLiteral("credentials")},
         "alice",
         false,
         true},
        {"not installed",
         QString(),
         "authenticated",
         &carol,
         {QStringLiteral("credentials")},
         "alice",
         false,
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        StandIn.Configure(test.Status, test.Certificate);
        Sentiq::TSentiq sentiq(true, test.Library);
        QStringList log;
        sentiq.SetOnSentiqLogMsgCallback([&](int, const QString& message) { log << message; });
        TSignInQuestions questions(Sim);
        TImportSession session(questions);
        session.SetSentiq(&sentiq);
        auto client = NewClient();
        ASSERT_TRUE(session.SignIn(*client)) << questions.Asked.join(u'|').toStdString();
        EXPECT_EQ(questions.Asked, test.Asked);
        EXPECT_EQ(client->ConnectedByCertificate(), test.ByCertificate);
        bool authenticated = false;
        ASSERT_TRUE(client->LoginStatus(authenticated, false));
        EXPECT_TRUE(authenticated);
        ASSERT_TRUE(client->GetUserConfiguration(QString(), true));
        EXPECT_EQ(client->UserName(), test.User);
        EXPECT_EQ(log.join(u'\n').contains(QStringLiteral("certificate sign-in refused")), test.Refused)
            << log.join(u'\n').toStdString();
    }
}

TEST_F(SentiqSignIn, OnlyTheFirstCertificateSignInReadsWhoTheUserIs) {
    const TIssued carol = ClientCA().Issue("carol", "otherName:2.5.4.3;UTF8:carol");
    StandIn.Configure("authenticated", &carol);
    Sentiq::TSentiq sentiq(true, TStandIn::LibraryPath());
    TSignInQuestions questions(Sim);
    TImportSession session(questions);
    session.SetSentiq(&sentiq);
    auto client = NewClient();
    ASSERT_TRUE(session.SignIn(*client));
    // Already signed in: no question, no greeting.
    ASSERT_TRUE(session.SignIn(*client));
    EXPECT_EQ(questions.Asked, QStringList{QStringLiteral("sso carol")});
    // Signed out, the name the program knows stays the first one.
    const TIssued renamed = ClientCA().Issue("carol", "otherName:2.5.4.3;UTF8:someone else");
    StandIn.Configure("authenticated", &renamed);
    client->Disconnect(true);
    ASSERT_TRUE(session.SignIn(*client));
    EXPECT_EQ(questions.Asked, (QStringList{QStringLiteral("sso carol"), QStringLiteral("sso carol")}));
}

TEST_F(SentiqSignIn, AnEndedSessionSignsInAgainWithAFreshCertificate) {
    const TIssued carol = ClientCA().Issue("carol", "otherName:2.5.4.3;UTF8:carol");
    StandIn.Configure("authenticated", &carol);
    Sentiq::TSentiq sentiq(true, TStandIn::LibraryPath());
    TSignInQuestions questions(Sim);
    TImportSession session(questions);
    session.SetSentiq(&sentiq);
    auto client = NewClient();
    session.BindClientCallbacks(*client);
    ASSERT_TRUE(session.SignIn(*client));
    ASSERT_TRUE(Sim.ClearRequests());
    // The server forgets the sign-in: its next answer is 401 "login.failed".
    ASSERT_TRUE(Sim.FailRequest(
        1, 401,
        R"({"msg":[{"severity":"ERROR","message":"m:login.failed","translationKey":"","recordId":null}]})"));
    bool authenticated = false;
    EXPECT_TRUE(client->LoginStatus(authenticated, true)) << client->ErrorMsg().toStdString();
    EXPECT_TRUE(authenticated);
    EXPECT_EQ(CertificateSignIns(), 1);
    EXPECT_EQ(questions.Asked, QStringList{QStringLiteral("sso carol")}); // no password asked
}

namespace {

struct TCommandResult {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// vlx-import with the stand-in named in a location file under its own config folder.
TCommandResult RunImport(vlxtest::VaultikSim& sim, const TStandIn& standIn, const QStringList& extra) {
    QTemporaryDir config;
    QDir(config.path()).mkpath(QStringLiteral("oxa"));
    QFile location(config.filePath(QStringLiteral("oxa/sentiq-sso-client.conf")));
    EXPECT_TRUE(location.open(QIODevice::WriteOnly));
    location.write("[Sentiq SSO Client]\napi=" + TStandIn::LibraryPath().toLocal8Bit() + '\n');
    location.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("SENTIQAPI_CONFIG"),
                       standIn.Folder() + QStringLiteral("/sentiqapi.conf"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VLX_IMPORT_COMMAND),
                  QStringList{QStringLiteral("--server"), sim.BaseUrl(),
                              QStringLiteral("--trust-fingerprint"),
                              QString::fromLatin1(sim.CertificateSha256().toHex(':')),
                              QStringLiteral("--method"), QStringLiteral("generate-boxes"),
                              QStringLiteral("--sso"), QStringLiteral(VLX_DEMO_DIR "/demo.xml")} +
                      extra);
    EXPECT_TRUE(process.waitForStarted());
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

TEST_F(SentiqSignIn, VlxImportSignsInThroughTheSameLibrary) {
    const TIssued carol = ClientCA().Issue("carol", "otherName:2.5.4.3;UTF8:carol");
    StandIn.Configure("authenticated", &carol);
    const TCommandResult signedIn = RunImport(Sim, StandIn, {});
    EXPECT_EQ(signedIn.ExitCode, 0) << signedIn.Err.constData() << signedIn.Out.constData();
    EXPECT_TRUE(signedIn.Err.contains("User carol authenticated by Sentiq SSO")) << signedIn.Err.constData();
    EXPECT_EQ(CertificateSignIns(), 1);
    EXPECT_FALSE(Sim.Store()[QStringLiteral("records")].toArray().isEmpty());

    // Not signed in to the SSO client and no password to fall back on.
    StandIn.Configure("connecting", &carol);
    const TCommandResult refused = RunImport(Sim, StandIn, {});
    EXPECT_EQ(refused.ExitCode, 1);
    // The reason is in the report.
    EXPECT_TRUE(refused.Out.contains("single sign-on did not sign in")) << refused.Out.constData();
    EXPECT_FALSE(refused.Err.contains("authenticated by Sentiq SSO"));
}
