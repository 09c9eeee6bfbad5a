// Whole answer bodies into objects and lists: which pair holds the objects.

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

TEST(JsonAnswer, BrokenObjectInAnswerRaises) {
    TVlxList list;
    EXPECT_EQ(ErrorOf([&] { AddObjects(list, R"({"records":[{"name":"no type"}]})", "records", true); }),
              "VLX object template/type field not found");
}

} // namespace
