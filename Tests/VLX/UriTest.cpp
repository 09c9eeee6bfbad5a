// Server addresses, request paths and the percent-escapes.

#include "VLX.RESTsend.Escape.h"
#include "VLX.Uri.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace VLX;

namespace {

// ---------------------------------------------------------------- escapes

struct EscapeSet {
    const char* name;
    QString (*escape)(const QString&);
    bool controls;        // 0-32 escaped (else only the space)
    const char* specials; // further ASCII characters escaped
};

class EscapeTable : public testing::TestWithParam<EscapeSet> {};

TEST_P(EscapeTable, EscapesExactlyItsAsciiSetAndEveryHighByte) {
    const EscapeSet& set = GetParam();
    for (int byte = 0; byte < 128; ++byte) {
        const bool escaped = byte == 127 || byte == ' ' || (set.controls && byte < 32) ||
                             (byte != 0 && std::strchr(set.specials, byte) != nullptr);
        const QString in{QChar(char16_t(byte))};
        const QString expected =
            escaped ? QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper() : in;
        EXPECT_EQ(set.escape(in), expected) << set.name << " byte " << byte;
    }
    // Each UTF-8 byte of a non-ASCII letter, in upper-case hex.
    EXPECT_EQ(set.escape(QStringLiteral("é€")), QStringLiteral("%C3%A9%E2%82%AC")) << set.name;
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, EscapeTable,
    testing::Values(EscapeSet{"EscapeUrl", EscapeUrl, false, ""},
                    EscapeSet{"EscapeFormValue", EscapeFormValue, true, "\"%<>[\\]^{}#&+/:;=?@|`"},
                    EscapeSet{"EscapePath", EscapePath, true, "\"%<>[\\]^{}|`"},
                    EscapeSet{"EscapeQueryValue", EscapeQueryValue, false, "%&()/:=?"},
                    EscapeSet{"EscapePathSegment", EscapePathSegment, true,
                              "!\"#$%&'()*+,/:;<=>?@[\\]^`{|}"}),
    [](const testing::TestParamInfo<EscapeSet>& info) { return std::string(info.param.name); });

TEST(Escapes, UrlKeepsQueryCharactersAndFormValueEscapesThem) {
    EXPECT_EQ(EscapeUrl(QStringLiteral("https://h/safe/search/a b?x=ü&y=1")),
              QStringLiteral("https://h/safe/search/a%20b?x=%C3%BC&y=1"));
    EXPECT_EQ(EscapeFormValue(QStringLiteral("a b&c=d")), QStringLiteral("a%20b%26c%3Dd"));
}

// ---------------------------------------------------------------- ParseURL

TEST(ParseURL, SplitsEveryPart) {
    TVlxUrlParts parts;
    const QString fullPath =
        TVlxUri::ParseURL(QStringLiteral("https://ann:se:cret@vault.example:8443/vlx?lang=en"), parts);
    EXPECT_EQ(parts.Protocol, QStringLiteral("https"));
    EXPECT_EQ(parts.User, QStringLiteral("ann"));
    EXPECT_EQ(parts.Password, QStringLiteral("se:cret"));
    EXPECT_EQ(parts.Host, QStringLiteral("vault.example"));
    EXPECT_EQ(parts.Port, QStringLiteral("8443"));
    EXPECT_EQ(parts.Path, QStringLiteral("/vlx"));
    EXPECT_EQ(parts.Params, QStringLiteral("lang=en"));
    EXPECT_EQ(fullPath, QStringLiteral("/vlx?lang=en"));
}

TEST(ParseURL, HostForms) {
    struct Case {
        const char* url;
        const char* host;
        const char* port;
        const char* user;
        const char* path;
    };
    const Case cases[] = {
        {"[::1]:8443/a", "::1", "8443", "", "/a"},
        {"https://[fe80::2]", "fe80::2", "", "", "/"},
        {"https://:8443", "localhost", "8443", "", "/"},
        {"", "localhost", "", "", "/"},
        // An "@" after the first "/" belongs to the path.
        {"vault/p@th", "vault", "", "", "/p@th"},
        {"bob@vault", "vault", "", "bob", "/"},
    };
    for (const Case& c : cases) {
        TVlxUrlParts parts;
        TVlxUri::ParseURL(QString::fromUtf8(c.url), parts);
        EXPECT_EQ(parts.Host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(parts.Port, QString::fromUtf8(c.port)) << c.url;
        EXPECT_EQ(parts.User, QString::fromUtf8(c.user)) << c.url;
        EXPECT_EQ(parts.Path, QString::fromUtf8(c.path)) << c.url;
    }
}

// ---------------------------------------------------------------- PrepareURL

TEST(PrepareURL, NormalisesTypedAddresses) {
    struct Case {
        const char* url;
        bool addProtocol;
        bool addPort;
        bool secure;
        const char* expected;
    };
    const Case cases[] = {
        {"vault.example", true, false, true, "https://vault.example/"},
        {"vault.example/", true, false, true, "https://vault.example/"},
        {"vault.example:8443", true, false, true, "vault.example:8443/"},
        {"http://vault.example/vlx", true, false, true, "http://vault.example/vlx/"},
        {"https://ann:pw@vault.example/vlx/", true, false, true, "https://vault.example/vlx/"},
        {"vault.example", true, true, true, "https://vault.example:443/"},
        {"vault.example", true, true, false, "http://vault.example:80/"},
        {"vault.example", false, false, true, "vault.example/"},
        {"[::1]:8443", true, false, true, "[::1]:8443/"},
        {"https://[::1]/", true, false, true, "https://[::1]/"},
        {"", true, true, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVlxUri::PrepareURL(QString::fromUtf8(c.url), c.addProtocol, c.addPort, c.secure),
                  QString::fromUtf8(c.expected))
            << c.url;
}

TEST(InvitedBaseURL, TakesThePathBeforeTheInvitationPage) {
    const QString current = QStringLiteral("https://old/");
    EXPECT_EQ(TVlxUri::InvitedBaseURL(current, "https", "vault", "8443", "/vlx/static/inituser.page"),
              QStringLiteral("https://vault:8443/vlx/"));
    EXPECT_EQ(TVlxUri::InvitedBaseURL(current, "https", "vault", "", "/static/inituser.page"),
              QStringLiteral("https://vault/"));
    EXPECT_EQ(TVlxUri::InvitedBaseURL(current, "https", "vault", "", "/other/page"),
              QStringLiteral("https://vault/"));
    EXPECT_EQ(TVlxUri::InvitedBaseURL(current, "", "vault", "", "/vlx/static/inituser.page"), current);
    EXPECT_EQ(TVlxUri::InvitedBaseURL(current, "https", "", "", "/vlx/static/inituser.page"), current);
}

// ---------------------------------------------------------------- request paths

TEST(RequestPaths, BuildFromTheirParameters) {
    const QDate march5(2024, 3, 5);
    const std::pair<QString, const char*> cases[] = {
        {TVlxUri::MessagesPath(TVlxLanguage::vlxlngEnglish), "public/api/messages/en"},
        {TVlxUri::MessagesPath(TVlxLanguage::vlxlngCzech), "public/api/messages/cs"},
        {TVlxUri::MessagesPath(TVlxLanguage::vlxlngGermany), "public/api/messages/de"},
        {TVlxUri::MessagesPath(TVlxLanguage::vlxlngFrance), "public/api/messages/fr"},
        {TVlxUri::GeneratePasswordPath(gtAccessCode), "public/api/user/generate-password?type=accessCode"},
        {TVlxUri::InvitedGeneratePasswordPath("c0de", gtPassword),
         "public/api/user/generate-password?code=c0de&type=login"},
        {TVlxUri::SafeBoxesPath(false), "safe/boxes"},
        {TVlxUri::SafeBoxesPath(true), "safe/boxes?getRecordsCount=true"},
        {TVlxUri::GroupBoxesPath(0, false), "safe/boxes"},
        {TVlxUri::GroupBoxesPath(-3, true), "safe/boxes?getRecordsCount=true"},
        {TVlxUri::GroupBoxesPath(12, true), "safe/boxes/12/boxes?getRecordsCount=true"},
        {TVlxUri::ReadBoxPath(7), "safe/boxes/7?getExternalFilesPath=true"},
        {TVlxUri::BoxRecordsForceTagsPath(7), "safe/boxes/7/records?forceCreateTags=true"},
        {TVlxUri::RecordPasswordsPath(42), "safe/records/42/passwords"},
        {TVlxUri::BoxTagsPath(7), "safe/tags?boxId=7"},
        {TVlxUri::WatchPath(7, wkDisableAccesses, false), "safe/watch/7/disableAccesses"},
        {TVlxUri::WatchPath(7, wkEnableChanges, true), "safe/watch/7/enableChangesAll"},
        {TVlxUri::AgentPasswordPath("cfg", "linux", "st1", "root", march5),
         "agent/getPassword?configName=cfg&platform=linux&stationName=st1&userName=root&passwordDate=05/03/"
         "24"},
        {TVlxUri::StationPasswordPath("cfg", "win", "st1", "adm", march5),
         "private/api/"
         "stationPassword?configName=cfg&platform=win&stationName=st1&userName=adm&passwordDate=05/03/24"},
        {TVlxUri::TicketPasswordPath("t1", "st", "linux", "u"),
         "public/api/getPassword?ticket=t1&station=st&platform=linux&user=u"},
        {TVlxUri::InitUserPath("code=1&x=2"), "public/api/inituser?code=1&x=2"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, QString::fromUtf8(expected));
}

TEST(RequestPaths, UserTextStaysOneSegment) {
    const QString stamp = QStringLiteral("Import 2024/03 #1 ?50% ü");
    EXPECT_EQ(TVlxUri::SearchIdsByNotePath(stamp),
              QStringLiteral("safe/searchIdsByNote/Import%202024%2F03%20%231%20%3F50%25%20%C3%BC"));
    EXPECT_EQ(TVlxUri::SearchPath(QStringLiteral("a&b")), QStringLiteral("safe/search/a%26b"));
    EXPECT_EQ(TVlxUri::DomainTagsPath(QStringLiteral("corp&x=1")),
              QStringLiteral("safe/tags?domain=corp%26x%3D1"));
}

} // namespace
