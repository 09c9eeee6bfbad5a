// Whole answer bodies into objects and lists: which pair holds the objects.

#include "VLX.Clients.Answer.h"
#include "VLX.Json.Answer.h"

#include <gtest/gtest.h>

using namespace VLX;

namespace {

QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EVlxError& e) {
        return e.Message();
    }
    return QString();
}

TEST(JsonAnswer, ListOfBoxes) {
    TVlxList list;
    list.Add(std::make_unique<TVlxAccount>());
    AddObjects(
        list,
        R"({"safeboxes":[{"id":1,"name":"A","type":"SAFEBOX"},5,{"id":2,"name":"G","type":"SAFEBOX_GROUP"}]})",
        "safeboxes", true);
    ASSERT_EQ(list.Count(), 2) << "cleared first; non-object elements are skipped";
    EXPECT_EQ(list[0]->GetObjType(), vlxSafeBox);
    EXPECT_EQ(list[1]->GetObjType(), vlxSafeBoxGroup);

    AddObjects(list, R"({"records":[{"template":"account","name":"r"}]})", "records", false);
    EXPECT_EQ(list.Count(), 3);
}

TEST(JsonAnswer, EmptyArrayGivesEmptyList) {
    TVlxList list;
    AddObjects(list, R"({"safeboxes":[]})", "safeboxes", true);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(CreateObject(R"({"safeboxes":[]})", "safeboxes"), nullptr);
}

TEST(JsonAnswer, KeySearchOrder) {
    const struct {
        const char* Body;
        const char* Name;
        const char* Expected;
    } cases[] = {
        {R"({"record":{"template":"ccard","name":"r"},"safebox":{"type":"SAFEBOX","name":"b"}})", "", "b"},
        {R"({"record":{"template":"ccard","name":"r"},"safebox":{"type":"SAFEBOX","name":"b"}})", "record",
         "r"},
        {R"({"record":[1],"safebox":{"type":"SAFEBOX","name":"b"}})", "record", "b"},
        {R"({"records":[{"template":"file","name":"f"}],"safeboxes":{"x":1}})", "", "f"},
        {R"({"defaults":{"template":"account","name":"d"}})", "record", "d"},
        {R"({"record":{"template":"account","name":"r"},"defaults":{"template":"account","name":"d"}})", "",
         "r"},
        {R"({"unknown":1,"stations":[{"stationName":"s"}]})", "unknown", "s"},
    };
    for (const auto& c : cases) {
        const auto object = CreateObject(c.Body, c.Name);
        ASSERT_NE(object, nullptr) << c.Body;
        EXPECT_EQ(object->Name(), c.Expected) << c.Body;
    }
}

TEST(JsonAnswer, FixedClassesForStationsAndConfigs) {
    TVlxList list;
    AddObjects(list, R"({"configs":[{"name":"c","template":"ccard","seedBase":"s"}]})", "configs", true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->GetObjType(), vlxConfiguration);
    EXPECT_EQ(CreateObject(R"({"stations":[{"stationName":"s"}]})", "stations")->GetObjType(), vlxStation);
}

TEST(JsonAnswer, PasswordAnswer) {
    const auto account = CreateObject(R"({"password":"line1\nline2"})", "password", vlxAccountSec);
    ASSERT_EQ(account->GetObjType(), vlxAccountSec);
    EXPECT_EQ(static_cast<TVlxSecAccount&>(*account).Password(), "line1\r\nline2");
    const auto empty = CreateObject(R"({"password":null})", "password");
    EXPECT_EQ(static_cast<TVlxAccount&>(*empty).Password(), "");
    EXPECT_THROW(CreateObject(R"({"password":"x"})", "password", vlxSafeBox), std::invalid_argument);
}

TEST(JsonAnswer, NothingFitting) {
    const QByteArray bodies[] = {R"({"id":1})", "not json", R"([{"template":"account"}])",
                                 R"({"password":5})", ""};
    for (const QByteArray& body : bodies) {
        TVlxList list;
        EXPECT_EQ(ErrorOf([&] { AddObjects(list, body, "", true); }), "VLX object not found")
            << body.constData();
    }
}

TEST(JsonAnswer, ByteOrderMarkIsSkipped) {
    const auto box =
        CreateObject("\xEF\xBB\xBF{\"safebox\":{\"type\":\"SAFEBOX\",\"name\":\"\xC5\xBD\"}}", "safebox");
    EXPECT_EQ(box->Name(), QString::fromUtf8("\xC5\xBD"));
}

// Crafted answers: each is refused with its message or read, none runs the stack
// out or converts a number out of range.
TEST(JsonAnswer, HostileAnswersAreBounded) {
    const QByteArray deepArray = "{\"safeboxes\":" + QByteArray(400000, '[');
    const QByteArray deepObject =
        "{\"safeboxes\":[" + QByteArray("{\"a\":").repeated(100000) + "1" + QByteArray(100000, '}') + "]}";
    const QByteArray limit =
        "{\"safeboxes\":[{\"id\":1,\"name\":\"A\",\"type\":\"SAFEBOX\",\"x\":" + QByteArray(61, '[') +
        QByteArray(61, ']') + "}]}";
    const struct {
        const char* label;
        QByteArray body;
        int count;           // objects read
        const char* message; // or the refusal
    } cases[] = {
        {"390 KiB of brackets", deepArray, 0, "The server's answer is nested deeper than 64 levels"},
        {"deep objects", deepObject, 0, "The server's answer is nested deeper than 64 levels"},
        {"64 levels", limit, 1, ""},
        {"huge number as a record id", R"({"safeboxes":[{"id":1e300,"name":"A","type":"SAFEBOX"}]})", 1, ""},
    };
    for (const auto& c : cases) {
        TVlxList list;
        EXPECT_EQ(ErrorOf([&] { AddObjects(list, c.body, "safeboxes", true); }),
                  QString::fromLatin1(c.message))
            << c.label;
        EXPECT_EQ(list.Count(), c.count) << c.label;
        TJsonDocument json;
        EXPECT_EQ(ErrorOf([&] { ParseAnswer(c.body, json); }), QString::fromLatin1(c.message)) << c.label;
    }
}

TEST(JsonAnswer, NumbersOutOfRangeAreRefusedNotConverted) {
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"n":1e300})", "Broken answer: \"n\" is not a 64-bit number"},
        {R"({"n":-1e19})", "Broken answer: \"n\" is not a 64-bit number"},
        {R"({"n":9223372036854775808})", "Broken answer: \"n\" is not a 64-bit number"},
        {R"({"n":9223372036854775807})", ""},
        {R"({"n":12.9})", ""},
    };
    for (const auto& c : cases) {
        TJsonDocument json;
        ParseAnswer(c.json, json);
        qint64 value = 0;
        EXPECT_EQ(ErrorOf([&] { ReadTypedInt64(json, "n", value); }), QString::fromLatin1(c.message))
            << c.json;
    }
    TJsonDocument json;
    ParseAnswer(R"({"n":4294967296,"t":1e300,"s":-1e300})", json);
    qint32 small = 0;
    EXPECT_EQ(ErrorOf([&] { ReadTypedInt(json, "n", small); }),
              "Broken answer: \"n\" is not a 32-bit number");
    EXPECT_FALSE(JsonDateTime(json, "t").has_value());
    EXPECT_FALSE(JsonRoundedSeconds(json, "s").has_value());
}

TEST(JsonAnswer, BrokenObjectInAnswerRaises) {
    TVlxList list;
    EXPECT_EQ(ErrorOf([&] { AddObjects(list, R"({"records":[{"name":"no type"}]})", "records", true); }),
              "VLX object template/type field not found");
}

} // namespace
