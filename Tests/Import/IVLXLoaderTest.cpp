// The iVLX loader on archives made by the zip command (Tests/Fixtures/IVLX,
// make-fixtures.sh): both passes, every record kind down to the server JSON it
// becomes, passwords in UTF-8 and in the user's code page, same-named boxes,
// and the broken archives and documents with their messages.

#include "Import.IVLX.h"
#include "VLX.Json.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Import;

namespace {

const QString Password = QStringLiteral("Heslo-Žluťoučký kůň");

QString Fixture(const QString& name) {
    return QStringLiteral(VLX_IVLX_FIXTURES "/") + name;
}

// The default locale for one test (the code page of the password follows it).
class TLocaleScope {
public:
    explicit TLocaleScope(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~TLocaleScope() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

struct TLoad {
    std::unique_ptr<TiVLXLoader> Loader;
    QStringList Errors;

    explicit TLoad(const QString& file, const QString& password = QString())
        : Loader(std::make_unique<TiVLXLoader>(Fixture(file))) {
        Loader->SetPassword(password);
        Loader->OnError = [this](const QString& message) { Errors << message; };
    }
    // Both passes over the chosen top-level folders (none: all), as the window runs them.
    bool Run(const QStringList& chosen = {}) {
        if (!Loader->LoadTree())
            return false;
        Loader->AddAllowedDirs(chosen);
        if (!Loader->Load(nullptr))
            return false;
        Loader->AdjustRecords();
        Loader->SortRecords();
        return true;
    }
    TiVLXImportedRecord* Record(const QString& title) const {
        for (const auto& record : Loader->ImportedRecords())
            if (record->Title() == title)
                return static_cast<TiVLXImportedRecord*>(record.get());
        return nullptr;
    }
    QStringList Titles() const {
        QStringList titles;
        for (const auto& record : Loader->ImportedRecords())
            titles << record->Title();
        return titles;
    }
    // The body the client sends for the record, file content included.
    std::string ServerJson(const QString& title) const {
        const TiVLXImportedRecord* record = Record(title);
        if (!record)
            return "no record " + title.toStdString();
        const auto object = record->CreateVlxObject();
        if (!object)
            return "no object";
        VLX::TVlxSaveOptions options;
        options.FileContent = true;
        return VLX::JSONBytes(*object, options).toStdString();
    }
};

QStringList SubNames(const TDirectory* folder) {
    QStringList names;
    for (const TSubName& sub : folder->SubNames())
        names << sub.Name;
    return names;
}

} // namespace

struct TArchiveCase {
    const char* File;
    QString Password;
    const char* Locale;
};

void PrintTo(const TArchiveCase& c, std::ostream* out) {
    *out << c.File << (c.Password.isEmpty() ? "" : " with a password") << " in " << c.Locale;
}

class IVLXArchiveTest : public testing::TestWithParam<TArchiveCase> {};

TEST_P(IVLXArchiveTest, ReadsTheTreeAndEveryRecordKind) {
    const TArchiveCase& c = GetParam();
    TLocaleScope locale(QString::fromLatin1(c.Locale));
    TLoad load(QString::fromLatin1(c.File), c.Password);

    ASSERT_TRUE(load.Loader->LoadTree()) << load.Errors.join(u'\n').toStdString();
    // Same-named top-level boxes are told apart by their place; an owner's box shows its owner.
    EXPECT_EQ(SubNames(load.Loader->RootDir()),
              (QStringList{"Company", "Dup (0003)", "Dup (0004)", "Empty", "Personal (alice)"}));
    EXPECT_EQ(load.Loader->Count(), 0);
    ASSERT_EQ(load.Loader->Notices().size(), 1);
    EXPECT_TRUE(load.Loader->Notices()[0].contains("\"safeboxes\" that is not an object"))
        << load.Loader->Notices()[0].toStdString();

    ASSERT_TRUE(load.Loader->Load(nullptr)) << load.Errors.join(u'\n').toStdString();
    load.Loader->AdjustRecords();
    load.Loader->SortRecords();
    EXPECT_TRUE(load.Errors.isEmpty()) << load.Errors.join(u'\n').toStdString();
    // The station is not imported; the number among the records is left out with a notice.
    EXPECT_EQ(load.Titles(), (QStringList{"Deep account", "Empty file", "In first", "In second", "Lost file",
                                          "Mail", "Null texts", "Report", "Root", "Server cert", "Top first",
                                          "Top second", "Visa"}));
    EXPECT_EQ(load.Loader->Notices().size(), 3) << load.Loader->Notices().join(u'\n').toStdString();

    // Down to what the server receives: login address from the account's own
    // `site`, secret fields from "attributes", real line breaks in secret notes.
    EXPECT_EQ(
        load.ServerJson("Mail"),
        R"({"template":"account","name":"Mail","description":"Work mail","tags":"mail,web",)"
        R"("note":"line one\nline two\n","site":"","site":"https://mail.example.com/login",)"
        R"("password":"p@ss","passwordRe":"p@ss","loginName":"alice","serverAddress":"mail.example.com",)"
        R"("attributes":{"passwordPattern":""}})");
    EXPECT_EQ(load.ServerJson("Root"),
              R"({"template":"account-sec","name":"Root","description":"db","tags":"ops","note":"",)"
              R"("site":"","sec-note":"first\nsecond","site":"ssh://db.internal","password":"r00t",)"
              R"("passwordRe":"r00t","attributes":{"passwordPattern":"","sec-serverAddress":"db.internal",)"
              R"("sec-loginName":"root","sec-note":"first\nsecond"}})");
    EXPECT_EQ(load.ServerJson("Report"),
              (QByteArray(R"({"template":"file","name":"Report","description":"Q3","tags":"","note":"",)"
                          R"("site":"","sec-note":"keep\nsafe","attributes":{"file":"zpráva.pdf",)"
                          R"("sec-note":"keep\nsafe"},"content":")") +
               QByteArray("%PDF-1.4 quarterly report\nline two\n").toBase64() + R"("})")
                  .toStdString());
    EXPECT_EQ(
        load.ServerJson("Server cert"),
        (QByteArray(R"({"template":"cert","name":"Server cert","description":"","tags":"ops","note":"",)"
                    R"("site":"","sec-note":"rotate\nyearly","content":")") +
         QByteArray(1500, 'C').toBase64() +
         R"(","attributes":{"alias":"server","file":"server.p12","filePassword":"p12-pass",)"
         R"("sec-note":"rotate\nyearly"}})")
            .toStdString());
    EXPECT_EQ(
        load.ServerJson("Visa"),
        R"({"template":"ccard","name":"Visa","description":"","tags":"","note":"","site":"",)"
        R"("sec-note":"bank\nline","attributes":{"number":"4111111111111111","expiration":"2027-08-31",)"
        R"("cvv":"123","pin":"0000","sec-note":"bank\nline"}})");
    // Only a JSON null is empty; the text "null" is a value like any other.
    EXPECT_EQ(load.ServerJson("Null texts"),
              R"({"template":"account","name":"Null texts","description":"null","tags":"","note":"",)"
              R"("site":"","site":"null","password":"null","passwordRe":"null","loginName":"null",)"
              R"("serverAddress":"","attributes":{"passwordPattern":""}})");
    // A size of 0 or a missing entry: the file goes without content.
    EXPECT_EQ(load.Record("Empty file")->FileZipIndex(), -1);
    EXPECT_EQ(load.Record("Lost file")->FileZipIndex(), -1);
    EXPECT_EQ(load.ServerJson("Lost file"),
              R"({"template":"file","name":"Lost file","description":"","tags":"","note":"","site":"",)"
              R"("sec-note":"","attributes":{"file":"lost.txt","sec-note":""}})");

    // Read, though not sent (the launcher and pattern stay behind, as before).
    EXPECT_EQ(load.Record("Mail")->Launcher(), VLX::vlxSSH);
    EXPECT_EQ(load.Record("Mail")->PasswordPattern(), "[a-z]{8}");
    EXPECT_EQ(load.Record("Deep account")->GetColumnValue(2), "Inner / Deep");
    EXPECT_EQ(load.Record("Mail")->GetColumnValue(2), "Personal (alice)");
    EXPECT_EQ(load.Record("Mail")->GetColumnValue(3), "mail,web");
}

INSTANTIATE_TEST_SUITE_P(
    Archives, IVLXArchiveTest,
    testing::Values(TArchiveCase{"plain.ivlx", QString(), "en_US"},
                    // A password given for a plain archive is not needed and does no harm.
                    TArchiveCase{"plain.ivlx", QStringLiteral("unused"), "en_US"},
                    TArchiveCase{"utf8-password.ivlx", Password, "en_US"},
                    // Made with the password in CP1250: found through the code page of a Czech user.
                    TArchiveCase{"ansi-password.ivlx", Password, "cs_CZ"}));

TEST(IVLXLoaderTest, SameNamedBoxesAreChosenByPlaceNotByName) {
    // The second of the two top-level "Dup" boxes alone.
    TLoad second(QStringLiteral("plain.ivlx"));
    ASSERT_TRUE(second.Run({QStringLiteral("Dup (0004)")})) << second.Errors.join(u'\n').toStdString();
    EXPECT_EQ(second.Titles(), QStringList{"Top second"});
    EXPECT_EQ(SubNames(second.Loader->RootDir()), QStringList{"Dup"});

    // Boxes of one name directly in a top-level group get distinct paths.
    TLoad group(QStringLiteral("plain.ivlx"));
    ASSERT_TRUE(group.Run({QStringLiteral("Company")})) << group.Errors.join(u'\n').toStdString();
    EXPECT_EQ(group.Titles(), (QStringList{"Deep account", "In first", "In second"}));
    EXPECT_EQ(group.Record("In first")->UnrepeatableFullName(), "Company-Dup (0001)#In first");
    EXPECT_EQ(group.Record("In second")->UnrepeatableFullName(), "Company-Dup (0002)#In second");
    EXPECT_EQ(group.Record("Deep account")->UnrepeatableFullName(), "Company-Inner-Deep#Deep account");
    // The entries that are not objects, in the group and at the top level.
    ASSERT_EQ(group.Loader->Notices().size(), 2);
    EXPECT_TRUE(group.Loader->Notices()[1].contains("(in the top level)"))
        << group.Loader->Notices()[1].toStdString();
    EXPECT_TRUE(group.Loader->Notices()[0].contains("(in \"Company\")"))
        << group.Loader->Notices()[0].toStdString();
    for (const auto& record : group.Loader->ImportedRecords())
        EXPECT_TRUE(record->Marked());
}

struct TFailureCase {
    const char* File;
    QString Password;
    const char* Locale;
    bool TreeLoads; // the folders pass succeeds, the records pass fails
    const char* Message;
};

void PrintTo(const TFailureCase& c, std::ostream* out) {
    *out << c.File << " / " << c.Message;
}

class IVLXFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(IVLXFailureTest, SaysWhyAndLoadsNothing) {
    const TFailureCase& c = GetParam();
    TLocaleScope locale(QString::fromLatin1(c.Locale));
    TLoad load(QString::fromLatin1(c.File), c.Password);
    EXPECT_EQ(load.Loader->LoadTree(), c.TreeLoads);
    if (c.TreeLoads) {
        EXPECT_TRUE(load.Errors.isEmpty());
        EXPECT_FALSE(load.Loader->Load(nullptr));
    }
    ASSERT_EQ(load.Errors.size(), 1) << load.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(load.Errors[0].contains(QString::fromUtf8(c.Message))) << load.Errors[0].toStdString();
    EXPECT_EQ(load.Loader->Count(), 0);
    EXPECT_EQ(load.Loader->RootDir()->SubDirCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Broken, IVLXFailureTest,
    testing::Values(
        TFailureCase{"missing.ivlx", {}, "en_US", false, "missing.ivlx\" does not exist."},
        TFailureCase{"not-a-zip.ivlx", {}, "en_US", false, "is not an iVLX file: it is not a ZIP archive"},
        TFailureCase{"no-export.ivlx", {}, "en_US", false, "Exported data not exist in"},
        TFailureCase{"damaged.ivlx",
                     {},
                     "en_US",
                     false,
                     "in \"" VLX_IVLX_FIXTURES "/damaged.ivlx\": the archive is damaged"},
        TFailureCase{"utf8-password.ivlx", QStringLiteral("wrong"), "en_US", false,
                     "Wrong file password for"},
        TFailureCase{"utf8-password.ivlx", {}, "en_US", false, "is protected by a password"},
        // The CP1250 password has letters that Windows-1252 lacks: an English user cannot open it.
        TFailureCase{"ansi-password.ivlx", Password, "en_US", false, "Wrong file password for"},
        TFailureCase{"unknown-method.ivlx", QStringLiteral("pw"), "en_US", false,
                     "is packed or encrypted in a way that cannot be read"},
        TFailureCase{"bad-json.ivlx", {}, "en_US", false, "JSON parsing error on"},
        TFailureCase{"bad-utf8.ivlx", {}, "en_US", false, "Wrong encoding.\r\nCannot load"},
        TFailureCase{"no-template.ivlx", {}, "en_US", true, "a record in \"A\" has no \"template\""},
        TFailureCase{"no-content.ivlx", {}, "en_US", true, "\"A\" has neither \"records\" nor \"safeboxes\""},
        TFailureCase{"too-deep.ivlx", {}, "en_US", true, "nested deeper than 32 levels"}));

TEST(IVLXLoaderTest, DocumentWithoutProductHoldsNothing) {
    TLoad load(QStringLiteral("no-product.ivlx"));
    EXPECT_TRUE(load.Run());
    EXPECT_TRUE(load.Errors.isEmpty());
    EXPECT_EQ(load.Loader->RootDir()->SubDirCount(), 0);
}

TEST(IVLXLoaderTest, EntriesAboveTheCapAreRefusedBeforeReading) {
    TLoad document(QStringLiteral("plain.ivlx"));
    document.Loader->SetMaxDocumentSize(1000);
    EXPECT_FALSE(document.Loader->LoadTree());
    ASSERT_EQ(document.Errors.size(), 1);
    EXPECT_TRUE(document.Errors[0].contains("\"export.vlx\" in")) << document.Errors[0].toStdString();
    EXPECT_TRUE(document.Errors[0].contains("is too large (3785 bytes, at most 1000 are read)"))
        << document.Errors[0].toStdString();

    // A file content above the cap: the record makes no object and stays unsent.
    TLoad file(QStringLiteral("plain.ivlx"));
    ASSERT_TRUE(file.Run());
    file.Loader->SetMaxFileSize(1499);
    EXPECT_EQ(file.Record("Server cert")->CreateVlxObject(), nullptr);
    ASSERT_EQ(file.Errors.size(), 1);
    EXPECT_TRUE(file.Errors[0].contains("server.p12\" in")) << file.Errors[0].toStdString();
    file.Loader->SetMaxFileSize(1500);
    EXPECT_NE(file.Record("Server cert")->CreateVlxObject(), nullptr);
}

TEST(IVLXLoaderTest, DemoSampleLoadsWithItsPassword) {
    TiVLXLoader loader(QStringLiteral(VLX_DEMO_DIR "/demo.ivlx"));
    QStringList errors;
    loader.OnError = [&](const QString& message) { errors << message; };
    loader.SetPassword(QStringLiteral("demo-ivlx"));
    ASSERT_TRUE(loader.LoadTree() && loader.Load(nullptr)) << errors.join(u'\n').toStdString();
    EXPECT_EQ(loader.Count(), 6);
    EXPECT_EQ(SubNames(loader.RootDir()), (QStringList{"Exported Group", "Exported Personal"}));
    for (const auto& record : loader.ImportedRecords())
        EXPECT_NE(record->CreateVlxObject(), nullptr) << record->Title().toStdString();
    EXPECT_TRUE(errors.isEmpty());
}
