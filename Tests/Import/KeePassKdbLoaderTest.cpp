// The KDB loader on databases of an independent writer through libkeepass1.so:
// folders, records, fields and the server objects they make.

#include "../KeePass1/KdbBuilder.h"
#include "Import.KeePassLib.h"
#include "KeePassTestSupport.h"
#include "VLX.Json.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Import;
using namespace KeePassTest;

namespace {

// Most fixtures are written with this password; a case that needs another passes it to Make.
const QString Password = QStringLiteral("fixture-Pässword");
const QString Library = QStringLiteral(VLX_KEEPASS1_LIBRARY);

QString KdbFixture(const QString& name) {
    return QStringLiteral(VLX_KDB_FIXTURES "/") + name;
}

// Folder path, texts, UUID and files of every record, in list order.
QStringList Signatures(const TCommonLoader& loader) {
    // Each record becomes one "|"-joined line: folder path, the five texts, the 16 UUID bytes read
    // as Latin-1 (the fixtures use printable UUIDs) and its files as name:size.
    QStringList lines;
    for (const auto& item : loader.ImportedRecords()) {
        const auto& record = dynamic_cast<const TKdbImportedRecord&>(*item);
        QStringList files;
        for (int i = 0; i < record.GetFilesCount(); ++i)
            files << record.GetFile(i).Filename + u':' +
                         QString::number(loader.Record(0)->BinList()->at(record.GetFile(i).BinaryIdx).size());
        lines << QStringList({FolderPath(record), record.Title(), record.UserName(), record.Password(),
                              record.URL(), record.Notes(),
                              QString::fromLatin1(QByteArray(
                                  reinterpret_cast<const char*>(record.UUId().Bytes().data()), 16)),
                              files.join(u',')})
                     .join(u'|');
    }
    return lines;
}

// The server object's JSON as the engine sends it (file contents included).
QJsonObject ObjectJson(const TImportedRecord& record) {
    // A record that makes no object yields an empty JSON object, so the field checks fail instead
    // of dereferencing null.
    const auto object = record.CreateVlxObject();
    if (!object)
        return QJsonObject();
    VLX::TVlxSaveOptions options;
    options.FileContent = true;
    return QJsonDocument::fromJson(VLX::JSONBytes(*object, options)).object();
}

struct KdbLoaderFixture : ::testing::Test {
    TErrors errors;
    // Each call builds a fresh loader with the shared error collector attached, so messages from
    // several loaders in one test pile up in errors.
    std::unique_ptr<TKdbLoader> Make(const QString& db, const QString& password = Password,
                                     const QString& keyFile = QString(), const QString& library = Library) {
        auto loader = std::make_unique<TKdbLoader>(library, password, db, keyFile);
        errors.Attach(*loader);
        return loader;
    }
};

} // namespace

// Expected Signatures lines in list order; the Bank records are items 3 to 5, which the
// chosen-folder test slices with mid(3, 3).
const QStringList FullRecords = {
    "Internet/Shops|Shop|bob|shop-pw|https://shop.example.com|Line 1\nLine 2 & <tag>|shop-entry-00001|",
    "Internet/Shops/Deep|Deep entry|deep|deep-pw|||deep-entry-00002|",
    "Internet/Pošta|Žluťoučký kůň|kůň|heslo-ěščř€|https://mail.example.cz|Привет, мир|mail-entry-00003|",
    "Bank|Server cert|admin|cert-pw|||cert-entry-00004|server.pem:59",
    "Bank|Report||report-pw|||file-entry-00005|report.txt:12",
    "Bank|All bytes|||||bin-entry--00006|bytes.bin:256",
    "Backup|Old|old|old-pw|||old-entry--00007|",
};

TEST_F(KdbLoaderFixture, EveryCipherAndRoundCountGivesTheSameRecords) {
    // The same records must come out whatever the cipher or the number of key rounds.
    for (const char* name : {"aes.kdb", "aes-rounds1.kdb", "aes-rounds50000.kdb", "twofish.kdb"}) {
        SCOPED_TRACE(name);
        auto loader = Make(KdbFixture(name));
        ASSERT_TRUE(LoadBothPasses(*loader)) << errors.Messages.join('\n').toStdString();
        EXPECT_EQ(loader->LoadState(), lsNone);
        EXPECT_EQ(TopFolderNames(*loader), QStringList({"Internet", "Bank", "Backup"}));
        // The two meta-stream entries are not records.
        EXPECT_EQ(Signatures(*loader), FullRecords);
        for (const auto& record : loader->ImportedRecords())
            EXPECT_TRUE(record->Marked());
    }
    EXPECT_TRUE(errors.Messages.isEmpty()) << errors.Messages.join('\n').toStdString();
}

TEST_F(KdbLoaderFixture, GroupsBecomeFoldersOnceWithCountedEntries) {
    auto loader = Make(KdbFixture("aes.kdb"));
    ASSERT_TRUE(loader->LoadTree());
    EXPECT_EQ(loader->LoadState(), lsNone);
    // EnumEntries is the counting pass: it fills folders with placeholders but makes no records,
    // so Count stays 0.
    ASSERT_TRUE(loader->EnumEntries());
    TDirectory* root = loader->RootDir();
    EXPECT_EQ(root->PureName(), "[Root]");
    ASSERT_EQ(root->SubDirCount(), 3);
    TDirectory* internet = root->SubDir(0);
    ASSERT_EQ(internet->SubDirCount(), 2); // Shops and Pošta share their parent
    EXPECT_EQ(internet->SubDir(0)->PureName(), "Shops");
    EXPECT_EQ(internet->SubDir(1)->PureName(), "Pošta");
    ASSERT_EQ(internet->SubDir(0)->SubDirCount(), 1);
    TDirectory* deep = internet->SubDir(0)->SubDir(0);
    EXPECT_EQ(deep->PureName(), "Deep");
    EXPECT_EQ(deep->Level(), 2);
    // Folder identifiers are compared against TUUID::FromInteger of the values the fixture uses
    // for those groups.
    EXPECT_EQ(deep->UUId(), TUUID::FromInteger(103));
    EXPECT_EQ(root->SubDir(1)->UUId(), TUUID::FromInteger(105));
    // The counting pass leaves one placeholder per entry.
    EXPECT_EQ(internet->NumOfEntries(false), 3);
    EXPECT_EQ(deep->NumOfEntries(false), 1);
    EXPECT_EQ(root->SubDir(1)->NumOfEntries(false), 3);
    EXPECT_EQ(root->SubDir(2)->NumOfEntries(false), 1);
    EXPECT_EQ(loader->Count(), 0);
}

TEST_F(KdbLoaderFixture, RecordsMakeTheServerObjectsOfTheirKind) {
    auto loader = Make(KdbFixture("twofish.kdb"));
    ASSERT_TRUE(LoadBothPasses(*loader));
    loader->AdjustRecords();
    loader->SortRecords();

    const QJsonObject shop = ObjectJson(*FindRecord(*loader, "Shop"));
    EXPECT_EQ(shop["template"], "account");
    EXPECT_EQ(shop["name"], "Shop");
    EXPECT_EQ(shop["loginName"], "bob");
    EXPECT_EQ(shop["password"], "shop-pw");
    EXPECT_EQ(shop["serverAddress"], "https://shop.example.com");
    // The note gets a trailing line break that the stored text lacks.
    EXPECT_EQ(shop["note"], "Line 1\nLine 2 & <tag>\n");

    // Texts stay whole however far they are from any one code page.
    const QJsonObject mail = ObjectJson(*FindRecord(*loader, "Žluťoučký kůň"));
    EXPECT_EQ(mail["template"], "account");
    EXPECT_EQ(mail["name"], "Žluťoučký kůň");
    EXPECT_EQ(mail["loginName"], "kůň");
    EXPECT_EQ(mail["password"], "heslo-ěščř€");
    EXPECT_EQ(mail["note"], "Привет, мир\n");

    const QJsonObject cert = ObjectJson(*FindRecord(*loader, "Server cert"));
    EXPECT_EQ(cert["template"], "cert");
    EXPECT_EQ(cert["attributes"].toObject()["file"], "server.pem");
    EXPECT_EQ(cert["attributes"].toObject()["filePassword"], "cert-pw");
    EXPECT_EQ(QByteArray::fromBase64(cert["content"].toString().toLatin1()),
              "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");

    const QJsonObject report = ObjectJson(*FindRecord(*loader, "Report"));
    EXPECT_EQ(report["template"], "file");
    EXPECT_EQ(report["attributes"].toObject()["file"], "report.txt");
    EXPECT_EQ(QByteArray::fromBase64(report["content"].toString().toLatin1()), "report body\n");

    // Every byte value 0 to 255 in order, so the file content must survive the base64 round trip
    // untouched.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QJsonObject bytes = ObjectJson(*FindRecord(*loader, "All bytes"));
    EXPECT_EQ(bytes["template"], "file");
    EXPECT_EQ(QByteArray::fromBase64(bytes["content"].toString().toLatin1()), all);
}

TEST_F(KdbLoaderFixture, OnlyTheChosenFoldersAreReadAndReadingAgainKeepsOnePool) {
    auto loader = Make(KdbFixture("aes.kdb"));
    // With only "Bank" chosen, just its three records and their three binaries are read and the
    // other top folders stay unmarked.
    ASSERT_TRUE(LoadBothPasses(*loader, {"Bank"}));
    EXPECT_EQ(Signatures(*loader), FullRecords.mid(3, 3));
    EXPECT_EQ(loader->BinList().size(), 3);
    EXPECT_TRUE(loader->RootDir()->SubDir(1)->Marked());
    EXPECT_FALSE(loader->RootDir()->SubDir(0)->Marked());
    // A second Load must rebuild the same three records and keep the pool at 3 binaries, not 6.
    ASSERT_TRUE(loader->Load(nullptr));
    EXPECT_EQ(Signatures(*loader), FullRecords.mid(3, 3));
    EXPECT_EQ(loader->BinList().size(), 3);
}

TEST_F(KdbLoaderFixture, KeyFilesAndPasswordsOfTheWindowsCodePage) {
    const struct {
        const char* db;
        QString password;
        const char* keyFile;
        int codePage;
    } cases[] = {
        {"keyfile-hex64-only.kdb", QString(), "hex64.key", 1252},
        {"keyfile-raw32.kdb", Password, "raw32.key", 1252},
        {"keyfile-hashed.kdb", Password, "any-file.key", 1252},
        {"password-cp1252.kdb", "Pässwörd", nullptr, 1252},
        {"password-cp1250.kdb", "Heslo-ěščřž", nullptr, 1250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        auto loader = Make(KdbFixture(c.db), c.password, c.keyFile ? KdbFixture(c.keyFile) : QString());
        // The code page decides how the password is turned into bytes; the CP1250 database opens
        // only with 1250, as the failure cases show for 1252.
        loader->SetAnsiCodePage(c.codePage);
        ASSERT_TRUE(LoadBothPasses(*loader)) << errors.Messages.join('\n').toStdString();
        EXPECT_EQ(Signatures(*loader), QStringList{"General|Only|me|pw|||only-entry-00001|"});
    }
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(KdbLoaderFixture, FailuresShowOneMessage) {
    const QString db = KdbFixture("aes.kdb");
    const QString missingLibrary = KdbFixture("libmissing.so");
    const QString notTheReader = QStringLiteral(VLX_NON_KDBX_LIBRARY);
    QTemporaryDir temp;
    // The first 1000 bytes of a valid database give a file cut short.
    const QString truncated = temp.filePath("truncated.kdb");
    {
        QFile source(db), target(truncated);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly));
        target.write(source.readAll().left(1000));
    }
    const QString WrongKey =
        QStringLiteral("The master password or key file is wrong, or the file is damaged.");
    const struct {
        const char* what;
        QString db, password, keyFile, library;
        int codePage;
        QString message; // the whole message, or its first line when it ends in "..."
    } cases[] = {
        {"wrong password", db, "wrong", QString(), Library, 1252,
         "Error opening database (#4)\r\n" + WrongKey},
        {"no form of the password fits", KdbFixture("password-cp1250.kdb"), "Heslo-ěščřž", QString(), Library,
         1252, "Error opening database (#4)\r\n" + WrongKey},
        {"wrong key file", KdbFixture("keyfile-raw32.kdb"), Password, KdbFixture("any-file.key"), Library,
         1252, "Error opening database (#4)\r\n" + WrongKey},
        {"missing key file", db, Password, KdbFixture("none.key"), Library, 1252,
         "Error setting password (#13)..."},
        {"missing database", KdbFixture("none.kdb"), Password, QString(), Library, 1252,
         "Error opening database (#5)..."},
        {"truncated database", truncated, Password, QString(), Library, 1252,
         "Error opening database (#7)..."},
        {"missing library", db, Password, QString(), missingLibrary, 1252,
         "Cannot load " + missingLibrary + "..."},
        {"not the reader", db, Password, QString(), notTheReader, 1252,
         "File \"" + notTheReader + "\" is not valid libkeepass1.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errors.Messages.clear();
        auto loader = Make(c.db, c.password, c.keyFile, c.library);
        loader->SetAnsiCodePage(c.codePage);
        EXPECT_FALSE(loader->LoadTree());
        EXPECT_EQ(loader->LoadState(), lsNone);
        EXPECT_EQ(loader->RootDir()->SubDirCount(), 0);
        ASSERT_EQ(errors.Messages.size(), 1);
        // Only a wrong key may be typed again; a damaged file or a missing library may not.
        EXPECT_EQ(loader->KeyRejected(), c.message.endsWith(WrongKey));
        const QString& message = errors.Messages.first();
        if (c.message.endsWith("...")) {
            // For "..." cases the first line must be followed by "\r\n" and further text, so the
            // message is longer than the expected prefix.
            EXPECT_TRUE(message.startsWith(c.message.chopped(3) + "\r\n")) << message.toStdString();
            EXPECT_GT(message.size(), c.message.size());
            if (c.library == missingLibrary) // the system loader's own reason
                EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
        } else {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_FALSE(loader->Load(nullptr));
        EXPECT_EQ(loader->LoadState(), lsNone);
        EXPECT_EQ(loader->Count(), 0);
    }
    // Without a library the counting pass has nothing to count and is no failure.
    errors.Messages.clear();
    // EnumEntries succeeds with a missing library and reports nothing.
    EXPECT_TRUE(Make(db, Password, QString(), missingLibrary)->EnumEntries());
    EXPECT_TRUE(errors.Messages.isEmpty());
    // A working path binds again after a bad one.
    auto loader = Make(db);
    // A loader made after all the failures above still loads all 7 records.
    EXPECT_TRUE(LoadBothPasses(*loader));
    EXPECT_EQ(loader->Count(), 7);
}

TEST_F(KdbLoaderFixture, EmptyDatabaseGivesNothingAndNoError) {
    auto loader = Make(KdbFixture("empty.kdb"));
    ASSERT_TRUE(LoadBothPasses(*loader));
    EXPECT_EQ(loader->RootDir()->SubDirCount(), 0);
    EXPECT_EQ(loader->Count(), 0);
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(KdbLoaderFixture, EntriesWithoutAFolderAreDropped) {
    using namespace KdbTest;
    TKdbContents contents;
    // The "Jump" group and group 99, which does not exist, are the cases whose entries end up in
    // no folder and are dropped.
    contents.Group(1, "Top", 0).Group(2, "Jump", 2).Group(6, "Second", 0);
    contents.Entry("in-top----------", 1, "In top")
        .Entry("in-jump---------", 2, "In jump")
        .Entry("in-no-group-----", 99, "In no group")
        .Entry("in-second-------", 6, "In second");
    // The header counts match what was added: 3 groups and 4 entries.
    TKdbHeader header;
    header.Groups = 3;
    header.Entries = 4;
    QTemporaryDir temp;
    const QString path = temp.filePath("odd.kdb");
    WriteFile(path.toStdString(), MakeKdb(contents.Bytes(), header, "pw"));
    auto loader = Make(path, "pw");
    ASSERT_TRUE(LoadBothPasses(*loader)) << errors.Messages.join('\n').toStdString();
    EXPECT_EQ(TopFolderNames(*loader), QStringList({"Top", "Second"}));
    EXPECT_EQ(Signatures(*loader),
              QStringList({"Top|In top|||||in-top----------|", "Second|In second|||||in-second-------|"}));
}

TEST(KeePassLibraries, KdbReaderIsFoundNextToTheProgram) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // An application object is created before FindKeePassFile, which is expected to find the
    // library next to the test program.
    QCoreApplication application(argc, argv);
    const QString found = FindKeePassFile(false);
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(Library).canonicalFilePath());
    // An empty library path makes the loader use the same file FindKeePassFile returns.
    TKdbLoader loader(QString(), Password, KdbFixture("aes.kdb"));
    EXPECT_EQ(loader.DllFilename(), found);
    EXPECT_TRUE(LoadBothPasses(loader));
    EXPECT_EQ(loader.Count(), 7);
}
