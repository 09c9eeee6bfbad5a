// The source tree: paths, display names, look-ups and the planning marks.

#include "Import.Classes.h"

#include <gtest/gtest.h>

using namespace Import;

namespace {

// Root
//   A (uuid 1)
//     B (uuid 2)
//       C (uuid 3)
//   Web (uuid 4), Web (uuid 5), web (uuid 6)
struct TreeFixture : ::testing::Test {
    // The loader owns the root; folders are added in this order, so the root's subfolders are A,
    // Web (4), Web (5) and web (6) at indexes 0 to 3.
    TCommonLoader loader{"source"};
    TDirectory* root = loader.RootDir();
    TDirectory* a = root->AddSubDir("A", TUUID::FromInteger(1));
    TDirectory* b = a->AddSubDir("B", TUUID::FromInteger(2));
    TDirectory* c = b->AddSubDir("C", TUUID::FromInteger(3));
    // Two siblings named "Web" and one "web" give the duplicate-name cases; identifiers 4 and 5
    // come back as the "(0004)" and "(0005)" suffixes.
    TDirectory* web1 = root->AddSubDir("Web", TUUID::FromInteger(4));
    TDirectory* web2 = root->AddSubDir("Web", TUUID::FromInteger(5));
    TDirectory* webLower = root->AddSubDir("web", TUUID::FromInteger(6));

    TImportedRecord* Add(TDirectory* folder, const QString& title) {
        // AddRecord takes ownership, so the raw pointer kept before the move is what the tests use
        // afterwards.
        auto record = std::make_unique<TImportedRecord>(&loader, nullptr, folder);
        record->SetTitle(title);
        TImportedRecord* raw = record.get();
        folder->AddRecord(std::move(record));
        return raw;
    }
};

} // namespace

TEST_F(TreeFixture, LevelsAndRoots) {
    // The root sits at level -1, so top-level folders are level 0 and C is level 2.
    EXPECT_EQ(root->Level(), -1);
    EXPECT_EQ(root->PureName(), "[Root]");
    EXPECT_EQ(root->RootDir(), root);
    EXPECT_EQ(root->ParentDir(), nullptr);
    EXPECT_EQ(c->Level(), 2);
    EXPECT_EQ(c->RootDir(), root);
    EXPECT_EQ(c->ParentDir(), b);
    EXPECT_TRUE(c->Marked());
    EXPECT_EQ(root->SubDirCount(), 4);
    EXPECT_EQ(root->SubDir(1), web1);
}

TEST_F(TreeFixture, FullPathByLevel) {
    const QString dash = "-";
    // FullPath joins names from the ancestor at the given level down to this folder: for C, level
    // 0 gives A-B-C; B has no level 2 on its path, so it gives an empty string.
    EXPECT_EQ(c->FullPath(0, dash), "A-B-C");
    EXPECT_EQ(c->FullPath(1, dash), "B-C");
    EXPECT_EQ(c->FullPath(2, dash), "C");
    EXPECT_EQ(b->FullPath(2, dash), "");
    EXPECT_EQ(a->FullPath(0, "/"), "A");
    EXPECT_EQ(root->FullPath(0, dash), "");
    // Running up to the root includes its name.
    EXPECT_EQ(c->FullPath(-1, "/"), "[Root]/A/B/C");
}

TEST_F(TreeFixture, LevelName) {
    TDirectory* found = nullptr;
    // LevelName also hands back the named folder through found; a level below the caller (1 for A,
    // which is level 0) or a negative one gives an empty name and null.
    EXPECT_EQ(c->LevelName(0, found, true), "A");
    EXPECT_EQ(found, a);
    EXPECT_EQ(c->LevelName(2, found, false), "C");
    EXPECT_EQ(found, c);
    EXPECT_EQ(a->LevelName(1, found, true), "");
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(c->LevelName(-2, found, true), "");
    EXPECT_EQ(found, nullptr);
}

TEST_F(TreeFixture, DisplayNamesOfEqualFolders) {
    root->CreateUniqueSubdirNames();
    EXPECT_EQ(a->GetName(), "A");
    EXPECT_EQ(web1->GetName(), "Web (0004)");
    EXPECT_EQ(web2->GetName(), "Web (0005)");
    // Case differs: not duplicates.
    EXPECT_EQ(webLower->GetName(), "web");

    QStringList names;
    for (const TSubName& entry : root->SubNames())
        names << entry.Name;
    EXPECT_EQ(names, QStringList({"A", "Web (0004)", "Web (0005)", "web"}));

    // Names match exactly and in the order given: "Nope" is skipped and "web" comes before "Web
    // (0005)".
    EXPECT_EQ(root->StringsToDirs({"web", "Nope", "Web (0005)"}), TDirectoryList({webLower, web2}));

    // Renaming one makes the other plain again on the next call.
    web2->SetProperties("Mail", TUUID());
    // Once web2 is "Mail", web1's name is unique again and its suffixed name no longer resolves.
    root->CreateUniqueSubdirNames();
    EXPECT_EQ(web1->GetName(), "Web");
    EXPECT_EQ(root->StringsToDirs({"Web (0004)"}), TDirectoryList());
}

TEST(ImportDirectory, EqualNamesWithoutIdentifiers) {
    TCommonLoader loader("source");
    TDirectory* one = loader.RootDir()->AddSubDir("Web", TUUID());
    TDirectory* two = loader.RootDir()->AddSubDir("Web", TUUID());
    // Empty identifiers give empty parentheses, so the two names still collide.
    loader.RootDir()->CreateUniqueSubdirNames();
    EXPECT_EQ(one->GetName(), "Web ()");
    EXPECT_EQ(two->GetName(), "Web ()");
}

TEST_F(TreeFixture, LookupsByIdentifier) {
    EXPECT_EQ(root->GetTreeDir(TUUID::FromInteger(3)), c);
    EXPECT_EQ(root->GetTreeDir(TUUID::FromInteger(99)), nullptr);
    EXPECT_EQ(root->GetTreeDir(TUUID()), root);

    // With true only direct subfolders are searched, so B is not found from the root; with false
    // the folder itself, its parent and the parent's subfolders are searched, so B cannot reach
    // web (6).
    EXPECT_EQ(root->GetDirByUUId(TUUID::FromInteger(5), true), web2);
    EXPECT_EQ(root->GetDirByUUId(TUUID::FromInteger(2), true), nullptr);
    EXPECT_EQ(b->GetDirByUUId(TUUID::FromInteger(2), false), b);
    EXPECT_EQ(b->GetDirByUUId(TUUID::FromInteger(1), false), a);
    // A sibling through the parent.
    EXPECT_EQ(web1->GetDirByUUId(TUUID::FromInteger(6), false), webLower);
    EXPECT_EQ(b->GetDirByUUId(TUUID::FromInteger(6), false), nullptr);
    EXPECT_EQ(root->GetDirByUUId(TUUID::FromInteger(6), false), webLower);
}

TEST_F(TreeFixture, MarksAndMembership) {
    // MarkAll reaches every folder below; A's call leaves the Web branch alone.
    root->MarkAll(false);
    EXPECT_FALSE(c->Marked());
    a->MarkAll(true);
    EXPECT_TRUE(c->Marked());
    EXPECT_FALSE(web1->Marked());

    EXPECT_TRUE(a->BelongsToTree(c));
    EXPECT_TRUE(a->BelongsToTree(a));
    EXPECT_FALSE(b->BelongsToTree(a));
    EXPECT_FALSE(a->BelongsToTree(web1));
    EXPECT_FALSE(a->BelongsToTree(nullptr));
}

TEST_F(TreeFixture, EntriesAndSlots) {
    // Null records still take slots: NumOfEntries(false) gives 4 (two slots, two records),
    // NumOfEntries(true) counts only the marked "two", and the loader counts the 2 real records.
    b->AddRecord(nullptr);
    b->AddRecord(nullptr);
    TImportedRecord* one = Add(c, "one");
    Add(a, "two");
    one->SetMarked(false);
    EXPECT_EQ(root->NumOfEntries(false), 4);
    EXPECT_EQ(root->NumOfEntries(true), 1);
    EXPECT_EQ(loader.Count(), 2);

    root->ClearRecords();
    EXPECT_EQ(root->NumOfEntries(false), 0);
    EXPECT_EQ(loader.Count(), 2);
}

TEST_F(TreeFixture, ClearDetachesRecordsAndFreesFolders) {
    TImportedRecord* record = Add(c, "one");
    EXPECT_EQ(Add(c, "two")->Parent(), c);
    // Clear frees A's subfolders and detaches their records, which stay alive with no parent and
    // an empty grid path.
    a->Clear();
    EXPECT_EQ(a->SubDirCount(), 0);
    EXPECT_EQ(record->Parent(), nullptr);
    EXPECT_EQ(record->GridPath(), "");
    EXPECT_EQ(root->SubDirCount(), 4);
}

TEST_F(TreeFixture, SimplifyLevelMarksEqualNamesOfOneLevel) {
    // Level-1 folders are flagged when their name repeats under one parent: x1 and x2 share web1,
    // x3 is alone under web2.
    TDirectory* x1 = web1->AddSubDir("X", TUUID());
    TDirectory* x2 = web1->AddSubDir("X", TUUID());
    TDirectory* x3 = web2->AddSubDir("X", TUUID());
    root->SimplifyLevel(1);
    EXPECT_TRUE(x1->DoUnique());
    EXPECT_TRUE(x2->DoUnique());
    EXPECT_FALSE(x3->DoUnique());
    EXPECT_FALSE(web1->DoUnique());

    // At the root only marked folders count.
    web2->SetMarked(false);
    // At level 0 the unmarked web2 does not count, so web1 is not repeated; once marked both "Web"
    // folders are flagged, while "web" differs in case.
    root->SimplifyLevel(0);
    EXPECT_FALSE(web1->DoUnique());
    web2->SetMarked(true);
    root->SimplifyLevel(0);
    EXPECT_TRUE(web1->DoUnique());
    EXPECT_TRUE(web2->DoUnique());
    EXPECT_FALSE(webLower->DoUnique());
}

TEST_F(TreeFixture, DesimplifyReturnsRecordsOfNestedFolders) {
    TImportedRecord* first = Add(a, "first");
    TImportedRecord* second = Add(a, "second");
    TDirectory* nested = a->AddSubDir("A Records", TUUID());
    nested->SetNested(true);
    first->SetParent(nested);
    second->SetParent(nested);
    a->CreateUniqueSubdirNames();
    web1->SetDoUnique(true);

    // Desimplify removes the nested folder, puts its records back into A in reverse order, drops
    // its display name and clears web1's flag; the loader still holds both records.
    root->Desimplify();
    EXPECT_EQ(a->SubDirCount(), 1);
    EXPECT_EQ(a->SubDir(0), b);
    EXPECT_EQ(a->SubNames().size(), 1u);
    // Last record first.
    EXPECT_EQ(a->Records(), TRecordRefList({second, first}));
    EXPECT_EQ(first->Parent(), a);
    EXPECT_FALSE(web1->DoUnique());
    EXPECT_EQ(loader.Count(), 2);
}
