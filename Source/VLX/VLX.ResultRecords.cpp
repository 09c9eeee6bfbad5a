/*
 * Builds the search-hit, domain-tag and recycle-bin records from the server's JSON objects,
 * filling each field from its key and falling back to a fixed default when JsonInt, JsonText and
 * the others find none. The object type is resolved from the type name once, at construction. The
 * lists' lookups scan in order and return the index of the first match or -1.
 */
#include "VLX.ResultRecords.h"

namespace VLX {

namespace {

// Empty text when JsonText finds nothing for the key.
QString TextOf(const TJsonValue& json, const char* key) {
    return JsonText(json, key).value_or(QString());
}

// The member whose type name equals the text; the configuration when none does.
TVlxObjectType ObjTypeOf(const QString& typeName) {
    return FindVlxType(typeName).value_or(vlxConfiguration);
}

// Matches by prefix: the text must start with the item's key, ignoring case; e.g. the text
// "Mail[7] copy" matches an item keyed "Mail[7]". The first such index wins, else -1.
template <class TItem, class TKey>
int IndexOfFirst(const std::vector<TItem>& items, const QString& text, TKey key) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (text.startsWith(key(items[i]), Qt::CaseInsensitive))
            return int(i);
    return -1;
}

} // namespace

// FVlxObjType is declared after FType, so ObjTypeOf reads the type already set; a missing id
// becomes 1 here, not -1 as in the other records.
TSearchResult::TSearchResult(const TJsonValue& json)
    : FId(JsonInt(json, "id", 1)), FName(TextOf(json, "name")), FDescription(TextOf(json, "description")),
      FType(TextOf(json, "type")), FOwnerId(JsonInt(json, "ownerId", -1)),
      FTemplate(TextOf(json, "template")), FParent(TextOf(json, "parent")),
      FParentId(JsonInt(json, "parentId", -1)), FVlxObjType(ObjTypeOf(FType)) {}

TDomainTag::TDomainTag(const TJsonValue& json)
    : FId(JsonInt(json, "id", -1)), FName(TextOf(json, "name")), FDescription(TextOf(json, "description")),
      FDomainId(JsonInt(json, "domainId", 0)) {}

TDeletedItem::TDeletedItem(const TJsonValue& json)
    : FId(JsonInt(json, "id", -1)), FName(TextOf(json, "name")), FOwner(TextOf(json, "owner")),
      FOwnerId(JsonInt(json, "ownerId", -1)), FType(TextOf(json, "type")),
      FDescription(TextOf(json, "description")), FWhiteBox(TextOf(json, "whitebox")),
      FLogin(TextOf(json, "login")), FFromSite(TextOf(json, "fromSite")), FTemplate(TextOf(json, "template")),
      FParent(TextOf(json, "parent")), FDate(JsonDateTime(json, "date").value_or(QDateTime())),
      FDeletedParent(JsonBool(json, "deletedParent", false)),
      FDeletedParentId(JsonInt(json, "deletedParentId", -1)),
      FDeletedParentName(TextOf(json, "deletedParentName")), FIcon(JsonInt(json, "icon", 0)),
      FVlxObjType(ObjTypeOf(FType)) {
    // Secret accounts, files, certificates and cards all arrive as type
    // "account"; their template tells them apart.
    // An empty template would read as the configuration type.
    if (FVlxObjType == vlxAccount && !FTemplate.isEmpty())
        FVlxObjType = FindVlxType(FTemplate).value_or(vlxAccount);
}

// For name "Mail", parent "Inbox" and id 7 the result is "Mail ˸ Inbox [7]"; with no parent it is
// "Mail[7]".
QString TDeletedItem::QualifiedName() const {
    QString name = FName;
    if (!FParent.isEmpty())
        name += QStringLiteral(" \u02F8 ") + FParent + u' ';
    return name + QStringLiteral("[%1]").arg(FId);
}

// A whole-name match ignoring case, unlike TDeletedItemList::FindBy, which matches by prefix.
int TDomainTagsList::FindBy(const QString& name) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TDeletedItemList::FindBy(const QString& name) const {
    return IndexOfFirst(FItems, name, [](const TDeletedItem& item) { return item.Name(); });
}

// QualifiedName is built anew for each item tried.
int TDeletedItemList::FindByQualified(const QString& qualifiedName) const {
    return IndexOfFirst(FItems, qualifiedName, [](const TDeletedItem& item) { return item.QualifiedName(); });
}

} // namespace VLX
