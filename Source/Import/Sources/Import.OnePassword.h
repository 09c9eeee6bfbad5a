#pragma once
// 1Password 1PUX exports: a zip archive whose export.data holds accounts, vaults
// and items as JSON, and whose files/ folder holds the attached documents. Vaults
// become top-level folders and items records; an attachment stays in the archive
// until its server object is made.

#include "CommonLoader.h"
#include "Import.KeeDb.Record.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

struct zip;

namespace Oxa {
class WipedLargeBytes;
}

namespace Import {

class T1PUXLoader;

// An item of a 1PUX export. It keeps its files, extra fields and hidden fields
// like a KeePass entry; a file's index is that of its archive entry.
class T1PUXImportedRecord : public TKeePassImportedRecord {
public:
    T1PUXImportedRecord(T1PUXLoader* loader, TDirectory* parent);

    // Credit cards stay cards; everything else follows its content.
    VLX::TVlxObjectType GetVlxType() const override;
    std::unique_ptr<TImportedRecord> Clone(int index) const override;
    // Files and certificates read their content from the archive here; none when
    // that fails (the loader shows why).
    std::unique_ptr<VLX::TVlxObject> CreateVlxObject() const override;

    bool CreditCard() const { return FCreditCard; }
    void SetCreditCard();

private:
    T1PUXImportedRecord(const T1PUXImportedRecord& source, int index);
    // The hidden lines as the object's secret note; without any, the record's own.
    QString SecNoteOf(const QStringList& hidden) const;

    bool FCreditCard = false;
};

class T1PUXLoader : public TCommonLoader {
public:
    // Declared sizes above these are refused before anything is read.
    static constexpr std::int64_t MaxExportDataSize = std::int64_t(512) << 20;
    static constexpr std::int64_t MaxFileSize = std::int64_t(256) << 20;

    explicit T1PUXLoader(const QString& filename);
    ~T1PUXLoader() override;

    // Vaults as top-level folders; same-named vaults are told apart by their uuid.
    bool LoadTree() override;
    // Items of the allowed vaults (AllowedVaults, else AllowedDirs, else all).
    bool Load(QThread* thread) override;

    // The description a category code gives its records ("Login Credentials"
    // for codes not known).
    static QString CategoryDescription(const QString& code);
    // True when the file opens as a zip archive.
    static bool IsZipArchive(const QString& path);

    const QString& PUXFilename() const { return Filename(); }
    // Display names of the vaults to read in the entries pass, as the groups
    // pass named their folders.
    const QStringList& AllowedVaults() const { return FAllowedVaults; }
    void AddAllowedVault(const QString& name);
    // Archive entries by name without the files/ prefix, case-folded; first wins.
    const QHash<QString, std::int64_t>& ZipFileNames() const { return FZipFileNames; }

    // The bytes of an attached file; false after showing why.
    bool ReadAttachment(std::int64_t index, QByteArray& bytes) const;
    // The index of the entry stored as files/<documentId>__<fileName>, or -1.
    std::int64_t FindFile(const QString& documentId, const QString& fileName) const;

private:
    struct TParser;
    friend struct TParser;

    bool RunPass(bool groupsOnly);
    bool OpenArchive();
    bool CheckArchive(std::int64_t& dataIndex) const;
    void ReadZipFileNames();
    bool ReadExportData(std::int64_t index, Oxa::WipedLargeBytes& data) const;
    bool ParseExportData(Oxa::WipedLargeBytes& data, bool groupsOnly);
    // Frees the records of an earlier entries pass; the folders stay.
    void ClearLoadedRecords();

    struct TZipCloser {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, TZipCloser> FZip;
    QHash<QString, std::int64_t> FZipFileNames;
    QStringList FAllowedVaults;
};

// The page's entry point: the groups pass, or the entries pass over the named vaults.
bool LoadOnePassword(T1PUXLoader& loader, const QStringList& vaultNames, bool groupsOnly);

} // namespace Import
