// The owning object list: look-ups, sorting and the choice-list lines.

#include "VLX.Json.h"
#include "VLX.VlxList.h"

#include <gtest/gtest.h>

using namespace VLX;

namespace {

std::unique_ptr<TVlxSafeBox> Box(qint32 id, const QString& name, qint32 parentId = 0,
                                 const QString& acl = "RCM", bool privateBox = false) {
    auto box = std::make_unique<TVlxSafeBox>(name, "", privateBox, 0);
    box->SetId(id);
    box->SetParentId(parentId);
    box->SetBoxACL(acl);
    return box;
}

std::unique_ptr<TVlxSafeBoxGroup> Group(qint32 id, const QString& name) {
    auto group = std::make_unique<TVlxSafeBoxGroup>(name, "", false, 0);
    group->SetId(id);
    group->SetBoxACL("RC");
    return group;
}

std::unique_ptr<TVlxAccount> Account(qint32 id, const QString& name) {
    auto account = std::make_unique<TVlxAccount>();
    account->SetId(id);
    account->SetName(name);
    return account;
}

QStringList Texts(const TIdStringList& lines) {
    QStringList texts;
    for (const auto& line : lines)
        texts << line.Text + "#" + QString::number(line.Id);
    return texts;
}

TEST(VlxList, SortAndFind) {
    TVlxList list;
    for (const char* name : {"delta", "Alpha", "charlie", "bravo", "Charlie"})
        list.Add(Account(0, name));
    int index = -1;
    EXPECT_FALSE(list.Find("alpha", index)) << "an unsorted list is never searched";

    list.SortByName();
    ASSERT_TRUE(list.Sorted());
    EXPECT_EQ(list[0]->Name(), "Alpha");
    EXPECT_EQ(list[1]->Name(), "bravo");
    EXPECT_EQ(list[4]->Name(), "delta");

    EXPECT_TRUE(list.Find("ALPHA", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find("bz", index));
    EXPECT_EQ(index, 2) << "insertion point";
    EXPECT_FALSE(list.Find("zulu", index));
    EXPECT_EQ(index, 5);

    list.SetDuplicates(dupAccept);
    EXPECT_TRUE(list.Find("charlie", index));
    EXPECT_EQ(index, 2) << "leftmost of two equal names";

    list.Add(Account(0, "aaa"));
    EXPECT_FALSE(list.Find("aaa", index)) << "appending leaves the list unsorted";
    list.Clear();
    EXPECT_FALSE(list.Sorted());
}

TEST(VlxList, SortOnSortedListDoesNothing) {
    TVlxList list;
    list.SortByName();
    EXPECT_FALSE(list.Sorted()) << "an empty list stays as it is";
    list.Add(Account(1, "b"));
    list.Add(Account(2, "a"));
    list.SortByName();
    list[0]->SetName("z");
    list.SortByName();
    EXPECT_EQ(list[0]->Name(), "z");
}

TEST(VlxList, LookUps) {
    TVlxList list;
    list.Add(Account(5, "Shared"));
    list.Add(Box(6, "shared"));
    list.Add(Group(7, "Team"));
    list.Add(Account(7, "dup id"));
    EXPECT_EQ(list.FindBy(7)->Name(), "Team");
    EXPECT_EQ(list.FindBy(99), nullptr);
    EXPECT_EQ(list.FindSafeBox("SHARED"), 6) << "records are not boxes";
    EXPECT_EQ(list.FindSafeBox("team"), 7);
    EXPECT_FALSE(list.FindSafeBox("none"));
    EXPECT_EQ(list.FindSafeBox(7), "Team");
    EXPECT_FALSE(list.FindSafeBox(5));
}

TEST(VlxList, CountsAndSize) {
    TVlxList list;
    list.Add(Account(1, "a"))->SetMark(true);
    list.Add(std::make_unique<TVlxExternalFile>("e", "", "", "", "o", "p", "k", "i", "a", 1))->SetMark(true);
    list.Add(Box(2, "b"));
    EXPECT_EQ(list.NumberOfMarked(), 2);
    EXPECT_EQ(list.StandardCount(), 2);
    EXPECT_EQ(list.Size(), JSONSize(*list[0]) + JSONSize(*list[1]) + JSONSize(*list[2]));
    auto extracted = list.Extract(0);
    EXPECT_EQ(extracted->Name(), "a");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
}

TEST(VlxList, PopulateBoxes) {
    TVlxList list;
    list.Add(Group(10, "Team"));
    list.Add(Box(1, "Mail", 10));
    list.Add(Box(2, "Mail", 10, "RCM", true));
    list.Add(Box(3, "Read only", 0, "R"));
    auto owned = Box(4, "Home");
    owned->SetOwnerName("jane");
    owned->SetDomainName("SYSTEM");
    list.Add(std::move(owned));
    list.Add(Account(5, "record"));

    TIdStringList lines;
    TIdStringList parents;
    lines.SetCaseSensitive(true);
    list.Populate(lines, {vlxSafeBox, vlxSafeBoxGroup}, &parents);
    EXPECT_FALSE(lines.CaseSensitive());
    EXPECT_EQ(Texts(lines),
              QStringList({"Mail / Team#1", "Mail / Team - private#2", "Home (jane, SYSTEM)#4"}));
    EXPECT_EQ(Texts(parents),
              QStringList({"Mail / Team#10", "Mail / Team - private#10", "Home (jane, SYSTEM)#0"}));

    list.Populate(lines, {vlxSafeBox}, nullptr, true);
    EXPECT_EQ(Texts(lines), QStringList({"Mail / Team#1", "Mail / Team - private#2", "Read only#3",
                                         "Home (jane, SYSTEM)#4"}));

    list.Populate(lines, {vlxSafeBoxGroup}, &parents);
    EXPECT_EQ(Texts(lines), QStringList({"Team#10"}));
    EXPECT_EQ(parents.Count(), 1);

    list.Populate(lines, {vlxAccount});
    EXPECT_EQ(Texts(lines), QStringList({"record#5"}));
}

TEST(VlxList, PopulateIntoSortedLines) {
    TVlxList list;
    list.Add(Box(1, "b"));
    list.Add(Box(2, "B", 0, "RC", true));
    list.Add(Box(3, "a"));
    TIdStringList lines;
    lines.SetSorted(true);
    list.Populate(lines, {vlxSafeBox});
    EXPECT_EQ(Texts(lines), QStringList({"a#3", "b#1", "B - private#2"}));
}

} // namespace
