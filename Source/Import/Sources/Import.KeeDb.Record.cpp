#include "Import.KeeDb.Record.h"

#include "Oxa.Wipe.h"

#include <algorithm>
#include <array>

namespace Import {

using namespace VLX;

bool IsCertificateFile(const QString& fileName) {
    static const std::array<QString, 14> Extensions = {
        QStringLiteral(".PEM"), QStringLiteral(".DER"), QStringLiteral(".CRT"), QStringLiteral(".CER"),
        QStringLiteral(".P7B"), QStringLiteral(".P7S"), QStringLiteral(".P12"), QStringLiteral(".P7R"),
        QStringLiteral(".SPC"), QStringLiteral(".PFX"), QStringLiteral(".CRL"), QStringLiteral(".SST"),
        QStringLiteral(".SSL"), QStringLiteral(".KEY"),
    };
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot).toUpper();
    return std::find(Extensions.begin(), Extensions.end(), extension) != Extensions.end();
}

TKeePassImportedRecord::TKeePassImportedRecord(TCommonLoader* loader, TBinaryList* binList,
                                               TDirectory* parent)
    : TImportedRecord(loader, binList, parent) {}

TKeePassImportedRecord::TKeePassImportedRecord(const TKeePassImportedRecord& source, int index)
    : TImportedRecord(source, index), FStringFields(source.FStringFields),
      FHiddenFields(source.FHiddenFields) {
    if (index >= 0) {
        SetIndexed(true);
        const TImportedFileRec file = source.GetFile(index);
        AddFile(file.Filename, file.BinaryIdx);
        FFileIdx = 0;
    }
}

TKeePassImportedRecord::~TKeePassImportedRecord() {
    for (QString& field : FHiddenFields)
        Oxa::WipeString(field);
}

void TKeePassImportedRecord::DeleteFile(int index) {
    TImportedRecord::DeleteFile(index);
    if (index >= 0 && index < GetFilesCount())
        FFiles.erase(FFiles.begin() + index);
}

TVlxObjectType TKeePassImportedRecord::GetVlxType() const {
    if (FFiles.empty())
        return SecNotes().isEmpty() && FHiddenFields.isEmpty() ? vlxAccount : vlxAccountSec;
    return IsCertificateFile(FFiles.front().Filename) ? vlxCertificate : vlxFile;
}

TImportedFileRec TKeePassImportedRecord::GetFile(int index) const {
    if (index < 0 || index >= GetFilesCount())
        return TImportedFileRec();
    return FFiles[index];
}

QString TKeePassImportedRecord::GetStringFields(int index) const {
    return index >= 0 && index < FStringFields.size() ? FStringFields.at(index) : QString();
}

QString TKeePassImportedRecord::GetHiddenFields(int index) const {
    return index >= 0 && index < FHiddenFields.size() ? FHiddenFields.at(index) : QString();
}

std::unique_ptr<TImportedRecord> TKeePassImportedRecord::Clone(int index) const {
    return std::unique_ptr<TImportedRecord>(new TKeePassImportedRecord(*this, index));
}

void TKeePassImportedRecord::AddFile(const QString& fileName, std::int32_t binaryIndex) {
    TImportedRecord::AddFile(fileName, binaryIndex);
    FFiles.push_back(TImportedFileRec{fileName, binaryIndex});
}

const QByteArray* TKeePassImportedRecord::FirstFileContent() const {
    const TBinaryList* pool = BinList();
    const std::int32_t index = FFiles.empty() ? -1 : FFiles.front().BinaryIdx;
    return pool && index >= 0 && index < pool->size() ? &pool->at(index) : nullptr;
}

std::unique_ptr<TVlxObject> TKeePassImportedRecord::CreateVlxObject() const {
    std::unique_ptr<TVlxObject> object;
    switch (GetVlxType()) {
    case vlxFile:
        object =
            std::make_unique<TVlxFile>(UnifiedRestPathName(), Description(), Tags(), VlxRecNotes(),
                                       VlxRecSecNotes(), FFiles.front().Filename, FirstFileContent(), false);
        break;
    case vlxCertificate:
        object = std::make_unique<TVlxCertificate>(UnifiedRestPathName(), Description(), Tags(),
                                                   VlxRecNotes(), VlxRecSecNotes(), FFiles.front().Filename,
                                                   QString(), Password(), FirstFileContent(), false);
        break;
    default:
        // Accounts are built alike for every source.
        return TImportedRecord::CreateVlxObject();
    }
    object->SetMark(true);
    return object;
}

} // namespace Import
