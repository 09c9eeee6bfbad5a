#pragma once
// The server's own export file (iVLX): a ZIP archive holding "export.vlx", the
// JSON of the exported Safe Boxes, Safe Box Groups and records, and under
// "Files/" the contents of file and certificate records. Records are read by
// the server's object reading, so every field is taken from where the server
// writes it.
//
// Two passes, like the other sources with folders:
//   TiVLXLoader loader(path);
//   loader.SetPassword(archivePassword);      // may be empty for a plain archive
//   loader.OnError = ...;                     // one message per failed pass
//   loader.LoadTree();                        // top-level boxes and groups as folders
//   loader.AddAllowedDirs(chosenDisplayNames); // from RootDir()->SubNames(); none = all
//   loader.Load(nullptr);                     // the chosen folders' tree and records
//   loader.AdjustRecords(); loader.SortRecords();
//   loader.Notices();                         // parts left out, to show after the load
// File contents are read from the archive, which stays open, when the import
// makes their server objects.

#include "CommonLoader.h"
#include "Import.IVLX.Archive.h"
#include "VLX.Json.Values.h"

#include <QSet>
#include <QStringList>

#include <cstdint>

namespace Import {

class TiVLXLoader;

class TiVLXImportedRecord : public TImportedRecord {
public:
    TiVLXImportedRecord(TiVLXLoader* loader, TDirectory* parent);
    ~TiVLXImportedRecord() override;

    QString GetColumnValue(int index) const override;
    TImportedFileRec GetFile(int index) const override;
    int GetFilesCount() const override { return FFilename.isEmpty() ? 0 : 1; }
    // Files and certificates get their content from the archive; none when it
    // cannot be read (the loader has said why).
    std::unique_ptr<VLX::TVlxObject> CreateVlxObject() const override;

    const QString& Filename() const { return FFilename; }
    void SetFilename(const QString& value) { FFilename = value; }
    std::int64_t FileZipIndex() const { return FFileZipIndex; }
    void SetFileZipIndex(std::int64_t value) { FFileZipIndex = value; }
    VLX::TVlxLauncher Launcher() const { return FLauncher; }
    void SetLauncher(VLX::TVlxLauncher value) { FLauncher = value; }
    const QString& Site() const { return FSite; }
    void SetSite(const QString& value) { FSite = value; }
    const QString& PasswordPattern() const { return FPasswordPattern; }
    void SetPasswordPattern(const QString& value) { FPasswordPattern = value; }
    const QString& SecServerAddress() const { return FSecServerAddress; }
    void SetSecServerAddress(const QString& value) { FSecServerAddress = value; }
    const QString& SecLoginName() const { return FSecLoginName; }
    void SetSecLoginName(const QString& value) { FSecLoginName = value; }
    const QString& CCardNumber() const { return FCCardNumber; }
    void SetCCardNumber(const QString& value) { FCCardNumber = value; }
    const QString& CCardExpiration() const { return FCCardExpiration; }
    void SetCCardExpiration(const QString& value) { FCCardExpiration = value; }
    const QString& CCardCvv() const { return FCCardCvv; }
    void SetCCardCvv(const QString& value) { FCCardCvv = value; }
    const QString& CCardPin() const { return FCCardPin; }
    void SetCCardPin(const QString& value) { FCCardPin = value; }
    const QString& CertifAlias() const { return FCertifAlias; }
    void SetCertifAlias(const QString& value) { FCertifAlias = value; }

private:
    TiVLXLoader* FiVLXLoader;
    QString FFilename;
    std::int64_t FFileZipIndex = -1;
    VLX::TVlxLauncher FLauncher = VLX::vlxLauncherNone;
    QString FSite;
    QString FPasswordPattern;
    QString FSecServerAddress, FSecLoginName;
    QString FCCardNumber, FCCardExpiration, FCCardCvv, FCCardPin;
    QString FCertifAlias;
};

class TiVLXLoader : public TCommonLoader {
public:
    // Largest "export.vlx" and largest file content read; larger entries are
    // refused before anything of them is read.
    static constexpr std::int64_t DefaultMaxDocumentSize = std::int64_t(512) << 20;
    static constexpr std::int64_t DefaultMaxFileSize = std::int64_t(256) << 20;
    // Safe Box Groups nested deeper than this are refused.
    static constexpr int MaxNesting = 32;

    explicit TiVLXLoader(const QString& filename);
    ~TiVLXLoader() override;

    QString GetPassword() const override { return FPassword; }
    // The archive password.
    void SetPassword(const QString& password) override;
    // Top-level Safe Boxes and Safe Box Groups as folders.
    bool LoadTree() override;
    // The tree and records of the allowed top-level folders (all when none),
    // which are told apart by their place in the export, not their names.
    bool Load(QThread* thread) override;

    // What was left out while reading (elements that are not objects), one
    // line each; emptied at the start of each pass.
    const QStringList& Notices() const { return FNotices; }

    // Reads the content of a file entry; false after showing why.
    bool ReadFileContent(std::int64_t zipIndex, QByteArray& content) const;

    void SetMaxDocumentSize(std::int64_t value) { FMaxDocumentSize = value; }
    void SetMaxFileSize(std::int64_t value) { FMaxFileSize = value; }

private:
    bool RunPass(bool foldersOnly);
    bool ReadExportDocument(Oxa::WipedBytes& document, bool foldersOnly);
    bool ReadBoxHeader(const VLX::TJsonValue& box, QString& name);
    bool ReadBoxContent(const VLX::TJsonValue& box, TDirectory* folder, int depth);
    bool ReadRecords(const VLX::TJsonValue& records, TDirectory* folder);
    // False only for what fails the pass (no "template" or "name").
    bool ReadRecord(const VLX::TJsonValue& json, TDirectory* folder);
    void Notice(const TDirectory* folder, const QString& text);
    // Keeps why the pass fails (shown once, when it ends) and returns false.
    bool Fail(const QString& reason);

    mutable TiVLXArchive FZip;
    QString FPassword;
    // Top-level boxes chosen for the records pass, by their place (from 1).
    QSet<std::uint32_t> FAllowedSafeBoxes;
    QStringList FNotices;
    QString FFailure;
    VLX::TTagNames FTagNames;
    std::int64_t FMaxDocumentSize = DefaultMaxDocumentSize;
    std::int64_t FMaxFileSize = DefaultMaxFileSize;
};

} // namespace Import
