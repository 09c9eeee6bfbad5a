// Planning, preview tree and Import Stamp of the engine, without a server.

#include "EngineSimSupport.h"

#include "ImportedRecord.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Import;
using namespace enginetest;

namespace {

void AppendTree(const TImportTreeNode& node, int depth, QStringList& lines) {
    lines << QString(depth * 2, u' ') + node.Text();
    for (int i = 0; i < node.Count(); ++i)
        AppendTree(*node.Child(i), depth + 1, lines);
}

QString TreeText(TCommonImporter& importer, TImportMethod method, int maxRecords, int maxFolders,
                 const QString& name = {}) {
    TImportTreeNode tree;
    EXPECT_TRUE(importer.CreateTree(tree, method, maxRecords, maxFolders, name));
    QStringList lines;
    for (int i = 0; i < tree.Count(); ++i)
        AppendTree(*tree.Child(i), 0, lines);
    return lines.join(u'\n');
}

TImportedRecord* Find(TCommonLoader& loader, const QString& title, const QString& user = {}) {
    for (const auto& record : loader.ImportedRecords())
        if (record->Title() == title && (user.isEmpty() || record->UserName() == user))
            return record.get();
    return nullptr;
}

} // namespace

struct TTreeCase {
    TImportMethod Method;
    int MaxRecords, MaxFolders;
    const char* Expected;
};

void PrintTo(const TTreeCase& c, std::ostream* out) {
    *out << "method " << int(c.Method) << ", " << c.MaxRecords << " records, " << c.MaxFolders << " folders";
}

class EngineTreeTest : public testing::TestWithParam<TTreeCase> {};

TEST_P(EngineTreeTest, ShowsThePlannedResultWithinTheLimits) {
    const auto loader = LoadFixture();
    ASSERT_TRUE(loader);
    TCommonImporter importer(loader.get());
    EXPECT_EQ(TreeText(importer, GetParam().Method, GetParam().MaxRecords, GetParam().MaxFolders),
              QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, EngineTreeTest,
    testing::Values(
        // A real folder named like the nested one takes the loose record too.
        TTreeCase{
            imGenerateGroups, 0, 0,
            "[Root]\n"
            "  Vault (Safe Box Group)\n    Vault Records (Safe Box)\n      Router (Account)\n"
            "  Mail (00A1) (Safe Box Group)\n    Mail (00A1) Records (Safe Box)\n"
            "      Webmail (alice) (Account)\n      Webmail (bob) (Account)\n"
            "  Mail (00A2) (Safe Box Group)\n    Mail (00A2) Records (Safe Box)\n      Webmail (Account)\n"
            "  Work (Safe Box Group)\n"
            "    Servers (00B1) (Safe Box)\n      db1 (Account)\n      Linux-root (Account)\n"
            "      Linux-Shared (0008) (Account)\n      Linux-Shared (0009) (Account)\n"
            "    Servers (00B2) (Safe Box)\n      db2 (Account)\n"
            "    Work Records (Safe Box)\n      Printer (Account)\n      VPN (Account)\n"
            "  Cards (Safe Box Group)\n    Cards Records (Safe Box)\n      Visa (Secret Account)"},
        // Two groups at most: "..." once; two records per box, then "...".
        TTreeCase{imGenerateGroups, 2, 2,
                  "[Root]\n"
                  "  Vault (Safe Box Group)\n    Vault Records (Safe Box)\n      Router (Account)\n"
                  "  Mail (00A1) (Safe Box Group)\n    Mail (00A1) Records (Safe Box)\n"
                  "      Webmail (alice) (Account)\n      Webmail (bob) (Account)\n"
                  "  ..."},
        TTreeCase{imGenerateBoxes, 3, 2,
                  "[Root]\n"
                  "  Vault (Safe Box)\n    Router (Account)\n"
                  // Both "Mail" folders go to the one box the run makes.
                  "  Mail (Safe Box)\n    Webmail (alice) (Account)\n    Webmail (bob) (Account)\n"
                  "  ..."},
        TTreeCase{imSpecifyBox, 4, 0,
                  "[Root]\n"
                  "  Specified Safe Box\n    Vault-Router (Account)\n    Mail-Webmail (alice) (Account)\n"
                  "    Mail-Webmail (bob) (Account)\n    Mail-Webmail (carol) (Account)\n    ..."},
        TTreeCase{imSpecifyGroup, 1, 0,
                  "[Root]\n"
                  "  Specified Safe Box Group\n"
                  "    Vault (Safe Box)\n      Router (Account)\n"
                  "    Mail (00A1) (Safe Box)\n      Webmail (alice) (Account)\n      ...\n"
                  "    Mail (00A2) (Safe Box)\n      Webmail (Account)\n"
                  "    Work (Safe Box)\n      VPN (Account)\n      ...\n"
                  "    Cards (Safe Box)\n      Visa (Secret Account)"}));

TEST(EnginePlanTest, NextPlanningUndoesNestedFoldersAndMovedRecords) {
    const auto loader = LoadFixture();
    ASSERT_TRUE(loader);
    const int topFolders = loader->RootDir()->SubDirCount();
    TImportedRecord* vpn = Find(*loader, QStringLiteral("VPN"));
    TImportedRecord* router = Find(*loader, QStringLiteral("Router"));
    ASSERT_TRUE(vpn && router);
    TDirectory* work = vpn->Parent();
    TDirectory* vault = router->Parent();
    const int workFolders = work->SubDirCount();

    {
        TCommonImporter importer(loader.get());
        ASSERT_TRUE(importer.PrepareActions(imGenerateGroups));
        EXPECT_EQ(vpn->Parent()->PureName(), QStringLiteral("Work Records"));
        EXPECT_FALSE(vpn->Parent()->Nested()); // the real folder of that name
        EXPECT_EQ(router->Parent()->PureName(), QStringLiteral("Vault Records"));
        EXPECT_TRUE(router->Parent()->Nested());
        EXPECT_EQ(vault->SubDirCount(), 1);

        ASSERT_TRUE(importer.PrepareActions(imSpecifyBox));
        EXPECT_EQ(vpn->Parent(), work);
        EXPECT_EQ(router->Parent(), vault);
        EXPECT_EQ(vault->SubDirCount(), 0);
        EXPECT_EQ(work->SubDirCount(), workFolders);
        EXPECT_EQ(loader->RootDir()->SubDirCount(), topFolders);
        EXPECT_EQ(vpn->UnifiedRestPathName(), QStringLiteral("Work-VPN"));
        EXPECT_EQ(router->UnifiedRestPathName(), QStringLiteral("Vault-Router"));

        ASSERT_TRUE(importer.PrepareActions(imGenerateGroups));
    }
    // An importer gone leaves no record in a folder of the source it did not come from.
    EXPECT_EQ(vpn->Parent(), work);
    EXPECT_EQ(std::count(work->Records().begin(), work->Records().end(), vpn), 1);
}

TEST(EnginePlanTest, RecordsAtTheRootOrInUnnamedFoldersGetBoxesOfTheirOwn) {
    struct TCase {
        bool AtRoot;
        TUUID RootUUId, FolderUUId;
        const char* Box;
    };
    const TCase cases[] = {
        {true, TUUID(), TUUID(), "[Root] "},
        {true, TUUID::FromInteger(0x42), TUUID(), "[Root] 0042"},
        {false, TUUID(), TUUID(), "Team-000000"},
        {false, TUUID(), TUUID::FromInteger(0x7), "Team-0007"},
    };
    for (const TCase& c : cases) {
        TCommonLoader loader(QStringLiteral("memory"));
        loader.RootDir()->SetProperties(QStringLiteral("[Root]"), c.RootUUId);
        TDirectory* folder =
            c.AtRoot ? loader.RootDir() : loader.RootDir()->AddSubDir(QString(), c.FolderUUId);
        loader.SetLoadState(lsLoadEntries);
        auto record = std::make_unique<TImportedRecord>(&loader, nullptr, nullptr);
        record->SetTitle(QStringLiteral("Entry"));
        folder->AddRecord(std::move(record));
        loader.SetLoadState(lsNone);
        TCommonImporter importer(&loader);
        importer.SetSpecifiedGroupName(QStringLiteral("Team"));
        importer.SetSpecifiedGroupId(9);
        ASSERT_TRUE(importer.PrepareActions(imSpecifyGroup));
        const TBoxAction& action = loader.Record(0)->Action();
        EXPECT_EQ(action.Box.Name, QString::fromUtf8(c.Box));
        EXPECT_EQ(action.Box.ParentId, 9);
        EXPECT_EQ(action.Box.Action, bacCreate);
        EXPECT_EQ(action.Group.Id, 9);
        EXPECT_EQ(action.Group.Action, bacUse);
        EXPECT_EQ(loader.Record(0)->UnifiedRestPathName(), QStringLiteral("Entry"));
    }
}

TEST(EnginePlanTest, StampIsDatedAndCopiedIntoEveryRecordOnlyWhenConfirmed) {
    const auto loader = LoadFixture();
    ASSERT_TRUE(loader);
    loader->Record(0)->SetMarked(false);
    TCommonImporter importer(loader.get());
    const QString proposed = importer.PrepareForImport(true);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(R"(^Importer 5\.12: Imported \d{4} [A-Z][a-z]{2} \d{2}  \d{2}:\d{2}:\d{2}$)"))
            .match(proposed)
            .hasMatch())
        << proposed.toStdString();
    EXPECT_TRUE(importer.ImportedDate().isValid());
    for (const auto& record : loader->ImportedRecords())
        EXPECT_TRUE(record->ImportedStr().isEmpty());
    EXPECT_EQ(importer.PrepareForImport(false, QStringLiteral("Moved by script")),
              QStringLiteral("Moved by script"));
    for (const auto& record : loader->ImportedRecords()) {
        EXPECT_EQ(record->ImportedStr(), QStringLiteral("Moved by script"));
        EXPECT_TRUE(record->VlxRecNotes().endsWith(QStringLiteral("Moved by script\r\n")));
    }
}

TEST(EnginePlanTest, RecordsAtTheRootGetAContainerNamedAfterTheSource) {
    // CSV and LastPass sources leave records outside any folder.
    TCommonLoader loader(QStringLiteral("/exports/passwords.csv"));
    for (const char* title : {"Mail", "Bank"}) {
        auto record = std::make_unique<TImportedRecord>(&loader, nullptr, loader.RootDir());
        record->SetTitle(QString::fromLatin1(title));
        record->SetMarked(true);
        loader.RootDir()->AddRecord(std::move(record));
    }
    loader.AdjustRecords();
    loader.SortRecords();
    TCommonImporter importer(&loader);
    EXPECT_EQ(TreeText(importer, imGenerateBoxes, 0, 0),
              "[Root]\n  passwords (Safe Box)\n    Mail (Account)\n    Bank (Account)");
    for (const auto& record : loader.ImportedRecords())
        EXPECT_EQ(record->Action().Box.Name, QStringLiteral("passwords"));
    EXPECT_EQ(TreeText(importer, imGenerateGroups, 0, 0),
              "[Root]\n  passwords (Safe Box Group)\n    passwords Records (Safe Box)\n"
              "      Mail (Account)\n      Bank (Account)");
    for (const auto& record : loader.ImportedRecords()) {
        EXPECT_EQ(record->Action().Group.Name, QStringLiteral("passwords"));
        EXPECT_EQ(record->Action().Box.Name, QStringLiteral("passwords Records"));
    }
}
