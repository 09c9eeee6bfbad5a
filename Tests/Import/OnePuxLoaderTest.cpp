// The 1PUX loader: vaults as folders (same-named ones too), every kind of item
// down to the JSON its server object sends, and damaged archives.
// The archives are made by Tests/Fixtures/OnePux/make-fixtures.sh.

#include "Import.OnePassword.h"
#include "KeePassTestSupport.h"
#include "VLX.Json.h"

#include <QLocale>

using namespace Import;
using namespace KeePassTest;
using namespace VLX;

namespace {

QString Fixture(const char* name) {
    return QStringLiteral(VLX_ONEPUX_FIXTURES "/") + QString::fromLatin1(name);
}

const QString SharedOne = QStringLiteral("Shared (6B3770626D6334786772683270746E6B)");
const QString SharedTwo = QStringLiteral("Shared (7471336870726B787364356F666D6372)");

QStringList DisplayNames(const TCommonLoader& loader) {
    QStringList names;
    for (int i = 0; i < loader.RootDir()->SubDirCount(); ++i)
        names << loader.RootDir()->SubDir(i)->GetName();
    return names;
}

// As the 1Password page runs it: the vaults, the choice, Clear, the items.
bool LoadLikeThePage(T1PUXLoader& loader, const QStringList& chosen) {
    if (!LoadOnePassword(loader, {}, true))
        return false;
    loader.RootDir()->CreateUniqueSubdirNames();
    loader.Clear();
    return LoadOnePassword(loader, chosen, false);
}

QStringList Names(const TCommonLoader& loader) {
    QStringList names;
    for (const auto& record : loader.ImportedRecords())
        names << record->UnrepeatableName() + record->GridPath();
    return names;
}

TImportedRecord* ByName(const TCommonLoader& loader, const QString& name) {
    for (const auto& record : loader.ImportedRecords())
        if (record->UnrepeatableName() == name)
            return record.get();
    return nullptr;
}

std::string ObjectJson(const TImportedRecord& record) {
    TVlxSaveOptions options;
    options.FileContent = true;
    const auto object = record.CreateVlxObject();
    return object ? JSONBytes(*object, options).toStdString() : std::string("(none)");
}

struct OnePuxFixture : ::testing::Test {
    T1PUXLoader loader{Fixture("sample.1pux")};
    TErrors errors;
    QLocale saved;
    void SetUp() override {
        errors.Attach(loader);
        // Date fields follow the short date format of the locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved); }
};

#define STAMPS "Created 2024 Mar 05  14:03:07\\nLast modified 2024 Mar 05  14:03:07\\n"

struct TObjectCase {
    const char* Name;
    const char* Json;
};

// Every kind the sample holds, as sent to the server.
const TObjectCase ObjectCases[] = {
    // Login: designated password only; the other concealed section fields, the
    // one-time code and the password-typed login field are hidden lines; the
    // literal backslash-n of the notes stays.
    {"Mail",
     R"({"template":"account-sec","name":"Mail","description":"Login Credentials","tags":"mail,work",)"
     R"("note":"first line\nC:\\new folder\\notes.txt\nsubtitle=alice\nremember=yes\n\n)"
     R"(Created 2024 Mar 05  14:03:07\nLast modified 2024 Mar 05  15:03:07\n","site":"",)"
     R"("sec-note":"\npin=4321\none-time password=otpauth://totp/mail?secret=AAAA\nrecovery code=rc-1\n)"
     R"(old password=pw-old\n","site":"https://mail.example.com/login","password":"pw-main",)"
     R"("passwordRe":"pw-main","attributes":{"passwordPattern":"","sec-serverAddress":"https://mail.example.com",)"
     R"("sec-loginName":"alice","sec-note":"\npin=4321\none-time password=otpauth://totp/mail?secret=AAAA\n)"
     R"(recovery code=rc-1\nold password=pw-old\n"}})"},
    // Password item: details.password.
    {"Router admin",
     R"({"template":"account","name":"Router admin","description":"Password","tags":"","note":")" STAMPS
     R"(","site":"","site":"","password":"router-pw","passwordRe":"router-pw","loginName":"",)"
     R"("serverAddress":"","attributes":{"passwordPattern":""}})"},
    // Blank title: named by the first bytes of its uuid "i08"; archived, still read.
    {"69303800000000000000000000000000",
     R"({"template":"account","name":"69303800000000000000000000000000","description":"Login Credentials",)"
     R"("tags":"","note":"","site":"","site":"","password":"","passwordRe":"","loginName":"bob",)"
     R"("serverAddress":"","attributes":{"passwordPattern":""}})"},
    // Same title and login name: told apart by uuid.
    {"Shop (73686F702D6F6E650000000000000000)",
     R"j({"template":"account","name":"Shop (73686F702D6F6E650000000000000000)",)j"
     R"("description":"Login Credentials","tags":"","note":")" STAMPS
     R"(","site":"","site":"","password":"s1","passwordRe":"s1","loginName":"carol","serverAddress":"",)"
     R"("attributes":{"passwordPattern":""}})"},
    // Card: the four card fields only in the card, every other line once, the
    // item's password kept as a hidden line.
    {"Visa",
     R"({"template":"ccard","name":"Visa","description":"Credit card","tags":"",)"
     R"("note":"subtitle=4111 **** 1111\n\n)" STAMPS R"(","site":"",)"
     R"("sec-note":"\ncardholder name=Jane Doe\ntype=visa\nvalid from=2024-01-15\nAdditional Details:\n)"
     R"(issuing bank=Example Bank\npassword=card-web-pw\n","attributes":{"number":"4111111111111111",)"
     R"("expiration":"2030-12-15","cvv":"123","pin":"9876","sec-note":"\ncardholder name=Jane Doe\ntype=visa\n)"
     R"(valid from=2024-01-15\nAdditional Details:\nissuing bank=Example Bank\npassword=card-web-pw\n"}})"},
    // Identity: a date, a true, a null, an address's parts, an untitled list.
    {"Jane identity",
     R"({"template":"account-sec","name":"Jane identity","description":"Identitiy","tags":"","note":")" STAMPS
     R"(","site":"","sec-note":"\nIdentification:\nfirst name=Jane\nbirth date=1/1/80\nverified=true\n)"
     R"(nickname=\n_\nAddress:\n__street=1 Main St\n__city=Town\n__country=us\n__zip=12345\n__phone=111\n)"
     R"(__phone=222\n","site":"","password":"","passwordRe":"","attributes":{"passwordPattern":"",)"
     R"("sec-serverAddress":"","sec-loginName":"","sec-note":"\nIdentification:\nfirst name=Jane\n)"
     R"(birth date=1/1/80\nverified=true\nnickname=\n_\nAddress:\n__street=1 Main St\n)"
     R"(__city=Town\n__country=us\n__zip=12345\n__phone=111\n__phone=222\n"}})"},
    // Document: its own file; the first concealed field is the password, which
    // stays in the secret note next to the other hidden line.
    {"Passport scan",
     R"({"template":"file","name":"Passport scan","description":"Document","tags":"","note":")" STAMPS
     R"(","site":"","sec-note":"\nother=x2\n\n\nPassword=doc-pw","attributes":{"file":"scan.pdf",)"
     R"("sec-note":"\nother=x2\n\n\nPassword=doc-pw"},"content":"UERGLUNPTlRFTlQ="})"},
    // A document with a certificate and a further file becomes two records.
    {"VPN cert[1]",
     R"({"template":"cert","name":"VPN cert[1]","description":"Document","tags":"","note":")" STAMPS
     R"(","site":"","sec-note":"","content":"MIIBAg==","attributes":{"alias":"","file":"client.p12",)"
     R"("filePassword":"p12-pw","sec-note":""}})"},
    {"VPN cert[2]",
     R"({"template":"file","name":"VPN cert[2]","description":"Document","tags":"","note":")" STAMPS
     R"(","site":"","sec-note":"\nPassword=p12-pw","attributes":{"file":"readme.txt",)"
     R"("sec-note":"\nPassword=p12-pw"},"content":"aGVsbG8="})"},
};

} // namespace

TEST_F(OnePuxFixture, GroupsPassMakesOneFolderPerVault) {
    ASSERT_TRUE(loader.LoadTree());
    EXPECT_EQ(loader.LoadState(), lsNone);
    EXPECT_EQ(TopFolderNames(loader), QStringList({"Private", "Shared", "Shared"}));
    // Same-named vaults are told apart by their uuid's first bytes.
    EXPECT_EQ(DisplayNames(loader), QStringList({"Private", SharedOne, SharedTwo}));
    EXPECT_EQ(loader.Count(), 0);
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(OnePuxFixture, ChosenVaultsAreMatchedByIdentity) {
    const struct {
        QStringList chosen;
        QStringList names;
    } cases[] = {
        {{SharedTwo}, {"Chat (Shared)"}},
        {{SharedOne}, {"Wiki (Shared)"}},
        {{SharedOne, SharedTwo}, {"Chat (" + SharedTwo + ")", "Wiki (" + SharedOne + ")"}},
        {{"Shared"}, {}},
    };
    for (const auto& c : cases) {
        T1PUXLoader page(Fixture("sample.1pux"));
        ASSERT_TRUE(LoadLikeThePage(page, c.chosen)) << c.chosen.join(u'|').toStdString();
        page.AdjustRecords();
        page.SortRecords();
        EXPECT_EQ(Names(page), c.names) << c.chosen.join(u'|').toStdString();
    }
}

TEST_F(OnePuxFixture, FoldersChosenWithoutClearWorkToo) {
    ASSERT_TRUE(LoadBothPasses(loader, {SharedTwo}));
    ASSERT_EQ(loader.Count(), 1);
    EXPECT_EQ(loader.Record(0)->Title(), "Chat");
    EXPECT_EQ(loader.Record(0)->Parent(), loader.RootDir()->SubDir(2));
}

TEST_F(OnePuxFixture, EveryKindBecomesItsServerObject) {
    int statusCalls = 0;
    loader.OnLoaderStatus = [&](TCommonLoader*, bool) { ++statusCalls; };
    ASSERT_TRUE(LoadLikeThePage(loader, {}));
    EXPECT_EQ(loader.LoadState(), lsNone);
    // The item without details gives no record.
    EXPECT_EQ(statusCalls, 13);
    loader.AdjustRecords();
    loader.SortRecords();
    EXPECT_EQ(Names(loader),
              QStringList({"69303800000000000000000000000000 (Private)", "Chat (" + SharedTwo + ")",
                           "Deploy key (Private)", "Jane identity (Private)", "Mail (Private)",
                           "Mystery (Private)", "Passport scan (Private)", "Router admin (Private)",
                           "Shop (73686F702D6F6E650000000000000000) (Private)",
                           "Shop (73686F702D74776F0000000000000000) (Private)", "Visa (Private)",
                           "VPN cert[1] (Private)", "VPN cert[2] (Private)", "Wiki (" + SharedOne + ")"}));
    for (const TObjectCase& c : ObjectCases) {
        const TImportedRecord* record = ByName(loader, QString::fromUtf8(c.Name));
        ASSERT_NE(record, nullptr) << c.Name;
        EXPECT_EQ(ObjectJson(*record), c.Json) << c.Name;
    }
    EXPECT_EQ(ByName(loader, "Deploy key")->Description(), "SSH Key");
    EXPECT_EQ(ByName(loader, "Mystery")->Description(), "Login Credentials");
    // The card's data stays on the record: a second object is the same.
    const TImportedRecord* card = ByName(loader, "Visa");
    EXPECT_EQ(ObjectJson(*card), ObjectJson(*card));
    EXPECT_TRUE(card->CreateVlxObject()->Mark());
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST(OnePuxDamaged, ArchivesThatCannotBeReadSayWhy) {
    const struct {
        const char* file;
        bool treeLoads;
        const char* message;
    } cases[] = {
        {"not-a-zip.1pux", false, "File \"%1\" is not valid 1PUX file."},
        {"no-such-file.1pux", false, "File \"%1\" is not valid 1PUX file."},
        {"no-export-data.1pux", false, "Exported data not exist in \"%1\""},
        {"bad-json.1pux", false, "JSON parsing error on \"%1\""},
        {"bad-vault.1pux", false, "JSON parsing error on \"%1\""},
        {"huge-entry.1pux", false,
         "Cannot read \"export.data\" from \"%1\": it is too large (2147483648 bytes)"},
        {"missing-file.1pux", true, "File \"lost.pdf\" of item \"Lost scan\" is missing in \"%1\""},
    };
    for (const auto& c : cases) {
        const QString path = Fixture(c.file);
        T1PUXLoader loader(path);
        TErrors errors;
        errors.Attach(loader);
        EXPECT_EQ(loader.LoadTree(), c.treeLoads) << c.file;
        if (c.treeLoads) {
            loader.Clear();
            EXPECT_FALSE(loader.Load(nullptr)) << c.file;
        }
        EXPECT_EQ(errors.Messages, QStringList(QString::fromUtf8(c.message).arg(path))) << c.file;
        EXPECT_EQ(loader.LoadState(), lsNone) << c.file;
    }
}

TEST(OnePuxDamaged, ADamagedFileGivesNoObjectAndAMessage) {
    const QString path = Fixture("damaged-file.1pux");
    T1PUXLoader loader(path);
    TErrors errors;
    errors.Attach(loader);
    ASSERT_TRUE(LoadBothPasses(loader));
    loader.AdjustRecords();
    const TImportedRecord* scan = nullptr;
    for (const auto& record : loader.ImportedRecords())
        if (record->Title() == "Passport scan")
            scan = record.get();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->CreateVlxObject(), nullptr);
    EXPECT_EQ(
        errors.Messages,
        QStringList(QStringLiteral("Cannot read \"files/doc1__scan.pdf\" from \"%1\": CRC error").arg(path)));
}

TEST(OnePuxCategories, CodesGiveDescriptions) {
    const std::pair<const char*, const char*> cases[] = {
        {"001", "Login Credentials"}, {"002", "Credit card"},   {"004", "Identitiy"},
        {"005", "Password"},          {"006", "Document"},      {"108", "Socal Security Number"},
        {"114", "SSH Key"},           {"115", "Crypto Wallet"}, {"116", "Login Credentials"},
        {"", "Login Credentials"},
    };
    for (const auto& [code, description] : cases)
        EXPECT_EQ(T1PUXLoader::CategoryDescription(code), description) << code;
}

TEST(OnePuxRecord, ACardWithOnlyCardFieldsHasNoSecretNote) {
    T1PUXLoader loader(QStringLiteral("unused.1pux"));
    T1PUXImportedRecord record(&loader, nullptr);
    record.SetTitle(QStringLiteral("Card"));
    record.HiddenFields() << "Number=4111"
                          << "expiry date=2030-12-15"
                          << "verification number=123"
                          << "PIN=9876";
    record.SetCreditCard();
    EXPECT_EQ(
        ObjectJson(record),
        R"({"template":"ccard","name":"Card","description":"","tags":"","note":"","site":"","sec-note":"",)"
        R"("attributes":{"number":"4111","expiration":"2030-12-15","cvv":"123","pin":"9876","sec-note":""}})");
    EXPECT_EQ(record.HiddenCount(), 4);
}
