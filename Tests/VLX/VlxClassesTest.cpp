#include "VLX.Classes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace VLX;

TEST(VlxTypeNames, NamesAndLookupIgnoringCase) {
    EXPECT_EQ(VlxTypeName(vlxSafeBoxGroup), "SAFEBOX_GROUP");
    EXPECT_EQ(VlxTypeName(vlxAccountSec), "account-sec");
    EXPECT_EQ(VlxTypeName(vlxConfiguration), "");
    EXPECT_EQ(VlxTypeIndex("CERT"), int(vlxCertificate));
    EXPECT_EQ(VlxTypeIndex("External-File"), int(vlxExternalFile));
    EXPECT_EQ(VlxTypeIndex("folder"), 255);
    EXPECT_EQ(FindVlxType("Account"), vlxAccount);
    EXPECT_FALSE(FindVlxType("acc").has_value());
    EXPECT_EQ(VlxTypeOf("ccard"), vlxCreditCard);
    try {
        VlxTypeOf("folder");
        FAIL() << "unknown type name accepted";
    } catch (const EVlxError& e) {
        EXPECT_EQ(e.Message(), "Unknown VLX object type/template (\"folder\")");
    }
}

TEST(VlxTypeNames, LaunchersReadUnknownAsNone) {
    EXPECT_EQ(VlxLauncherName(vlxSSHFile), "SFTP");
    EXPECT_EQ(VlxLauncherOf("winbox"), vlxMikrotikWinbox);
    EXPECT_EQ(VlxLauncherOf("VNC"), vlxLauncherNone);
    EXPECT_EQ(VlxMillisecondsToDateTime(86400000 + 1500).toString(Qt::ISODateWithMs),
              "1970-01-02T00:00:01.500Z");
}

TEST(VlxLineEnds, Conversions) {
    EXPECT_EQ(JSToStr("null"), "");
    EXPECT_EQ(JSToStr("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(JSToMnemo("null"), "");
    EXPECT_EQ(JSToMnemo("a\nb"), "a\\nb");
    EXPECT_EQ(TextToJS("a\r\nb\rc"), "a\nb\rc");
    EXPECT_EQ(TextToMnemo("a\r\nb"), "a\\nb");
    EXPECT_EQ(MnemoToStr("a\\nb\\n"), "a\r\nb\r\n");
}

TEST(VlxTagList, SortedWithoutDuplicates) {
    TTagList tags;
    EXPECT_TRUE(tags.Add("b"));
    EXPECT_TRUE(tags.Add("a"));
    EXPECT_FALSE(tags.Add("a"));
    EXPECT_FALSE(tags.Add(""));
    EXPECT_EQ(tags.Tags(), QStringList({"a", "b"}));
    EXPECT_EQ(tags.CommaText(), "a,b");
    // Case matters: both spellings stay.
    EXPECT_TRUE(tags.Add("B"));
    EXPECT_EQ(tags.Count(), 3);
    EXPECT_TRUE(tags.Contains("B"));
    EXPECT_FALSE(tags.Contains("c"));
}

TEST(VlxTagList, CommaTextQuotesWhatWouldSplit) {
    TTagList tags;
    tags.Add("two words");
    tags.Add("x,y");
    tags.Add("say \"hi\"");
    tags.Add("tab\there");
    tags.Add("plain");
    const QString text = tags.CommaText();
    EXPECT_TRUE(text.contains("\"two words\""));
    EXPECT_TRUE(text.contains("\"x,y\""));
    EXPECT_TRUE(text.contains("\"say \"\"hi\"\"\""));
    EXPECT_TRUE(text.contains("\"tab\there\""));
    EXPECT_TRUE(text.contains(",plain") || text.startsWith("plain,"));

    TTagList back;
    back.SetCommaText(text);
    EXPECT_EQ(back.Tags(), tags.Tags());
}

TEST(VlxTagList, SettingCommaTextSplitsAtCommasAndBlanks) {
    struct Case {
        const char* text;
        QStringList tags;
    };
    const Case cases[] = {
        {"b,a,a", {"a", "b"}},
        {"a b", {"a", "b"}},
        {"  a ,  b  ", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b,", {"a", "b"}},
        {"\"open", {"open"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TTagList tags;
        tags.Add("old");
        tags.SetCommaText(c.text);
        EXPECT_EQ(tags.Tags(), c.tags) << c.text;
    }
}

TEST(VlxBodyStringList, NameValueLines) {
    TBodyStringList body;
    body.Add("username", "alice");
    body.Add("password", "a=b");
    EXPECT_EQ(body.Count(), 2);
    EXPECT_EQ(body.Line(1), "password=a=b");
    EXPECT_EQ(body.Name(1), "password");
    EXPECT_EQ(body.ValueFromIndex(1), "a=b");
    EXPECT_EQ(body.Value("USERNAME"), "alice");
    EXPECT_EQ(body.Value("code"), "");
    body.Clear();
    EXPECT_EQ(body.Count(), 0);
}

TEST(VlxObjects, ConstructorsFillTheFields) {
    TVlxAccount account("Mail", "desc", "b,a", "note", "", "pw", "alice", "https://mail", "login.example");
    EXPECT_EQ(account.GetObjType(), vlxAccount);
    EXPECT_EQ(account.Name(), "Mail");
    EXPECT_EQ(account.Tags(), "a,b");
    EXPECT_EQ(account.Password(), "pw");
    EXPECT_EQ(account.PasswordRe(), "pw");
    EXPECT_EQ(account.LoginName(), "alice");
    EXPECT_EQ(account.ServerAddress(), "https://mail");
    EXPECT_EQ(account.LoginSite(), "login.example");
    EXPECT_EQ(account.Site(), "");
    EXPECT_TRUE(account.SecureFieldsUsed());
    EXPECT_EQ(account.Id(), 0);

    TVlxSecAccount sec("S", "", "", "", "pat", "pw", "bob", "srv", "site", "secret");
    EXPECT_EQ(sec.SecLoginName(), "bob");
    EXPECT_EQ(sec.SecServerAddress(), "srv");
    EXPECT_EQ(sec.SecNote(), "secret");
    EXPECT_EQ(sec.PasswordPattern(), "pat");

    TVlxSafeBox box("Box", "pattern", true, 17);
    EXPECT_EQ(box.ParentId(), 0);
    EXPECT_TRUE(box.PrivateBox());
    EXPECT_FALSE(box.SecureFieldsUsed());
    EXPECT_EQ(TVlxSafeBoxGroup("G", "", false, 0).GetObjType(), vlxSafeBoxGroup);

    TVlxCreditCard card("Card", "", "", "", "sn", "4111", "2027-05-31", "123", "9999");
    EXPECT_EQ(card.Number(), "4111");
    EXPECT_EQ(card.Pin(), "9999");
    EXPECT_TRUE(card.SecureFieldsUsed());

    TVlxExternalFile ext("E", "", "", "", "orig.bin", "a/b/c.bin", "key", "iv", "aad", 42);
    EXPECT_EQ(ext.efFilePath(), "a\\b\\c.bin");
    EXPECT_EQ(ext.efOrigFileName(), "orig.bin");
    EXPECT_EQ(ext.FileSize(), 42);
}

TEST(VlxObjects, SafeBoxNamesAndPermissions) {
    TVlxSafeBox box("Box", "", true, 0);
    EXPECT_EQ(box.GetUniqueName(), "Box");
    EXPECT_EQ(box.GetPrivacyText(), " - private");
    box.SetOwnerName("alice");
    EXPECT_EQ(box.GetUniqueName(), "Box (alice)");
    box.SetDomainName("corp");
    EXPECT_EQ(box.GetUniqueName(), "Box (alice, corp)");
    box.SetOwnerName("");
    EXPECT_EQ(box.GetUniqueName(), "Box (corp)");
    box.SetPrivateBox(false);
    EXPECT_EQ(box.GetPrivacyText(), " - shared");

    box.SetBoxACL("RCM");
    EXPECT_TRUE(box.HasPermissionToCreate());
    EXPECT_TRUE(box.HasPermissionToModify());
    EXPECT_FALSE(box.HasPermissionToDelete());
    box.SetBoxACL("rcdm");
    EXPECT_FALSE(box.HasPermissionToCreate());

    EXPECT_FALSE(box.Pinned());
    box.SetOrder(3);
    EXPECT_TRUE(box.Pinned());

    EXPECT_FALSE(box.WatchedModified());
    box.SetWatchedChanges(false);
    box.SetWatchedAccesses(true);
    EXPECT_TRUE(box.WatchedChangesModified());
    EXPECT_TRUE(box.WatchedAccessesModified());
    box.ClearWatched({wtChanges});
    EXPECT_FALSE(box.WatchedChangesModified());
    EXPECT_TRUE(box.WatchedModified());
    box.ClearWatched({wtChanges, wtAccesses});
    EXPECT_FALSE(box.WatchedModified());
    EXPECT_TRUE(box.WatchedAccesses());
}

TEST(VlxObjects, AssignNonEmptyFieldsOnlyBetweenEqualTypes) {
    TVlxAccount target("T", "old desc", "x", "old note", "", "oldpw", "olduser", "oldsrv", "");
    TVlxSecAccount other("O", "new desc", "y", "new note", "", "newpw", "u", "s", "", "sn");
    EXPECT_FALSE(target.AssignNonEmptyFieldsFrom(other));
    EXPECT_EQ(target.Description(), "old desc");
    EXPECT_EQ(target.Password(), "oldpw");

    TVlxAccount source("S", "", "a,b", "new note", "", "newpw", "", "newsrv", "");
    source.SetMark(true);
    source.SetModified(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7)));
    EXPECT_TRUE(target.AssignNonEmptyFieldsFrom(source));
    EXPECT_TRUE(target.Mark());
    EXPECT_EQ(target.Modified(), source.Modified());
    EXPECT_EQ(target.Name(), "T");
    EXPECT_EQ(target.Description(), "old desc");
    EXPECT_EQ(target.Tags(), "a,b");
    EXPECT_EQ(target.Note(), "new note");
    EXPECT_EQ(target.Password(), "newpw");
    EXPECT_EQ(target.PasswordRe(), "newpw");
    EXPECT_EQ(target.LoginName(), "olduser");
    EXPECT_EQ(target.ServerAddress(), "newsrv");
}

TEST(VlxObjects, AssignNonEmptyFieldsMergesACertificatesSecretsAndContent) {
    TVlxCertificate existing("C", "", "", "", "", "id.pem", "me", "old-pw", QByteArray());
    TVlxCertificate renewed("C", "", "", "", "", "id.pem", "", "new-pw", QByteArray("new content"));
    ASSERT_TRUE(existing.AssignNonEmptyFieldsFrom(renewed));
    EXPECT_EQ(existing.Alias(), "me");
    EXPECT_EQ(existing.FilePassword(), "new-pw");
    ASSERT_TRUE(existing.Stream());
    EXPECT_EQ(*existing.Stream(), "new content");

    // No new content leaves the old one.
    TVlxCertificate bare("C", "", "", "", "", "", "", "", QByteArray());
    ASSERT_TRUE(existing.AssignNonEmptyFieldsFrom(bare));
    EXPECT_EQ(*existing.Stream(), "new content");
}

TEST(VlxObjects, GetSecureFieldsFromTakesNonEmptySecrets) {
    TVlxSecAccount target;
    target.SetId(5);
    target.SetName("keep");
    TVlxSecAccount source("", "", "", "", "", "pw", "login", "", "", "note");
    source.SetId(0);
    source.SetNeedsToBeDecrypted(true);
    target.GetSecureFieldsFrom(source);
    EXPECT_EQ(target.Id(), 5);
    EXPECT_EQ(target.Name(), "keep");
    EXPECT_TRUE(target.SecureFieldsUsed());
    EXPECT_TRUE(target.NeedsToBeDecrypted());
    EXPECT_EQ(target.Password(), "pw");
    EXPECT_EQ(target.SecLoginName(), "login");
    EXPECT_EQ(target.SecNote(), "note");

    // Levels the source does not have are left alone.
    TVlxCertificate cert("C", "", "", "", "", "c.pem", "alias", "fpw", QByteArray("x"));
    TVlxFile file("F", "d", "", "", "", "f.bin", QByteArray());
    file.SetId(9);
    cert.GetSecureFieldsFrom(file);
    EXPECT_EQ(cert.Id(), 9);
    EXPECT_EQ(cert.Name(), "F");
    EXPECT_EQ(cert.GetFilename(), "f.bin");
    EXPECT_EQ(cert.Alias(), "alias");
    EXPECT_EQ(cert.FilePassword(), "fpw");
}

TEST(VlxObjects, WipeStringsEmptiesSecrets) {
    TVlxSecAccount sec("S", "d", "", "n", "", "pw", "bob", "srv", "", "secret");
    sec.WipeStrings();
    EXPECT_EQ(sec.SecNote(), "");
    EXPECT_EQ(sec.Password(), "");
    EXPECT_EQ(sec.PasswordRe(), "");
    EXPECT_EQ(sec.SecLoginName(), "");
    EXPECT_EQ(sec.SecServerAddress(), "");
    EXPECT_FALSE(sec.SecureFieldsUsed());
    EXPECT_EQ(sec.Description(), "d");
    EXPECT_EQ(sec.Note(), "n");

    TVlxCertificate cert("C", "", "", "", "", "c.pem", "alias", "fpw", QByteArray("x"));
    cert.WipeStrings();
    EXPECT_EQ(cert.GetFilename(), "");
    EXPECT_EQ(cert.Alias(), "");
    EXPECT_EQ(cert.FilePassword(), "");

    TVlxCreditCard card("Card", "", "", "", "", "4111", "2027-05", "123", "9999");
    card.WipeStrings();
    EXPECT_TRUE(card.Number().isEmpty() && card.Expiration().isEmpty() && card.Cvv().isEmpty() &&
                card.Pin().isEmpty());

    TVlxSafeBox box("B", "pattern", false, 0);
    box.WipeStrings();
    EXPECT_EQ(box.PasswordPattern(), "");
}

TEST(VlxObjects, SaveToListMasksSecrets) {
    TVlxSecAccount sec("S", "d", "t", "n", "", "pw", "bob", "", "", "secret");
    sec.SetId(7);
    QStringList list{"stale"};
    sec.SaveToList(list);
    EXPECT_EQ(list.first(), "id= 7");
    EXPECT_TRUE(list.contains("name = S"));
    EXPECT_TRUE(list.contains("password = ****"));
    EXPECT_TRUE(list.contains("sec-loginName = ****"));
    EXPECT_TRUE(list.contains("sec-serverAddress = "));
    EXPECT_FALSE(list.join('\n').contains("pw\n"));
    EXPECT_FALSE(list.join('\n').contains("bob"));
    EXPECT_FALSE(list.contains("stale"));

    sec.WipeStrings();
    sec.SaveToList(list);
    EXPECT_FALSE(list.contains("password = "));

    TVlxStation station;
    EXPECT_THROW(station.SaveToList(list), EVlxError);
}

TEST(VlxObjects, CreditCardExpirationDate) {
    TVlxCreditCard card;
    card.SetExpiration("2027-05-31T00:00:00");
    EXPECT_EQ(card.GetExpirationDate().date(), QDate(2027, 5, 31));
    card.SetExpiration("May 2027");
    EXPECT_FALSE(card.GetExpirationDate().isValid());
    card.SetExpirationDate(QDateTime(QDate(2028, 1, 31), QTime(0, 0)));
    EXPECT_EQ(card.Expiration(), "2028-01-31T00:00:00");
    card.SetExpirationDate(QDateTime());
    EXPECT_EQ(card.Expiration(), "");
}

TEST(VlxObjects, FileStreamOwnedOrBorrowed) {
    QByteArray content("hello");
    TVlxFile borrowed("F", "", "", "", "", "a.txt", &content, false);
    EXPECT_FALSE(borrowed.OwnStream());
    EXPECT_EQ(borrowed.Stream(), &content);
    EXPECT_EQ(borrowed.FileSizeApprox(), 5);

    TVlxFile owned("F", "", "", "", "", "a.txt", &content, true);
    EXPECT_TRUE(owned.OwnStream());
    EXPECT_NE(owned.Stream(), &content);
    EXPECT_EQ(*owned.Stream(), "hello");
    owned.SetFileSizeApprox(1000);
    EXPECT_EQ(owned.FileSizeApprox(), 1000);

    TVlxFile raw("F", "", "", "", "", "r.bin", "abc", 2);
    EXPECT_EQ(*raw.Stream(), "ab");
    EXPECT_EQ(TVlxFile().Stream(), nullptr);
}

TEST(VlxObjects, FileSaveAndLoadLocal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TVlxFile file("F", "", "", "", "", "out.bin", QByteArray("payload"));
    EXPECT_EQ(file.BuildPath(dir.path(), ""), dir.path() + "/out.bin");
    EXPECT_EQ(file.BuildPath(dir.path(), "/x/y"), "/x/y");
    EXPECT_EQ(file.BuildPath("", ""), "out.bin");
    file.SaveToFile(dir.path(), "");

    TVlxFile loaded;
    ASSERT_TRUE(loaded.LoadFile(dir.path() + "/out.bin"));
    EXPECT_EQ(*loaded.Stream(), "payload");
    EXPECT_EQ(loaded.GetFilename(), "out.bin");
    EXPECT_FALSE(loaded.LoadFile(dir.path() + "/missing.bin"));
    EXPECT_THROW(file.SaveToFile(dir.path() + "/no/such/dir", ""), EVlxError);
}

TEST(VlxObjects, AttachedObjectOwnedOrNot) {
    struct Probe {
        bool* alive;
        ~Probe() { *alive = false; }
    };
    bool ownedAlive = true;
    bool borrowedAlive = true;
    Probe borrowed{&borrowedAlive};
    {
        TVlxAccount account;
        account.AttachObject(std::make_unique<Probe>(&ownedAlive));
        EXPECT_TRUE(account.OwnedObject());
        EXPECT_TRUE(ownedAlive);
        account.DetachObject();
        EXPECT_FALSE(ownedAlive);
        account.AttachObject(&borrowed);
        EXPECT_EQ(account.AttachedObject<Probe>(), &borrowed);
        EXPECT_FALSE(account.OwnedObject());
    }
    EXPECT_TRUE(borrowedAlive);
}

TEST(VlxObjects, ExternalFileAttributes) {
    TVlxExternalFile ext("E", "", "", "", "orig", "p/q", "k", "i", "a", 1);
    TVlxExternalFileAttributes attrs;
    attrs.efOldFilePath = "old";
    attrs.Assign(ext);
    EXPECT_EQ(attrs.efOrigFileName, "orig");
    EXPECT_EQ(attrs.efFilePath, "p\\q");
    EXPECT_EQ(attrs.efKey, "k");
    EXPECT_EQ(attrs.efOldFilePath, "");
    attrs.Clear();
    EXPECT_TRUE(attrs.efKey.isEmpty() && attrs.efFilePath.isEmpty());
}
