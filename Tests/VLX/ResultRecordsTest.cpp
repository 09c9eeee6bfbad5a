// Search hits, domain tags and recycle-bin entries read from answers.

#include "VLX.ResultRecords.h"

#include <gtest/gtest.h>

using namespace VLX;

namespace {

TJsonDocument Parse(const char* text) {
    TJsonDocument json;
    json.Parse(text);
    EXPECT_FALSE(json.HasParseError()) << text;
    return json;
}

TEST(ResultRecords, SearchResultDefaultsAndType) {
    const TSearchResult empty(Parse("{}"));
    EXPECT_EQ(empty.Id(), 1);
    EXPECT_EQ(empty.ParentId(), -1);
    EXPECT_EQ(empty.OwnerId(), -1);
    EXPECT_EQ(empty.VlxObjType(), vlxConfiguration);

    const TSearchResult hit(Parse(R"({"id":"12","name":"n","type":"Account-Sec","parent":"Box","parentId":3,)"
                                  R"("ownerId":4,"template":"account-sec","description":null})"));
    EXPECT_EQ(hit.Id(), 12);
    EXPECT_EQ(hit.Type(), "Account-Sec") << "kept as received";
    EXPECT_EQ(hit.VlxObjType(), vlxAccountSec);
    EXPECT_EQ(hit.Parent(), "Box");
    EXPECT_EQ(hit.Description(), "");
}

TEST(ResultRecords, DomainTags) {
    TDomainTagsList tags;
    tags.AddJsonObjects(Parse(R"([{"id":1,"name":"Work","domainId":2},"skipped",{"name":"home"}])"));
    ASSERT_EQ(tags.Count(), 2);
    EXPECT_EQ(tags[0].DomainId(), 2);
    EXPECT_EQ(tags[1].Id(), -1);
    EXPECT_EQ(tags[1].DomainId(), 0);
    EXPECT_EQ(tags.FindBy("HOME"), 1);
    EXPECT_EQ(tags.FindBy("hom"), -1);
}

TEST(ResultRecords, DeletedItemTypeFromTemplate) {
    const struct {
        const char* Json;
        TVlxObjectType Type;
    } cases[] = {
        {R"({"type":"account","template":"ccard"})", vlxCreditCard},
        {R"({"type":"account","template":"cert"})", vlxCertificate},
        {R"({"type":"account","template":"account"})", vlxAccount},
        {R"({"type":"account"})", vlxAccount},
        {R"({"type":"SAFEBOX","template":"ccard"})", vlxSafeBox},
        {R"({"type":"other"})", vlxConfiguration},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDeletedItem(Parse(c.Json)).VlxObjType(), c.Type) << c.Json;
}

TEST(ResultRecords, DeletedItemFields) {
    const TDeletedItem item(
        Parse(R"({"id":8,"name":"Mail","owner":"jane","date":1500,"deletedParent":"true",)"
              R"("deletedParentId":3,"deletedParentName":"Box","icon":2,"parent":"Box"})"));
    EXPECT_EQ(item.Date(), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    EXPECT_TRUE(item.DeletedParent());
    EXPECT_EQ(item.DeletedParentId(), 3);
    EXPECT_EQ(item.Icon(), 2);
    EXPECT_EQ(item.QualifiedName(), QString::fromUtf8("Mail \xCB\xB8 Box [8]"));
    EXPECT_EQ(TDeletedItem(Parse(R"({"id":9,"name":"Top"})")).QualifiedName(), "Top[9]");
    EXPECT_EQ(TDeletedItem(Parse("{}")).Id(), -1);
}

TEST(ResultRecords, DeletedItemListLookUps) {
    TDeletedItemList items;
    items.AddJsonObjects(
        Parse(R"([{"id":1,"name":"Mail","parent":"A"},{"id":2,"name":"Mail","parent":"B"}])"));
    EXPECT_EQ(items.FindBy("mail ˸ B [2]"), 0) << "the first item whose name the text starts with";
    EXPECT_EQ(items.FindByQualified(QString::fromUtf8("MAIL \xCB\xB8 B [2]")), 1);
    EXPECT_EQ(items.FindBy("Other"), -1);
    items.Clear();
    EXPECT_TRUE(items.IsEmpty());
}

} // namespace
