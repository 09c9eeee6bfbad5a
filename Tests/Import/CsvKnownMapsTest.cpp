// The ready-made field maps: each one is picked by its export's header row and
// reads a small export of that kind into the right fields.

#include "CommonLoader.h"
#include "Import.Csv.KnownMaps.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Import;

namespace {

const QString ShippedMaps = QStringLiteral(VLX_CSV_MAPS);

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(CsvKnownMaps, ExportsFindTheirMap) {
    struct TCase {
        QByteArray Header;
        const char* Map; // empty: none
    };
    const TCase cases[] = {
        {"name,url,username,password", "Chrome, Edge, Brave"},
        {"name,url,username,password,note", "Chrome, Edge, Brave"},
        {"\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
         "\"timeLastUsed\",\"timePasswordChanged\"",
         "Firefox"},
        {"Title,URL,Username,Password,Notes,OTPAuth", "Safari, Apple Passwords"},
        {"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp",
         "Bitwarden"},
        {"\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"", "KeePassXC"},
        {"\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last "
         "Modified\","
         "\"Created\"",
         "KeePassXC"},
        {"Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes", "1Password"},
        {"username,username2,username3,title,password,note,url,category,otpSecret", "Dashlane"},
        {"Folder,Title,Login,Password,Website Address,Notes", "Keeper"},
        {"name,url,additional_urls,username,password,note,cardholdername,cardnumber,cvc,pin,expirydate",
         "NordPass"},
        {"type,name,url,email,username,password,note,totp,createTime,modifyTime,vault", "Proton Pass"},
        {"type,name,url,autofillUrls,email,username,password,note,totp,createTime,modifyTime,vault",
         "Proton Pass (with autofill URLs)"},
        {"\xEF\xBB\xBFNAME, URL ,Username,Password", "Chrome, Edge, Brave"}, // mark, case and blanks
        {"url,username,password,totp,extra,name,grouping,fav", ""},
        {"name,url,username", ""},
    };
    const std::vector<TKnownCsvMap> maps = ReadKnownCsvMaps(ShippedMaps);
    EXPECT_EQ(maps.size(), 11u);
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        const QString csv = Write(dir, QStringLiteral("export.csv"), c.Header + "\r\nrow,1,2,3\r\n");
        const auto found = FindKnownCsvMap(csv, ShippedMaps);
        EXPECT_EQ(found ? found->Name : QString(), QString::fromUtf8(c.Map)) << c.Header.constData();
    }
}

TEST(CsvKnownMaps, BitwardenExportThroughItsMap) {
    QTemporaryDir dir;
    const QString csv = Write(
        dir, QStringLiteral("bitwarden.csv"),
        "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
        "Work,1,login,GitLab,\"two\nlines\",PIN: 12,0,https://gitlab.example,ann,pw1,\n"
        ",0,login,Mail,,,0,https://mail.example,bob,pw2,otpauth://totp/x\n");
    const auto found = FindKnownCsvMap(csv, ShippedMaps);
    ASSERT_TRUE(found);
    TCommonLoader loader{QString()};
    ASSERT_TRUE(LoadCsvFile(csv, found->Params, loader, false, QString()));
    ASSERT_EQ(loader.Count(), 2);
    const TImportedRecord& gitlab = *loader.Record(0);
    EXPECT_EQ(gitlab.Title(), "GitLab");
    EXPECT_EQ(gitlab.Description(), "Work");
    EXPECT_EQ(gitlab.URL(), "https://gitlab.example");
    EXPECT_EQ(gitlab.UserName(), "ann");
    EXPECT_EQ(gitlab.Password(), "pw1");
    EXPECT_EQ(gitlab.Notes(), "notes: two\r\nlines\r\nfields: PIN: 12");
    EXPECT_EQ(gitlab.GetVlxType(), VLX::vlxAccount);
    const TImportedRecord& mail = *loader.Record(1);
    EXPECT_EQ(mail.SecNotes(), "login_totp: otpauth://totp/x");
    EXPECT_EQ(mail.GetVlxType(), VLX::vlxAccountSec);
}

TEST(CsvKnownMaps, UsersAddTheirOwnBesideThem) {
    QTemporaryDir dir;
    Write(dir, QStringLiteral("mine.map"),
          "[VLX Csv Map]\nField separator=semicolon\nName column=B\nPassword column=C\n"
          "[Known Export]\nName=Our intranet\nHeader row=id;title;secret\n");
    Write(dir, QStringLiteral("plain.map"), "[VLX Csv Map]\nName column=A\n"); // names no export
    const std::vector<TKnownCsvMap> maps = ReadKnownCsvMaps(dir.path());
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].HeaderRow, QStringList({"id", "title", "secret"}));
    const QString csv = Write(dir, QStringLiteral("intranet.csv"), "id;title;secret\r\n1;Wiki;pw\r\n");
    const auto found = FindKnownCsvMap(csv, dir.path());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name, "Our intranet");
    EXPECT_EQ(found->Params.ColChars[PasswordClm], "C");
    EXPECT_FALSE(FindKnownCsvMap(dir.filePath(QStringLiteral("missing.csv")), dir.path()));
}
