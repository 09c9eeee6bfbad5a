// The field tables of the record kinds: masking hides every secret value of
// every kind and nothing else, and every text pair the JSON writer sends has its
// row in the table (so a new pair cannot slip past the masking).

#include "VLX.Fields.h"
#include "VLX.Json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace VLX;

namespace {

// Every field of one kind filled with a value of its own: "S-" for those that
// must never be shown, "P-" for the others. Secrets lists those the writer sends.
struct TKindCase {
    const char* Kind;
    std::function<std::unique_ptr<TVlxRecord>()> Make;
    QStringList Secrets;
    QStringList Plain;
};

// Pairs of the object itself, not of a text field.
bool IsObjectPair(const char* key) {
    for (const char* own : {"id", "template", "name", "tags", "launcher", "content"})
        if (std::strcmp(key, own) == 0)
            return true;
    return false;
}

void PrintTo(const TKindCase& c, std::ostream* out) {
    *out << c.Kind;
}

const TKindCase KindCases[] = {
    {"account",
     [] {
         auto a = std::make_unique<TVlxAccount>("A", "P-desc", "P-tag", "P-note", "P-pattern", "S-password",
                                                "P-login", "P-server", "P-loginsite");
         a->SetSite("P-site");
         a->SetSecNote("S-secnote");
         a->SetLauncher(vlxSSH);
         return a;
     },
     {"S-password"},
     {"P-desc", "P-tag", "P-note", "P-pattern", "P-login", "P-server", "P-loginsite", "P-site"}},
    {"account-sec",
     [] {
         auto a =
             std::make_unique<TVlxSecAccount>("A", "P-desc", "P-tag", "P-note", "P-pattern", "S-password",
                                              "S-seclogin", "S-secserver", "P-loginsite", "S-secnote");
         a->SetSite("P-site");
         return a;
     },
     {"S-password", "S-seclogin", "S-secserver", "S-secnote"},
     {"P-desc", "P-tag", "P-note", "P-pattern", "P-loginsite", "P-site"}},
    {"file",
     [] {
         auto f = std::make_unique<TVlxFile>("F", "P-desc", "P-tag", "P-note", "S-secnote", "P-doc.txt",
                                             QByteArray("content"));
         f->SetSite("P-site");
         return f;
     },
     {"S-secnote"},
     {"P-desc", "P-tag", "P-note", "P-doc.txt", "P-site"}},
    {"cert",
     [] {
         auto c = std::make_unique<TVlxCertificate>("C", "P-desc", "P-tag", "P-note", "S-secnote", "S-id.pem",
                                                    "S-alias", "S-filepassword", QByteArray("x"));
         c->SetSite("P-site");
         return c;
     },
     {"S-secnote", "S-id.pem", "S-alias", "S-filepassword"},
     {"P-desc", "P-tag", "P-note", "P-site"}},
    {"external-file",
     [] {
         auto e = std::make_unique<TVlxExternalFile>("E", "P-desc", "P-tag", "P-note", "P-orig.bin", "P-path",
                                                     "S-key", "P-iv", "P-aad", 4242);
         e->SetSite("P-site");
         e->SetSecNote("S-secnote");
         e->SetSecureFieldsUsed(true);
         return e;
     },
     {"S-key"},
     {"P-desc", "P-tag", "P-note", "P-orig.bin", "P-path", "P-iv", "P-aad", "4242", "P-site"}},
    {"ccard",
     [] {
         auto c = std::make_unique<TVlxCreditCard>("K", "P-desc", "P-tag", "P-note", "S-secnote", "S-4111",
                                                   "S-2030-01", "S-cvv", "S-pin");
         c->SetSite("P-site");
         return c;
     },
     {"S-secnote", "S-4111", "S-2030-01", "S-cvv", "S-pin"},
     {"P-desc", "P-tag", "P-note", "P-site"}},
};

class FieldTableTest : public testing::TestWithParam<TKindCase> {};

} // namespace

TEST_P(FieldTableTest, MaskedJsonShowsNoSecretValueAndEveryOther) {
    const TKindCase& c = GetParam();
    const std::unique_ptr<TVlxRecord> record = c.Make();
    ASSERT_EQ(VlxTypeName(record->GetObjType()), c.Kind);
    const std::unique_ptr<TJsonDocument> json = JSONObj(*record);
    const QString plain = QString::fromUtf8(JsonBytes(*json));
    for (const QString& secret : c.Secrets)
        ASSERT_TRUE(plain.contains(secret)) << secret.toStdString() << " is not sent at all";

    MaskSecretFields(*json, record->GetObjType());

    const QString masked = QString::fromUtf8(JsonBytes(*json));
    for (const QString& secret : c.Secrets)
        EXPECT_FALSE(masked.contains(secret)) << secret.toStdString() << " in " << masked.toStdString();
    for (const QString& value : c.Plain)
        EXPECT_TRUE(masked.contains(value)) << value.toStdString() << " not in " << masked.toStdString();
    EXPECT_TRUE(masked.contains(QStringLiteral("\"***\""))) << masked.toStdString();
}

TEST_P(FieldTableTest, EveryTextPairTheWriterSendsIsAFieldOfTheTable) {
    const std::unique_ptr<TVlxRecord> record = GetParam().Make();
    const TVlxObjectType type = record->GetObjType();
    TVlxSaveOptions options;
    options.FileContent = true;
    TJsonDocument json;
    ASSERT_TRUE(SaveTo(*record, json, options));

    int seen = 0;
    const auto check = [&](const TJsonValue& pairs, bool inAttributes) {
        for (auto pair = pairs.MemberBegin(); pair != pairs.MemberEnd(); ++pair) {
            const char* key = pair->name.GetString();
            if (pair->value.IsObject() || (!inAttributes && IsObjectPair(key)))
                continue;
            int occurrence = 0;
            for (auto before = pairs.MemberBegin(); before != pair; ++before)
                occurrence += std::strcmp(before->name.GetString(), key) == 0;
            const TVlxField* field = VlxFieldOfPair(type, key, inAttributes, occurrence);
            ASSERT_NE(field, nullptr) << key << (inAttributes ? " in attributes" : "");
            EXPECT_EQ(JsonValueText(pair->value), TextToJS(record.get()->*field->Member)) << key;
            ++seen;
        }
    };
    check(json, false);
    if (const TJsonValue* attributes = JsonAttributes(json))
        check(*attributes, true);

    // And the other way round: each field that travels was sent.
    int travelling = 0;
    for (const TVlxField& field : VlxFields(type))
        travelling +=
            (field.TravelsAt(TVlxField::wTop) ? 1 : 0) + (field.TravelsAt(TVlxField::wAttributes) ? 1 : 0);
    EXPECT_EQ(seen, travelling);
}

INSTANTIATE_TEST_SUITE_P(RecordKinds, FieldTableTest, testing::ValuesIn(KindCases));

TEST(FieldTable, BoxesAndStationsHaveNoTextFields) {
    for (const TVlxObjectType type : {vlxSafeBox, vlxSafeBoxGroup, vlxStation, vlxConfiguration})
        EXPECT_TRUE(VlxFields(type).empty()) << VlxTypeName(type).toStdString();
}
