/*
 * A record that keeps its attached files as name and binary-index pairs in a vector, checking
 * every index so out-of-range reads give an empty entry and out-of-range deletes do nothing. It
 * reports the file type once any file is attached and the base type otherwise, and Clone copies
 * the record with only the chosen file.
 */
#pragma once
// A record kind that carries attached files, as the file-bearing sources do.

#include "ImportedRecord.h"

#include <vector>

class TFileRecord : public Import::TImportedRecord {
public:
    using TImportedRecord::TImportedRecord;

    void DeleteFile(int index) override {
        if (index >= 0 && index < GetFilesCount())
            FFiles.erase(FFiles.begin() + index);
    }
    Import::TImportedFileRec GetFile(int index) const override {
        return index >= 0 && index < GetFilesCount() ? FFiles[index] : Import::TImportedFileRec();
    }
    int GetFilesCount() const override { return int(FFiles.size()); }
    void AddFile(const QString& fileName, std::int32_t binaryIndex) override {
        FFiles.push_back({fileName, binaryIndex});
    }
    VLX::TVlxObjectType GetVlxType() const override {
        return FFiles.empty() ? TImportedRecord::GetVlxType() : VLX::vlxFile;
    }
    std::unique_ptr<TImportedRecord> Clone(int index) const override {
        return std::unique_ptr<TImportedRecord>(new TFileRecord(*this, index));
    }

private:
    // Keeps only the file at index.
    TFileRecord(const TFileRecord& source, int index) : TImportedRecord(source, index) {
        // An out-of-range index gives a clone with no files at all.
        if (index >= 0 && index < source.GetFilesCount())
            FFiles.push_back(source.FFiles[index]);
    }
    std::vector<Import::TImportedFileRec> FFiles;
};
