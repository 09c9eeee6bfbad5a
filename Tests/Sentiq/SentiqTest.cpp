// TSentiq over the stand-in library: where the library is found, libraries it
// must leave alone, the status and login certificate, the identity read from
// the user's certificate, and its log.

#include "Sentiq.API.h"
#include "Sentiq.Classes.h"
#include "SentiqTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Sentiq;
using namespace sentiqtest;

namespace {

// The CA is built on the first call and then kept for the whole test program, so certificates
// issued in different tests all chain to one issuer with one key.
const TTestCA& CA() {
    static const TTestCA ca("Sentiq Test CA");
    return ca;
}

// Opening WriteOnly truncates, so a second call on the same path replaces the contents; the
// location test relies on this when it rewrites the user file.
void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A copy of a library under another folder and name.
QString CopyLibrary(const QTemporaryDir& dir, const QString& from, const QString& subFolder,
                    const QString& name) {
    // mkpath creates missing parents and succeeds if the folder already exists. QFile::copy does
    // not overwrite an existing target, so each call needs its own subfolder and name pair; the
    // loop gets one by using each entry point's name as its subfolder.
    QDir(dir.path()).mkpath(subFolder);
    const QString to = dir.filePath(subFolder + u'/' + name);
    EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
    return to;
}

} // namespace

// Later files in the list win over earlier ones, and only the api key in the [Sentiq SSO Client]
// section counts. The same key in another section is ignored, a missing file is skipped, and a
// user file without the key falls back to the machine value. With no readable file the result is
// empty.
TEST(SentiqLocationTest, TheUserFileOverridesTheMachineFile) {
    QTemporaryDir dir;
    const QString machine = dir.filePath(QStringLiteral("machine.conf"));
    const QString user = dir.filePath(QStringLiteral("user.conf"));
    const QString missing = dir.filePath(QStringLiteral("missing.conf"));
    WriteText(machine, "[Sentiq SSO Client]\napi=/opt/sentiq/libsentiqapi.so\n");
    WriteText(user,
              "[Other]\napi=/elsewhere/libsentiqapi.so\n[Sentiq SSO Client]\napi=/home/u/libsentiqapi.so\n");
    EXPECT_EQ(LocateSentiqApi({machine, user}), QStringLiteral("/home/u/libsentiqapi.so"));
    EXPECT_EQ(LocateSentiqApi({machine, missing}), QStringLiteral("/opt/sentiq/libsentiqapi.so"));
    WriteText(user, "[Sentiq SSO Client]\nother=1\n");
    EXPECT_EQ(LocateSentiqApi({machine, user}), QStringLiteral("/opt/sentiq/libsentiqapi.so"));
    EXPECT_TRUE(LocateSentiqApi({missing}).isEmpty());
    // The last entry, which has the highest priority under the order shown above, lies inside the
    // folder passed in.
    EXPECT_TRUE(SentiqApiLocationFiles(dir.path()).last().startsWith(dir.path() + u'/'));
}

TEST(SentiqBindingTest, AnUnusableLibraryLeavesTheObjectUninitialised) {
    TStandIn standIn;
    standIn.Configure("authenticated", nullptr);
    QTemporaryDir dir;
    const QString failedToLoad = QStringLiteral("SENTIQ: libsentiqapi.so failed to load");
    const QString failedToImport = QStringLiteral("SENTIQ: libsentiqapi.so failed to import functions");
    struct TCase {
        QString Path;
        QString Error;
    };
    // An empty path means nothing is installed and gives no error text. A full path to a file that
    // does not exist gives the import error, not the load error. The real library under a foreign
    // file name, or a bare name without a folder, gives the load error.
    std::vector<TCase> cases = {
        {QString(), QString()}, // not installed: no error either
        {dir.filePath(QStringLiteral("absent/libsentiqapi.so")), failedToImport},
        {CopyLibrary(dir, TStandIn::LibraryPath(), QStringLiteral("renamed"), QStringLiteral("libother.so")),
         failedToLoad},
        {QStringLiteral("libsentiqapi.so"), failedToLoad}, // not a full path
    };
    // Each of these libraries lacks exactly one of the six entry points but is copied in under the
    // expected name. Since every one must give the import error, all six entry points are
    // required.
    for (const char* entry : {"sentiqGetStatus", "sentiqStatusChanged", "sentiqRequestAuthCertificate",
                              "sentiqGetCertificate", "sentiqFreeMemory", "sentiqSetLoggingCallback"})
        cases.push_back({CopyLibrary(dir,
                                     QStringLiteral(VLX_SENTIQAPI_PARTIAL_DIR "/libsentiqapi_without_") +
                                         QLatin1String(entry) + QStringLiteral(".so"),
                                     QLatin1String(entry), QStringLiteral("libsentiqapi.so")),
                         failedToImport});
    // Whatever the cause, an unbound object answers the same way: not initialised, disconnected,
    // no login certificate and no user info.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Path.toStdString());
        TSentiq sentiq(true, test.Path);
        EXPECT_FALSE(sentiq.Initialized());
        EXPECT_EQ(sentiq.LoadError(), test.Error);
        EXPECT_EQ(sentiq.Status(), sqDisconnected);
        EXPECT_EQ(sentiq.LoginCertificate(), nullptr);
        TSentiqCertInfo info;
        EXPECT_FALSE(sentiq.GetUserInfo(info));
    }
    // The same library under its own name is bound (any case of the name).
    TSentiq bound(true, CopyLibrary(dir, TStandIn::LibraryPath(), QStringLiteral("upper"),
                                    QStringLiteral("LibSentiqApi.so")));
    // The name is compared without regard to case, so LibSentiqApi.so binds like the lower-case
    // name.
    EXPECT_TRUE(bound.Initialized());
    EXPECT_TRUE(bound.LoadError().isEmpty());
    EXPECT_EQ(bound.Status(), sqAuthenticated);
}

// The status names map one to one, and the numeric text "2" also reads as sqAuthenticating. A
// certificate is handed out only in the authenticated case, even though every case configures one.
TEST(SentiqTest, OnlyAnAuthenticatedClientGivesAFreshLoginCertificate) {
    TStandIn standIn;
    const TIssued carol = CA().Issue("carol");
    const TIssued dave = CA().Issue("dave");
    TSentiq sentiq(false, TStandIn::LibraryPath());
    ASSERT_TRUE(sentiq.Initialized());
    const struct {
        const char* Config;
        TSentiqStatus Status;
    } cases[] = {
        {"disconnected", sqDisconnected},     {"connecting", sqConnecting},
        {"authenticating", sqAuthenticating}, {"2", sqAuthenticating},
        {"authenticated", sqAuthenticated},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Config);
        standIn.Configure(test.Config, &carol);
        EXPECT_EQ(sentiq.Status(), test.Status);
        // The returned pointer is compared by content with the DER of the configured certificate.
        const QByteArray* certificate = sentiq.LoginCertificate();
        if (test.Status == sqAuthenticated) {
            ASSERT_NE(certificate, nullptr);
            EXPECT_EQ(*certificate, carol.Der);
        } else {
            EXPECT_EQ(certificate, nullptr);
        }
    }
    // Every read asks again.
    standIn.Configure("authenticated", &dave);
    ASSERT_NE(sentiq.LoginCertificate(), nullptr);
    // LoginCertificate is called a second time here, and this read must also see the new
    // certificate.
    EXPECT_EQ(*sentiq.LoginCertificate(), dave.Der);
    // A certificate without the key that belongs to it is not handed out.
    TIssued mismatched = carol;
    mismatched.KeyPem = dave.KeyPem;
    standIn.Configure("authenticated", &mismatched);
    EXPECT_EQ(sentiq.LoginCertificate(), nullptr);
}

// The expected values pair each otherName OID with a field. When two e-mail names are present, the
// last one is kept. The IP name fills IpAddress, while the DNS name and the unknown OID fill
// nothing. The token value is matched exactly, so the upper-case form is read but sets no flag.
// Read is true once any known name is found; other names alone, or no extension at all, give
// false.
TEST(SentiqTest, UserInfoComesFromTheSubjectAlternativeNames) {
    const struct {
        const char* AltNames; // none: no extension
        bool Read;
        TSentiqCertInfo Expected;
    } cases[] = {
        {"otherName:2.5.4.3;UTF8:carol,otherName:2.5.4.49;UTF8:CN=carol O=Oxa,"
         "otherName:1.3.6.1.1.16.1;UTF8:0f8e-11aa,otherName:2.5.4.45;UTF8:conn-7,"
         "otherName:2.5.4.72;UTF8:hwTokenPresent,email:old@example.com,email:carol@example.com,"
         "IP:10.1.2.3,DNS:carol.example.com,otherName:1.2.3.4;UTF8:ignored",
         true,
         {true, "carol", "CN=carol O=Oxa", "carol@example.com", "0f8e-11aa", "10.1.2.3", "conn-7", ""}},
        // Only an e-mail name: read, but nobody named.
        {"email:carol@example.com", true, {false, "", "", "carol@example.com", "", "", "", ""}},
        {"otherName:2.5.4.72;UTF8:HWTOKENPRESENT", true, {}},
        {"DNS:carol.example.com,otherName:1.2.3.4;UTF8:x", false, {}},
        {nullptr, false, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.AltNames ? test.AltNames : "(no extension)");
        TSentiqCertInfo info;
        // Cn is filled beforehand so that every case, including the failing ones, proves
        // ReadSentiqCertInfo resets fields it does not set.
        info.Cn = "left over";
        EXPECT_EQ(ReadSentiqCertInfo(CA().Issue("carol", test.AltNames).Der, info), test.Read);
        EXPECT_EQ(info.HwTokenPresent, test.Expected.HwTokenPresent);
        EXPECT_EQ(info.Cn, test.Expected.Cn);
        EXPECT_EQ(info.Fdn, test.Expected.Fdn);
        EXPECT_EQ(info.Mail, test.Expected.Mail);
        EXPECT_EQ(info.Guid, test.Expected.Guid);
        EXPECT_EQ(info.IpAddress, test.Expected.IpAddress);
        EXPECT_EQ(info.ConnectorId, test.Expected.ConnectorId);
        // StationKey stays empty in every case, because none of the alternative names fills it.
        EXPECT_TRUE(info.StationKey.isEmpty());
    }
    TSentiqCertInfo info;
    // Bytes that do not parse as a certificate give false rather than an error.
    EXPECT_FALSE(ReadSentiqCertInfo(QByteArrayLiteral("not a certificate"), info));
}

// The login certificate has no alternative names, so it would not read. Success, with the CN taken
// from the user certificate's names, shows that GetUserInfo reads the user certificate. The
// optional second argument receives that certificate's DER.
TEST(SentiqTest, UserInfoIsReadFromTheUsersCertificateAndFailuresAreLogged) {
    TStandIn standIn;
    const TIssued login = CA().Issue("carol-login");
    const TIssued user = CA().Issue("carol", "otherName:2.5.4.3;UTF8:carol");
    TSentiq sentiq(true, TStandIn::LibraryPath());
    QStringList log;
    // The integer argument of the callback is ignored; only the message text is collected.
    sentiq.SetOnSentiqLogMsgCallback([&](int, const QString& message) { log << message; });

    standIn.Configure("authenticated", &login, &user);
    TSentiqCertInfo info;
    QByteArray certificate;
    ASSERT_TRUE(sentiq.GetUserInfo(info, &certificate));
    EXPECT_EQ(info.Cn, "carol");
    EXPECT_EQ(certificate, user.Der);

    // When the client is not authenticated, GetUserInfo returns false, leaves info cleared instead
    // of keeping the earlier CN, and explains why in the log.
    standIn.Configure("authenticating", &login, &user);
    log.clear();
    EXPECT_FALSE(sentiq.GetUserInfo(info));
    EXPECT_TRUE(info.Cn.isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("Sentiq SSO client is not authenticated -> will not request certificate")))
        << log.join(u'\n').toStdString();

    // The PEM files from the previous Configure are still on disk, but the new configuration no
    // longer names them, so the library has nothing to return.
    standIn.Configure("authenticated"); // no certificate to hand out
    log.clear();
    EXPECT_FALSE(sentiq.GetUserInfo(info));
    EXPECT_TRUE(log.contains(QStringLiteral("failed to get certificate!"))) << log.join(u'\n').toStdString();

    // Not logged: nothing reaches the receiver.
    sentiq.SetLogged(false);
    log.clear();
    EXPECT_FALSE(sentiq.GetUserInfo(info));
    sentiq.Status();
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
}

// The object lives only inside the braces. Its log, collected while the login certificate is
// fetched, must name the certificate's subject.
TEST(SentiqTest, TheLibraryLogReachesTheReceiverWithoutKeyMaterial) {
    TStandIn standIn;
    const TIssued carol = CA().Issue("carol");
    standIn.Configure("authenticated", &carol);
    QStringList log;
    {
        TSentiq sentiq(true, TStandIn::LibraryPath());
        sentiq.SetOnSentiqLogMsgCallback([&](int, const QString& message) { log << message; });
        ASSERT_NE(sentiq.LoginCertificate(), nullptr);
    }
    const QString all = log.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("CN=carol"))) << all.toStdString();
    // No line of the key's PEM, nor its header, reaches the log.
    EXPECT_FALSE(all.contains(QStringLiteral("PRIVATE KEY")));
    // Only lines longer than 16 characters are checked. The PEM ends in a newline, so split yields
    // an empty last piece, and QString::contains of an empty string is always true.
    for (const QByteArray& line : carol.KeyPem.split('\n')) {
        if (line.size() > 16) {
            EXPECT_FALSE(all.contains(QString::fromLatin1(line))) << line.constData();
        }
    }
    // The object that received the log is gone: the library calls nobody now.
    const qsizetype before = log.size();
    TSentiq quiet(false, TStandIn::LibraryPath());
    quiet.Status();
    EXPECT_EQ(log.size(), before);
}
