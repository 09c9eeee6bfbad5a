// Sending the records: one server object per marked record, an existing
// record of the same name updated when allowed.

#include "CommonImporter.h"

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"

namespace Import {

using namespace VLX;

bool TCommonImporter::Run(TImportMethod method, TVlxClient* client) {
    FClient = client;
    FFatalError = false;
    // A credential request turned down in an earlier run or attempt is no reason to stop this one.
    FCanceled = false;
    if (!PrepareActions(method) || !CreateBoxes())
        return false;
    const int count = FLoader->Count();
    for (int row = 0; row < count; ++row) {
        TImportedRecord* record = FLoader->Record(row);
        if (record->Marked()) {
            // Every kind a loader makes has an object; one without stays marked, unsent.
            if (const std::unique_ptr<TVlxObject> object = record->CreateVlxObject()) {
                if (OnImportStatus)
                    OnImportStatus(this, object->Name(), true);
                if (!ImportRecord(client, record, object.get(), row))
                    return false;
                if (OnImportStatus)
                    OnImportStatus(this, object->Name(), false);
                if (OnHandleMessages)
                    OnHandleMessages();
            }
        }
        if (OnAbort && OnAbort())
            return true;
    }
    return true;
}

bool TCommonImporter::ImportRecord(TVlxClient* client, TImportedRecord* record, TVlxObject* object, int row) {
    qint32 id = 0;
    FCanceled = false;
    if (client->Add(record->Action().Box.Id, object, id, false, {}, record->ForceCreateTag())) {
        MarkSent(record, object, row);
        return true;
    }
    if (FCanceled)
        return false;
    TSavedError failure{client->ErrorCode(), client->ErrorKey(), client->ErrorMsg()};
    if (failure.Key == QLatin1String("account.duplicate") && FUpdate) {
        if (UpdateExisting(client, *object)) {
            MarkSent(record, object, row);
            return true;
        }
        if (FCanceled)
            return false;
        // A failed read or update says why; a record that could not be merged keeps the duplicate.
        if (client->ErrorCode() != 0)
            failure = {client->ErrorCode(), client->ErrorKey(), client->ErrorMsg()};
    }
    IncErrors();
    if (OnReportError)
        OnReportError(object->Name(), failure.Code, failure.Msg);
    if (IsFatalError(failure.Code, failure.Key))
        return false;
    object->SetMark(false);
    record->SetMarked(false);
    if (OnUpdateGrid)
        OnUpdateGrid(row, false);
    return true;
}

bool TCommonImporter::UpdateExisting(TVlxClient* client, const TVlxObject& object) {
    // Without the id of the existing record there is nothing to merge into.
    if (client->RecordId() < 1)
        return false;
    const std::unique_ptr<TVlxObject> existing = client->GetRecord(client->RecordId(), true, false);
    if (!existing || client->ErrorCode() >= 1 || !existing->AssignNonEmptyFieldsFrom(object))
        return false;
    // A password and a file's content travel apart from the record; the merge took the new ones.
    const auto* account = dynamic_cast<const TVlxAccountCommon*>(existing.get());
    const auto* file = dynamic_cast<const TVlxFile*>(existing.get());
    const bool sendApart =
        (account && !account->Password().isEmpty()) || (file && file->Stream() && !file->Stream()->isEmpty());
    return client->Update(existing.get(), sendApart);
}

void TCommonImporter::MarkSent(TImportedRecord* record, TVlxObject* object, int row) {
    object->SetMark(false);
    record->SetMarked(false);
    if (OnUpdateGrid)
        OnUpdateGrid(row, false);
    IncOK();
}

bool TCommonImporter::IsFatalError() {
    return IsFatalError(FClient ? FClient->ErrorCode() : 0, FClient ? FClient->ErrorKey() : QString());
}

} // namespace Import
