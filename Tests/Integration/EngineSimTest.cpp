// The engine against vaultik-sim: every method on the fixture database, reused
// and refused containers, refused records, duplicates and repeated runs. What
// arrived is read back from the server's store.

#include "EngineSimSupport.h"

#include "ImportedRecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Import;
using namespace enginetest;

namespace {

const QString Stamp = QStringLiteral("Engine test stamp");

struct TRun {
    std::unique_ptr<TCommonLoader> Loader = LoadFixture();
    VLX::TVlxClient Client;
    std::unique_ptr<TCommonImporter> Importer;
    TEvents Events;

    explicit TRun(vlxtest::VaultikSim& sim, const QString& user = QStringLiteral("importer")) {
        EXPECT_TRUE(Loader);
        EXPECT_TRUE(SignIn(Client, sim, user)) << Client.ErrorMsg().toStdString();
        NewImporter();
    }
    void NewImporter() {
        Importer = std::make_unique<TCommonImporter>(Loader.get());
        Events = {};
        Events.Attach(*Importer);
        Importer->PrepareForImport(false, Stamp);
    }
    void SpecifyBox(vlxtest::VaultikSim& sim, const QString& name, int parentId) {
        Importer->SetSpecifiedBoxName(name);
        Importer->SetSpecifiedBoxId(BoxId(sim, name));
        Importer->SetSpecifiedParentId(parentId);
    }
    // Tags checked as the import run does, then sent.
    bool Run(TImportMethod method, std::int32_t boxId = 0, std::int32_t parentId = 0) {
        bool mayCreate = Client.SafeBoxManager();
        VLX::TTagList missing;
        EXPECT_TRUE(Importer->CheckFreeTags(&Client, boxId, parentId, mayCreate, missing, nullptr));
        return Importer->Run(method, &Client);
    }
    TImportedRecord* Record(const QString& title) const {
        for (const auto& record : Loader->ImportedRecords())
            if (record->Title() == title)
                return record.get();
        return nullptr;
    }
};

} // namespace

struct TMethodCase {
    TImportMethod Method;
    bool Encryption;
    QStringList Paths;
};

void PrintTo(const TMethodCase& c, std::ostream* out) {
    *out << "method " << int(c.Method) << (c.Encryption ? " encrypted" : " plain");
}

class EngineMethodTest : public testing::TestWithParam<TMethodCase> {};

TEST_P(EngineMethodTest, SendsEveryRecordToItsPlannedBoxAndName) {
    const TMethodCase& c = GetParam();
    vlxtest::VaultikSim sim(SimConfig(), c.Encryption);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TRun run(sim);
    const int team = BoxId(sim, QStringLiteral("Team"));
    run.Importer->SetSpecifiedGroupName(QStringLiteral("Team"));
    run.Importer->SetSpecifiedGroupId(team);
    run.SpecifyBox(sim, QStringLiteral("Existing"), team);
    const std::int32_t tagBox = c.Method == imSpecifyBox     ? run.Importer->SpecifiedBoxId()
                                : c.Method == imSpecifyGroup ? team
                                                             : 0;

    ASSERT_TRUE(run.Run(c.Method, tagBox, c.Method == imSpecifyBox ? team : 0))
        << run.Client.ErrorMsg().toStdString();

    EXPECT_EQ(run.Importer->OK(), 12);
    EXPECT_EQ(run.Importer->Errors(), 0);
    EXPECT_EQ(run.Loader->CountOfMarked(), 0);
    EXPECT_EQ(run.Events.Unmarked, 12);
    const auto stored = StoredRecords(sim);
    QStringList paths = stored.keys();
    QStringList expected = c.Paths;
    expected.sort();
    EXPECT_EQ(paths, expected);
    for (const TStoredRecord& record : stored) {
        const QStringList lines = NoteLines(record.Fields);
        // The stamp is the last line of every note.
        ASSERT_GE(lines.size(), 2) << record.Path.toStdString();
        EXPECT_EQ(lines[lines.size() - 2], Stamp) << record.Path.toStdString();
        EXPECT_EQ(lines.last(), QString());
    }
    const auto alice = std::find_if(stored.begin(), stored.end(), [](const TStoredRecord& r) {
        return r.Fields["loginName"].toString() == QLatin1String("alice");
    });
    ASSERT_NE(alice, stored.end());
    EXPECT_EQ(alice->Fields["template"].toString(), QStringLiteral("account"));
    EXPECT_EQ(alice->Fields["password"].toString(), QStringLiteral("pw-alice"));
    EXPECT_EQ(alice->Fields["serverAddress"].toString(), QStringLiteral("https://alice.example"));
    EXPECT_EQ(NoteLines(alice->Fields).first(), QStringLiteral("note of Webmail"));
    const auto visa = std::find_if(stored.begin(), stored.end(), [](const TStoredRecord& r) {
        return r.Path.endsWith(QLatin1String("Visa"));
    });
    ASSERT_NE(visa, stored.end());
    EXPECT_EQ(visa->Fields["template"].toString(), QStringLiteral("account-sec"));
    EXPECT_EQ(visa->Fields["password"].toString(), QStringLiteral("pw-visa"));
    const auto db1 = std::find_if(stored.begin(), stored.end(), [](const TStoredRecord& r) {
        return r.Path.endsWith(QLatin1String("db1"));
    });
    ASSERT_NE(db1, stored.end());
    EXPECT_EQ(db1->Fields["tags"].toArray(), (QJsonArray{"newtag", "ops"}));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, EngineMethodTest,
    testing::Values(
        TMethodCase{imGenerateGroups,
                    true,
                    {"Vault/Vault Records/Router", "Mail (00A1)/Mail (00A1) Records/Webmail (alice)",
                     "Mail (00A1)/Mail (00A1) Records/Webmail (bob)",
                     "Mail (00A2)/Mail (00A2) Records/Webmail", "Work/Servers (00B1)/db1",
                     "Work/Servers (00B1)/Linux-root", "Work/Servers (00B1)/Linux-Shared (0008)",
                     "Work/Servers (00B1)/Linux-Shared (0009)", "Work/Servers (00B2)/db2",
                     "Work/Work Records/Printer", "Work/Work Records/VPN", "Cards/Cards Records/Visa"}},
        // Same-named top-level folders share one box under their pure name.
        TMethodCase{imGenerateBoxes,
                    false,
                    {"/Vault/Router", "/Mail/Webmail (alice)", "/Mail/Webmail (bob)", "/Mail/Webmail (carol)",
                     "/Work/VPN", "/Work/Servers-db1", "/Work/Servers-db2", "/Work/Servers-Linux-root",
                     "/Work/Servers-Linux-Shared (0008)", "/Work/Servers-Linux-Shared (0009)",
                     "/Work/Work Records-Printer", "/Cards/Visa"}},
        TMethodCase{imSpecifyGroup,
                    true,
                    {"Team/Vault/Router", "Team/Mail (00A1)/Webmail (alice)",
                     "Team/Mail (00A1)/Webmail (bob)", "Team/Mail (00A2)/Webmail", "Team/Work/VPN",
                     "Team/Work/Servers-db1", "Team/Work/Servers-db2", "Team/Work/Servers-Linux-root",
                     "Team/Work/Servers-Linux-Shared (0008)", "Team/Work/Servers-Linux-Shared (0009)",
                     "Team/Work/Work Records-Printer", "Team/Cards/Visa"}},
        TMethodCase{imSpecifyBox,
                    false,
                    {"Team/Existing/Vault-Router", "Team/Existing/Mail-Webmail (alice)",
                     "Team/Existing/Mail-Webmail (bob)", "Team/Existing/Mail-Webmail (carol)",
                     "Team/Existing/Work-VPN", "Team/Existing/Work-Servers-db1",
                     "Team/Existing/Work-Servers-db2", "Team/Existing/Work-Servers-Linux-root",
                     "Team/Existing/Work-Servers-Linux-Shared (0008)",
                     "Team/Existing/Work-Servers-Linux-Shared (0009)",
                     "Team/Existing/Work-Work Records-Printer", "Team/Existing/Cards-Visa"}}));

TEST(EngineSimTest, ExistingGroupAndBoxAreReusedWithoutCountingAnError) {
    const QJsonObject extra{
        {"boxes",
         QJsonArray{QJsonObject{{"name", "Cards"}, {"type", "SAFEBOX_GROUP"}, {"owner", "importer"}},
                    QJsonObject{{"name", "Cards Records"}, {"parent", "Cards"}, {"owner", "importer"}}}}};
    vlxtest::VaultikSim sim(SimConfig(extra));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const int cardsBox = BoxId(sim, QStringLiteral("Cards Records"));
    TRun run(sim);
    ASSERT_TRUE(run.Run(imGenerateGroups));
    EXPECT_EQ(run.Importer->OK(), 12);
    EXPECT_EQ(run.Importer->Errors(), 0);
    EXPECT_TRUE(run.Events.BoxErrors.isEmpty()) << run.Events.BoxErrors.join(u'\n').toStdString();
    EXPECT_EQ(run.Record(QStringLiteral("Visa"))->Action().Box.Id, cardsBox);
    EXPECT_TRUE(StoredRecords(sim).contains(QStringLiteral("Cards/Cards Records/Visa")));
}

TEST(EngineSimTest, ARefusedPromptOfAnEarlierAttemptDoesNotStopTheNextRun) {
    const QJsonObject extra{
        {"boxes",
         QJsonArray{QJsonObject{{"name", "Cards"}, {"type", "SAFEBOX_GROUP"}, {"owner", "importer"}},
                    QJsonObject{{"name", "Cards Records"}, {"parent", "Cards"}, {"owner", "importer"}}}}};
    vlxtest::VaultikSim sim(SimConfig(extra));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TRun run(sim);
    // Left over from a sign-in prompt turned down in an earlier attempt: the
    // reuse of the existing group (a 422) must not read as the user's abort.
    run.Importer->SetCanceled(true);
    ASSERT_TRUE(run.Run(imGenerateGroups));
    EXPECT_FALSE(run.Importer->Canceled());
    EXPECT_EQ(run.Importer->OK(), 12);
    EXPECT_TRUE(StoredRecords(sim).contains(QStringLiteral("Cards/Cards Records/Visa")));
}

TEST(EngineSimTest, HiddenBoxOfTheSameNameStopsEveryRecord) {
    // A private box of another user: the server will not say which one it is.
    const QJsonObject extra{
        {"boxes", QJsonArray{QJsonObject{{"name", "Vault"}, {"owner", "plain"}, {"privateBox", true}}}}};
    vlxtest::VaultikSim sim(SimConfig(extra));
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TRun run(sim);
    EXPECT_FALSE(run.Run(imGenerateBoxes));
    EXPECT_FALSE(run.Importer->FatalError());
    ASSERT_EQ(run.Events.BoxErrors.size(), 1);
    EXPECT_TRUE(run.Events.BoxErrors[0].startsWith(QStringLiteral("Safe Box Vault: ")))
        << run.Events.BoxErrors[0].toStdString();
    EXPECT_EQ(run.Importer->Errors(), 1);
    EXPECT_EQ(run.Importer->OK(), 0);
    EXPECT_EQ(run.Loader->CountOfMarked(), 12);
    EXPECT_TRUE(StoredRecords(sim).isEmpty());
}

struct TRefusalCase {
    bool ForceTag; // without: 422, the tag does not exist; with: 403, no right to make it
    bool Fatal;
    int OK, StillMarked;
};

void PrintTo(const TRefusalCase& c, std::ostream* out) {
    *out << (c.ForceTag ? "tag forced" : "tag not forced");
}

class EngineRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(EngineRefusalTest, RefusedRecordIsCountedAndOnlyAFatalRefusalEndsTheRun) {
    const TRefusalCase& c = GetParam();
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TRun run(sim, QStringLiteral("plain"));
    run.SpecifyBox(sim, QStringLiteral("Locked"), 0);
    bool mayCreate = run.Client.SafeBoxManager();
    VLX::TTagList missing;
    ASSERT_TRUE(run.Importer->CheckFreeTags(&run.Client, run.Importer->SpecifiedBoxId(), 0, mayCreate,
                                            missing, nullptr));
    ASSERT_FALSE(mayCreate);
    TImportedRecord* db1 = run.Record(QStringLiteral("db1"));
    db1->SetForceCreateTag(c.ForceTag);

    EXPECT_EQ(run.Importer->Run(imSpecifyBox, &run.Client), !c.Fatal);
    EXPECT_EQ(run.Importer->FatalError(), c.Fatal);
    EXPECT_EQ(run.Importer->Errors(), 1);
    ASSERT_EQ(run.Events.Errors.size(), 1);
    EXPECT_TRUE(run.Events.Errors[0].startsWith(QStringLiteral("Work-Servers-db1|") +
                                                QString::number(c.Fatal ? 403 : 422)))
        << run.Events.Errors[0].toStdString();
    EXPECT_EQ(run.Importer->OK(), c.OK);
    // Refused, it stays marked with the reason for another run.
    EXPECT_TRUE(db1->Marked());
    EXPECT_EQ(db1->SendResult().State, ssFailed);
    EXPECT_FALSE(db1->SendResult().Reason.isEmpty());
    EXPECT_EQ(run.Loader->CountOfMarked(), c.StillMarked);
    EXPECT_EQ(StoredRecords(sim).size(), c.OK);
}

// db1 is the first record in preview order: a fatal refusal leaves all others unsent.
INSTANTIATE_TEST_SUITE_P(Refusals, EngineRefusalTest,
                         testing::Values(TRefusalCase{false, false, 11, 1}, TRefusalCase{true, true, 0, 12}));

TEST(EngineSimTest, DuplicateAccountIsMergedOnlyWithUpdate) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TRun run(sim);
    run.SpecifyBox(sim, QStringLiteral("Existing"), BoxId(sim, QStringLiteral("Team")));
    ASSERT_TRUE(run.Run(imSpecifyBox, run.Importer->SpecifiedBoxId()));
    ASSERT_EQ(run.Importer->OK(), 12);

    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "no update");
        for (const auto& record : run.Loader->ImportedRecords())
            record->SetMarked(true);
        run.Record(QStringLiteral("VPN"))
            ->SetPassword(update ? QStringLiteral("pw-new") : QStringLiteral("pw-other"));
        run.Record(QStringLiteral("VPN"))->SetDescription(QStringLiteral("merged"));
        const int box = run.Importer->SpecifiedBoxId();
        run.NewImporter();
        run.SpecifyBox(sim, QStringLiteral("Existing"), BoxId(sim, QStringLiteral("Team")));
        run.Importer->SetUpdate(update);

        EXPECT_TRUE(run.Run(imSpecifyBox, box));
        EXPECT_EQ(run.Importer->OK(), update ? 12 : 0);
        EXPECT_EQ(run.Importer->Errors(), update ? 0 : 12);
        EXPECT_FALSE(run.Importer->FatalError());
        // Refused duplicates stay marked for another run.
        EXPECT_EQ(run.Loader->CountOfMarked(), update ? 0 : 12);
        const auto counts = StoredPathCounts(sim);
        EXPECT_EQ(counts.size(), 12);
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 12);
        const QJsonObject vpn = StoredRecords(sim).value(QStringLiteral("Team/Existing/Work-VPN")).Fields;
        EXPECT_EQ(vpn["password"].toString(), update ? QStringLiteral("pw-new") : QStringLiteral("pw-vpn"));
        EXPECT_EQ(vpn["description"].toString(), update ? QStringLiteral("merged") : QString());
    }
}

// A KeePass XML database whose one entry carries one attachment.
bool WriteAttachmentDatabase(const QString& path, const QByteArray& fileName, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Meta><Binaries>"
                      "<Binary ID=\"0\">" +
                      content.toBase64() +
                      "</Binary></Binaries></Meta><Root><Group><UUID>EBESExQVFhcYGRobHB0eHw==</UUID>"
                      "<Name>Top</Name><Entry><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>"
                      "<String><Key>Title</Key><Value>Attached</Value></String>"
                      "<Binary><Key>" +
                      fileName + "</Key><Value Ref=\"0\"/></Binary></Entry></Group></Root></KeePassFile>") >
               0;
}

struct TContentCase {
    const char* FileName;
    VLX::TVlxObjectType Kind;
    bool Encryption;
};

void PrintTo(const TContentCase& c, std::ostream* out) {
    *out << c.FileName << (c.Encryption ? " encrypted" : " plain");
}

class EngineContentTest : public testing::TestWithParam<TContentCase> {};

TEST_P(EngineContentTest, UpdatedDuplicateFileSendsItsNewContent) {
    const TContentCase& c = GetParam();
    vlxtest::VaultikSim sim(SimConfig(), c.Encryption);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    VLX::TVlxClient client;
    ASSERT_TRUE(SignIn(client, sim)) << client.ErrorMsg().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("attached.xml"));

    for (const QByteArray& content : {QByteArray("first content"), QByteArray("second, longer content")}) {
        SCOPED_TRACE(content.toStdString());
        ASSERT_TRUE(WriteAttachmentDatabase(path, c.FileName, content));
        const std::unique_ptr<TCommonLoader> loader = LoadXmlFile(path);
        ASSERT_TRUE(loader);
        ASSERT_EQ(loader->Count(), 1);
        ASSERT_EQ(loader->Record(0)->GetVlxType(), c.Kind);
        TCommonImporter importer(loader.get());
        TEvents events;
        events.Attach(importer);
        importer.PrepareForImport(false, Stamp);
        importer.SetSpecifiedBoxName(QStringLiteral("Existing"));
        importer.SetSpecifiedBoxId(BoxId(sim, QStringLiteral("Existing")));
        importer.SetSpecifiedParentId(BoxId(sim, QStringLiteral("Team")));
        importer.SetUpdate(true);

        ASSERT_TRUE(importer.Run(imSpecifyBox, &client)) << client.ErrorMsg().toStdString();
        EXPECT_EQ(importer.OK(), 1);
        EXPECT_EQ(importer.Errors(), 0) << events.Errors.join(u'\n').toStdString();
        const auto stored = StoredRecords(sim);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(QByteArray::fromBase64(stored.first().Fields["content"].toString().toLatin1()), content);
    }
}

INSTANTIATE_TEST_SUITE_P(FileKinds, EngineContentTest,
                         testing::Values(TContentCase{"doc.txt", VLX::vlxFile, false},
                                         TContentCase{"id.pem", VLX::vlxCertificate, true}));

TEST(EngineSimTest, RepeatedRunSendsOnlyWhatWasLeft) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TRun run(sim);
    run.Importer->OnAbort = [&] { return run.Importer->OK() == 5; };
    ASSERT_TRUE(run.Run(imGenerateGroups));
    EXPECT_EQ(run.Importer->OK(), 5);
    EXPECT_EQ(run.Loader->CountOfMarked(), 7);

    run.Importer->OnAbort = nullptr;
    run.Importer->Clear();
    ASSERT_TRUE(run.Run(imGenerateGroups));
    EXPECT_EQ(run.Importer->OK(), 7);
    EXPECT_EQ(run.Importer->Errors(), 0); // the containers made by the first run are found again
    const auto counts = StoredPathCounts(sim);
    EXPECT_EQ(counts.size(), 12);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 12);
}

TEST(EngineSimTest, MissingTagsAreFoundWithAndWithoutPermission) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "manager" : "plain user");
        TRun run(sim, manager ? QStringLiteral("importer") : QStringLiteral("plain"));
        bool mayCreate = run.Client.SafeBoxManager();
        VLX::TTagList missing;
        std::set<int> rows;
        const int locked = BoxId(sim, QStringLiteral("Locked"));
        ASSERT_TRUE(run.Importer->CheckFreeTags(&run.Client, locked, 0, mayCreate, missing, &rows));
        EXPECT_EQ(missing.Tags(), QStringList{QStringLiteral("newtag")});
        EXPECT_EQ(mayCreate, manager);
        ASSERT_EQ(rows.size(), 1u);
        TImportedRecord* db1 = run.Record(QStringLiteral("db1"));
        EXPECT_EQ(run.Loader->Record(*rows.begin()), db1);
        EXPECT_EQ(db1->ForceCreateTag(), manager);
        EXPECT_FALSE(run.Record(QStringLiteral("root"))->ForceCreateTag()); // its tag exists
    }
}
