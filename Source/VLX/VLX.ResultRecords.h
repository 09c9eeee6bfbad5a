#pragma once
// Records of a search hit, of a tag of the domain's tag repository and of a
// recycle-bin entry, read from the server's answers, and their lists.

#include "VLX.Classes.h"
#include "VLX.Json.Values.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace VLX {

class TSearchResult {
public:
    TSearchResult() = default;
    explicit TSearchResult(const TJsonValue& json);

    qint32 Id() const { return FId; }
    const QString& Name() const { return FName; }
    const QString& Description() const { return FDescription; }
    // The type name as received.
    const QString& Type() const { return FType; }
    qint32 OwnerId() const { return FOwnerId; }
    const QString& Template() const { return FTemplate; }
    // Name of the containing box.
    const QString& Parent() const { return FParent; }
    qint32 ParentId() const { return FParentId; }
    TVlxObjectType VlxObjType() const { return FVlxObjType; }

private:
    qint32 FId = 1;
    QString FName, FDescription, FType;
    qint32 FOwnerId = -1;
    QString FTemplate, FParent;
    qint32 FParentId = -1;
    TVlxObjectType FVlxObjType = vlxConfiguration;
};

class TDomainTag {
public:
    TDomainTag() = default;
    explicit TDomainTag(const TJsonValue& json);

    qint32 Id() const { return FId; }
    const QString& Name() const { return FName; }
    const QString& Description() const { return FDescription; }
    qint32 DomainId() const { return FDomainId; }

private:
    qint32 FId = -1;
    QString FName, FDescription;
    qint32 FDomainId = 0;
};

class TDeletedItem {
public:
    TDeletedItem() = default;
    explicit TDeletedItem(const TJsonValue& json);

    qint32 Id() const { return FId; }
    const QString& Name() const { return FName; }
    const QString& Owner() const { return FOwner; }
    qint32 OwnerId() const { return FOwnerId; }
    const QString& Type() const { return FType; }
    const QString& Description() const { return FDescription; }
    const QString& WhiteBox() const { return FWhiteBox; }
    const QString& Login() const { return FLogin; }
    const QString& FromSite() const { return FFromSite; }
    const QString& Template() const { return FTemplate; }
    const QString& Parent() const { return FParent; }
    // UTC.
    const QDateTime& Date() const { return FDate; }
    // The container was deleted too.
    bool DeletedParent() const { return FDeletedParent; }
    qint32 DeletedParentId() const { return FDeletedParentId; }
    const QString& DeletedParentName() const { return FDeletedParentName; }
    qint32 Icon() const { return FIcon; }
    TVlxObjectType VlxObjType() const { return FVlxObjType; }
    // "name ˸ parent [id]", or "name[id]" without a parent.
    QString QualifiedName() const;

private:
    qint32 FId = -1;
    QString FName, FOwner;
    qint32 FOwnerId = -1;
    QString FType, FDescription, FWhiteBox, FLogin, FFromSite, FTemplate, FParent;
    QDateTime FDate;
    bool FDeletedParent = false;
    qint32 FDeletedParentId = -1;
    QString FDeletedParentName;
    qint32 FIcon = 0;
    TVlxObjectType FVlxObjType = vlxConfiguration;
};

// An owning list of result records.
template <class TItem> class TResultList {
public:
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    const TItem& At(int index) const { return FItems.at(std::size_t(index)); }
    const TItem& operator[](int index) const { return At(index); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    void Add(TItem item) { FItems.push_back(std::move(item)); }
    void Clear() { FItems.clear(); }

    // One item per element of the array that is a JSON object.
    void AddJsonObjects(const TJsonValue& array) {
        if (!array.IsArray())
            return;
        for (const TJsonValue& element : array.GetArray())
            if (element.IsObject())
                FItems.emplace_back(element);
    }

protected:
    std::vector<TItem> FItems;
};

class TSearchResultList : public TResultList<TSearchResult> {};

class TDomainTagsList : public TResultList<TDomainTag> {
public:
    // Index of the first tag of that name (ignoring case), or -1.
    int FindBy(const QString& name) const;
};

class TDeletedItemList : public TResultList<TDeletedItem> {
public:
    // Index of the first item whose name the text starts with (ignoring
    // case), or -1.
    int FindBy(const QString& name) const;
    // The same with the qualified name.
    int FindByQualified(const QString& qualifiedName) const;
};

} // namespace VLX
