// The loader base: allowed folders, unique names, splitting, sorting, shrinking.

#include "FileRecord.h"
#include "Import.Classes.h"

#include <gtest/gtest.h>

using namespace Import;

namespace {

struct LoaderFixture : ::testing::Test {
    TCommonLoader loader{"source"};
    TDirectory* root = loader.RootDir();
    TDirectory* work = root->AddSubDir("Work", TUUID::FromInteger(1));
    TDirectory* mail = work->AddSubDir("Mail", TUUID::FromInteger(2));
    TDirectory* home = root->AddSubDir("Home", TUUID::FromInteger(3));

    template <class T = TImportedRecord>
    T* Add(TDirectory* folder, const QString& title, const QString& user = QString(), TUUID uuid = TUUID()) {
        auto record = std::make_unique<T>(&loader, nullptr, folder);
        record->SetTitle(title);
        record->SetUserName(user);
        record->SetUUId(uuid);
        T* raw = record.get();
        folder->AddRecord(std::move(record));
        return raw;
    }

    QStringList GridNames() const {
        QStringList names;
        for (const auto& record : loader.ImportedRecords())
            names << record->UnrepeatableName();
        return names;
    }
};

} // namespace

TEST_F(LoaderFixture, ThreeFilesBecomeThreeAdjacentRecords) {
    Add(root, "before");
    auto* doc = Add<TFileRecord>(mail, "Doc");
    doc->AddFile("a.txt", 0);
    doc->AddFile("b.txt", 1);
    doc->AddFile("c.txt", 2);
    Add(root, "after");

    loader.AdjustRecords();
    ASSERT_EQ(loader.Count(), 5);
    EXPECT_EQ(GridNames(), QStringList({"before", "Doc[1]", "Doc[2]", "Doc[3]", "after"}));
    const char* files[] = {"a.txt", "b.txt", "c.txt"};
    for (int i = 0; i < 3; ++i) {
        TImportedRecord* part = loader.Record(1 + i);
        EXPECT_EQ(part->GetFilesCount(), 1);
        EXPECT_EQ(part->GetFile(0).Filename, files[i]);
        EXPECT_EQ(part->GetFile(0).BinaryIdx, i);
        EXPECT_EQ(part->Parent(), mail);
        EXPECT_EQ(part->UniqueIndex(), 1 + i);
        EXPECT_TRUE(part->Indexed());
    }
    EXPECT_EQ(loader.Record(4)->UniqueIndex(), 4);
    EXPECT_EQ(mail->Records().size(), 3u);
}

TEST_F(LoaderFixture, EqualNamesToldApartByLoginThenIdentifier) {
    Add(mail, "Mail", "alice", TUUID::FromInteger(0xA1));
    Add(mail, "Mail", "bob", TUUID::FromInteger(0xB0));
    Add(home, "Bank", "carol", TUUID::FromInteger(0xC1));
    Add(home, "Bank", "carol", TUUID::FromInteger(0xC2));
    Add(home, "Shop", "dave");
    Add(home, "Shop", "dave");
    // Same title in another folder is not a clash.
    Add(work, "Mail", "alice");

    loader.AdjustRecords();
    EXPECT_EQ(GridNames(), QStringList({"Mail (alice)", "Mail (bob)", "Bank (00C1)", "Bank (00C2)",
                                        "Shop (4)", "Shop (5)", "Mail"}));
}

TEST_F(LoaderFixture, SecondPassSeesNamesMadeByTheFirst) {
    // "Mail" of alice becomes "Mail (alice)" and then clashes with a title.
    Add(mail, "Mail", "alice", TUUID::FromInteger(0xA1));
    Add(mail, "Mail", "bob", TUUID::FromInteger(0xB0));
    Add(mail, "Mail (alice)", "carol", TUUID::FromInteger(0xC1));
    loader.AdjustRecords();
    EXPECT_EQ(GridNames(), QStringList({"Mail (00A1)", "Mail (bob)", "Mail (alice) (00C1)"}));
}

TEST_F(LoaderFixture, BlankTitlesAreNamedByIdentifierElseByLoginNameOrPlace) {
    Add(home, " ", "x", TUUID::FromInteger(0x1234));
    Add(home, "", "y");
    auto* file = Add<TFileRecord>(home, "\t");
    file->AddFile("f.bin", 0);
    loader.AdjustRecords();
    EXPECT_EQ(GridNames(), QStringList({"1234", "y (2)", "Record (3)"}));
    EXPECT_TRUE(loader.Record(2)->DoUnique());
    EXPECT_FALSE(loader.Record(2)->UseField());
}

TEST_F(LoaderFixture, AdjustResetsTheLoadState) {
    loader.SetLoadState(lsLoadEntries);
    loader.AdjustRecords();
    EXPECT_EQ(loader.LoadState(), lsNone);
}

TEST_F(LoaderFixture, SortIgnoresCaseOfAsciiLetters) {
    Add(home, "beta");
    Add(root, "Alpha");
    Add(work, "alpha");
    Add(root, "Gamma");
    Add(root, "_under");
    loader.AdjustRecords();
    loader.SortRecords();
    QStringList cells;
    for (const auto& record : loader.ImportedRecords())
        cells << record->GetColumnValue(1);
    // "Alpha" and "alpha (Work)" share a key up to the path; "_" sorts after letters.
    EXPECT_EQ(cells, QStringList({" Alpha", " alpha (Work)", " beta (Home)", " Gamma", " _under"}));
}

TEST_F(LoaderFixture, ShrinkFreesUnmarkedRecordsAndTheirFolderEntries) {
    TImportedRecord* keep = Add(mail, "keep");
    Add(mail, "drop")->SetMarked(false);
    Add(home, "drop too")->SetMarked(false);
    loader.ShrinkRecords();
    ASSERT_EQ(loader.Count(), 1);
    EXPECT_EQ(loader.Record(0), keep);
    EXPECT_EQ(mail->Records(), TRecordRefList({keep}));
    EXPECT_TRUE(home->Records().empty());

    keep->SetMarked(false);
    loader.ShrinkRecords();
    EXPECT_EQ(loader.Count(), 0);
    EXPECT_EQ(root->NumOfEntries(false), 0);
}

TEST_F(LoaderFixture, CountsOfMarked) {
    Add(mail, "a");
    Add(mail, "b")->SetMarked(false);
    Add(home, "c");
    EXPECT_EQ(loader.Count(), 3);
    EXPECT_EQ(loader.CountOfMarked(), 2);
    EXPECT_EQ(loader.NumberOfMarked(), 2);
}

TEST_F(LoaderFixture, AllowedFolders) {
    root->CreateUniqueSubdirNames();
    // None chosen: everything is allowed, only top-level folders get marked.
    loader.MarkAllowedDirs();
    EXPECT_FALSE(root->Marked());
    EXPECT_TRUE(work->Marked());
    EXPECT_TRUE(home->Marked());
    EXPECT_FALSE(mail->Marked());
    EXPECT_TRUE(loader.BelongsToAllowed(mail));

    loader.AddAllowedDirs(QStringList{"Nothing", "Else"});
    EXPECT_TRUE(loader.AllowedDirs().empty());
    EXPECT_TRUE(loader.BelongsToAllowed(home));

    loader.AddAllowedDirs(QStringList{"Work"});
    EXPECT_EQ(loader.AllowedDirs(), TDirectoryList({work}));
    EXPECT_TRUE(loader.BelongsToAllowed(mail));
    EXPECT_FALSE(loader.BelongsToAllowed(home));
    EXPECT_FALSE(loader.BelongsToAllowed(root));
    loader.MarkAllowedDirs();
    EXPECT_TRUE(work->Marked());
    EXPECT_FALSE(home->Marked());

    loader.AddAllowedDir(home);
    EXPECT_TRUE(loader.BelongsToAllowed(home));
    loader.AddAllowedDirs(TDirectoryList{home});
    EXPECT_FALSE(loader.BelongsToAllowed(mail));
}

TEST_F(LoaderFixture, ClearEmptiesTreeListAndChoice) {
    TImportedRecord* record = Add(mail, "a");
    record->SetPassword("pw");
    loader.AddAllowedDir(work);
    loader.Clear();
    EXPECT_EQ(loader.Count(), 0);
    EXPECT_EQ(root->SubDirCount(), 0);
    EXPECT_TRUE(loader.AllowedDirs().empty());
    EXPECT_TRUE(loader.BelongsToAllowed(root));
}

TEST_F(LoaderFixture, StatusAndErrorCallbacksAreOptional) {
    struct Probe : TCommonLoader {
        using TCommonLoader::TCommonLoader;
        bool Load(QThread*) override {
            NotifyRecordRead();
            ShowError("cannot read");
            return false;
        }
    } probe("file");
    EXPECT_FALSE(probe.Load(nullptr));

    int statusCalls = 0;
    QString error;
    probe.OnLoaderStatus = [&](TCommonLoader* sender, bool flag) {
        EXPECT_EQ(sender, &probe);
        EXPECT_TRUE(flag);
        ++statusCalls;
    };
    probe.OnError = [&](const QString& message) { error = message; };
    probe.Load(nullptr);
    EXPECT_EQ(statusCalls, 1);
    EXPECT_EQ(error, "cannot read");
    EXPECT_EQ(probe.Filename(), "file");
    EXPECT_EQ(probe.Password(), "");
}
