#include "VLX.Types.ErrorMessages.h"
#include "VLX.Types.ErrorState.h"
#include "VLX.Types.HttpStatusText.h"
#include "VLX.Types.MessageKey.h"

#include <gtest/gtest.h>

#include <set>

using namespace VLX;

namespace {

// A message table as the server sends it, with the quirks the texts have.
const QByteArray EnglishTable = R"({
  "AccessCodeValidator.missing": "Access code is missing.",
  "record.duplicate": "Record {0} already exists in {1}. Again {0}.",
  "login.failed": "Login failed. <a href=\"/help\">Help</a>",
  "Login.Failed": "second text of a repeated key"
})";

TVlxErrorMessages LoadedMessages(const QByteArray& table = EnglishTable) {
    TVlxErrorMessages messages;
    messages.SetOnLoad([table](QByteArray& stream) {
        stream = table;
        return true;
    });
    EXPECT_TRUE(messages.Refresh());
    return messages;
}

} // namespace

TEST(HttpStatusText, CoversExactlyTheDocumentedCodes) {
    std::set<int> codes;
    for (int status = 0; status < 1000; ++status) {
        QString english, czech;
        const bool hasEnglish = HttpStatusText(status, vlxlngEnglish, english);
        ASSERT_EQ(hasEnglish, HttpStatusText(status, vlxlngCzech, czech)) << status;
        if (hasEnglish)
            codes.insert(status);
    }
    const std::set<int> expected{100, 101, 102, 104, 200, 201, 202, 203, 204, 205, 206, 207, 300,
                                 301, 302, 303, 304, 305, 307, 400, 401, 402, 403, 404, 405, 406,
                                 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 422, 423,
                                 424, 500, 501, 502, 503, 504, 505, 506, 507, 510};
    EXPECT_EQ(codes, expected);
}

TEST(HttpStatusText, TextsPerLanguage) {
    struct Case {
        int Status;
        TVlxLanguage Language;
        const char* Expected;
    };
    const Case cases[] = {
        {404, vlxlngEnglish, "404 Not found "},
        {404, vlxlngCzech, "404 Nenalezeno "},
        {404, vlxlngGermany, "404 Not found "},
        {404, vlxlngFrance, "404 Not found "},
        {100, vlxlngEnglish, "100 Continued "},
        {204, vlxlngEnglish, "204 No contrent "},
        {407, vlxlngEnglish, "407 Unauthoriuzed proxy "},
        {401, vlxlngCzech, "401 Neznámé jméno nebo nesprávné heslo "},
        {506, vlxlngCzech, "506 Jiná configurace "},
        {510, vlxlngEnglish, "510 Not extended "},
        {510, vlxlngCzech, "510 Chybí rozšíření "},
    };
    for (const Case& c : cases) {
        QString text;
        EXPECT_TRUE(HttpStatusText(c.Status, c.Language, text)) << c.Status;
        EXPECT_EQ(text, QString::fromUtf8(c.Expected));
    }
}

TEST(MessageKey, ParsesKeysAndParameters) {
    struct Case {
        const char* Text;
        const char* Key;
        QStringList Params;
    };
    const Case cases[] = {
        {"m:AccessCodeValidator.missing", "AccessCodeValidator.missing", {}},
        {"M:  login.failed  ", "login.failed", {}},
        // A quoted text holding an escaped comma, then a number.
        {R"(m:box.exists["Home\, office",12])", "box.exists", {"Home, office", "12"}},
        {R"(m: k [ plain , second])", "k", {"plain ", "second"}},
        {R"(m:k[say \"hi\"])", "k", {R"(say "hi")"}},
        {R"(m:k["a \"b\" c"])", "k", {R"(a "b" c)"}},
        {R"(m:k["x""y"])", "k", {R"(x"y)"}},
        {R"(m:k[a\\b])", "k", {R"(a\b)"}},
        {R"(m:k[dir\\,x])", "k", {R"(dir,x)"}},
        {"m:k[a,,b]", "k", {"a", ",b"}},
        {"m:k[]", "k", {}},
        {"m:k[only", "k", {"only"}},
    };
    for (const Case& c : cases) {
        QString key;
        QStringList params{"stale"};
        ASSERT_TRUE(ParseMessageKey(QString::fromUtf8(c.Text), key, params)) << c.Text;
        EXPECT_EQ(key, QString::fromUtf8(c.Key)) << c.Text;
        EXPECT_EQ(params, c.Params) << c.Text;
    }
}

TEST(MessageKey, RejectsTextsWithoutThePrefix) {
    for (const char* text : {"", "m", "Record not found", " m:key", "n:key"}) {
        QString key;
        QStringList params;
        EXPECT_FALSE(ParseMessageKey(QString::fromUtf8(text), key, params)) << text;
    }
}

TEST(MessageKey, KeyToText) {
    EXPECT_EQ(KeyToText("login.failed"), "Login failed");
    EXPECT_EQ(KeyToText("AccessCode.banned"), "AccessCode banned");
    EXPECT_EQ(KeyToText(".x"), " x");
    EXPECT_EQ(KeyToText(QString::fromUtf8("élan.vital")), QString::fromUtf8("élan vital"));
    EXPECT_EQ(KeyToText(""), "");
}

TEST(ErrorMessages, TableTexts) {
    const TVlxErrorMessages messages = LoadedMessages();
    EXPECT_FALSE(messages.Empty());
    QString text;
    EXPECT_TRUE(messages.GetErrorText("record.duplicate", {"Mail", "Private"}, text));
    EXPECT_EQ(text, "Record Mail already exists in Private. Again {0}.");
    EXPECT_TRUE(messages.GetErrorText("LOGIN.FAILED", {}, text));
    EXPECT_EQ(text, "Login failed. ");
    EXPECT_FALSE(messages.GetErrorText("no.such.key", {}, text));
    EXPECT_EQ(text, "No such key");
}

TEST(ErrorMessages, UnreadableTableIsEmpty) {
    // Nesting that once overflowed the stack of the recursive parse is no table either.
    for (const QByteArray& body :
         {QByteArray("<html>404</html>"), QByteArray("[1,2]"), QByteArray(),
          "{\"a\":" + QByteArray(400000, '['), "{\"a\":" + QByteArray(65, '[') + QByteArray(65, ']') + "}"}) {
        TVlxErrorMessages messages = LoadedMessages();
        messages.SetOnLoad([body](QByteArray& stream) {
            stream = body;
            return true;
        });
        EXPECT_TRUE(messages.Refresh());
        EXPECT_TRUE(messages.Empty()) << body.constData();
    }
    EXPECT_FALSE(TVlxErrorMessages().Refresh());
}

TEST(ErrorMessages, LanguageSwitchFollowsTheLoader) {
    TVlxErrorMessages messages;
    int loads = 0;
    bool serverAnswers = false;
    messages.SetOnLoad([&](QByteArray& stream) {
        ++loads;
        stream = EnglishTable;
        return serverAnswers;
    });

    // Nothing fetched: the language stays and the table stays empty.
    messages.SetLanguage(vlxlngCzech);
    EXPECT_EQ(messages.Language(), vlxlngEnglish);
    EXPECT_TRUE(messages.Empty());

    // The current language is fetched again while its table is empty.
    serverAnswers = true;
    messages.SetLanguage(vlxlngEnglish);
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(messages.Empty());
    messages.SetLanguage(vlxlngEnglish);
    EXPECT_EQ(loads, 2);

    serverAnswers = false;
    messages.SetLanguage(vlxlngGermany);
    EXPECT_EQ(messages.Language(), vlxlngEnglish);
    EXPECT_FALSE(messages.Empty());

    serverAnswers = true;
    messages.SetLanguage(vlxlngCzech);
    EXPECT_EQ(messages.Language(), vlxlngCzech);
}

TEST(ErrorBody, ComposesTheServersRefusal) {
    struct Case {
        int Status;
        QByteArray Body;
        const char* Message;
        const char* Key;
        int RecordId;
    };
    const Case cases[] = {
        {400,
         R"({"msg":[{"severity":"ERROR","message":"m:AccessCodeValidator.missing","translationKey":"",)"
         R"("recordId":null}]})",
         "Access code is missing.", "AccessCodeValidator.missing", 0},
        {409,
         R"({"msg":[{"severity":"error","message":"m:record.duplicate[\"Mail\\, work\",7]","recordId":77}]})",
         "Record Mail, work already exists in 7. Again {0}.", "record.duplicate", 77},
        {400, R"({"msg":[{"severity":"ERROR","message":"m:box.name.taken[x]"}]})",
         "400 Bad request  (Box name taken)", "http.Error", 0},
        {499, R"({"msg":[{"severity":"ERROR","message":"m:box.name.taken"}]})", "499 Box name taken",
         "http.Error", 0},
        {404, R"({"msg":[{"severity":"ERROR","message":"Record not found"}]})",
         "404 Not found  (Record not found)", "http.Error", 0},
        {409, R"({"msg":[{"severity":"WARN","message":"m:login.failed"}]})",
         R"(409 {"msg":[{"severity":"WARN","message":"m:login.failed"}]})", "", 0},
        // No object to read a record id from: the previous one stays.
        {400, R"({"msg":["text only"]})", R"(400 {"msg":["text only"]})", "", 5},
        {500, "ERR,Database is down", "Database is down", "", 0},
        {500, "err,", "", "", 0},
    };
    const TVlxErrorMessages messages = LoadedMessages();
    for (const Case& c : cases) {
        TVlxErrorState error{1, "old", "subject", "old.key", 5};
        EXPECT_TRUE(ParseErrorBody(c.Body, c.Status, messages, error)) << c.Body.constData();
        EXPECT_EQ(error.ErrorCode, c.Status);
        EXPECT_EQ(error.ErrorMsg, QString::fromUtf8(c.Message)) << c.Body.constData();
        EXPECT_EQ(error.ErrorKey, QString::fromUtf8(c.Key)) << c.Body.constData();
        if (c.Body.startsWith("{"))
            EXPECT_EQ(error.RecordId, c.RecordId) << c.Body.constData();
        else
            EXPECT_TRUE(error.ErrorSubj.isEmpty());
    }
}

TEST(ErrorBody, StatusTextFollowsTheLanguage) {
    TVlxErrorMessages messages = LoadedMessages();
    messages.SetLanguage(vlxlngCzech);
    TVlxErrorState error;
    ASSERT_TRUE(ParseErrorBody(R"({"msg":[{"severity":"ERROR","message":"Nic"}]})", 404, messages, error));
    EXPECT_EQ(error.ErrorMsg, QString::fromUtf8("404 Nenalezeno  (Nic)"));
}

TEST(ErrorBody, DeepNestingIsRefusedByName) {
    const TVlxErrorMessages messages = LoadedMessages();
    const struct {
        QByteArray body;
        bool refused;
    } cases[] = {
        {"{\"msg\":" + QByteArray(400000, '['), true},
        {"{\"msg\":[" + QByteArray(70, '{').replace("{", "{\"a\":") + "1" + QByteArray(70, '}') + "]}", true},
        // 64 levels are still read.
        {"{\"msg\":[{\"severity\":\"ERROR\",\"message\":\"m:login.failed\",\"x\":" + QByteArray(61, '[') +
             QByteArray(61, ']') + "}]}",
         false},
    };
    for (const auto& c : cases) {
        TVlxErrorState error;
        EXPECT_TRUE(ParseErrorBody(c.body, 502, messages, error));
        EXPECT_EQ(error.ErrorCode, 502);
        if (c.refused)
            EXPECT_EQ(error.ErrorMsg,
                      "502 Bad gateway  (error answer nested deeper than 64 levels, not read)")
                << error.ErrorMsg.toStdString();
        else
            EXPECT_EQ(error.ErrorMsg, "Login failed. ") << error.ErrorMsg.toStdString();
    }
}

TEST(ErrorBody, BodiesThatExplainNothing) {
    const TVlxErrorMessages messages = LoadedMessages();
    for (const QByteArray& body :
         {QByteArray(), QByteArray("<html>Bad gateway</html>"), QByteArray("[]"),
          QByteArray(R"({"error":"x"})"), QByteArray(R"({"msg":"x"})"), QByteArray(R"({"msg":[]})")}) {
        TVlxErrorState error;
        error.ErrorKey = "stale";
        EXPECT_FALSE(ParseErrorBody(body, 502, messages, error)) << body.constData();
        EXPECT_EQ(error.ErrorCode, 502);
        EXPECT_TRUE(error.ErrorKey.isEmpty());
    }
}

TEST(ErrorBody, RefusedAnswerFallsBackToStatusTexts) {
    const TVlxErrorMessages messages = LoadedMessages();
    struct Case {
        int Status;
        const char* StatusText;
        QByteArray Body;
        const char* Shown;
    };
    const Case cases[] = {
        {503, "Service Unavailable", "<html>down</html>", "503 Service unavailable "},
        {418, "I'm a teapot", "", "I'm a teapot"},
        {418, "", "", "VLX Error #418"},
        {404, "Not Found", R"({"msg":[{"severity":"ERROR","message":"Gone away"}]})",
         "404 Not found  (Gone away)"},
    };
    for (const Case& c : cases) {
        TVlxErrorState error;
        ReadRefusedAnswer(c.Status, c.StatusText, c.Body, messages, error);
        EXPECT_EQ(error.ErrorCode, c.Status);
        EXPECT_EQ(ComposeErrorMsg(error, c.Status, c.StatusText, vlxlngEnglish), c.Shown) << c.Status;
    }
}

TEST(ErrorMsg, ComposedFromTheErrorState) {
    struct Case {
        TVlxErrorState Error;
        int LastStatus;
        const char* LastStatusText;
        TVlxLanguage Language;
        const char* Shown;
    };
    const Case cases[] = {
        {{997, "NaCL Decrypt Error", "", "CRYPTO_ERR", 0}, 200, "", vlxlngEnglish, "NaCL Decrypt Error"},
        {{400, "Bad name", "Mail", "", 0}, 400, "", vlxlngEnglish, "Bad name (Mail)"},
        {{999, "", "", "", 0}, 200, "", vlxlngEnglish, "VLX Error #999"},
        {{0, "", "", "", 0}, 404, "Not Found", vlxlngEnglish, "Error #404 (404 Not found )"},
        {{0, "", "", "", 0}, 404, "", vlxlngCzech, "Error #404 (404 Nenalezeno )"},
        {{0, "", "", "", 0}, 499, "Client Closed", vlxlngEnglish, "Error #499 (Client Closed)"},
        {{0, "", "", "", 0}, 499, "", vlxlngEnglish, "Error #499"},
        {{0, "", "subject", "", 0}, 200, "OK", vlxlngEnglish, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeErrorMsg(c.Error, c.LastStatus, c.LastStatusText, c.Language),
                  QString::fromUtf8(c.Shown))
            << c.Shown;
}
