// The KeePass 2 XML loader: folders, entries, attachments, record kinds, the
// recycle bin, and unreadable sources.

#include "Import.KeeDb.XmlNodes.h"
#include "KeePassTestSupport.h"

using namespace Import;
using namespace KeePassTest;
using namespace VLX;

namespace {

const QByteArray TopUUID = "EBESExQVFhcYGRobHB0eHw==";
const QByteArray PemText = "-----BEGIN CERTIFICATE-----\nMIIBfixture\n-----END CERTIFICATE-----\n";

QByteArray Entry(const QByteArray& title, const QByteArray& more = QByteArray()) {
    return "<Entry><String><Key>Title</Key><Value>" + title + "</Value></String>" + more + "</Entry>";
}

QByteArray Group(const QByteArray& uuid, const QByteArray& name, const QByteArray& body) {
    return "<Group><UUID>" + uuid + "</UUID><Name>" + name + "</Name>" + body + "</Group>";
}

// A database whose top group "Top" holds the body.
QByteArray Database(const QByteArray& topBody, const QByteArray& meta = QByteArray()) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Meta>" + meta + "</Meta><Root>" +
           Group(TopUUID, "Top", topBody) + "</Root></KeePassFile>";
}

QStringList Tags(const TImportedRecord& record) {
    return record.TagList().Tags();
}

struct SampleFixture : ::testing::Test {
    TXmlLoader loader{KeePassFixture("sample.xml")};
    TErrors errors;
    void SetUp() override { errors.Attach(loader); }
};

} // namespace

TEST(KeePassRecordKind, CertificatesAreKnownByExtension) {
    const struct {
        const char* name;
        bool certificate;
    } cases[] = {
        {"server.pem", true}, {"CLIENT.Key", true}, {"archive.tar.pfx", true},
        {".crt", true},       {"notes.txt", false}, {"a.pe", false},
        {"pem", false},       {"x.pemx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCertificateFile(c.name), c.certificate) << c.name;
}

TEST_F(SampleFixture, GroupsPassBuildsFoldersAndCountsEntries) {
    ASSERT_TRUE(loader.LoadTree());
    EXPECT_EQ(loader.LoadState(), lsNone);
    // The root takes the top group; its entries get a folder of the same name.
    EXPECT_EQ(loader.RootDir()->PureName(), "Database");
    EXPECT_EQ(loader.RootDir()->UUId().ToString(), "101112131415161718191A1B1C1D1E1F");
    // Papierkorb is the recycle bin named in Meta, "recycle BIN" goes by its name.
    EXPECT_EQ(TopFolderNames(loader), QStringList({"Database", "Web", "Recycle Bins"}));
    TDirectory* top = loader.RootDir()->SubDir(0);
    EXPECT_EQ(top->UUId(), loader.RootDir()->UUId());
    EXPECT_EQ(top->NumOfEntries(false), 1);
    // The group with the zero UUID is no folder: its entry counts for Web.
    EXPECT_EQ(loader.RootDir()->SubDir(1)->SubDirCount(), 0);
    EXPECT_EQ(loader.RootDir()->SubDir(1)->NumOfEntries(false), 3);
    EXPECT_EQ(loader.RootDir()->SubDir(2)->NumOfEntries(false), 1);
    EXPECT_EQ(loader.RootDir()->NumOfEntries(false), 5);
    EXPECT_EQ(loader.Count(), 0);
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(SampleFixture, EntriesPassReadsFieldsTimesAndAttachments) {
    int statusCalls = 0;
    loader.OnLoaderStatus = [&](TCommonLoader* sender, bool flag) {
        EXPECT_EQ(sender, &loader);
        EXPECT_TRUE(flag);
        ++statusCalls;
    };
    ASSERT_TRUE(LoadBothPasses(loader));
    EXPECT_EQ(loader.LoadState(), lsNone);
    EXPECT_EQ(loader.Count(), 5);
    EXPECT_EQ(statusCalls, 5);

    // History versions are not read: one Router only, with its current title.
    auto* router = FindRecord(loader, "Router");
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(FolderPath(*router), "Database");
    EXPECT_EQ(router->UUId().ToString(), "808182838485868788898A8B8C8D8E8F");
    EXPECT_EQ(router->UserName(), "admin");
    EXPECT_EQ(router->Password(), "r0uter"); // key "password" in lower case
    EXPECT_EQ(router->URL(), "http://192.168.1.1");
    EXPECT_EQ(router->Notes(), "first line\nsecond line");
    EXPECT_EQ(router->StringFields(), QStringList({"Model=XR-500"}));
    EXPECT_EQ(Tags(*router), QStringList({"home office", "net", "wifi"}));
    const QDateTime created(QDate(2024, 3, 5), QTime(13, 3, 7), Qt::UTC);
    EXPECT_EQ(router->Creation(), created);
    // Shown in local time: the wall clock of the local zone at that moment.
    EXPECT_EQ(router->Creation().offsetFromUtc(), created.toLocalTime().offsetFromUtc());
    EXPECT_EQ(router->LastMod(), QDateTime(QDate(2024, 3, 6), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(router->LastAccess().isValid());
    EXPECT_EQ(router->GetVlxType(), vlxAccount);

    auto* mail = FindRecord(loader, "Mail");
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(FolderPath(*mail), "Web");
    EXPECT_EQ(mail->Password(), "m&il");
    EXPECT_EQ(mail->HiddenFields(), QStringList({"PIN=1234"}));
    EXPECT_TRUE(mail->StringFields().isEmpty());
    EXPECT_EQ(mail->GetVlxType(), vlxAccountSec);

    ASSERT_NE(FindRecord(loader, "Inner"), nullptr);
    EXPECT_EQ(FolderPath(*FindRecord(loader, "Inner")), "Web");
    ASSERT_NE(FindRecord(loader, "Kept"), nullptr);
    EXPECT_EQ(FindRecord(loader, "Deleted"), nullptr);
    EXPECT_EQ(FindRecord(loader, "Also deleted"), nullptr);

    ASSERT_EQ(loader.BinList().size(), 2);
    EXPECT_EQ(loader.BinList()[0], PemText); // gzip inflated
    EXPECT_EQ(loader.BinList()[1], "plain attachment\n");
    auto* files = FindRecord(loader, "Files");
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->GetFilesCount(), 2);
    EXPECT_EQ(files->GetFile(0).Filename, "server.pem");
    EXPECT_EQ(files->GetFile(0).BinaryIdx, 0);
    EXPECT_EQ(files->GetFile(1).Filename, "notes.txt");
    EXPECT_EQ(files->GetFile(1).BinaryIdx, 1);
    EXPECT_TRUE(errors.Messages.isEmpty());
}

TEST_F(SampleFixture, SplitRecordsBecomeCertificateAndFileObjects) {
    ASSERT_TRUE(LoadBothPasses(loader));
    loader.AdjustRecords();
    loader.SortRecords();
    ASSERT_EQ(loader.Count(), 6);

    auto* certificate = loader.Record(0);
    auto* file = loader.Record(1);
    ASSERT_EQ(certificate->UnrepeatableName(), "Files[1]");
    ASSERT_EQ(file->UnrepeatableName(), "Files[2]");
    EXPECT_EQ(certificate->GetVlxType(), vlxCertificate);
    EXPECT_EQ(file->GetVlxType(), vlxFile);
    EXPECT_EQ(file->Parent(), certificate->Parent());

    const auto certObject = certificate->CreateVlxObject();
    auto* cert = dynamic_cast<TVlxCertificate*>(certObject.get());
    ASSERT_NE(cert, nullptr);
    EXPECT_TRUE(cert->Mark());
    EXPECT_EQ(cert->GetFilename(), "server.pem");
    EXPECT_EQ(cert->FilePassword(), "pem-pass");
    EXPECT_EQ(cert->Stream(), &loader.BinList()[0]); // borrowed from the pool
    EXPECT_FALSE(cert->OwnStream());

    const auto fileObject = file->CreateVlxObject();
    ASSERT_EQ(fileObject->GetObjType(), vlxFile);
    auto* plain = static_cast<TVlxFile*>(fileObject.get());
    EXPECT_EQ(plain->GetFilename(), "notes.txt");
    EXPECT_EQ(plain->Stream(), &loader.BinList()[1]);
    EXPECT_TRUE(plain->SecNote().contains("Password=pem-pass"));

    const auto mailObject = FindRecord(loader, "Mail")->CreateVlxObject();
    auto* mail = dynamic_cast<TVlxSecAccount*>(mailObject.get());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->SecLoginName(), "alice");
    EXPECT_TRUE(mail->SecNote().contains("PIN=1234"));

    const auto routerObject = FindRecord(loader, "Router")->CreateVlxObject();
    auto* router = dynamic_cast<TVlxAccount*>(routerObject.get());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->LoginName(), "admin");
    EXPECT_TRUE(router->Note().contains("Model=XR-500"));
    EXPECT_TRUE(router->Mark());
}

TEST_F(SampleFixture, AllowedFoldersLimitTheEntriesPass) {
    ASSERT_TRUE(LoadBothPasses(loader, {"Web"}));
    QStringList titles;
    for (const auto& record : loader.ImportedRecords())
        titles << record->Title();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Files", "Inner", "Mail"}));
    EXPECT_TRUE(loader.RootDir()->SubDir(1)->Marked());
    EXPECT_FALSE(loader.RootDir()->SubDir(0)->Marked());
}

TEST_F(SampleFixture, AnotherEntriesPassReplacesTheRecords) {
    ASSERT_TRUE(LoadBothPasses(loader));
    ASSERT_TRUE(loader.Load(nullptr));
    EXPECT_EQ(loader.Count(), 5);
    EXPECT_EQ(loader.RootDir()->NumOfEntries(false), 5);
    EXPECT_EQ(loader.BinList().size(), 2);
}

TEST(KeePassXmlMends, TopGroupWithoutSubGroupsKeepsItsEntries) {
    // The layout the client gives a new database; reading it with and without a
    // folder choice must give both entries.
    for (const QStringList& allowed : {QStringList(), QStringList({"Passwords"})}) {
        TXmlLoader loader(KeePassFixture("keepassxc-top-only.xml"));
        ASSERT_TRUE(loader.LoadTree());
        EXPECT_EQ(TopFolderNames(loader), QStringList({"Passwords"}));
        EXPECT_EQ(loader.RootDir()->SubDir(0)->NumOfEntries(false), 2);
        loader.RootDir()->CreateUniqueSubdirNames();
        loader.AddAllowedDirs(allowed);
        ASSERT_TRUE(loader.Load(nullptr)) << allowed.join(",").toStdString();
        ASSERT_EQ(loader.Count(), 2);
        for (const auto& record : loader.ImportedRecords())
            EXPECT_EQ(record->Parent(), loader.RootDir()->SubDir(0));
        EXPECT_EQ(FindRecord(loader, "Second")->Password(), "two");
    }
}

TEST(KeePassXmlMends, TagsSplitAtSemicolonsAndCommas) {
    const struct {
        QByteArray text;
        QStringList tags;
    } cases[] = {
        {"work;home", {"home", "work"}},
        {"my tag", {"my tag"}},
        {" a , b ;; c ", {"a", "b", "c"}},
        {"x  y,z;x  y", {"x  y", "z"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TXmlFile xml(Database(Entry("T", "<Tags>" + c.text + "</Tags>")));
        TXmlLoader loader(xml.Path());
        ASSERT_TRUE(LoadBothPasses(loader));
        EXPECT_EQ(Tags(*FindRecord(loader, "T")), c.tags) << c.text.constData();
    }
}

TEST(KeePassXmlMends, RecycleBinNamedInMetaIsSkippedWhileEnabled) {
    const QByteArray binUUID = "MDEyMzQ1Njc4OTo7PD0+Pw==";
    const QByteArray body =
        Group(binUUID, "Papierkorb", Entry("Gone")) + Group("ICEiIyQlJicoKSorLC0uLw==", "Web", Entry("Here"));
    const struct {
        QByteArray enabled;
        bool read;
    } cases[] = {
        {"<RecycleBinEnabled>True</RecycleBinEnabled>", false},
        {"", false},
        {"<RecycleBinEnabled>false</RecycleBinEnabled>", true},
    };
    for (const auto& c : cases) {
        TXmlFile xml(Database(body, c.enabled + "<RecycleBinUUID>" + binUUID + "</RecycleBinUUID>"));
        TXmlLoader loader(xml.Path());
        ASSERT_TRUE(LoadBothPasses(loader));
        EXPECT_EQ(TopFolderNames(loader).contains("Papierkorb"), c.read) << c.enabled.constData();
        EXPECT_EQ(FindRecord(loader, "Gone") != nullptr, c.read) << c.enabled.constData();
        EXPECT_NE(FindRecord(loader, "Here"), nullptr);
    }
}

TEST(KeePassXmlExport, ClientExportWithBinaryTimesLoads) {
    TXmlLoader loader(KeePassFixture("keepassxc-export.xml"));
    ASSERT_TRUE(LoadBothPasses(loader));
    EXPECT_EQ(TopFolderNames(loader), QStringList({"Passwords", "Web"}));
    ASSERT_EQ(loader.Count(), 2);
    auto* router = FindRecord(loader, "Router");
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(FolderPath(*router), "Passwords");
    EXPECT_EQ(router->Password(), "top-secret");
    // KDBX 4 exports carry times as Base64 seconds since year 1.
    EXPECT_EQ(router->Creation(), QDateTime(QDate(2026, 12, 12), QTime(21, 22, 31), Qt::UTC));
    auto* mail = FindRecord(loader, "Mail");
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(FolderPath(*mail), "Web");
    EXPECT_EQ(mail->URL(), "https://mail.example");
    EXPECT_EQ(mail->Notes(), "first line");
}

TEST(KeePassXmlEntries, AttachmentReferencesNeedANameAndAPoolSlot) {
    const QByteArray meta = "<Binaries><Binary ID=\"0\">QQ==</Binary></Binaries>";
    const QByteArray binaries = "<Binary><Key>ok.txt</Key><Value Ref=\"0\"/></Binary>"
                                "<Binary><Key>beyond.txt</Key><Value Ref=\"1\"/></Binary>"
                                "<Binary><Key></Key><Value Ref=\"0\"/></Binary>"
                                "<Binary><Key>noref.txt</Key><Value/></Binary>";
    TXmlFile xml(Database(Entry("E", binaries), meta));
    TXmlLoader loader(xml.Path());
    ASSERT_TRUE(LoadBothPasses(loader));
    auto* entry = FindRecord(loader, "E");
    ASSERT_EQ(entry->GetFilesCount(), 1);
    EXPECT_EQ(entry->GetFile(0).Filename, "ok.txt");
    EXPECT_EQ(loader.BinList()[0], "A");
}

TEST(KeePassXmlEntries, PoolGrowsToTheHighestIdWithEmptySlots) {
    const QByteArray packed =
        "H4sIAAAAAAACA9PVBQInV3dPPwVn16AQTzdPZ8cQV5CgLpevp6dTWmZFSWlRKhdYxNXPBVMVAEPFxsVCAAAA";
    TXmlFile xml(Database(Entry("E", "<Binary><Key>a.pe</Key><Value Ref=\"5\"/></Binary>"),
                          "<Binaries><Binary ID=\"5\" Compressed=\"1\">" + packed +
                              "</Binary>"
                              "<Binary ID=\"2\" Compressed=\"True\">QUJD</Binary>"
                              "<Binary ID=\"x\">QQ==</Binary></Binaries>"));
    TXmlLoader loader(xml.Path());
    ASSERT_TRUE(LoadBothPasses(loader));
    ASSERT_EQ(loader.BinList().size(), 6);
    // Slot 2 holds a damaged gzip stream, which gives no content.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(loader.BinList()[i].isEmpty()) << i;
    EXPECT_EQ(loader.BinList()[5], PemText);
    // Three characters with the dot are no certificate extension.
    EXPECT_EQ(FindRecord(loader, "E")->GetVlxType(), vlxFile);
}

TEST(KeePassXmlEntries, ValuesKeepBlanksAndNamesIgnoreCase) {
    const QByteArray strings =
        "<string><key>PassWord</key><value> </value></string>"
        "<String><Key>Token</Key><Value ProtectInMemory=\"TRUE\"><![CDATA[a<b]]></Value></String>"
        "<String><Key>Plain</Key><Value ProtectInMemory=\"no\">p</Value></String>";
    TXmlFile xml(Database(Entry("E", strings)));
    TXmlLoader loader(xml.Path());
    ASSERT_TRUE(LoadBothPasses(loader));
    auto* entry = FindRecord(loader, "E");
    EXPECT_EQ(entry->Password(), " ");
    EXPECT_EQ(entry->HiddenFields(), QStringList({"Token=a<b"}));
    EXPECT_EQ(entry->StringFields(), QStringList({"Plain=p"}));
}

TEST(KeePassXmlFailures, UnreadableOrForeignDocumentsSaySo) {
    const struct {
        QByteArray xml;
        const char* message;
    } cases[] = {
        {"<KeePassFile><Root><Group></Root></KeePassFile>", "is not readable XML: Start-end tags mismatch."},
        {"", "is not readable XML: No document element found."},
        {"<keepassfile><Root/></keepassfile>", "is no KeePass XML export: it has no KeePassFile element."},
        {"<html><body/></html>", "is no KeePass XML export: it has no KeePassFile element."},
        {"<KeePassFile><Meta/></KeePassFile>", "is no KeePass XML export: it has no Root element."},
    };
    for (const auto& c : cases) {
        TXmlFile xml(c.xml);
        TXmlLoader loader(xml.Path());
        TErrors errors;
        errors.Attach(loader);
        EXPECT_FALSE(loader.LoadTree()) << c.xml.constData();
        EXPECT_EQ(loader.LoadState(), lsNone);
        EXPECT_EQ(errors.Messages, QStringList("\"" + xml.Path() + "\" " + c.message)) << c.xml.constData();
    }
}

TEST(KeePassXmlFailures, BrokenEntryDiscardsThePartialLoadAndIsNamed) {
    TXmlFile xml(Database(Entry("First") + "<Entry/>" + Entry("Never")));
    TXmlLoader loader(xml.Path());
    TErrors errors;
    errors.Attach(loader);
    EXPECT_FALSE(LoadBothPasses(loader));
    EXPECT_EQ(loader.LoadState(), lsNone);
    EXPECT_EQ(loader.Count(), 0);
    for (int i = 0; i < loader.RootDir()->SubDirCount(); ++i)
        EXPECT_TRUE(loader.RootDir()->SubDir(i)->Records().empty());
    EXPECT_EQ(errors.Messages, QStringList("Loading \"" + xml.Path() +
                                           "\" stopped at entry 2 of group \"Top\"; nothing was loaded."));
}

// Crafted files that once cost the stack or gigabytes: each now loads or says
// why not, quickly and in little memory.
TEST(KeePassXmlFailures, CraftedFilesAreBounded) {
    const QByteArray nestedGroups = [] {
        QByteArray body;
        for (int i = 0; i < 50000; ++i)
            body += "<Group><UUID>" + TopUUID + "</UUID><Name>g</Name>";
        for (int i = 0; i < 50000; ++i)
            body += "</Group>";
        return body;
    }();
    const QByteArray deepName =
        QByteArray("<a>").repeated(300000) + "x" + QByteArray("</a>").repeated(300000);
    const QByteArray ref = "<Binary><Key>a.txt</Key><Value Ref=\"2000000000\"/></Binary>";
    const struct {
        const char* label;
        QByteArray xml;
        bool loads;
        QString message; // after the quoted file name
    } cases[] = {
        {"attachment ID of two thousand million",
         Database(Entry("E", ref), "<Binaries><Binary ID=\"2000000000\">QQ==</Binary></Binaries>"), false,
         ": attachment ID 2000000000 is out of range (the file has 1 attachments)."},
        {"attachment ID of 50 million",
         Database(Entry("E"), "<Binaries><Binary ID=\"50000000\">QQ==</Binary></Binaries>"), false,
         ": attachment ID 50000000 is out of range (the file has 1 attachments)."},
        {"reference beyond the pool, number too large for an integer",
         Database(Entry("E", ref + "<Binary><Key>b</Key><Value Ref=\"99999999999999\"/></Binary>")),
         true,
         {}},
        {"50,000 nested groups", Database(nestedGroups), false,
         ": groups are nested deeper than 512 levels."},
        {"300,000 nested elements in a name",
         "<KeePassFile><Root><Group><UUID>" + TopUUID + "</UUID><Name>" + deepName +
             "</Name><Group><UUID>AAECAwQFBgcICQoLDA0ODw==</UUID><Name>Sub</Name>" + Entry("E") +
             "</Group></Group></Root></KeePassFile>",
         true,
         {}},
    };
    for (const auto& c : cases) {
        TXmlFile xml(c.xml);
        TXmlLoader loader(xml.Path());
        TErrors errors;
        errors.Attach(loader);
        EXPECT_EQ(LoadBothPasses(loader), c.loads) << c.label;
        if (c.loads) {
            EXPECT_TRUE(errors.Messages.isEmpty()) << c.label;
            EXPECT_EQ(loader.Count(), 1) << c.label;
            EXPECT_LT(loader.BinList().size(), 2) << c.label;
        } else {
            EXPECT_EQ(errors.Messages, QStringList("\"" + xml.Path() + "\"" + c.message)) << c.label;
            EXPECT_EQ(loader.Count(), 0) << c.label;
        }
    }
}

TEST(KeePassXmlFailures, MissingFileIsReported) {
    const QString path = KeePassFixture("missing.xml");
    TXmlLoader loader(path);
    TErrors errors;
    errors.Attach(loader);
    EXPECT_FALSE(loader.LoadTree());
    EXPECT_FALSE(loader.Load(nullptr));
    ASSERT_EQ(errors.Messages.size(), 2);
    EXPECT_EQ(errors.Messages[0], QStringLiteral("File \"%1\" does not exist.").arg(path));
    EXPECT_TRUE(errors.Messages[1].startsWith("Cannot open file \"" + path + "\""))
        << errors.Messages[1].toStdString();
}

TEST(KeePassXmlGroupsPass, EntryContentsAreDroppedWhereTheMarkupIsPlain) {
    const struct {
        const char* label;
        QByteArray xml;
        QByteArray expected;
    } cases[] = {
        {"nested history, attribute with '>', any case",
         "<G><Entry a=\"x>y\"><S><K>T</K></S>"
         "<History><Entry><X/></Entry></History></Entry><entry>t</entry></G>",
         "<G><Entry a=\"x>y\"></Entry><entry></entry></G>"},
        {"comments and CDATA are not markup",
         "<?xml version=\"1.0\"?><G><!--<Entry>-->"
         "<Entry><![CDATA[</Entry>]]><!----><V>1</V></Entry><Entry/></G>",
         "<?xml version=\"1.0\"?><G><!--<Entry>--><Entry></Entry><Entry/></G>"},
        {"stops at a mismatched end tag, keeps the rest",
         "<G><Entry><A/></Entry><Entry><A></B></Entry><Entry>x</Entry></G>",
         "<G><Entry></Entry><Entry><A></B></Entry><Entry>x</Entry></G>"},
        {"end tag in another case", "<G><Entry>x</entry></G>", "<G><Entry>x</entry></G>"},
        {"attributes without a blank", "<G><Entry><A b=\"1\"c=\"2\"/></Entry></G>",
         "<G><Entry><A b=\"1\"c=\"2\"/></Entry></G>"},
        {"unclosed entry", "<G><Entry><A/>", "<G><Entry><A/>"},
        {"instruction inside an entry", "<G><Entry><?pi x?></Entry></G>", "<G><Entry><?pi x?></Entry></G>"},
        {"zero byte", QByteArray("<G><Entry>\0</Entry></G>", 23), QByteArray("<G><Entry>\0</Entry></G>", 23)},
        {"document type", "<!DOCTYPE G><G><Entry>x</Entry></G>", "<!DOCTYPE G><G><Entry>x</Entry></G>"},
        {"UTF-16", QByteArray(reinterpret_cast<const char*>(u"<G><Entry>x</Entry></G>"), 46),
         QByteArray(reinterpret_cast<const char*>(u"<G><Entry>x</Entry></G>"), 46)},
    };
    for (const auto& c : cases) {
        QByteArray xml = c.xml;
        xml.truncate(qsizetype(KeeXml::DropEntryContents(xml.data(), std::size_t(xml.size()))));
        EXPECT_EQ(xml, c.expected) << c.label;
    }
}

TEST(KeePassXmlGroupsPass, DroppedBytesAreWiped) {
    QByteArray xml = "<G><Entry><Value>secret</Value></Entry></G>";
    xml.detach();
    const char* data = xml.constData();
    const qsizetype size = xml.size();
    xml.truncate(qsizetype(KeeXml::DropEntryContents(xml.data(), std::size_t(size))));
    ASSERT_EQ(xml.constData(), data);
    ASSERT_EQ(xml, "<G><Entry></Entry></G>");
    EXPECT_EQ(QByteArray(data + xml.size(), size - xml.size()), QByteArray(size - xml.size(), '\0'));
}

TEST(KeePassXmlGroupsPass, FaultInsideAnEntryStillFailsTheGroupsPass) {
    TXmlFile xml(Database(Entry("A", "<Open>")));
    TXmlLoader loader(xml.Path());
    EXPECT_FALSE(loader.LoadTree());
}
