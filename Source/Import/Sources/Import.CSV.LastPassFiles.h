#pragma once
// LastPass CSV exports, plain or encrypted with a pass phrase, read into a plain
// loader in two passes: the folders (LastPass groupings) first, so the user can
// choose the top-level folders, then the records of the chosen folders.
//
// An encrypted export is decrypted in memory; no decrypted byte is written to
// disk. The decrypted text is kept, wiped, between the two passes.

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "Oxa.Wipe.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace Import {

class TCSVFile;

inline constexpr int LastPassDefaultIterations = 100100;
// The PBKDF2 salt of encrypted exports.
inline constexpr char LastPassSalt[] = "encryptedExport";
// The folder of items without a grouping.
inline constexpr char LastPassRootFolder[] = "LastPass Root Folder";

// The iteration count a text gives: 100100 when it is no valid integer.
int LastPassIterations(const QString& text);

// One LastPass item. Its kind is worked out once, on first use.
class TLastPassRecord : public TImportedRecord {
public:
    TLastPassRecord(TCommonLoader* loader, TDirectory* parent);
    ~TLastPassRecord() override;

    // Column 2 shows the item type (Description), column 3 the login site.
    QString GetColumnValue(int index) const override;
    // A secret account when there are secret notes or a TOTP secret.
    VLX::TVlxObjectType GetVlxType() const override;
    QString GetHiddenFields(int index) const override;
    int GetHiddenCount() const override { return int(FHiddenFields.size()); }
    std::unique_ptr<TImportedRecord> Clone(int index) const override;

    // Protected extra fields, one "name=value" line each ("TOTP=<secret>").
    const QStringList& HiddenFields() const { return FHiddenFields; }
    void AddHiddenField(const QString& name, const QString& value);

private:
    TLastPassRecord(const TLastPassRecord& source, int index);

    QStringList FHiddenFields;
    // -1 until first asked.
    mutable std::atomic<int> FKeptType = -1;
};

// 1-based column numbers of the export's header; 0 for a missing column.
struct TLastPassColumns {
    int Url = 0;
    int UserName = 0;
    int Password = 0;
    int Totp = 0;
    int Extra = 0;
    int Name = 0;
    int Grouping = 0;
    int Fav = 0;
};

// Finds the columns by name (any case) among the first eight header cells. True
// when every column but "totp" (absent from older exports) is there and the
// document has a data row.
bool CheckLastPassHeader(const TCSVFile& csv, TLastPassColumns& columns);

// One export, read into a plain loader.
//
//     TLastPassReader reader(path, passPhrase, LastPassIterations(iterationsText));
//     TCommonLoader loader(path);
//     reader.LoadTree(loader);                 // folders only; the user picks
//     reader.Load(loader, &chosenNames);       // records of those folders
//     loader.AdjustRecords(); loader.SortRecords();
//
// Each pass sets the loader's load state while it runs and leaves it lsNone. A
// failing pass returns false, shows its message through the loader's OnError
// and keeps it in ErrorMessage().
class TLastPassReader {
public:
    // An empty (or blank) pass phrase means a plain export.
    TLastPassReader(const QString& fileName, const QString& passPhrase,
                    int iterations = LastPassDefaultIterations);
    ~TLastPassReader();
    TLastPassReader(const TLastPassReader&) = delete;
    TLastPassReader& operator=(const TLastPassReader&) = delete;

    // Reads and, with a pass phrase, decrypts the export; done by the first pass
    // when not called before. False with the message.
    bool Open();
    // Fills the loader's root with one top-level folder per grouping (records
    // are not made).
    bool LoadTree(TCommonLoader& loader);
    // Empties the loader, then reads the records whose folder is among the chosen
    // display names (any case); none given means every folder.
    bool Load(TCommonLoader& loader, const QStringList* chosenFolders = nullptr);
    // Wipes the decrypted text; a later pass reads the file again.
    void Close();

    const QString& FileName() const { return FFileName; }
    const QString& ErrorMessage() const { return FErrorMessage; }

private:
    bool OpenFor(TCommonLoader* loader);
    bool ReadPass(TCommonLoader& loader, const QStringList* chosenFolders, bool foldersOnly);
    bool ReadRows(TCommonLoader& loader, const TCSVFile& csv, const QStringList* chosenFolders,
                  bool foldersOnly);
    // Keeps the message and shows it through the loader's OnError (when given).
    bool Fail(TCommonLoader* loader, const QString& message);

    QString FFileName;
    QString FPassPhrase;
    int FIterations;
    Oxa::WipedBytes FPlain;
    bool FOpen = false;
    QString FErrorMessage;
};

// A loader of one LastPass export, for the passes every source goes through:
// the folders, then the records of the chosen folders.
class TLastPassLoader : public TCommonLoader {
public:
    TLastPassLoader(const QString& fileName, const QString& passPhrase, int iterations);

    bool LoadTree() override;
    bool Load(QThread* thread) override;

private:
    TLastPassReader FReader;
};

} // namespace Import
