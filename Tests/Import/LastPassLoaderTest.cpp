// The LastPass reader: plain and encrypted exports through both passes, as the
// page drives them, checked down to the JSON of the server objects.

#include "Import.CSV.LastPassFiles.h"

#include "VLX.Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using namespace Import;

namespace {

// Made by Tests/Fixtures/LastPass/make-fixtures.sh.
const QString PassPhrase = QStringLiteral("Correct H\u00f6rse 1");
// Differs from PassPhrase only in the ö, so the failing case also shows that the non-ASCII letter
// is part of the key.
const QString WrongPassPhrase = QStringLiteral("Correct Horse 1");

// VLX_LASTPASS_FIXTURES is a string literal that is pasted in front of "/" at compile time, so
// every fixture path is fixed when the tests are built.
QString Fixture(const QString& name) {
    return QStringLiteral(VLX_LASTPASS_FIXTURES "/") + name;
}

// If the file can't be opened, this records a non-fatal failure naming the path and still returns,
// so the case goes on with empty content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// What the page and the command line do: folders, the choice, records,
// unique names, preview order.
struct TLoad {
    // Both callbacks capture this. The loader therefore reports into the TLoad that built it, and
    // the TLoad has to stay where it was constructed.
    std::unique_ptr<TCommonLoader> Loader;
    QStringList Folders; // after the folders pass
    QStringList Shown;   // through OnError
    QString Error;
    bool Ok = false;
    int Notified = 0;
    // Starts true and is only ever ANDed. It stays true only if every status notification arrives
    // while the loader is in lsLoadEntries, which is also the case when none arrive at all.
    bool StateDuringRecords = true;

    // Runs the folders pass and then the records pass on one reader. The folder names are taken in
    // between, the way the page shows them before the user chooses. The reader is local to this
    // constructor and goes away at its end, while Loader outlives it.
    TLoad(const QString& path, const QString& passPhrase = QString(),
          int iterations = LastPassDefaultIterations, const QStringList* chosen = nullptr) {
        TLastPassReader reader(path, passPhrase, iterations);
        Loader = std::make_unique<TCommonLoader>(path);
        Loader->OnError = [this](const QString& message) { Shown << message; };
        Loader->OnLoaderStatus = [this](TCommonLoader* sender, bool) {
            ++Notified;
            StateDuringRecords = StateDuringRecords && sender->LoadState() == lsLoadEntries;
        };
        // Both passes must leave the loader in lsNone, even when they fail.
        Ok = reader.LoadTree(*Loader);
        EXPECT_EQ(Loader->LoadState(), lsNone);
        // The folder names are read right after LoadTree, before Load can rebuild the tree from
        // the chosen folders.
        for (int i = 0; i < Loader->RootDir()->SubDirCount(); ++i)
            Folders << Loader->RootDir()->SubDir(i)->Name();
        // The && skips the records pass once the folders pass has failed, so Error and Shown hold
        // only the first failure.
        Ok = Ok && reader.Load(*Loader, chosen);
        EXPECT_EQ(Loader->LoadState(), lsNone);
        // ErrorMessage is read after both passes, so an empty Error means both succeeded.
        Error = reader.ErrorMessage();
        // Names() and Json() list records in the order these two calls leave behind. A failed load
        // is left as it is, and its record count is checked to be zero.
        if (Ok) {
            Loader->AdjustRecords();
            Loader->SortRecords();
        }
    }

    // Grid name with path (column 1) of every record, in preview order.
    QStringList Names() const {
        QStringList names;
        for (const auto& record : Loader->ImportedRecords())
            names << record->GetColumnValue(1).mid(1);
        return names;
    }

    // Matches on UnrepeatableName, the name with its folder such as "Bank (Finance\Banks)", and
    // returns the first hit. A miss adds a non-fatal failure and returns nullptr.
    TLastPassRecord* Record(const QString& name) const {
        for (const auto& record : Loader->ImportedRecords())
            if (record->UnrepeatableName() == name)
                return dynamic_cast<TLastPassRecord*>(record.get());
        ADD_FAILURE() << "no record " << name.toStdString();
        return nullptr;
    }

    // One JSON text per record in loader order. The encrypted cases compare this whole list
    // against the plain export.
    QStringList Json() const {
        QStringList objects;
        for (const auto& record : Loader->ImportedRecords())
            objects << QString::fromUtf8(VLX::JSONBytes(*record->CreateVlxObject()));
        return objects;
    }
};

// A null record gives an empty text, so a missing record fails the comparison instead of being
// dereferenced.
QString JsonOf(const TImportedRecord* record) {
    return record ? QString::fromUtf8(VLX::JSONBytes(*record->CreateVlxObject())) : QString();
}

// A small export in a file of its own.
class TExportFile {
public:
    // The QFile closes when the constructor returns, so the bytes are on disk before a reader
    // opens Path().
    explicit TExportFile(const QByteArray& content) {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The file lies inside FDir, which is removed with this object. A TExportFile must therefore
    // outlive every TLoad that reads it.
    QString Path() const { return FDir.filePath(QStringLiteral("lastpass_export.csv")); }

private:
    // Declared as the only member, so the directory exists before the constructor body calls
    // Path().
    QTemporaryDir FDir;
};

// The eight columns in the order LastPass writes them. SmallExports appends item rows to this
// line.
const QByteArray Header = "url,username,password,totp,extra,name,grouping,fav\r\n";

} // namespace

TEST(LastPassLoader, PlainExportDownToTheServerObjects) {
    // Without a pass phrase the file is read as a plain export.
    const TLoad load(Fixture(QStringLiteral("export.csv")));
    ASSERT_TRUE(load.Ok) << load.Error.toStdString();
    // Groupings in any case share a folder, "\" does not split one, a blank one is the root folder.
    EXPECT_EQ(load.Folders,
              QStringList({"Personal", "Finance\\Banks", "LastPass Root Folder", "Shopping", "Work"}));
    // Nine status notifications for the nine records listed below.
    EXPECT_EQ(load.Notified, 9);
    EXPECT_TRUE(load.StateDuringRecords);

    // The cases are in preview order, which here is alphabetical by grid name. The JSON is
    // compared as whole text, so every key, its order and its escaping must match exactly.
    struct TCase {
        const char* Name;
        const char* Json;
    };
    const TCase cases[] = {
        // A nameless item is read like any other and named by its row.
        {"0006 (Shopping)",
         R"j({"template":"account","name":"0006","description":"Password","tags":"LastPass","note":"","site":"",)j"
         R"j("site":"https://shop.example.com","password":"shop-pw","passwordRe":"shop-pw","loginName":"shopper",)j"
         R"j("serverAddress":"https://shop.example.com","attributes":{"passwordPattern":""}})j"},
        // Extra text without "Notes:" is secret; the TOTP secret joins it as a hidden field.
        {"Bank (Finance\\Banks)",
         R"j({"template":"account-sec","name":"Bank","description":"Password","tags":"LastPass","note":"","site":"",)j"
         R"j("sec-note":"Customer no: 123\nTOTP=JBSWY3DPEHPK3PXP\n","site":"https://bank.example.com/login",)j"
         R"j("password":"s3cret","passwordRe":"s3cret","attributes":{"passwordPattern":"",)j"
         R"j("sec-serverAddress":"https://bank.example.com/login","sec-loginName":"bob",)j"
         R"j("sec-note":"Customer no: 123\nTOTP=JBSWY3DPEHPK3PXP\n"}})j"},
        // A blank grouping lands in the root folder in the records pass as well.
        {"Blank group (LastPass Root Folder)",
         R"j({"template":"account","name":"Blank group","description":"Password","tags":"LastPass","note":"",)j"
         R"j("site":"","site":"https://x.example.com","password":"x-pw","passwordRe":"x-pw","loginName":"dave",)j"
         R"j("serverAddress":"https://x.example.com","attributes":{"passwordPattern":""}})j"},
        // A TOTP secret alone makes a secret account.
        {"Git (Work)",
         R"j({"template":"account-sec","name":"Git","description":"Password","tags":"LastPass","note":"","site":"",)j"
         R"j("sec-note":"TOTP=KRSXG5CTMVRXEZLU\n","site":"https://git.example.com","password":"git-pw",)j"
         R"j("passwordRe":"git-pw","attributes":{"passwordPattern":"","sec-serverAddress":"https://git.example.com",)j"
         R"j("sec-loginName":"frank","sec-note":"TOTP=KRSXG5CTMVRXEZLU\n"}})j"},
        // Quotes, commas and line breaks inside quoted cells.
        {"Mail (alice@example.com) (Personal)",
         R"j({"template":"account","name":"Mail (alice@example.com)","description":"Password","tags":"LastPass",)j"
         R"j("note":"first line\nsecond \"quoted\" line\n","site":"","site":"https://mail.example.com",)j"
         R"j("password":"p@ss,word","passwordRe":"p@ss,word","loginName":"alice@example.com",)j"
         R"j("serverAddress":"https://mail.example.com","attributes":{"passwordPattern":""}})j"},
        {"Mail (erin) (Personal)",
         R"j({"template":"account","name":"Mail (erin)","description":"Password","tags":"LastPass","note":"",)j"
         R"j("site":"","site":"https://y.example.com","password":"y-pw","passwordRe":"y-pw","loginName":"erin",)j"
         R"j("serverAddress":"https://y.example.com","attributes":{"passwordPattern":""}})j"},
        // A written "\r\n" becomes a line break.
        {"Plain note (Personal)",
         R"j({"template":"account-sec","name":"Plain note","description":"Secret note","tags":"LastPass","note":"",)j"
         R"j("site":"","sec-note":"Just a secure note\nwith a written line break","site":"","password":"",)j"
         R"j("passwordRe":"","attributes":{"passwordPattern":"","sec-serverAddress":"","sec-loginName":"",)j"
         R"j("sec-note":"Just a secure note\nwith a written line break"}})j"},
        // "http://" alone is no address.
        {"Router (LastPass Root Folder)",
         R"j({"template":"account","name":"Router","description":"Password","tags":"LastPass","note":"","site":"",)j"
         R"j("site":"","password":"router-pw","passwordRe":"router-pw","loginName":"carol","serverAddress":"",)j"
         R"j("attributes":{"passwordPattern":""}})j"},
        // The note type names the item; "Notes:" and what follows are plain notes.
        {"Visa card (Personal)",
         R"j({"template":"account-sec","name":"Visa card","description":"Credit Card","tags":"LastPass",)j"
         R"j("note":"Main card\nkeep it safe\n","site":"","sec-note":"Language:en-US\nName on Card:Alice Example\n)j"
         R"j(Type:Visa\nNumber:4111111111111111\nSecurity Code:123\nStart Date:,\nExpiration Date:January,2030\n",)j"
         R"j("site":"","password":"","passwordRe":"","attributes":{"passwordPattern":"","sec-serverAddress":"",)j"
         R"j("sec-loginName":"","sec-note":"Language:en-US\nName on Card:Alice Example\nType:Visa\n)j"
         R"j(Number:4111111111111111\nSecurity Code:123\nStart Date:,\nExpiration Date:January,2030\n"}})j"},
    };
    // The ASSERT stops the test before the loop indexes cases by Loader->Count(), which would
    // overrun the array if more records were loaded.
    QStringList names;
    for (const TCase& c : cases)
        names << QString::fromUtf8(c.Name);
    ASSERT_EQ(load.Names(), names);
    for (int i = 0; i < load.Loader->Count(); ++i)
        EXPECT_EQ(JsonOf(load.Loader->Record(i)), QString::fromUtf8(cases[i].Json)) << cases[i].Name;
}

// Every typed secure note in the fixture becomes a secret account with an empty URL. Its type
// becomes the description and the grid's column 2.
TEST(LastPassLoader, EverySecureNoteKind) {
    const TLoad load(Fixture(QStringLiteral("notes.csv")));
    ASSERT_TRUE(load.Ok) << load.Error.toStdString();
    struct TCase {
        const char* Name;
        const char* Type;
        const char* Notes;
    };
    // The order is case-insensitive. "Home address" comes before "Home Wi-Fi" and "Server" before
    // "SSN", which a case-sensitive sort would reverse.
    const TCase cases[] = {
        {"Car insurance", "Insurance", ""},  {"Chat", "Instant Messenger", ""},
        {"Checking", "Bank Account", ""},    {"Deploy key", "SSH Key", ""},
        {"Door", "Secret note", ""},         {"Editor licence", "Software License", ""},
        {"Gym", "Membership", ""},           {"Health", "Health Insurance", ""},
        {"Home address", "Address", "home"}, {"Home Wi-Fi", "Wi-Fi Password", ""},
        {"Licence", "Driver's License", ""}, {"Passport", "Passport", ""},
        {"Sales DB", "Database", ""},        {"Server", "Server", ""},
        {"SSN", "Social Security", ""},      {"Visa", "Credit Card", ""},
        {"Work mail", "Email Account", ""},
    };
    // Guards the loop below, which indexes cases by record number.
    ASSERT_EQ(load.Loader->Count(), int(std::size(cases)));
    for (int i = 0; i < load.Loader->Count(); ++i) {
        const TImportedRecord& record = *load.Loader->Record(i);
        const TCase& c = cases[i];
        EXPECT_EQ(record.Title(), QString::fromUtf8(c.Name));
        EXPECT_EQ(record.Description(), QString::fromUtf8(c.Type)) << c.Name;
        EXPECT_EQ(record.GetColumnValue(2), u' ' + QString::fromUtf8(c.Type)) << c.Name;
        EXPECT_EQ(record.Notes(), QString::fromUtf8(c.Notes)) << c.Name;
        EXPECT_EQ(record.VlxType(), VLX::vlxAccountSec) << c.Name;
        EXPECT_TRUE(record.URL().isEmpty()) << c.Name;
        // The fields stay secret; the note type line is not among them.
        if (record.Description() != QLatin1String("Secret note")) {
            // Typed notes have their fields rewritten with CRLF endings, beginning with the
            // language line.
            EXPECT_TRUE(record.SecNotes().startsWith(QLatin1String("Language:en-US\r\n"))) << c.Name;
            EXPECT_TRUE(record.SecNotes().endsWith(QLatin1String("\r\n"))) << c.Name;
        }
        // The NoteType line only picks the description and is removed from the secret text.
        EXPECT_FALSE(record.SecNotes().contains(QLatin1String("NoteType"))) << c.Name;
    }
    // A worked example: each "Field:value" line of the Database note ends in CRLF, and the
    // NoteType line is gone.
    EXPECT_EQ(load.Record(QStringLiteral("Sales DB"))->SecNotes(),
              QStringLiteral("Language:en-US\r\nType:postgres\r\nHostname:db.example.com\r\nPort:5432\r\n"
                             "Database:sales\r\nUsername:app\r\nPassword:db-secret\r\n"));
    EXPECT_EQ(load.Record(QStringLiteral("Door"))->SecNotes(), QStringLiteral("Door code 4711"));
}

// Folder names are chosen here in other letter cases and in another order than in the file.
TEST(LastPassLoader, ChosenFoldersInAnyCase) {
    const QStringList chosen = {QStringLiteral("lastpass root folder"), QStringLiteral("PERSONAL")};
    const TLoad load(Fixture(QStringLiteral("export.csv")), QString(), LastPassDefaultIterations, &chosen);
    ASSERT_TRUE(load.Ok) << load.Error.toStdString();
    // Only records from the two chosen folders remain, and they are named with the export's own
    // spelling.
    EXPECT_EQ(load.Names(),
              QStringList({"Blank group (LastPass Root Folder)", "Mail (alice@example.com) (Personal)",
                           "Mail (erin) (Personal)", "Plain note (Personal)", "Router (LastPass Root Folder)",
                           "Visa card (Personal)"}));
    // Only the chosen folders are made again.
    ASSERT_EQ(load.Loader->RootDir()->SubDirCount(), 2);
    // The folders keep their order from the export, with Personal first and LastPass Root Folder
    // third. They do not follow the chosen list, which puts the root folder first.
    EXPECT_EQ(load.Loader->RootDir()->SubDir(0)->Name(), QStringLiteral("Personal"));
    EXPECT_EQ(load.Loader->RootDir()->SubDir(1)->Name(), QStringLiteral("LastPass Root Folder"));
}

TEST(LastPassLoader, SmallExports) {
    struct TCase {
        const char* Name;
        QByteArray Content;
        QStringList Names; // grid names in preview order
        // A "%1" in Error is replaced with the temporary file's path before comparing.
        QString Error;     // %1: the file
    };
    // Used for files that hold no items or lack the needed columns. It carries no file name.
    const QString invalid = QStringLiteral("Invalid LastPass CSV file format");
    const TCase cases[] = {
        {"header only", Header, {}, invalid},
        {"no grouping column",
         "url,username,password,totp,extra,name,fav\r\nhttps://a,u,p,,,A,0\r\n",
         {},
         invalid},
        {"not a LastPass export", "Title,Login,Password\r\nA,u,p\r\n", {}, invalid},
        {"an empty file", "", {}, invalid},
        {"headers in capitals and another order",
         "NAME,Grouping,URL,UserName,Password,Extra,TOTP,Fav\nA,G,https://a,u,p,,,0\n",
         {"A (G)"},
         {}},
        {"an older export without totp",
         "url,username,password,extra,name,grouping,fav\nhttps://a,u,p,,A,G,0\n",
         {"A (G)"},
         {}},
        {"blank names go on reading",
         Header + "https://a,u,p,,,,G,0\r\nhttps://b,u,p,,,\"  \",G,0\r\nhttps://c,u,p,,,After,G,0\r\n",
         {"0002 (G)", "0003 (G)", "After (G)"},
         {}},
        {"blank lines are no items",
         Header + "\r\nhttps://a,u,p,,,A,G,0\r\n\r\n   \r\nhttps://b,u,p,,,B,G,0\r\n\r\n\r\n",
         {"A (G)", "B (G)"},
         {}},
        {"a byte order mark", "\xEF\xBB\xBF" + Header + "https://a,u,p,,,A,G,0\r\n", {"A (G)"}, {}},
        {"lone CR line breaks",
         "url,username,password,totp,extra,name,grouping,fav\rhttps://a,u,p,,,A,,0\r",
         {"A (LastPass Root Folder)"},
         {}},
        {"not UTF-8",
         Header + "https://a,u,p\xE9,,,A,G,0\r\n",
         {},
         QStringLiteral("Wrong encoding.\r\nCannot load \"%1\"")},
        {"a UTF-8 sequence cut at the end",
         Header + "https://a,u,p,,,A,G,\xC3",
         {},
         QStringLiteral("Wrong encoding.\r\nCannot load \"%1\"")},
    };
    // The file is declared before the load, so it is still on disk while both passes read it.
    for (const TCase& c : cases) {
        const TExportFile file(c.Content);
        const TLoad load(file.Path());
        const QString error = c.Error.contains(QLatin1String("%1")) ? c.Error.arg(file.Path()) : c.Error;
        // Success and an empty error go together.
        EXPECT_EQ(load.Ok, error.isEmpty()) << c.Name;
        EXPECT_EQ(load.Error, error) << c.Name;
        // A failure is reported once through OnError and is the same text as ErrorMessage.
        EXPECT_EQ(load.Shown, error.isEmpty() ? QStringList() : QStringList(error)) << c.Name;
        // A failed load must leave no records behind.
        if (load.Ok)
            EXPECT_EQ(load.Names(), c.Names) << c.Name;
        else
            EXPECT_EQ(load.Loader->Count(), 0) << c.Name;
    }

    // A blank line makes no root folder in the folders pass either.
    const TExportFile blank(Header + "https://a,u,p,,,A,G,0\r\n\r\n");
    // Only "G" appears, so the trailing blank line gave no item with a blank grouping.
    EXPECT_EQ(TLoad(blank.Path()).Folders, QStringList({"G"}));
    // An older export has no TOTP to keep.
    const TLoad old(Fixture(QStringLiteral("no-totp.csv")));
    ASSERT_TRUE(old.Ok);
    EXPECT_EQ(old.Record(QStringLiteral("Old site"))->VlxType(), VLX::vlxAccount);
    // The "Notes:" part of a typed note is kept as the plain notes.
    EXPECT_EQ(old.Record(QStringLiteral("Old passport"))->Notes(), QStringLiteral("renew"));
}

// The path is given with blanks around it, while the message names it without them, so the reader
// trims the file name first.
TEST(LastPassLoader, MissingFile) {
    const QString path = QDir::temp().filePath(QStringLiteral("no-such-lastpass-export.csv"));
    const TLoad load(QStringLiteral("  ") + path + QStringLiteral(" "));
    EXPECT_FALSE(load.Ok);
    EXPECT_EQ(load.Error, QStringLiteral("File \"%1\" does not exist.").arg(path));
    EXPECT_EQ(load.Shown, QStringList(load.Error));
}

TEST(LastPassLoader, EncryptedExports) {
    // The reference is the plain export's JSON. Every encrypted case that succeeds must give
    // exactly these nine objects.
    const QStringList plain = TLoad(Fixture(QStringLiteral("export.csv"))).Json();
    ASSERT_EQ(plain.size(), 9);

    const QByteArray standard = ReadAll(Fixture(QStringLiteral("export.encrypted.csv")));
    const QByteArray fewer = ReadAll(Fixture(QStringLiteral("export.encrypted-5000.csv")));
    // The encrypted file is one leading character, the base64 vector, "|", and then the cipher
    // text. For "!AAAA|xyz", indexOf('|') is 5, so mid(1, 4) gives "AAAA" and cipher is "xyz". The
    // vector is kept in base64.
    const QByteArray vector = fewer.mid(1, fewer.indexOf('|') - 1);
    const QByteArray cipher = fewer.mid(fewer.indexOf('|') + 1);
    const QString tag = QStringLiteral("#5012: Getting Tag failed (%1)");
    const QString noVector = QStringLiteral("#5004: Setting Initialization Vector length failed");
    struct TCase {
        const char* Name;
        QByteArray Content;
        QString PassPhrase;
        int Iterations;
        QString Error; // %1: the file; empty: loads as the plain export
    };
    // A wrong pass phrase and a wrong iteration count both end at the tag check, not as bad text.
    // Blanks and tabs around the pass phrase are trimmed. A vector cut to 12 bytes, a missing
    // vector and a plain file all fail on the vector length.
    const TCase cases[] = {
        // The sanitized build takes long over PBKDF2, so the standard count is taken once.
        {"right pass phrase", standard, PassPhrase, LastPassDefaultIterations, {}},
        {"other iteration count", fewer, PassPhrase, 5000, {}},
        {"pass phrase with blanks around", fewer, u' ' + PassPhrase + u'\t', 5000, {}},
        {"wrong pass phrase", fewer, WrongPassPhrase, 5000, tag},
        {"wrong iteration count", fewer, PassPhrase, 5001, tag},
        {"no iterations", fewer, PassPhrase, 0, QStringLiteral("#5005: Key initialization failed")},
        {"a plain export with a pass phrase", ReadAll(Fixture(QStringLiteral("export.csv"))), PassPhrase,
         5000, noVector},
        {"vector of 12 bytes", '!' + QByteArray::fromBase64(vector).left(12).toBase64() + '|' + cipher,
         PassPhrase, 5000, noVector},
        {"no vector", cipher, PassPhrase, 5000, noVector},
        {"cipher text cut short", fewer.left(fewer.size() - 30), PassPhrase, 5000, tag},
        {"no cipher text", '!' + vector + '|', PassPhrase, 5000, tag},
    };
    // Each case gets a fresh file. On error no records remain, so Json() is empty.
    for (const TCase& c : cases) {
        const TExportFile file(c.Content);
        const TLoad load(file.Path(), c.PassPhrase, c.Iterations);
        const QString error = c.Error.contains(QLatin1String("%1")) ? c.Error.arg(file.Path()) : c.Error;
        EXPECT_EQ(load.Error, error) << c.Name;
        EXPECT_EQ(load.Shown, error.isEmpty() ? QStringList() : QStringList(error)) << c.Name;
        EXPECT_EQ(load.Json(), error.isEmpty() ? plain : QStringList()) << c.Name;
    }

    // A damaged vector flips the same bits of the first plain block: "u" turns into
    // 0xF5, which no UTF-8 text holds.
    QByteArray otherVector = QByteArray::fromBase64(vector);
    // XOR with 0x80 flips only the top bit of the first vector byte. This load ends with the
    // encoding error, not the tag error.
    otherVector[0] = char(otherVector[0] ^ 0x80);
    const TExportFile garbled('!' + otherVector.toBase64() + '|' + cipher);
    const TLoad load(garbled.Path(), PassPhrase, 5000);
    EXPECT_FALSE(load.Ok);
    EXPECT_EQ(load.Error, QStringLiteral("Wrong encoding.\r\nCannot load \"%1\"").arg(garbled.Path()));
}

TEST(LastPassLoader, NothingDecryptedReachesTheDisk) {
    // Both directories are made before TMPDIR changes, so only files created during the load can
    // land in temporaryDir.
    QTemporaryDir exportDir, temporaryDir;
    const QString path = exportDir.filePath(QStringLiteral("export.csv"));
    ASSERT_TRUE(QFile::copy(Fixture(QStringLiteral("export.encrypted-5000.csv")), path));
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // TMPDIR is set only around the load and restored right after, so later tests use the usual
    // temporary folder.
    qputenv("TMPDIR", temporaryDir.path().toLocal8Bit());
    const TLoad load(path, PassPhrase, 5000);
    qputenv("TMPDIR", savedTmp);
    EXPECT_TRUE(load.Ok);
    const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    // The export folder must still hold only the copied file, and the temporary folder must stay
    // empty.
    EXPECT_EQ(QDir(exportDir.path()).entryList(entries), QStringList({"export.csv"}));
    EXPECT_EQ(QDir(temporaryDir.path()).entryList(entries), QStringList());
}

// The reader keeps what it has read between passes. Running a pass again replaces earlier results
// instead of adding to them.
TEST(LastPassLoader, ThePassesCanRunAgain) {
    TLastPassReader reader(Fixture(QStringLiteral("export.encrypted-5000.csv")), PassPhrase, 5000);
    ASSERT_TRUE(reader.Open());
    TCommonLoader loader(reader.FileName());
    ASSERT_TRUE(reader.LoadTree(loader));
    ASSERT_TRUE(reader.LoadTree(loader));
    // A second LoadTree still gives five folders, not ten.
    EXPECT_EQ(loader.RootDir()->SubDirCount(), 5);
    ASSERT_TRUE(reader.Load(loader));
    ASSERT_TRUE(reader.Load(loader));
    // Two record passes give nine records, not eighteen, and the folder tree is unchanged.
    EXPECT_EQ(loader.Count(), 9);
    EXPECT_EQ(loader.RootDir()->SubDirCount(), 5);
    // Once closed, the next pass reads and decrypts the file again.
    reader.Close();
    // After Close the file is read and decrypted again, and the same nine records come back.
    ASSERT_TRUE(reader.Load(loader));
    EXPECT_EQ(loader.Count(), 9);
}

// The account kind is fixed at first use. A login site makes a plain account, and a secret note
// set afterwards does not turn it into a secret one.
TEST(LastPassRecord, KindIsKeptFromFirstUse) {
    TCommonLoader loader(QStringLiteral("export.csv"));
    TLastPassRecord record(&loader, nullptr);
    record.SetDescription(QStringLiteral("Password"));
    record.SetLoginSite(QStringLiteral("https://a.example.com"));
    EXPECT_EQ(record.VlxType(), VLX::vlxAccount);
    record.SetSecNotes(QStringLiteral("later"));
    EXPECT_EQ(record.VlxType(), VLX::vlxAccount);
    // Columns 2 and 3 show the description and the site, each behind a blank.
    EXPECT_EQ(record.GetColumnValue(2), QStringLiteral(" Password"));
    EXPECT_EQ(record.GetColumnValue(3), QStringLiteral(" https://a.example.com"));
    EXPECT_EQ(record.GetColumnValue(0), QStringLiteral("\u2714"));

    // A clone keeps the hidden fields.
    TLastPassRecord totp(&loader, nullptr);
    // A hidden field alone, without a site, gives a secret account.
    totp.AddHiddenField(QStringLiteral("TOTP"), QStringLiteral("ABC"));
    // The clone keeps the kind and the hidden field, which reads back as "name=value".
    const auto copy = totp.Clone(-1);
    EXPECT_EQ(copy->VlxType(), VLX::vlxAccountSec);
    EXPECT_EQ(copy->GetHiddenFields(0), QStringLiteral("TOTP=ABC"));
}

TEST(LastPassLoader, IterationsText) {
    // An empty or non-numeric text falls back to 100100. Blanks around a number are ignored.
    EXPECT_EQ(LastPassIterations(QString()), 100100);
    EXPECT_EQ(LastPassIterations(QStringLiteral("many")), 100100);
    EXPECT_EQ(LastPassIterations(QStringLiteral(" 5000 ")), 5000);
}
