#pragma once
// A KeePass entry. Its kind on the server follows from its content: attachments
// make a file or certificate, protected extra fields a secret account.

#include "ImportedRecord.h"

#include <QStringList>

#include <vector>

namespace Import {

// True when the file name's extension marks a certificate or key file.
bool IsCertificateFile(const QString& fileName);

class TKeePassImportedRecord : public TImportedRecord {
public:
    TKeePassImportedRecord(TCommonLoader* loader, TBinaryList* binList, TDirectory* parent);
    ~TKeePassImportedRecord() override;

    void DeleteFile(int index) override;
    // Always from the content; a forced kind is not consulted.
    VLX::TVlxObjectType GetVlxType() const override;
    TImportedFileRec GetFile(int index) const override;
    int GetFilesCount() const override { return int(FFiles.size()); }
    QString GetStringFields(int index) const override;
    int GetFieldsCount() const override { return int(FStringFields.size()); }
    QString GetHiddenFields(int index) const override;
    int GetHiddenCount() const override { return int(FHiddenFields.size()); }
    std::unique_ptr<TImportedRecord> Clone(int index) const override;
    void AddFile(const QString& fileName, std::int32_t binaryIndex) override;
    // File and certificate objects borrow their content from the loader's pool.
    std::unique_ptr<VLX::TVlxObject> CreateVlxObject() const override;

    // Extra fields, one "name=value" line each.
    const QStringList& StringFields() const { return FStringFields; }
    QStringList& StringFields() { return FStringFields; }
    const QStringList& HiddenFields() const { return FHiddenFields; }
    QStringList& HiddenFields() { return FHiddenFields; }
    std::int32_t FileIdx() const { return FFileIdx; }

protected:
    TKeePassImportedRecord(const TKeePassImportedRecord& source, int index);

private:
    // The pool entry of the first file, or none.
    const QByteArray* FirstFileContent() const;

    std::vector<TImportedFileRec> FFiles;
    std::int32_t FFileIdx = -1;
    QStringList FStringFields;
    QStringList FHiddenFields;
};

} // namespace Import
