// The JSON text each object sends, compared as a whole: pair order, the
// doubled `site`, which pairs an update leaves out.

#include "VLX.Json.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>

using namespace VLX;

namespace {

struct TWriteCase {
    const char* Label;
    std::function<std::unique_ptr<TVlxObject>()> Make;
    TVlxSaveOptions Options;
    const char* Expected;
};

TVlxSaveOptions UpdateForm() {
    TVlxSaveOptions options;
    options.Update = true;
    return options;
}

TVlxSaveOptions WithContent() {
    TVlxSaveOptions options;
    options.FileContent = true;
    return options;
}

std::unique_ptr<TVlxObject> ImportedAccount() {
    auto account =
        std::make_unique<TVlxAccount>("Mail", "desc", "b,a", "line 1\r\nline 2", "pattern", "secret", "jane",
                                      "mail.example.com", "https://mail.example.com");
    account->SetId(41);
    return account;
}

std::unique_ptr<TVlxObject> SecretAccount() {
    auto account = std::make_unique<TVlxSecAccount>("Root", "", "", "n", "p", "pw", "root", "10.0.0.1",
                                                    "ssh://10.0.0.1", "first\r\nsecond");
    account->SetLauncher(vlxSSH);
    return account;
}

const TWriteCase WriteCases[] = {
    {"account sends two site pairs, the first empty",
     ImportedAccount,
     {},
     R"({"template":"account","name":"Mail","description":"desc","tags":"a,b","note":"line 1\nline 2",)"
     R"("site":"","site":"https://mail.example.com","password":"secret","passwordRe":"secret",)"
     R"("loginName":"jane","serverAddress":"mail.example.com","attributes":{"passwordPattern":"pattern"}})"},
    {"account update has the id in front and no passwords", ImportedAccount, UpdateForm(),
     R"({"id":41,"template":"account","name":"Mail","description":"desc","tags":"a,b","note":"line 1\nline 2",)"
     R"("site":"","site":"https://mail.example.com","loginName":"jane","serverAddress":"mail.example.com",)"
     R"("attributes":{"passwordPattern":"pattern"}})"},
    {"secret account sends its secret note with LF line ends, at the top and in attributes",
     SecretAccount,
     {},
     R"({"template":"account-sec","name":"Root","description":"","tags":"","note":"n","site":"",)"
     R"("launcher":"SSH","sec-note":"first\nsecond","site":"ssh://10.0.0.1","password":"pw","passwordRe":"pw",)"
     R"("attributes":{"passwordPattern":"p","sec-serverAddress":"10.0.0.1","sec-loginName":"root",)"
     R"("sec-note":"first\nsecond"}})"},
    {"secret account update",
     [] {
         auto account = SecretAccount();
         account->SetId(7);
         return account;
     },
     UpdateForm(),
     R"({"id":7,"template":"account-sec","name":"Root","description":"","tags":"","note":"n","site":"",)"
     R"("launcher":"SSH","sec-note":"first\nsecond","site":"ssh://10.0.0.1",)"
     R"("attributes":{"passwordPattern":"p","sec-serverAddress":"10.0.0.1","sec-loginName":"root",)"
     R"("sec-note":"first\nsecond"}})"},
    {"private box without owner writes no ownerName and parent 0",
     [] { return std::make_unique<TVlxSafeBox>("Box", "", true, 12); },
     {},
     R"({"name":"Box","description":"","passwordPattern":"","privateBox":true,"parentId":0,"type":"SAFEBOX",)"
     R"("externalFilesPath":""})"},
    {"group with owner",
     [] {
         auto group = std::make_unique<TVlxSafeBoxGroup>("Team", "", false, 0);
         group->SetOwnerName("jane");
         group->SetParentId(3);
         group->SetId(9);
         return group;
     },
     UpdateForm(),
     R"({"id":9,"name":"Team","description":"","passwordPattern":"","privateBox":false,"parentId":3,)"
     R"("type":"SAFEBOX_GROUP","ownerName":"jane","externalFilesPath":""})"},
    {"credit card",
     [] {
         return std::make_unique<TVlxCreditCard>("Card", "d", "", "", "s", "4111", "2030-01-01", "123",
                                                 "9999");
     },
     {},
     R"({"template":"ccard","name":"Card","description":"d","tags":"","note":"","site":"","sec-note":"s",)"
     R"("attributes":{"number":"4111","expiration":"2030-01-01","cvv":"123","pin":"9999","sec-note":"s"}})"},
    {"file with content in Base64",
     [] { return std::make_unique<TVlxFile>("Doc", "", "", "", "a\r\nb", "doc.txt", QByteArray("hello")); },
     WithContent(),
     R"({"template":"file","name":"Doc","description":"","tags":"","note":"","site":"","sec-note":"a\nb",)"
     R"("attributes":{"file":"doc.txt","sec-note":"a\nb"},"content":"aGVsbG8="})"},
    {"certificate writes its attributes after the content",
     [] {
         return std::make_unique<TVlxCertificate>("Cert", "", "", "", "", "c.pfx", "me", "pfxpw",
                                                  QByteArray("\x01", 1));
     },
     WithContent(),
     R"({"template":"cert","name":"Cert","description":"","tags":"","note":"","site":"","sec-note":"",)"
     R"("content":"AQ==","attributes":{"alias":"me","file":"c.pfx","filePassword":"pfxpw","sec-note":""}})"},
    {"external file",
     [] {
         return std::make_unique<TVlxExternalFile>("Ext", "", "", "", "orig.bin", "a/b", "k", "iv", "aad",
                                                   1234);
     },
     {},
     R"({"template":"external-file","name":"Ext","description":"","tags":"","note":"","site":"",)"
     R"("attributes":{"efFileName":"orig.bin","efFilePath":"a\\b","efKey":"k","efIV":"iv","efAAD":"aad",)"
     R"("fileSize":1234}})"},
    {"record read without secret fields sends none",
     [] {
         auto card = std::make_unique<TVlxCreditCard>();
         card->SetName("Card");
         return card;
     },
     {},
     R"({"template":"ccard","name":"Card","description":"","tags":"","note":"","site":""})"},
};

void PrintTo(const TWriteCase& c, std::ostream* os) {
    *os << c.Label;
}

class JsonWriteCases : public testing::TestWithParam<TWriteCase> {};

TEST_P(JsonWriteCases, WritesPairsInOrder) {
    const TWriteCase& c = GetParam();
    EXPECT_EQ(JSONBytes(*c.Make(), c.Options).toStdString(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Objects, JsonWriteCases, testing::ValuesIn(WriteCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(JsonWrite, SizeCountsCharactersOfTheUpdateForm) {
    TVlxAccount account("Žluťoučký", "", "", "", "", "a long password", "", "", "");
    const QString update = QString::fromUtf8(JSONBytes(account, UpdateForm()));
    EXPECT_FALSE(update.contains("password\""));
    EXPECT_EQ(JSONSize(account), update.size());
    EXPECT_LT(JSONSize(account), JSONBytes(account, UpdateForm()).size());
}

TEST(JsonWrite, ArchiveStoresTheContentAsAnEntry) {
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/export.zip").toUtf8();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    TVlxSaveOptions options;
    options.Archive = archive;

    TVlxFile file("Doc", "", "", "", "", "doc.txt", QByteArray("content bytes"));
    TJsonDocument json;
    ASSERT_TRUE(SaveTo(file, json, options));
    const TJsonValue* fileId = JsonMember(json, "fileId");
    ASSERT_NE(fileId, nullptr);
    EXPECT_EQ(JsonString(*fileId).size(), 36);
    EXPECT_EQ(JsonMember(json, "fileSize")->GetInt64(), 13);

    TVlxExternalFile external("Ext", "", "", "", "o", "p", "k", "i", "a", 1);
    TJsonDocument skipped;
    EXPECT_FALSE(SaveTo(external, skipped, options));
    EXPECT_TRUE(JSONBytes(external, options).isEmpty());

    TVlxSafeBox box("Box", "", false, 0);
    EXPECT_EQ(JSONBytes(box, options).toStdString(),
              R"({"name":"Box","description":"","passwordPattern":"","privateBox":false,"type":"SAFEBOX"})");
    ASSERT_EQ(zip_close(archive), 0);

    archive = zip_open(path.constData(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    const QByteArray entry = "Files/" + JsonString(*fileId).toUtf8() + "__doc.txt";
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, entry.constData(), 0, &stat), 0);
    EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
    zip_file_t* entryFile = zip_fopen(archive, entry.constData(), 0);
    ASSERT_NE(entryFile, nullptr);
    char buffer[64] = {};
    EXPECT_EQ(zip_fread(entryFile, buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "content bytes");
    zip_fclose(entryFile);
    zip_close(archive);
}

} // namespace
