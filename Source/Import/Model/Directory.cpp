#include "Directory.h"

#include "CommonLoader.h"
#include "DuplicateNames.h"
#include "ImportedRecord.h"

#include <algorithm>
#include <stdexcept>

namespace Import {

TDirectory::TDirectory(TCommonLoader* loader, const QString& name, const TUUID& uuid)
    : FLoader(loader), FRootDir(this), FUUId(uuid), FName(name) {}

TDirectory::TDirectory(TCommonLoader* loader, const QString& name, const TUUID& uuid, TDirectory* parent)
    : FLevel(parent->FLevel + 1), FLoader(loader), FRootDir(parent->FRootDir), FParentDir(parent),
      FUUId(uuid), FName(name) {}

TDirectory::~TDirectory() = default;

TDirectory* TDirectory::AddSubDir(const QString& name, const TUUID& uuid) {
    FSubDirs.push_back(std::unique_ptr<TDirectory>(new TDirectory(FLoader, name, uuid, this)));
    return FSubDirs.back().get();
}

void TDirectory::DetachAllRecords() {
    for (TImportedRecord* record : FRecords)
        if (record && record->Parent() == this)
            record->FParent = nullptr;
    FRecords.clear();
    for (const auto& sub : FSubDirs)
        sub->DetachAllRecords();
}

void TDirectory::Clear() {
    DetachAllRecords();
    FSubNames.clear();
    FSubDirs.clear();
}

void TDirectory::ClearRecords() {
    FRecords.clear();
    for (const auto& sub : FSubDirs)
        sub->ClearRecords();
}

void TDirectory::SetProperties(const QString& name, const TUUID& uuid) {
    FName = name;
    FUUId = uuid;
}

int TDirectory::AddRecord(std::unique_ptr<TImportedRecord> record) {
    if (!record)
        return AttachRecord(nullptr);
    if (!FLoader)
        throw std::logic_error("TDirectory::AddRecord: folder has no loader");
    const int index = AttachRecord(record.get());
    FLoader->AppendRecord(std::move(record));
    return index;
}

int TDirectory::AttachRecord(TImportedRecord* record) {
    FRecords.push_back(record);
    if (record)
        record->FParent = this;
    return int(FRecords.size()) - 1;
}

void TDirectory::DetachRecord(TImportedRecord* record) {
    const auto it = std::find(FRecords.begin(), FRecords.end(), record);
    if (it != FRecords.end())
        FRecords.erase(it);
}

void TDirectory::DetachRecords(const std::unordered_set<const TImportedRecord*>& records) {
    std::erase_if(FRecords,
                  [&](const TImportedRecord* record) { return record && records.contains(record); });
    for (const auto& sub : FSubDirs)
        sub->DetachRecords(records);
}

QString TDirectory::FullPath(int toLevel, const QString& separator) const {
    if (FParentDir && (toLevel < 0 || toLevel < FLevel))
        return FParentDir->FullPath(toLevel, separator) + separator + GetName();
    if (FLevel < toLevel)
        return QString();
    return GetName();
}

QString TDirectory::LevelName(int level, TDirectory*& folder, bool pure) const {
    const TDirectory* dir = this;
    while (dir && dir->FLevel > level)
        dir = dir->FParentDir;
    if (!dir || dir->FLevel != level) {
        folder = nullptr;
        return QString();
    }
    folder = const_cast<TDirectory*>(dir);
    return pure ? dir->FName : dir->GetName();
}

TDirectory* TDirectory::GetDirByUUId(const TUUID& uuid, bool onlySubDirs) {
    for (const auto& sub : FSubDirs)
        if (sub->FUUId == uuid)
            return sub.get();
    if (onlySubDirs)
        return nullptr;
    if (FUUId == uuid)
        return this;
    if (!FParentDir)
        return nullptr;
    if (FParentDir->FUUId == uuid)
        return FParentDir;
    for (const auto& sibling : FParentDir->FSubDirs)
        if (sibling->FUUId == uuid)
            return sibling.get();
    return nullptr;
}

TDirectory* TDirectory::GetTreeDir(const TUUID& uuid) {
    if (FUUId == uuid)
        return this;
    for (const auto& sub : FSubDirs)
        if (TDirectory* found = sub->GetTreeDir(uuid))
            return found;
    return nullptr;
}

void TDirectory::GetDirNames(TSubNameList& names) const {
    for (const auto& sub : FSubDirs)
        names.push_back({sub->GetName(), sub.get()});
}

TDirectoryList TDirectory::StringsToDirs(const QStringList& names) const {
    TDirectoryList dirs;
    for (const QString& name : names) {
        const auto it =
            std::lower_bound(FSubNames.begin(), FSubNames.end(), name,
                             [](const TSubName& entry, const QString& n) { return entry.Name < n; });
        if (it != FSubNames.end() && it->Name == name)
            dirs.push_back(it->Dir);
    }
    return dirs;
}

void TDirectory::MarkAll(bool flag) {
    FMarked = flag;
    for (const auto& sub : FSubDirs)
        sub->MarkAll(flag);
}

bool TDirectory::BelongsToTree(const TDirectory* folder) const {
    for (; folder; folder = folder->FParentDir)
        if (folder == this)
            return true;
    return false;
}

int TDirectory::NumOfEntries(bool onlyMarked) const {
    int count = onlyMarked ? int(std::count_if(FRecords.begin(), FRecords.end(),
                                               [](const TImportedRecord* r) { return r && r->Marked(); }))
                           : int(FRecords.size());
    for (const auto& sub : FSubDirs)
        count += sub->NumOfEntries(onlyMarked);
    return count;
}

void TDirectory::CreateUniqueSubdirNames() {
    FSubNames.clear();
    std::vector<std::pair<QString, TDirectory*>> names;
    names.reserve(FSubDirs.size());
    for (const auto& sub : FSubDirs) {
        sub->FDoUnique = false;
        names.emplace_back(sub->FName, sub.get());
    }
    MarkEqualNames(names, [](TDirectory* dir) { dir->FDoUnique = true; });
    GetDirNames(FSubNames);
    std::stable_sort(FSubNames.begin(), FSubNames.end(),
                     [](const TSubName& a, const TSubName& b) { return a.Name < b.Name; });
}

void TDirectory::SimplifyLevel(int level) {
    if (level == FLevel + 1) {
        std::vector<std::pair<QString, TDirectory*>> names;
        for (const auto& sub : FSubDirs)
            if (Counts(sub.get()))
                names.emplace_back(sub->FName, sub.get());
        MarkEqualNames(names, [](TDirectory* dir) { dir->FDoUnique = true; });
        return;
    }
    for (const auto& sub : FSubDirs)
        if (Counts(sub.get()))
            sub->SimplifyLevel(level);
}

void TDirectory::Desimplify() {
    for (const auto& sub : FSubDirs)
        sub->Desimplify();
    if (FNested && FParentDir) {
        for (auto it = FRecords.rbegin(); it != FRecords.rend(); ++it)
            FParentDir->AttachRecord(*it);
        FRecords.clear();
    }
    std::erase_if(FSubNames, [](const TSubName& entry) { return entry.Dir->FNested; });
    std::erase_if(FSubDirs, [](const std::unique_ptr<TDirectory>& sub) { return sub->FNested; });
    FDoUnique = false;
}

} // namespace Import
