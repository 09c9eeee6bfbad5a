// The imported record: identifiers, names, dates, grid and hint texts, server
// notes and the server object.

#include "FileRecord.h"
#include "Import.Classes.h"

#include <gtest/gtest.h>

using namespace Import;

namespace {

const TUUID SomeUuid = TUUID::FromBase64("AAECAwQFBgcICQoLDA0ODw==");
const QString SomeUuidText = "000102030405060708090A0B0C0D0E0F";

// A loader with a small tree: Web (level 0) holding Mail (level 1).
struct RecordFixture : ::testing::Test {
    TCommonLoader loader{"source"};
    TDirectory* web = loader.RootDir()->AddSubDir("Web", TUUID());
    TDirectory* mail = web->AddSubDir("Mail", TUUID());

    template <class T = TImportedRecord> T* Add(TDirectory* folder, const QString& title) {
        auto record = std::make_unique<T>(&loader, nullptr, folder);
        record->SetTitle(title);
        T* raw = record.get();
        folder->AddRecord(std::move(record));
        return raw;
    }
};

} // namespace

TEST(ImportUUID, TextForms) {
    EXPECT_EQ(SomeUuid.ToString(), SomeUuidText);
    EXPECT_EQ(SomeUuid.Word(3), 0x00010203u);
    EXPECT_EQ(TUUID::FromInteger(42).ToString(), "002A");
    EXPECT_EQ(TUUID::FromInteger(0x12345).ToString(), "12345");
    EXPECT_EQ(TUUID().ToString(), "");
    EXPECT_TRUE(TUUID().IsEmpty());
    EXPECT_FALSE(TUUID::FromInteger(1).IsEmpty());
    // Short Base64 data fills from the top; the rest stays zero.
    EXPECT_EQ(TUUID::FromBase64("AQI=").ToString(), "01020000000000000000000000000000");
    EXPECT_EQ(TUUID::FromBytes(QByteArray(15, 'x')), TUUID());
    const QByteArray bytes = QByteArray::fromHex("0F0E0D0C0B0A09080706050403020100AA");
    EXPECT_EQ(TUUID::FromBytes(bytes), SomeUuid);
    EXPECT_NE(TUUID::FromInteger(1), TUUID::FromInteger(2));
}

TEST(ImportDateText, TwoBlanksBeforeTheTime) {
    EXPECT_EQ(ImportDateText(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7))), "2024 Mar 05  14:03:07");
    EXPECT_EQ(ImportDateText(QDateTime(QDate(987, 12, 31), QTime(0, 0, 0))), "0987 Dec 31  00:00:00");
    EXPECT_EQ(ImportDateText(QDateTime()), "");
}

TEST_F(RecordFixture, UnrepeatableNames) {
    struct Case {
        const char* title;
        TUUID uuid;
        bool doUnique, useField;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {"Mail", TUUID(), false, false, -1, "Mail"},
        {"Mail", TUUID(), true, true, -1, "Mail (alice)"},
        {"Mail", SomeUuid, true, false, -1, "Mail (000102030405060708090A0B0C0D0E0F)"},
        {"Mail", TUUID(), true, false, -1, "Mail (7)"},
        {"Mail", TUUID(), false, false, 2, "Mail[3]"},
        {"Mail", SomeUuid, true, true, 0, "Mail (alice)[1]"},
        // A blank title is named by the identifier and never gets a suffix; without
        // an identifier by the login name and the record's place, which the server
        // takes (an empty name it refuses).
        {" \t", TUUID(), true, false, -1, "alice (8)"},
        {"", TUUID(), true, true, 0, "alice (8)[1]"},
        {"  ", SomeUuid, true, true, -1, "000102030405060708090A0B0C0D0E0F"},
    };
    for (const Case& c : cases) {
        // Outside any folder, so copies stay outside too.
        TImportedRecord source(&loader, nullptr, nullptr);
        source.SetTitle(c.title);
        source.SetUUId(c.uuid);
        source.SetUserName("alice");
        auto record = source.Clone(c.index);
        record->SetUniqueIndex(7);
        record->SetDoUnique(c.doUnique);
        record->SetUseField(c.useField);
        EXPECT_EQ(record->UnrepeatableName(), c.expected) << c.title << " index " << c.index;
    }
    TImportedRecord nameless(&loader, nullptr, nullptr);
    nameless.SetUniqueIndex(11);
    EXPECT_EQ(nameless.UnrepeatableName(), "Record (12)");
}

TEST_F(RecordFixture, PathsFromTheFolder) {
    TImportedRecord* atRoot = Add(loader.RootDir(), "Top");
    TImportedRecord* deep = Add(mail, "Inbox");
    EXPECT_EQ(atRoot->GridPath(), "");
    EXPECT_EQ(atRoot->UnrepeatableFullName(), "Top");
    EXPECT_EQ(deep->GridPath(), " (Web-Mail)");
    EXPECT_EQ(deep->UnrepeatableFullName(), "Web-Mail#Inbox");
    EXPECT_EQ(deep->UnifiedRestPathName(), "Inbox");
    deep->SetRestPath("Mail");
    EXPECT_EQ(deep->UnifiedRestPathName(), "Mail-Inbox");
    deep->BuildStart();
    EXPECT_EQ(deep->RestPath(), "");
    EXPECT_EQ(deep->Action().Box.Id, -1);
}

TEST_F(RecordFixture, GridCells) {
    TImportedRecord* record = Add(mail, "Inbox");
    record->SetTags("work,home");
    record->SetNotes("line1\r\nline2");
    EXPECT_EQ(record->GetColumnValue(0), QString::fromUtf8("\u2714"));
    EXPECT_EQ(record->GetColumnValue(1), " Inbox (Web-Mail)");
    EXPECT_EQ(record->GetColumnValue(2), " home,work");
    EXPECT_EQ(record->GetColumnValue(3), QString::fromUtf8(" line1 \u0334 line2"));
    EXPECT_EQ(record->GetColumnValue(4), "");
    record->SetMarked(false);
    record->SetNotes("");
    record->SetSecNotes("secret");
    EXPECT_EQ(record->GetColumnValue(0), "  ");
    EXPECT_EQ(record->GetColumnValue(3), "****");

    auto* file = Add<TFileRecord>(loader.RootDir(), "Doc");
    file->AddFile("a.pdf", 0);
    file->SetTags("x");
    EXPECT_EQ(file->GetColumnValue(2), " x (file: a.pdf)");
}

TEST_F(RecordFixture, HintText) {
    TImportedRecord* record = Add(mail, "Inbox");
    record->SetUUId(TUUID::FromInteger(42));
    record->SetURL("https://mail");
    record->SetUserName("alice");
    record->SetNotes(QString(200, 'n'));
    EXPECT_EQ(record->InfoStr(),
              "[Account]\r\nPath: Web-Mail\r\nName: Inbox\r\nUUID: 002A\r\nNote: " + QString(200, 'n') +
                  "\r\nServer address: https://mail\r\nLogin user: alice\r\nPassword: missing");

    record->SetNotes(QString(201, 'n'));
    record->SetSecNotes("hidden");
    record->SetPassword("pw");
    record->SetDescription("d");
    record->SetLoginSite("site");
    EXPECT_EQ(record->InfoStr(), "[Secret Account]\r\nPath: Web-Mail\r\nName: Inbox\r\nUUID: 002A\r\n"
                                 "Description: d\r\nNote: " +
                                     QString(200, 'n') +
                                     "...\r\nSecret Note: ****\r\nLogin site: site\r\nServer address: "
                                     "https://mail\r\nLogin user: alice\r\nPassword: exists");

    auto* file = Add<TFileRecord>(loader.RootDir(), "Doc");
    file->AddFile("a.pdf", 0);
    file->SetSecNotes("shown");
    EXPECT_EQ(file->InfoStr(),
              "[File]\r\nName: Doc\r\nSecret Note: shown\r\nPassword: missing\r\nFile: a.pdf");
    TImportedRecord* cert = Add(loader.RootDir(), "Key");
    cert->SetVlxType(VLX::vlxCertificate);
    cert->SetPassword("pw");
    EXPECT_EQ(cert->InfoStr(), "[Certificate]\r\nName: Key\r\nFile Password: exists");
    cert->SetVlxType(VLX::vlxCreditCard);
    EXPECT_EQ(cert->InfoStr(), "[Credit Card]\r\nName: Key");
}

namespace {

// A record with extra named and protected fields, as the KeePass kinds have.
class TFieldRecord : public TImportedRecord {
public:
    using TImportedRecord::TImportedRecord;
    QStringList Fields, Hidden;
    QString GetStringFields(int index) const override { return Fields.value(index); }
    int GetFieldsCount() const override { return int(Fields.size()); }
    QString GetHiddenFields(int index) const override { return Hidden.value(index); }
    int GetHiddenCount() const override { return int(Hidden.size()); }
};

} // namespace

TEST_F(RecordFixture, ServerNotesAssembly) {
    auto* record = Add<TFieldRecord>(loader.RootDir(), "R");
    EXPECT_EQ(record->VlxRecNotes(), "");

    record->SetNotes("plain");
    record->Fields = QStringList{"a=1", "b=2"};
    record->Hidden = QStringList{"pin=9"};
    record->SetCreation(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7)));
    record->SetImportedStr("Importer 5.12: Imported 2024 Mar 06  10:00:00");
    EXPECT_EQ(record->VlxRecNotes(), "plain\r\n"
                                     "a=1\r\nb=2\r\n"
                                     "\r\npin=9\r\n"
                                     "\r\nCreated 2024 Mar 05  14:03:07\r\n"
                                     "Importer 5.12: Imported 2024 Mar 06  10:00:00\r\n");
    EXPECT_EQ(record->VlxRecSecNotes(), "pin=9\r\n");

    // With secret notes the hidden fields go only to the secret side.
    record->SetSecNotes("sec");
    record->SetLastMod(QDateTime(QDate(2024, 4, 1), QTime(8, 0, 0)));
    record->SetCreation(QDateTime());
    EXPECT_EQ(record->VlxRecNotes(), "plain\r\na=1\r\nb=2\r\n\r\nLast modified 2024 Apr 01  08:00:00\r\n"
                                     "Importer 5.12: Imported 2024 Mar 06  10:00:00\r\n");
    EXPECT_EQ(record->VlxRecSecNotes(), "sec\r\npin=9\r\n");
}

TEST_F(RecordFixture, ServerNotesOfFiles) {
    TImportedRecord* record = Add(loader.RootDir(), "F");
    record->SetVlxType(VLX::vlxFile);
    record->SetURL("srv");
    record->SetUserName("bob");
    EXPECT_EQ(record->VlxRecNotes(), "Server address=srv\r\nLogin user=bob\r\n\r\n");
    record->SetNotes("n");
    record->SetLoginSite("site");
    EXPECT_EQ(record->VlxRecNotes(), "n\r\nLogin site=site\r\nServer address=srv\r\nLogin user=bob\r\n\r\n");

    EXPECT_EQ(record->VlxRecSecNotes(), "");
    record->SetPassword("pw");
    EXPECT_EQ(record->VlxRecSecNotes(), "\r\nPassword=pw");
    record->SetSecNotes("s");
    EXPECT_EQ(record->VlxRecSecNotes(), "s\r\n\r\nPassword=pw");
}

TEST_F(RecordFixture, ServerObjects) {
    TImportedRecord* record = Add(mail, "Inbox");
    record->SetRestPath("Mail");
    record->SetDescription("d");
    record->SetTags("t2 t1");
    record->SetNotes("n");
    record->SetPassword("pw");
    record->SetUserName("alice");
    record->SetURL("https://mail");
    record->SetLoginSite("login");

    auto object = record->CreateVlxObject();
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->Mark());
    auto* account = dynamic_cast<VLX::TVlxAccount*>(object.get());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->Name(), "Mail-Inbox");
    EXPECT_EQ(account->Description(), "d");
    EXPECT_EQ(account->Tags(), "t1,t2");
    EXPECT_EQ(account->Note(), "n\r\n");
    EXPECT_EQ(account->PasswordPattern(), "");
    EXPECT_EQ(account->Password(), "pw");
    EXPECT_EQ(account->LoginName(), "alice");
    EXPECT_EQ(account->ServerAddress(), "https://mail");
    EXPECT_EQ(account->LoginSite(), "login");

    record->SetSecNotes("s");
    object = record->CreateVlxObject();
    auto* sec = dynamic_cast<VLX::TVlxSecAccount*>(object.get());
    ASSERT_TRUE(sec);
    EXPECT_TRUE(sec->Mark());
    EXPECT_EQ(sec->SecLoginName(), "alice");
    EXPECT_EQ(sec->SecServerAddress(), "https://mail");
    EXPECT_EQ(sec->SecNote(), "s");
    EXPECT_EQ(sec->PasswordRe(), "pw");

    record->SetVlxType(VLX::vlxFile);
    EXPECT_EQ(record->CreateVlxObject(), nullptr);
}

TEST_F(RecordFixture, CloneCopiesAndFilesBesideTheSource) {
    TImportedRecord* record = Add(mail, "Inbox");
    record->SetUUId(SomeUuid);
    record->SetPassword("pw");
    record->SetSecNotes("s");
    record->SetTags("a,b");
    record->SetMarked(false);
    record->SetLastAccess(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    record->SetForceCreateTag(true);

    auto copy = record->Clone(2);
    EXPECT_EQ(copy->Parent(), mail);
    EXPECT_EQ(mail->Records().size(), 2u);
    EXPECT_EQ(copy->Index(), 2);
    EXPECT_TRUE(copy->Indexed());
    EXPECT_FALSE(copy->Marked());
    EXPECT_EQ(copy->UUId(), SomeUuid);
    EXPECT_EQ(copy->Password(), "pw");
    EXPECT_EQ(copy->SecNotes(), "s");
    EXPECT_EQ(copy->Tags(), "a,b");
    EXPECT_EQ(copy->LastAccess(), record->LastAccess());
    EXPECT_FALSE(copy->ForceCreateTag());
    auto whole = record->Clone(-1);
    EXPECT_EQ(whole->Index(), -1);
    EXPECT_FALSE(whole->Indexed());
    // The copies were never handed to the loader; take them out of the folder
    // before they are freed.
    mail->DetachRecord(copy.get());
    mail->DetachRecord(whole.get());
    EXPECT_EQ(mail->Records(), TRecordRefList({record}));
}

TEST_F(RecordFixture, SetParentMovesBetweenFolders) {
    TImportedRecord* record = Add(mail, "Inbox");
    record->SetParent(web);
    EXPECT_EQ(record->Parent(), web);
    EXPECT_TRUE(mail->Records().empty());
    ASSERT_EQ(web->Records().size(), 1u);
    record->SetParent(nullptr);
    EXPECT_EQ(record->Parent(), nullptr);
    EXPECT_TRUE(web->Records().empty());
    EXPECT_EQ(loader.Count(), 1);
}

TEST(ImportBoxAction, CreatedAndCleared) {
    TBoxAction action;
    EXPECT_EQ(action.Box.ParentId, -1);
    EXPECT_EQ(action.Group.Id, 0);
    EXPECT_EQ(action.Group.Action, bacNone);
    action.Box = {"B", 3, 4, bacUse};
    action.Clear();
    EXPECT_EQ(action.Box.Name, "");
    EXPECT_EQ(action.Box.ParentId, -1);
    EXPECT_EQ(action.Box.Id, -1);
    EXPECT_EQ(action.Box.Action, bacNone);
}
