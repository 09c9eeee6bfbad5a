// Objects read from the server's JSON: value rules, the keys of each class,
// type names and the errors of a broken object.

#include "VLX.Json.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace VLX;

namespace {

TJsonDocument Parse(const char* text) {
    TJsonDocument json;
    json.Parse(text);
    EXPECT_FALSE(json.HasParseError()) << text;
    return json;
}

template <class T> std::unique_ptr<T> Read(const char* text) {
    std::unique_ptr<TVlxObject> object = CreateObject(Parse(text));
    auto* typed = dynamic_cast<T*>(object.get());
    EXPECT_NE(typed, nullptr) << text;
    if (!typed)
        return nullptr;
    object.release();
    return std::unique_ptr<T>(typed);
}

QString ErrorOf(const char* text) {
    try {
        CreateObject(Parse(text));
    } catch (const EVlxError& e) {
        return e.Message();
    }
    return QString();
}

TEST(JsonRead, ValueRules) {
    const TJsonDocument json = Parse(
        R"({"n":null,"s":"a\nb","i":12,"is":"-7","f":1.5,"big":4294967296,"t":"TRUE","one":1,"zero":"0","x":"yes"})");
    EXPECT_EQ(*JsonText(json, "n"), "");
    EXPECT_EQ(*JsonText(json, "s"), "a\r\nb");
    EXPECT_EQ(*JsonText(json, "i"), "12");
    EXPECT_EQ(*JsonText(json, "f"), "1.5");
    EXPECT_FALSE(JsonText(json, "missing"));
    EXPECT_EQ(JsonInt(json, "i", 0), 12);
    EXPECT_EQ(JsonInt(json, "is", 0), -7);
    EXPECT_EQ(JsonInt(json, "f", 5), 0);
    EXPECT_EQ(JsonInt(json, "big", 5), 0);
    EXPECT_EQ(JsonInt(json, "s", 5), 0);
    EXPECT_EQ(JsonInt(json, "missing", 5), 5);
    EXPECT_TRUE(JsonBool(json, "t", false));
    EXPECT_TRUE(JsonBool(json, "one", false));
    EXPECT_FALSE(JsonBool(json, "zero", true));
    EXPECT_FALSE(JsonBool(json, "x", true));
    EXPECT_TRUE(JsonBool(json, "missing", true));
    EXPECT_EQ(JsonNumber64(json, "big"), 4294967296LL);
    EXPECT_EQ(JsonNumber64(json, "is"), 0);
}

TEST(JsonRead, ModifiedRoundsHalvesToTheEvenSecond) {
    const struct {
        const char* Json;
        qint64 Seconds;
    } cases[] = {
        {R"({"template":"account","modified":1500})", 2},
        {R"({"template":"account","modified":2500})", 2},
        {R"({"template":"account","modified":2501})", 3},
        {R"({"template":"account","modified":3499})", 3},
        {R"({"template":"account","modified":500})", 0},
        {R"({"template":"account","modified":-1500})", -2},
        {R"({"template":"account","modified":1700000000500})", 1700000000},
        {R"({"template":"account","modified":1700000001500})", 1700000002},
        {R"({"template":"account","modified":"3500"})", 4},
    };
    for (const auto& c : cases) {
        const auto account = Read<TVlxAccount>(c.Json);
        EXPECT_EQ(account->ModifiedUTC().toSecsSinceEpoch(), c.Seconds) << c.Json;
        EXPECT_EQ(account->ModifiedUTC().timeSpec(), Qt::UTC);
        EXPECT_EQ(account->Modified(), account->ModifiedUTC()) << "the same moment in local time";
        EXPECT_EQ(account->Modified().offsetFromUtc(), account->ModifiedUTC().toLocalTime().offsetFromUtc());
    }
}

TEST(JsonRead, ModifiedInLocalTimeFollowsDaylightSaving) {
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Prague");
    tzset();
    const auto winter = Read<TVlxAccount>(R"({"template":"account","modified":1704067200000})");
    const auto summer = Read<TVlxAccount>(R"({"template":"account","modified":1719792000000})");
    EXPECT_EQ(winter->Modified().offsetFromUtc(), 3600);
    EXPECT_EQ(summer->Modified().offsetFromUtc(), 7200);
    EXPECT_EQ(summer->Modified().toString(Qt::ISODate), "2024-07-01T02:00:00+02:00");
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
}

TEST(JsonRead, AccountWithSecretFields) {
    const auto account = Read<TVlxAccount>(
        R"({"id":5,"template":"ACCOUNT","name":"Mail","note":null,"description":"one\ntwo","tags":["b","a","a"],)"
        R"("site":"https://a","site":"https://b","launcher":"ssh","password":"pw","passwordRe":"pw2",)"
        R"("loginName":"jane","serverAddress":"srv","attributes":{"passwordPattern":"pat"}})");
    EXPECT_EQ(account->Id(), 5);
    EXPECT_EQ(account->Name(), "Mail");
    EXPECT_EQ(account->Note(), "");
    EXPECT_EQ(account->Description(), "one\r\ntwo");
    EXPECT_EQ(account->Tags(), "a,b");
    EXPECT_EQ(account->Site(), "https://a") << "the first of two pairs";
    EXPECT_EQ(account->LoginSite(), "https://a");
    EXPECT_EQ(account->Launcher(), vlxSSH);
    EXPECT_EQ(account->Password(), "pw");
    EXPECT_EQ(account->PasswordRe(), "pw2");
    EXPECT_EQ(account->LoginName(), "jane");
    EXPECT_EQ(account->ServerAddress(), "srv");
    EXPECT_EQ(account->PasswordPattern(), "pat");
    EXPECT_TRUE(account->SecureFieldsUsed());
    EXPECT_FALSE(account->NeedsToBeDecrypted());
}

TEST(JsonRead, AccountWithoutSecretFields) {
    const auto account = Read<TVlxAccount>(
        R"({"template":"account","passwordPattern":"top","attributes":{"passwordPattern":"  "},"tags":"x y"})");
    EXPECT_EQ(account->PasswordPattern(), "top") << "a blank pattern in attributes gives way";
    EXPECT_EQ(account->Tags(), "x,y");
    EXPECT_TRUE(account->SecureFieldsUsed()) << "attributes.passwordPattern was present";

    const auto plain = Read<TVlxAccount>(R"({"template":"account","name":"n","launcher":"bogus"})");
    EXPECT_FALSE(plain->SecureFieldsUsed());
    EXPECT_EQ(plain->Launcher(), vlxLauncherNone);
}

TEST(JsonRead, NoteRoundTripKeepsLineEnds) {
    auto account = Read<TVlxAccount>(R"({"template":"account","note":"first\nsecond"})");
    EXPECT_EQ(account->Note(), "first\r\nsecond");
    const TJsonDocument written = Parse(JSONBytes(*account).constData());
    EXPECT_EQ(JsonString(*JsonMember(written, "note")), "first\nsecond");
}

TEST(JsonRead, SecretAccount) {
    const auto account = Read<TVlxSecAccount>(
        R"({"template":"account-sec","attributes":{"sec-loginName":"root","sec-serverAddress":"host",)"
        R"("sec-note":"a\nb"}})");
    EXPECT_EQ(account->SecLoginName(), "root");
    EXPECT_EQ(account->SecServerAddress(), "host");
    EXPECT_EQ(account->SecNote(), "a\r\nb");
    EXPECT_TRUE(account->SecureFieldsUsed());
}

TEST(JsonRead, SafeBox) {
    const auto box = Read<TVlxSafeBox>(
        R"({"id":3,"type":"safebox","name":"Box","description":"d","ownerName":"jane","domainName":"SYSTEM",)"
        R"("boxACL":"RCM","privateBox":"true","watched":1,"watchedAccesses":false,"parentId":"8",)"
        R"("order":"4","recordsCount":17,"externalFilesPath":"/x"})");
    EXPECT_EQ(box->GetObjType(), vlxSafeBox);
    EXPECT_EQ(box->ParentId(), 8);
    EXPECT_TRUE(box->PrivateBox());
    EXPECT_TRUE(box->WatchedChanges());
    EXPECT_FALSE(box->WatchedModified()) << "read values are no local change";
    EXPECT_EQ(box->Order(), 0) << "taken only from a JSON number";
    EXPECT_EQ(box->RecordsCount(), 17);
    EXPECT_FALSE(box->CanCreateRecordTagsPresent());
    EXPECT_EQ(box->GetUniqueName(), "Box (jane, SYSTEM)");
    EXPECT_EQ(box->ExternalFilesPath(), "/x");

    const auto group =
        Read<TVlxSafeBoxGroup>(R"({"template":"","type":"SAFEBOX_GROUP","canCreateRecordTags":0})");
    EXPECT_TRUE(group->CanCreateRecordTagsPresent());
    EXPECT_FALSE(group->CanCreateRecordTags());
}

TEST(JsonRead, Files) {
    const auto file = Read<TVlxFile>(
        R"({"template":"file","fileName":"plain.txt","fileSizeApprox":99,"content":"aGVsbG8=",)"
        R"("attributes":{"file":"secret.txt","sec-note":"x"}})");
    EXPECT_EQ(file->GetFilename(), "secret.txt");
    EXPECT_EQ(file->FileSizeApprox(), 99);
    ASSERT_NE(file->Stream(), nullptr);
    EXPECT_EQ(*file->Stream(), "hello");
    EXPECT_TRUE(file->OwnStream());

    const auto noContent = Read<TVlxFile>(R"({"template":"file","fileName":"plain.txt"})");
    EXPECT_EQ(noContent->GetFilename(), "plain.txt");
    ASSERT_NE(noContent->Stream(), nullptr) << "an empty stream exists";
    EXPECT_TRUE(noContent->Stream()->isEmpty());
    EXPECT_FALSE(noContent->SecureFieldsUsed());

    const auto certificate = Read<TVlxCertificate>(
        R"({"template":"cert","attributes":{"alias":"me","filePassword":"pfx","file":"c.pfx"}})");
    EXPECT_EQ(certificate->Alias(), "me");
    EXPECT_EQ(certificate->FilePassword(), "pfx");
    EXPECT_EQ(certificate->GetFilename(), "c.pfx");

    const auto external = Read<TVlxExternalFile>(
        R"({"template":"external-file","fileName":"ignored","attributes":{"efFileName":"o.bin",)"
        R"("efFilePath":"a/b","efKey":"k","efIV":"i","efAAD":"d","fileSize":"2048"}})");
    EXPECT_EQ(external->efOrigFileName(), "o.bin");
    EXPECT_EQ(external->efFilePath(), "a\\b");
    EXPECT_EQ(external->FileSizeAsString(), "2048");
    EXPECT_EQ(external->FileSize(), 2048);
    EXPECT_EQ(external->GetFilename(), "") << "file keys are read for files and certificates only";
    EXPECT_EQ(external->Stream(), nullptr);
}

TEST(JsonRead, CreditCardStationConfiguration) {
    const auto card = Read<TVlxCreditCard>(
        R"({"template":"ccard","attributes":{"number":"4111","expiration":"2030-01-31","cvv":"1","pin":"2"}})");
    EXPECT_EQ(card->Number(), "4111");
    EXPECT_EQ(card->Expiration(), "2030-01-31");
    EXPECT_EQ(card->Cvv(), "1");
    EXPECT_EQ(card->Pin(), "2");
    EXPECT_TRUE(card->SecureFieldsUsed());

    const auto station = Read<TVlxStation>(
        R"({"template":"station","name":"n","stationName":"PC-1","stationIp":"10.1.1.1","registered":86400000})");
    EXPECT_EQ(station->Name(), "PC-1");
    EXPECT_EQ(station->StationIP(), "10.1.1.1");
    EXPECT_EQ(station->Registered(), QDateTime(QDate(1970, 1, 2), QTime(0, 0), Qt::UTC));

    auto configuration = std::make_unique<TVlxConfiguration>();
    LoadFromJson(*configuration, Parse(R"({"name":"c","seedBase":"s","pattern":"p"})"));
    EXPECT_EQ(configuration->SeedBase(), "s");
    EXPECT_EQ(configuration->Pattern(), "p");
}

TEST(JsonRead, BrokenObjectsRaise) {
    const struct {
        const char* Json;
        const char* Message;
    } cases[] = {
        {R"({"name":"x"})", "VLX object template/type field not found"},
        {R"({"template":""})", "VLX object type/template is empty"},
        {R"({"template":null,"type":""})", "VLX object type/template is empty"},
        {R"({"template":"sock"})", "Unknown VLX object type/template (\"sock\")"},
        {R"({"template":"account","tags":{"a":1}})", "JSON tag mismatch"},
        {R"({"template":"account","tags":null})", "JSON tag mismatch"},
        {R"({"template":"file","fileSizeApprox":"12"})", "JSON fileSizeApprox mismatch"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Json), c.Message) << c.Json;
}

TEST(JsonRead, TemplateWinsOverTypeUnlessEmpty) {
    EXPECT_EQ(CreateObject(Parse(R"({"template":"ccard","type":"SAFEBOX"})"))->GetObjType(), vlxCreditCard);
    EXPECT_EQ(CreateObject(Parse(R"({"template":"","type":"SAFEBOX"})"))->GetObjType(), vlxSafeBox);
}

TEST(JsonRead, EncryptedTypeNameIsDecryptedFirst) {
    int calls = 0;
    const TTypeNameDecrypter decrypter = [&](const QString& name) {
        ++calls;
        return name == u"ENC:cert" ? QStringLiteral("cert") : QString();
    };
    const auto object = CreateObject(Parse(R"({"template":"ENC:cert","name":"ENC:n"})"), decrypter);
    EXPECT_EQ(object->GetObjType(), vlxCertificate);
    EXPECT_TRUE(object->NeedsToBeDecrypted());
    EXPECT_EQ(object->Name(), "ENC:n") << "fields are decrypted later, in place";

    const auto plain = CreateObject(Parse(R"({"template":"account"})"), decrypter);
    EXPECT_FALSE(plain->NeedsToBeDecrypted());
    EXPECT_EQ(calls, 1) << "known names are not decrypted";

    try {
        CreateObject(Parse(R"({"template":"garbage"})"), decrypter);
        FAIL() << "an undecryptable name must raise";
    } catch (const EVlxError& e) {
        EXPECT_EQ(e.Message(), "Unknown VLX object type/template (\"garbage\")");
    }
}

} // namespace
