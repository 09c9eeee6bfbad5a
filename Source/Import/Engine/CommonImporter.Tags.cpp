// Which record tags the server's tag repository lacks.

#include "CommonImporter.h"

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"

#include <QSet>

namespace Import {

using namespace VLX;

namespace {

// The container whose permission to create tags counts: the box when it states
// one, else its parent group when there is one, else the box as it is.
std::unique_ptr<TVlxSafeBox> PermissionContainer(TVlxClient& client, std::int32_t boxId,
                                                 std::int32_t parentId) {
    const auto asBox = [](std::unique_ptr<TVlxObject> object) {
        return std::unique_ptr<TVlxSafeBox>(dynamic_cast<TVlxSafeBox*>(object.release()));
    };
    std::unique_ptr<TVlxSafeBox> box = asBox(client.GetSafeBox(boxId));
    if (box && box->CanCreateRecordTagsPresent())
        return box;
    if (parentId >= 0)
        if (std::unique_ptr<TVlxSafeBox> parent = asBox(client.GetSafeBox(parentId)))
            return parent;
    return box;
}

} // namespace

bool TCommonImporter::CheckFreeTags(TVlxClient* client, std::int32_t boxId, std::int32_t parentId,
                                    bool& tagManager, TTagList& missingTags, std::set<int>* recordList) {
    bool authenticated = false;
    if (!client->LoginStatus(authenticated, true))
        return false;
    QStringList names;
    const bool read =
        boxId != 0 ? client->GetRecordTags(boxId, names) : client->GetRecordTags(names, client->Domain());
    if (!read)
        return false;
    const QSet<QString> repository(names.begin(), names.end());
    const std::unique_ptr<TVlxSafeBox> container = PermissionContainer(*client, boxId, parentId);
    const int count = FLoader->Count();
    for (int row = 0; row < count; ++row) {
        TImportedRecord& record = *FLoader->Record(row);
        if (!record.Marked() || record.TagList().IsEmpty())
            continue;
        record.SetForceCreateTag(false);
        for (const QString& tag : record.TagList().Tags()) {
            if (repository.contains(tag))
                continue;
            if (recordList)
                recordList->insert(row);
            missingTags.Add(tag);
            if (container)
                tagManager = tagManager || container->CanCreateRecordTags();
            record.SetForceCreateTag(tagManager);
        }
    }
    return true;
}

} // namespace Import
