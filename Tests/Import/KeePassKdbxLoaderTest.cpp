// The KDBX loader on real databases through libkdbx.so: the records must match
// what the loader reads from the client's own XML export of the same file.

#include "Import.KeePassLib.h"
#include "KeePassTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Import;
using namespace KeePassTest;

namespace {

const QString Password = QStringLiteral("fixture-Pässword");
const QString Library = QStringLiteral(VLX_KDBX_LIBRARY);

QString SortedLines(QStringList lines) {
    lines.sort();
    return lines.join(u';');
}

// Everything a record carries apart from its attachments (the client's XML export
// of a KDBX 4 file leaves their contents out). Writers order extra fields differently.
QStringList Signatures(const TCommonLoader& loader) {
    QStringList lines;
    for (const auto& item : loader.ImportedRecords()) {
        const auto& record = dynamic_cast<const TKeePassImportedRecord&>(*item);
        lines << QStringList({FolderPath(record), record.Title(), record.UserName(), record.Password(),
                              record.URL(), record.Notes(), record.Tags(), SortedLines(record.StringFields()),
                              SortedLines(record.HiddenFields()), record.Creation().toString(Qt::ISODate),
                              record.LastMod().toString(Qt::ISODate), record.UUId().ToString()})
                     .join(u'|');
    }
    lines.sort();
    return lines;
}

struct KdbxLoaderFixture : ::testing::Test {
    TErrors errors;
    std::unique_ptr<TKdbxLoader> Make(const QString& db, const QString& password = Password,
                                      const QString& keyFile = QString(), const QString& library = Library) {
        auto loader = std::make_unique<TKdbxLoader>(library, QString(), password, db, keyFile);
        errors.Attach(*loader);
        return loader;
    }
};

} // namespace

TEST_F(KdbxLoaderFixture, EveryVariantMatchesTheClientExport) {
    const struct {
        const char* name;
        QString password;
        const char* keyFile;
        const char* reference = nullptr; // the export of the file it was made from
    } cases[] = {
        {"kdbx31-aes-aeskdf-salsa20-gzip", Password, nullptr},
        {"kdbx31-aes-aeskdf-salsa20-none", Password, nullptr},
        {"kdbx31-twofish-aeskdf-salsa20-gzip", Password, nullptr},
        {"kdbx40-aes-aeskdf-none", Password, nullptr},
        {"kdbx40-chacha20-argon2id-gzip", Password, nullptr},
        {"kdbx40-twofish-argon2d-salsa20-gzip", Password, nullptr},
        {"kdbx41-aes-argon2d-gzip", Password, nullptr},
        {"kdbx40-empty-password", QString(), nullptr},
        {"kxc-kdbx31-default", Password, nullptr},
        {"kxc-keyfile-xml2", Password, "xml-v2.keyx"},
        {"kxc-keyfile-xml1-only", QString(), "xml-v1.key"},
        {"kxc-keyfile-raw32", Password, "raw32.key"},
        {"kxc-keyfile-hex64-only", QString(), "hex64.key"},
        {"kxc-keyfile-hashed", Password, "any-file.key"},
        {"kdbx20-aes-aeskdf-salsa20-gzip", Password, nullptr, "kdbx31-aes-aeskdf-salsa20-gzip"},
        {"kdbx20-keyfile-xml1-only", QString(), "xml-v1.key", "kxc-keyfile-xml1-only"},
        {"kdbx20-keyfile-hashed", Password, "any-file.key", "kxc-keyfile-hashed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString reference = QString::fromLatin1(c.reference ? c.reference : c.name);
        auto kdbx =
            Make(KdbxFixture(name + ".kdbx"), c.password, c.keyFile ? KdbxFixture(c.keyFile) : QString());
        ASSERT_TRUE(LoadBothPasses(*kdbx)) << errors.Messages.join('\n').toStdString();
        EXPECT_EQ(kdbx->LoadState(), lsNone);
        TXmlLoader xml(KdbxFixture(reference + ".xml"));
        ASSERT_TRUE(LoadBothPasses(xml));
        EXPECT_GT(kdbx->Count(), 0);
        // The reader may write the top group's entries after its groups.
        QStringList kdbxFolders = TopFolderNames(*kdbx), xmlFolders = TopFolderNames(xml);
        kdbxFolders.sort();
        xmlFolders.sort();
        EXPECT_EQ(kdbxFolders, xmlFolders);
        EXPECT_EQ(Signatures(*kdbx), Signatures(xml));
    }
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(KdbxLoaderFixture, AttachmentsComeWithTheRecords) {
    const struct {
        const char* name;
        const char* entry;
        QStringList files;
    } cases[] = {
        {"kdbx41-aes-argon2d-gzip", "Files", {"notes.txt", "server.pem"}},
        {"kdbx40-chacha20-argon2id-gzip", "Files", {"notes.txt", "server.pem"}},
        {"kxc-kdbx31-default", "Server", {"id_rsa.key", "report.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        auto loader = Make(KdbxFixture(name + ".kdbx"));
        ASSERT_TRUE(LoadBothPasses(*loader));
        auto* entry = FindRecord(*loader, c.entry);
        ASSERT_NE(entry, nullptr);
        QStringList names;
        for (int i = 0; i < entry->GetFilesCount(); ++i) {
            const TImportedFileRec file = entry->GetFile(i);
            names << file.Filename;
            QFile exported(KdbxFixture(name + ".attachments/" + c.entry + "/" + file.Filename));
            ASSERT_TRUE(exported.open(QIODevice::ReadOnly)) << file.Filename.toStdString();
            EXPECT_EQ(loader->BinList().at(file.BinaryIdx), exported.readAll())
                << file.Filename.toStdString();
        }
        names.sort();
        EXPECT_EQ(names, c.files);
    }
}

TEST_F(KdbxLoaderFixture, TopEntryGetsTheTopFolderAndProtectedFieldsStayHidden) {
    auto loader = Make(KdbxFixture("kdbx41-aes-argon2d-gzip.kdbx"));
    ASSERT_TRUE(LoadBothPasses(*loader, {"Fixture kdbx41-aes-argon2d-gzip", "Bank"}));
    auto* top = FindRecord(*loader, "Top entry");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(FolderPath(*top), "Fixture kdbx41-aes-argon2d-gzip");
    EXPECT_EQ(top->Password(), "top-secret");
    auto* visa = FindRecord(*loader, "Visa");
    ASSERT_NE(visa, nullptr);
    EXPECT_EQ(FolderPath(*visa), "Bank/Cards");
    EXPECT_TRUE(visa->HiddenFields().contains("PIN=1234"));
    EXPECT_TRUE(visa->StringFields().contains("Account=DE00 1234 5678"));
    EXPECT_EQ(visa->GetVlxType(), VLX::vlxAccountSec);
    EXPECT_EQ(FindRecord(*loader, "Mail & <News>"), nullptr); // General was not chosen
}

TEST_F(KdbxLoaderFixture, FailuresShowOneClearMessage) {
    const QString db = KdbxFixture("kdbx41-aes-argon2d-gzip.kdbx");
    const QString keyDb = KdbxFixture("kxc-keyfile-xml2.kdbx");
    const QString missingDb = KdbxFixture("missing.kdbx");
    const QString missingLibrary = KdbxFixture("libmissing.so");
    const QString Invalid = QStringLiteral("KDBX: Failed to load the file. Master password is invalid.");
    const struct {
        const char* what;
        QString db, password, keyFile, library, message;
    } cases[] = {
        {"wrong password", db, "wrong", QString(), Library, Invalid},
        {"wrong key file", keyDb, Password, KdbxFixture("raw32.key"), Library, Invalid},
        {"missing key file", keyDb, Password, KdbxFixture("none.key"), Library, QString()},
        {"missing database", missingDb, Password, QString(), Library, FileNotFoundText(missingDb)},
        {"missing library", db, Password, QString(), missingLibrary,
         "Cannot load \"" + missingLibrary + "\"..."},
        {"not the reader", db, Password, QString(), VLX_NON_KDBX_LIBRARY,
         "Function \"KdbxToXmlEx\" does not exist"},
        {"not a database", KeePassFixture("sample.xml"), Password, QString(), Library, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errors.Messages.clear();
        auto loader = Make(c.db, c.password, c.keyFile, c.library);
        EXPECT_FALSE(loader->LoadTree());
        EXPECT_EQ(loader->LoadState(), lsNone);
        EXPECT_EQ(loader->RootDir()->SubDirCount(), 0);
        ASSERT_EQ(errors.Messages.size(), 1);
        // Only a wrong key may be typed again; a damaged file or a missing library may not.
        EXPECT_EQ(loader->KeyRejected(), c.message == Invalid);
        const QString& message = errors.Messages.first();
        if (c.message.endsWith("...")) {
            // The system loader's own reason follows on a line of its own.
            EXPECT_TRUE(message.startsWith(c.message.chopped(3) + "\r\n")) << message.toStdString();
            EXPECT_TRUE(message.contains("No such file or directory")) << message.toStdString();
        } else if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message);
        } else {
            // The reader's own words: the kind and the details dropped.
            EXPECT_TRUE(message.startsWith("KDBX: ")) << message.toStdString();
            EXPECT_GT(message.size(), 6);
            EXPECT_FALSE(message.contains('\r') || message.contains('\n')) << message.toStdString();
        }
    }
}

TEST_F(KdbxLoaderFixture, EntriesPassReadsWhatTheGroupsPassDecrypted) {
    QTemporaryDir dir;
    const QString db = dir.filePath("db.kdbx");
    ASSERT_TRUE(QFile::copy(KdbxFixture("kdbx41-aes-argon2d-gzip.kdbx"), db));
    auto reference = Make(KdbxFixture("kdbx41-aes-argon2d-gzip.kdbx"));
    ASSERT_TRUE(LoadBothPasses(*reference));

    auto loader = Make(db);
    ASSERT_TRUE(loader->LoadTree() && loader->EnumEntries());
    // Gone before the entries pass: it cannot have opened the database again.
    ASSERT_TRUE(QFile::remove(db));
    loader->RootDir()->CreateUniqueSubdirNames();
    ASSERT_TRUE(loader->Load(nullptr)) << errors.Messages.join('\n').toStdString();
    EXPECT_EQ(Signatures(*loader), Signatures(*reference));
    EXPECT_TRUE(errors.Messages.isEmpty());

    // The decrypted text was dropped with the end of that pass: another one has to read the file.
    EXPECT_FALSE(loader->Load(nullptr));
    EXPECT_EQ(errors.Messages, QStringList(QStringLiteral("File \"%1\" does not exist.").arg(db)));
}

TEST_F(KdbxLoaderFixture, CancelStopsTheKeyDerivationWithoutAMessage) {
    QTemporaryDir dir;
    const QString db = dir.filePath("slow.kdbx");
    {
        QFile fixture(KdbxFixture("kdbx20-aes-aeskdf-salsa20-gzip.kdbx"));
        QFile slow(db);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly) && slow.open(QIODevice::WriteOnly));
        slow.write(WithLongAesKdf(fixture.readAll()));
    }
    auto loader = Make(db);
    // From another thread, as the loading window's button does while the pass runs. Without
    // it the pass would end much later with the wrong-password message.
    std::thread canceler([&loader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        loader->Cancel();
    });
    const bool loaded = loader->LoadTree();
    canceler.join();
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(loader->Canceled());
    EXPECT_EQ(loader->LoadState(), lsNone);
    EXPECT_EQ(loader->RootDir()->SubDirCount(), 0);
    EXPECT_FALSE(loader->Load(nullptr));
    EXPECT_TRUE(errors.Messages.isEmpty()) << errors.Messages.join('\n').toStdString();
}

TEST_F(KdbxLoaderFixture, CancelBetweenThePassesEndsTheLoad) {
    auto loader = Make(KdbxFixture("kdbx41-aes-argon2d-gzip.kdbx"));
    ASSERT_TRUE(loader->LoadTree() && loader->EnumEntries());
    loader->Cancel();
    EXPECT_FALSE(loader->Load(nullptr));
    EXPECT_EQ(loader->Count(), 0);
    EXPECT_FALSE(loader->LoadTree());
    EXPECT_TRUE(errors.Messages.isEmpty()) << errors.Messages.join('\n').toStdString();
}

TEST(KdbxErrorText, KindAndDetailsAreDropped) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"KdbxError: The file is damaged.\r\n at Read()", "KDBX: The file is damaged."},
        {"InvalidKey: Wrong COMPOSITE KEY given\r\n",
         "KDBX: Failed to load the file. Master password is invalid."},
        {"no kind here\r\nmore", "KDBX: no kind here"},
        {"a:b:c", "KDBX: :c"},
        {"", "KDBX: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KdbxErrorMessage(c.text), c.message) << c.text;
}

TEST(KeePassLibraries, KdbxReaderIsFoundNextToTheProgram) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QString found = FindKeePassFile(true);
    EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(Library).canonicalFilePath());
    TKdbxLoader loader(QString(), QString(), Password, KdbxFixture("kdbx41-aes-argon2d-gzip.kdbx"));
    EXPECT_EQ(loader.DllFilename(), found);
    EXPECT_TRUE(LoadBothPasses(loader));
}
