#include "Import.Session.Resume.h"

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"
#include "VLX.NaCL.Objects.h"

#include <QSet>

#include <map>

namespace Import {

using namespace VLX;

bool TResumingImporter::StampedNames(int boxId, QSet<QString>& names) {
    TVlxClient& client = *Client();
    TVlxList records;
    if (!client.GetRecords(boxId, &records, false))
        return false;
    for (const auto& object : records) {
        if (object->NeedsToBeDecrypted() &&
            (!client.NaCLEncryption() ||
             !DecryptObject(*object, *client.NaCLEncryption(), client.VLXServerPublicKeyBytes())))
            continue;
        const auto* record = dynamic_cast<const TVlxRecord*>(object.get());
        // The stamp is a line of its own in the notes.
        if (record && QString(record->Note())
                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                          .split(u'\n')
                          .contains(ImportedStr()))
            names.insert(record->Name());
    }
    return true;
}

bool TResumingImporter::CreateBoxes() {
    FResumed = 0;
    FResumeError.clear();
    if (!TCommonImporter::CreateBoxes())
        return false;
    // Without a stamp nothing tells this run's records from anybody else's.
    if (ImportedStr().isEmpty())
        return true;
    std::map<int, QSet<QString>> arrived;
    for (const auto& record : Loader()->ImportedRecords()) {
        if (!record->Marked())
            continue;
        const int boxId = record->Action().Box.Id;
        auto found = arrived.find(boxId);
        if (found == arrived.end()) {
            found = arrived.emplace(boxId, QSet<QString>()).first;
            if (!StampedNames(boxId, found->second)) {
                FResumeError = Client()->ErrorMsg();
                return false;
            }
        }
        if (found->second.contains(record->UnifiedRestPathName())) {
            record->SetMarked(false);
            record->SetSendResult(ssSent);
            ++FResumed;
        }
    }
    return true;
}

} // namespace Import
