#pragma once
// A folder of the source tree. The root has level -1, top-level folders level 0.
// A folder owns its sub-folders and refers to the records lying directly in it;
// the loader's flat list owns the records.

#include "UUID.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Import {

class TCommonLoader;
class TImportedRecord;
class TDirectory;

// A display name with the folder it names.
struct TSubName {
    QString Name;
    TDirectory* Dir = nullptr;
};
using TSubNameList = std::vector<TSubName>;
using TDirectoryList = std::vector<TDirectory*>;
// Records of a folder, not owned; a null entry is an empty slot.
using TRecordRefList = std::vector<TImportedRecord*>;

class TDirectory {
public:
    // A root folder: level -1, its own root.
    TDirectory(TCommonLoader* loader, const QString& name, const TUUID& uuid);
    ~TDirectory();
    TDirectory(const TDirectory&) = delete;
    TDirectory& operator=(const TDirectory&) = delete;

    // Creates a sub-folder one level down, appended to the sub-folders.
    TDirectory* AddSubDir(const QString& name, const TUUID& uuid);

    // Detaches the records of this folder and all below, and frees the sub-folders.
    void Clear();
    // Removes the record entries (and empty slots) here and below.
    void ClearRecords();
    void SetProperties(const QString& name, const TUUID& uuid);

    // Hands a new record to the loader's flat list and files it here; a null
    // record only appends an empty slot (used to count entries). Returns its
    // position among this folder's records.
    int AddRecord(std::unique_ptr<TImportedRecord> record);
    // Files an already owned record here and makes this folder its parent.
    int AttachRecord(TImportedRecord* record);
    // Removes the first entry of the record (if any); the record keeps its parent.
    void DetachRecord(TImportedRecord* record);
    // Removes every entry of the given records here and below, in one walk.
    void DetachRecords(const std::unordered_set<const TImportedRecord*>& records);

    // Display name: the name with the UUID text when it needs telling apart.
    QString GetName() const { return FDoUnique ? GetUniqueName() : FName; }
    QString GetUniqueName() const { return FName + QStringLiteral(" (") + FUUId.ToString() + u')'; }
    // Display names from toLevel down to this folder joined by the separator; a
    // negative toLevel runs up to the root.
    QString FullPath(int toLevel, const QString& separator) const;
    // The folder of the given level above (or at) this one and its name; empty
    // and none when there is no such folder.
    QString LevelName(int level, TDirectory*& folder, bool pure) const;

    TDirectory* GetDirByUUId(const TUUID& uuid, bool onlySubDirs);
    // Depth first, this folder first.
    TDirectory* GetTreeDir(const TUUID& uuid);
    void GetDirNames(TSubNameList& names) const;
    // The sub-folders whose display names are given, in order; unknown names skipped.
    TDirectoryList StringsToDirs(const QStringList& names) const;
    void MarkAll(bool flag);
    bool BelongsToTree(const TDirectory* folder) const;
    // Record slots here and below (empty slots included), or the marked records.
    int NumOfEntries(bool onlyMarked) const;

    // Sets the display names of the sub-folders: equal names get their UUID.
    void CreateUniqueSubdirNames();
    // Marks equal names among the folders of the given level (at the root only
    // marked ones count).
    void SimplifyLevel(int level);
    // Undoes a planning: folders made to hold loose records give their records
    // back to their parent and go away.
    void Desimplify();

    int Level() const { return FLevel; }
    TCommonLoader* Loader() const { return FLoader; }
    TDirectory* RootDir() const { return FRootDir; }
    TDirectory* ParentDir() const { return FParentDir; }
    const TUUID& UUId() const { return FUUId; }
    const QString& PureName() const { return FName; }
    QString UniqueName() const { return GetUniqueName(); }
    QString Name() const { return GetName(); }
    const TRecordRefList& Records() const { return FRecords; }
    int SubDirCount() const { return int(FSubDirs.size()); }
    TDirectory* SubDir(int index) const { return FSubDirs.at(index).get(); }
    const TSubNameList& SubNames() const { return FSubNames; }
    std::int32_t SafeBox() const { return FSafeBox; }
    std::int32_t SafeBoxGroup() const { return FSafeBoxGroup; }
    bool Marked() const { return FMarked; }
    void SetMarked(bool value) { FMarked = value; }
    bool DoUnique() const { return FDoUnique; }
    void SetDoUnique(bool value) { FDoUnique = value; }
    bool Nested() const { return FNested; }
    void SetNested(bool value) { FNested = value; }

private:
    TDirectory(TCommonLoader* loader, const QString& name, const TUUID& uuid, TDirectory* parent);
    void DetachAllRecords();
    // Sub-folders that take part in duplicate marking: at the root only marked ones.
    bool Counts(const TDirectory* sub) const { return FParentDir || sub->FMarked; }

    std::int32_t FLevel = -1;
    TCommonLoader* FLoader = nullptr;
    TDirectory* FRootDir = nullptr;
    TDirectory* FParentDir = nullptr;
    TUUID FUUId;
    QString FName;
    std::vector<std::unique_ptr<TDirectory>> FSubDirs;
    // Sorted by name; equal names are neighbours.
    TSubNameList FSubNames;
    TRecordRefList FRecords;
    bool FMarked = true;
    bool FDoUnique = false;
    bool FNested = false;
    std::int32_t FSafeBox = 0;
    std::int32_t FSafeBoxGroup = 0;
};

} // namespace Import
