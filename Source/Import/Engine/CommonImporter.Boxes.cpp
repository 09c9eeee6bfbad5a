// Creating, or finding again, the Safe Box Groups and Safe Boxes that the
// planning asked for.

#include "CommonImporter.h"

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"

#include <algorithm>

namespace Import {

using namespace VLX;

namespace {

const QString DuplicateKey = QStringLiteral("safebox.duplicate");

} // namespace

bool TCommonImporter::CreateBoxes() {
    FBoxesFailed = false;
    FParentBoxes.clear();
    const int count = FLoader->Count();
    bool result = true;
    for (int i = 0; i < count && result; ++i) {
        TImportedRecord& record = *FLoader->Record(i);
        if (!record.Marked())
            continue;
        if (record.Action().Group.Action == bacCreate)
            result = CreateGroup(i, record);
        if (result && record.Action().Box.Action == bacCreate)
            result = CreateBox(i, record);
    }
    FParentBoxes.clear();
    return result && !FBoxesFailed;
}

bool TCommonImporter::CreateGroup(int position, TImportedRecord& record) {
    TBoxActionRec& group = record.Action().Group;
    TVlxSafeBoxGroup object;
    object.SetName(group.Name);
    qint32 id = 0;
    FCanceled = false;
    if (FClient->Add(0, &object, id, true)) {
        group.Action = bacUse;
        group.Id = id;
    } else {
        if (FCanceled || IsFatalError())
            return false;
        IncErrors();
        const TSavedError failure{FClient->ErrorCode(), FClient->ErrorKey(), FClient->ErrorMsg()};
        group.Action = bacError;
        if (failure.Key == DuplicateKey) {
            ReportBoxError(group.Name, QStringLiteral("Safe Box Group "), QStringLiteral(": ") + failure.Msg);
        } else {
            id = ExistingContainer(group.Name, group.ParentId, true, failure);
            if (id >= 0) {
                DecErrors();
                group.Action = bacUse;
                group.Id = id;
            }
        }
    }
    PropagateGroup(position, record);
    return true;
}

bool TCommonImporter::CreateBox(int position, TImportedRecord& record) {
    TBoxActionRec& box = record.Action().Box;
    TVlxSafeBox object;
    object.SetName(box.Name);
    qint32 id = 0;
    FCanceled = false;
    if (FClient->Add(box.ParentId, &object, id, true)) {
        box.Action = bacUse;
        box.Id = id;
    } else {
        if (FCanceled)
            return false;
        IncErrors();
        const TSavedError failure{FClient->ErrorCode(), FClient->ErrorKey(), FClient->ErrorMsg()};
        if (IsFatalError()) {
            ReportBoxError(box.Name, QStringLiteral("Safe Box "), QStringLiteral(": ") + failure.Msg);
            return false;
        }
        box.Action = bacError;
        if (failure.Key == DuplicateKey) {
            ReportBoxError(box.Name, QStringLiteral("Safe Box "), QStringLiteral(": ") + failure.Msg);
        } else {
            id = ExistingContainer(box.Name, box.ParentId, false, failure);
            if (id >= 0) {
                DecErrors();
                box.Action = bacUse;
                box.Id = id;
            }
        }
    }
    PropagateBox(position, record);
    return true;
}

std::int32_t TCommonImporter::ExistingContainer(const QString& name, std::int32_t parentId, bool group,
                                                const TSavedError& failure) {
    std::int32_t id = FClient->RecordId();
    if (id < 1)
        id = FindBoxByName(name, parentId);
    const TVlxObjectType wanted = group ? vlxSafeBoxGroup : vlxSafeBox;
    const std::unique_ptr<TVlxObject> existing = id >= 0 ? FClient->GetSafeBox(id) : nullptr;
    if (existing && existing->GetObjType() == wanted)
        return id;
    if (existing) {
        const QString message = group
                                    ? QStringLiteral(": Existing object (id=%1) is Safe Box, while is "
                                                     "awaited Safe Box Group")
                                    : QStringLiteral(": Existing object (id=%1) is Safe Box Group, while is "
                                                     "awaited Safe Box");
        ReportBoxError(name, QString(), message.arg(id));
    } else {
        // The look-ups have replaced the client's error; the create's own reason is the one to show.
        ReportBoxError(name, group ? QStringLiteral("Safe Box Group ") : QStringLiteral("Safe Box "),
                       QStringLiteral(": ") + failure.Msg);
    }
    return -1;
}

void TCommonImporter::ReportBoxError(const QString& name, const QString& prefix, const QString& postfix) {
    FBoxesFailed = true;
    if (OnReportBoxError)
        OnReportBoxError(name, prefix, postfix);
}

void TCommonImporter::PropagateGroup(int from, TImportedRecord& record) {
    const TBoxActionRec& group = record.Action().Group;
    TBoxActionRec& box = record.Action().Box;
    if (group.Action == bacError)
        box.Action = bacError;
    if (box.ParentId < 0)
        box.ParentId = group.Id;
    for (int i = from + 1; i < FLoader->Count(); ++i) {
        TImportedRecord& later = *FLoader->Record(i);
        if (!later.Marked() || later.Action().Group.Name != group.Name)
            continue;
        TBoxAction& action = later.Action();
        action.Group.Action = group.Action;
        action.Group.Id = group.Id;
        if (group.Action == bacError)
            action.Box.Action = bacError;
        if (action.Box.ParentId < 0)
            action.Box.ParentId = group.Id;
    }
}

void TCommonImporter::PropagateBox(int from, const TImportedRecord& record) {
    const TBoxAction& source = record.Action();
    for (int i = from + 1; i < FLoader->Count(); ++i) {
        TImportedRecord& later = *FLoader->Record(i);
        if (!later.Marked() || later.Action().Group.Name != source.Group.Name ||
            later.Action().Box.Name != source.Box.Name)
            continue;
        later.Action().Box.Action = source.Box.Action;
        later.Action().Box.Id = source.Box.Id;
    }
}

std::int32_t TCommonImporter::FindBoxByName(const QString& name, std::int32_t parentId) {
    const std::int32_t key = parentId < 0 ? 0 : parentId;
    auto entry = std::find_if(FParentBoxes.begin(), FParentBoxes.end(),
                              [key](const TParentBox& box) { return box.ParentId == key; });
    if (entry == FParentBoxes.end()) {
        auto list = std::make_unique<TVlxList>();
        if (!FClient->GetSafeBoxes(parentId, list.get(), false, false, false))
            return -1;
        FParentBoxes.push_back({key, std::move(list)});
        entry = std::prev(FParentBoxes.end());
    }
    const std::optional<qint32> id = entry->List->FindSafeBox(name);
    if (!id)
        return -1;
    const TVlxObject* found = entry->List->FindBy(*id);
    return found ? found->Id() : -1;
}

} // namespace Import
