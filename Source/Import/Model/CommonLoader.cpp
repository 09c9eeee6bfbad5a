#include "CommonLoader.h"

#include "DuplicateNames.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Import {

QString FileNotFoundText(const QString& filename) {
    return QStringLiteral("File \"%1\" does not exist.").arg(filename);
}

using namespace VLX;

namespace {

bool IsBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c <= u' '; });
}

bool CarriesFiles(TVlxObjectType type) {
    return type == vlxFile || type == vlxCertificate;
}

// Upper-cases A-Z only, so that an ordinal compare ignores just their case.
QString FoldAsciiCase(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

// Paths of the folders met in one walk over the records, each worked out once.
class TFolderPaths {
public:
    const QString& Of(const TDirectory* folder) {
        const auto [it, added] = FPaths.try_emplace(folder);
        if (added && folder)
            it->second = folder->FullPath(0, QStringLiteral("-"));
        return it->second;
    }

private:
    std::unordered_map<const TDirectory*, QString> FPaths;
};

// Flags a record for the name it will get at position: blank titles are named
// by their identifier.
void AdjustAt(TImportedRecord& record, int position) {
    record.SetUniqueIndex(position);
    const TVlxObjectType type = record.GetVlxType();
    if (type == vlxAccount || type == vlxAccountSec) {
        record.SetDoUnique(IsBlank(record.Title()));
        record.SetUseField(false);
    } else if (CarriesFiles(type) && IsBlank(record.Title())) {
        record.SetDoUnique(true);
        record.SetUseField(false);
    }
}

// Appends the record to the list; a record with several files first becomes one
// record per file, in file order.
void AppendAdjusted(TImportedRecordList& list, std::unique_ptr<TImportedRecord> record) {
    if (CarriesFiles(record->GetVlxType()) && record->GetFilesCount() > 1) {
        record->SetIndexed(true);
        TImportedRecordList copies;
        for (int k = record->GetFilesCount() - 1; k >= 1; --k) {
            copies.push_back(record->Clone(k));
            record->DeleteFile(k);
        }
        AdjustAt(*record, int(list.size()));
        list.push_back(std::move(record));
        for (auto it = copies.rbegin(); it != copies.rend(); ++it)
            AppendAdjusted(list, std::move(*it));
        return;
    }
    AdjustAt(*record, int(list.size()));
    list.push_back(std::move(record));
}

} // namespace

TCommonLoader::TCommonLoader(const QString& filename)
    : FFilename(filename), FRootDir(std::make_unique<TDirectory>(this, QStringLiteral("[Root]"), TUUID())) {}

TCommonLoader::~TCommonLoader() = default;

void TCommonLoader::Clear() {
    // The allowed folders are about to be freed with the tree.
    FAllowedDirs.clear();
    FRootDir->Clear();
    FImportedRecords.clear();
}

int TCommonLoader::CountOfMarked() const {
    return int(std::count_if(FImportedRecords.begin(), FImportedRecords.end(),
                             [](const auto& record) { return record->Marked(); }));
}

void TCommonLoader::AddAllowedDirs(const TDirectoryList& folders) {
    FAllowedDirs = folders;
}

void TCommonLoader::AddAllowedDirs(const QStringList& names) {
    AddAllowedDirs(FRootDir->StringsToDirs(names));
}

bool TCommonLoader::BelongsToAllowed(const TDirectory* folder) const {
    return FAllowedDirs.empty() ||
           std::any_of(FAllowedDirs.begin(), FAllowedDirs.end(),
                       [&](const TDirectory* dir) { return dir->BelongsToTree(folder); });
}

void TCommonLoader::MarkAllowedDirs() {
    FRootDir->MarkAll(false);
    for (int i = 0; i < FRootDir->SubDirCount(); ++i) {
        TDirectory* top = FRootDir->SubDir(i);
        top->SetMarked(BelongsToAllowed(top));
    }
}

void TCommonLoader::AppendRecord(std::unique_ptr<TImportedRecord> record) {
    FImportedRecords.push_back(std::move(record));
}

void TCommonLoader::AdjustRecords() {
    FLoadState = lsNone;
    TImportedRecordList adjusted;
    adjusted.reserve(FImportedRecords.size());
    for (auto& record : FImportedRecords)
        AppendAdjusted(adjusted, std::move(record));
    FImportedRecords = std::move(adjusted);
    MarkDuplicateNames();
}

void TCommonLoader::MarkDuplicateNames() {
    TFolderPaths paths;
    std::vector<std::pair<QString, TImportedRecord*>> names;
    names.reserve(FImportedRecords.size());
    for (const auto& record : FImportedRecords)
        names.emplace_back(record->UnrepeatableFullName(paths.Of(record->Parent())), record.get());
    const auto markEqual = [&names](bool useField) {
        MarkEqualNames(names, [useField](TImportedRecord* record) {
            record->SetDoUnique(true);
            record->SetUseField(useField);
        });
    };
    // First tell equal names apart by login name, then by identifier where that
    // did not help. Between the passes only names of records just marked change.
    markEqual(true);
    for (auto& [name, record] : names)
        if (record->DoUnique() && record->UseField())
            name = record->UnrepeatableFullName(paths.Of(record->Parent()));
    markEqual(false);
}

void TCommonLoader::SortRecords() {
    TFolderPaths paths;
    std::vector<std::pair<QString, std::unique_ptr<TImportedRecord>>> keyed;
    keyed.reserve(FImportedRecords.size());
    for (auto& record : FImportedRecords) {
        QString key =
            FoldAsciiCase(record->UnrepeatableName() + record->GridPath(paths.Of(record->Parent())));
        keyed.emplace_back(std::move(key), std::move(record));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        FImportedRecords[i] = std::move(keyed[i].second);
}

void TCommonLoader::ShrinkRecords() {
    std::unordered_set<const TImportedRecord*> dropped;
    for (const auto& record : FImportedRecords)
        if (!record->Marked())
            dropped.insert(record.get());
    if (dropped.empty())
        return;
    // Folders must not keep entries of freed records.
    FRootDir->DetachRecords(dropped);
    std::erase_if(FImportedRecords, [](const auto& record) { return !record->Marked(); });
}

void TCommonLoader::NotifyRecordRead() {
    if (OnLoaderStatus)
        OnLoaderStatus(this, true);
}

void TCommonLoader::ShowError(const QString& message) const {
    if (OnError)
        OnError(message);
}

} // namespace Import
