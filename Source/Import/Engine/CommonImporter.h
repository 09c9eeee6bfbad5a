#pragma once
// The import engine: plans, for one of four methods, the Safe Box Group, Safe
// Box and name of every marked record of a loader, creates the missing
// containers, and sends one server object per record through a signed-in
// client, counting successes and errors and reporting each failure.

#include "ImportMethod.h"
#include "ImportTreeNode.h"
#include "VLX.Classes.h"
#include "VLX.Types.ErrorState.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace VLX {
class TVlxClient;
class TVlxList;
} // namespace VLX

namespace Import {

class TCommonImporter;
class TCommonLoader;
struct TSendJob;
class TSendPool;
class TDirectory;
class TImportedRecord;

using TImportStatusEvent = std::function<void(TCommonImporter* sender, const QString& message, bool flag)>;
using TUpdateGridEvent = std::function<void(int row, bool mark)>;
using TReportErrorEvent = std::function<void(const QString& name, int code, const QString& message)>;
using TReportBoxErrorEvent =
    std::function<void(const QString& name, const QString& prefix, const QString& postfix)>;
// True asks the run to stop.
using TAbortedEvent = std::function<bool()>;
// Lets the user interface process pending input between records.
using THandleMessagesEvent = std::function<void()>;

// The first text of every Import Stamp this importer makes.
QString ImportStampPrefix();

class TCommonImporter {
public:
    explicit TCommonImporter(TCommonLoader* loader);
    virtual ~TCommonImporter();
    TCommonImporter(const TCommonImporter&) = delete;
    TCommonImporter& operator=(const TCommonImporter&) = delete;

    // Sends one record's object through a connection's own client; false with the
    // failure. Runs on the send pool's threads, several at once: it may read the record
    // and the importer's settings, and change nothing else.
    virtual bool SendRecord(VLX::TVlxClient& client, const TImportedRecord& record, VLX::TVlxObject& object,
                            VLX::TVlxErrorState& failure) const;
    // Creates or finds the planned Safe Box Groups and Safe Boxes; false when any
    // of them failed (every failure is reported).
    virtual bool CreateBoxes();
    // Plans target containers and server names of the marked records.
    virtual bool PrepareActions(TImportMethod method);
    // Resets the counters.
    virtual void Clear();
    // With start: a new stamp dated now, nothing written into the records.
    // Without: the given stamp is copied into every record. Returns the stamp in force.
    virtual QString PrepareForImport(bool start, const QString& stamp = QString());
    virtual bool Run(TImportMethod method, VLX::TVlxClient* client);

    // Which record tags the server's tag repository lacks. Records holding such
    // tags are listed (by position) and flagged to create them when the user
    // may; tagManager comes in as the user's role and may be widened by the
    // container's permission.
    bool CheckFreeTags(VLX::TVlxClient* client, std::int32_t boxId, std::int32_t parentId, bool& tagManager,
                       VLX::TTagList& missingTags, std::set<int>* recordList);
    // The planned result under tree (cleared first): "[Root]" and its boxes,
    // groups and records; maxRecords and maxFolders limit each level (<= 0: all).
    bool CreateTree(TImportTreeNode& tree, TImportMethod method, int maxRecords, int maxFolders,
                    const QString& specifiedName);

    TCommonLoader* Loader() const { return FLoader; }
    VLX::TVlxClient* Client() const { return FClient; }
    // Connections that send records at once (1: one after the other).
    int Connections() const { return FConnections; }
    void SetConnections(int value) { FConnections = std::max(value, 1); }
    bool Update() const { return FUpdate; }
    void SetUpdate(bool value) { FUpdate = value; }
    std::int32_t SpecifiedBoxId() const { return FSpecifiedBoxId; }
    void SetSpecifiedBoxId(std::int32_t value) { FSpecifiedBoxId = value; }
    std::int32_t SpecifiedParentId() const { return FSpecifiedParentId; }
    void SetSpecifiedParentId(std::int32_t value) { FSpecifiedParentId = value; }
    const QString& SpecifiedBoxName() const { return FSpecifiedBoxName; }
    void SetSpecifiedBoxName(const QString& value) { FSpecifiedBoxName = value; }
    std::int32_t SpecifiedGroupId() const { return FSpecifiedGroupId; }
    void SetSpecifiedGroupId(std::int32_t value) { FSpecifiedGroupId = value; }
    const QString& SpecifiedGroupName() const { return FSpecifiedGroupName; }
    void SetSpecifiedGroupName(const QString& value) { FSpecifiedGroupName = value; }
    const QDateTime& ImportedDate() const { return FImportedDate; }
    void SetImportedDate(const QDateTime& value) { FImportedDate = value; }
    const QString& ImportedStr() const { return FImportedStr; }
    // Also copies the stamp into every record of the loader.
    void SetImportedStr(const QString& value);
    std::int32_t OK() const { return FOK; }
    std::int32_t Errors() const { return FErrors; }
    bool FatalError() const { return FFatalError; }
    bool Canceled() const { return FCanceled; }
    void SetCanceled(bool value) { FCanceled = value; }

    TImportStatusEvent OnImportStatus;
    TUpdateGridEvent OnUpdateGrid;
    TReportErrorEvent OnReportError;
    TReportBoxErrorEvent OnReportBoxError;
    TAbortedEvent OnAbort;
    THandleMessagesEvent OnHandleMessages;

protected:
    // Called on the run's own thread for each record that arrived, after it was unmarked.
    virtual void RecordSent(const TImportedRecord&) {}
    void IncOK() { ++FOK; }
    void IncErrors() { ++FErrors; }
    void DecErrors() {
        if (FErrors > 0)
            --FErrors;
    }
    // Whether the client's last failure stops the run; sticky until the next Run.
    bool IsFatalError();
    bool IsFatalError(int errorCode, const QString& errorKey);

private:
    // The containers directly under one parent, read once per CreateBoxes.
    struct TParentBox {
        std::int32_t ParentId = 0;
        std::unique_ptr<VLX::TVlxList> List;
    };
    // What the client said about a failed request, kept across the look-ups that follow.
    struct TSavedError {
        int Code = 0;
        QString Key;
        QString Msg;
    };

    // Planning.
    void PlanRecord(TImportedRecord& record, TImportMethod method);
    // The container of records at the source's root under the generating methods:
    // the source file's name.
    QString RootContainerName() const;
    // For imGenerateGroups: the folder of a record lying above level 1, made on demand.
    TDirectory* RecordsFolder(TDirectory* folder, const QString& groupName);
    void MarkEqualTargetNames();
    // Puts records moved into existing folders by the last planning back.
    void RestoreMovedRecords();

    // Containers.
    bool CreateGroup(int position, TImportedRecord& record);
    bool CreateBox(int position, TImportedRecord& record);
    // After a failed create: the id of an existing container of that name and
    // kind, or -1 after reporting why there is none.
    std::int32_t ExistingContainer(const QString& name, std::int32_t parentId, bool group,
                                   const TSavedError& failure);
    void ReportBoxError(const QString& name, const QString& prefix, const QString& postfix);
    void PropagateGroup(int from, TImportedRecord& record);
    // Hands a container's outcome on to the later records with the same target.
    void PropagateBox(int from, const TImportedRecord& record);
    std::int32_t FindBoxByName(const QString& name, std::int32_t parentId);

    // Records.
    struct TSending;
    // Sends the marked records over the pool until done, aborted or stopped by a failure.
    bool SendRecords(VLX::TVlxClient& client);
    // The next marked record not yet tried by this importer, from position on; false at the end.
    bool NextJob(int& position, TSendJob& job);
    // Takes one answer into the counters, the record and the events.
    void TakeAnswer(TSending& sending, TSendJob& job);
    void RecordFailed(TSending& sending, TSendJob& job, const VLX::TVlxErrorState& failure);
    // Answers a failure that needs the signed-in client (a new sign-in, an access code).
    void Recover(TSending& sending, TSendPool& pool);
    bool UpdateExisting(VLX::TVlxClient& client, const VLX::TVlxObject& object) const;

    // Tree.
    void AddBoxNode(TImportTreeNode* parent, TDirectory* folder, int maxRecords, int maxFolders,
                    bool& stopBoxes);
    void AddRecordNodes(TImportTreeNode* node, TDirectory* folder, int maxRecords, bool& stop,
                        bool withSubfolders = true);
    // The records lying directly at the source's root, in their planned box.
    void AddRootBoxNode(TImportTreeNode* parent, int maxRecords);
    QString PlannedBoxName(const TDirectory& folder) const;
    static bool HoldsMarkedRecords(const TDirectory& folder);

    TCommonLoader* FLoader;
    VLX::TVlxClient* FClient = nullptr;
    bool FUpdate = false;
    int FConnections = 1;
    std::int32_t FOK = 0;
    std::int32_t FErrors = 0;
    bool FFatalError = false;
    std::int32_t FSpecifiedBoxId = 0;
    std::int32_t FSpecifiedParentId = 0;
    std::int32_t FSpecifiedGroupId = 0;
    QString FSpecifiedBoxName, FSpecifiedGroupName;
    QDateTime FImportedDate;
    QString FImportedStr;
    bool FCanceled = false;
    bool FBoxesFailed = false;
    // Lists of containers by parent, kept for one CreateBoxes.
    std::vector<TParentBox> FParentBoxes;
    // Rows whose send ended (sent or failed) under this importer: a repeated Run of the
    // same press sends each record at most once.
    std::set<int> FTried;
    // Records the last planning moved into folders of the source, with their own folders.
    std::vector<std::pair<TImportedRecord*, TDirectory*>> FMovedRecords;
};

} // namespace Import
