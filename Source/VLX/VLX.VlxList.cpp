#include "VLX.VlxList.h"

#include "VLX.Json.h"

#include <QCollator>

#include <algorithm>

namespace VLX {

namespace {

QCollator NameCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

const TVlxSafeBox* AsBox(const TVlxObject& object) {
    const TVlxObjectType type = object.GetObjType();
    return type == vlxSafeBox || type == vlxSafeBoxGroup ? static_cast<const TVlxSafeBox*>(&object) : nullptr;
}

// The owner and domain in parentheses that the box's unique name adds.
QString OwnerSuffix(const TVlxSafeBox& box) {
    return box.GetUniqueName().mid(box.Name().size());
}

} // namespace

TVlxObject* TVlxList::Add(std::unique_ptr<TVlxObject> object) {
    FSorted = false;
    FItems.push_back(std::move(object));
    return FItems.back().get();
}

std::unique_ptr<TVlxObject> TVlxList::Extract(int index) {
    std::unique_ptr<TVlxObject> object = std::move(FItems.at(std::size_t(index)));
    FItems.erase(FItems.begin() + index);
    return object;
}

void TVlxList::Delete(int index) {
    Extract(index);
}

void TVlxList::Clear() {
    FItems.clear();
    FSorted = false;
}

bool TVlxList::Find(const QString& name, int& index) const {
    if (!FSorted)
        return false;
    const QCollator collator = NameCollator();
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = collator.compare(FItems[std::size_t(middle)]->Name(), name);
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (order == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    low = middle;
            }
        }
    }
    index = low;
    return found;
}

TVlxObject* TVlxList::FindBy(qint32 id) const {
    for (const auto& object : FItems)
        if (object->Id() == id)
            return object.get();
    return nullptr;
}

std::optional<qint32> TVlxList::FindSafeBox(const QString& name) const {
    for (const auto& object : FItems)
        if (AsBox(*object) && object->Name().compare(name, Qt::CaseInsensitive) == 0)
            return object->Id();
    return std::nullopt;
}

std::optional<QString> TVlxList::FindSafeBox(qint32 id) const {
    for (const auto& object : FItems)
        if (AsBox(*object) && object->Id() == id)
            return object->Name();
    return std::nullopt;
}

int TVlxList::NumberOfMarked() const {
    return int(
        std::count_if(FItems.begin(), FItems.end(), [](const auto& object) { return object->Mark(); }));
}

qint64 TVlxList::Size() const {
    qint64 size = 0;
    for (const auto& object : FItems)
        size += JSONSize(*object);
    return size;
}

int TVlxList::StandardCount() const {
    return int(std::count_if(FItems.begin(), FItems.end(),
                             [](const auto& object) { return object->GetObjType() != vlxExternalFile; }));
}

void TVlxList::SortByName() {
    if (FSorted || FItems.empty())
        return;
    const QCollator collator = NameCollator();
    std::sort(FItems.begin(), FItems.end(),
              [&](const auto& a, const auto& b) { return collator.compare(a->Name(), b->Name()) < 0; });
    FSorted = true;
}

void TVlxList::Populate(TIdStringList& lines, TVlxObjectSet wanted, TIdStringList* parents,
                        bool allObjects) const {
    lines.Clear();
    lines.SetCaseSensitive(false);
    if (parents) {
        parents->Clear();
        parents->SetCaseSensitive(false);
    }
    const bool wantsBoxes = wanted.Contains(vlxSafeBox) || wanted.Contains(vlxSafeBoxGroup);
    const bool onlyGroups = wanted.Contains(vlxSafeBoxGroup) && !wanted.Contains(vlxSafeBox);
    for (const auto& object : FItems) {
        QString line = object->Name();
        qint32 parentId = 0;
        const TVlxSafeBox* box = wantsBoxes ? AsBox(*object) : nullptr;
        if (box) {
            parentId = box->ParentId();
            if (const auto parentName = FindSafeBox(parentId))
                line += QStringLiteral(" / ") + *parentName;
            line += OwnerSuffix(*box);
            const bool isGroup = box->GetObjType() == vlxSafeBoxGroup;
            if ((!box->HasPermissionToCreate() && !allObjects) || isGroup != onlyGroups)
                line.clear();
            else if (lines.IndexOf(line) >= 0)
                line += box->GetPrivacyText();
        }
        if (line.isEmpty() || !wanted.Contains(object->GetObjType()))
            continue;
        lines.Add(line, object->Id());
        if (parents)
            parents->Add(line, parentId);
    }
}

} // namespace VLX
