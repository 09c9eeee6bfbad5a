#pragma once
// Common base of every source loader: owns the folder tree and the flat list
// of records, knows which top-level folders the user allowed, and prepares
// the list for the preview grid and the import.

#include "Directory.h"
#include "ImportedRecord.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace Import {

enum TLoadState { lsNone, lsLoadGroups, lsLoadEntries };

// What every reader and window says of a source file that is not there.
QString FileNotFoundText(const QString& filename);

class TCommonLoader;
// Raised after each record read (flag true), to keep a wait indicator alive.
using TLoaderReadStatusEvent = std::function<void(TCommonLoader* sender, bool flag)>;
// Shows a message about an unreadable source to the user.
using TLoaderErrorEvent = std::function<void(const QString& message)>;

// The flat list owns every record, in grid order.
using TImportedRecordList = std::vector<std::unique_ptr<TImportedRecord>>;

class TCommonLoader {
public:
    explicit TCommonLoader(const QString& filename);
    virtual ~TCommonLoader();
    TCommonLoader(const TCommonLoader&) = delete;
    TCommonLoader& operator=(const TCommonLoader&) = delete;

    virtual QString GetPassword() const { return QString(); }
    // Loaders of encrypted sources keep the key text here.
    virtual void SetPassword(const QString&) {}
    // Reads only the folder structure into the root.
    virtual bool LoadTree() { return true; }
    // Reads the records; thread is the background thread running the load, or none.
    virtual bool Load(QThread*) { return true; }
    // Counting pass over the entries, for loaders that need one.
    virtual bool EnumEntries() { return true; }
    // Stops the pass under way as soon as it can, from any thread (a key derivation
    // of seconds, say); the pass then fails without a message.
    virtual void Cancel() {}

    // Frees all records and empties the tree.
    void Clear();
    int Count() const { return int(FImportedRecords.size()); }
    int CountOfMarked() const;
    int NumberOfMarked() const { return CountOfMarked(); }

    void AddAllowedDir(TDirectory* folder) { FAllowedDirs.push_back(folder); }
    void AddAllowedDirs(const TDirectoryList& folders);
    // Top-level folders by display name; unknown names are skipped.
    void AddAllowedDirs(const QStringList& names);
    // True when no folders were chosen or the folder lies in a chosen one.
    bool BelongsToAllowed(const TDirectory* folder) const;
    // Marks exactly the allowed top-level folders.
    void MarkAllowedDirs();

    // Unique naming and splitting of multi-file records.
    void AdjustRecords();
    // By unrepeatable name and grid path, ignoring the case of A-Z.
    void SortRecords();
    // Frees every record that is not marked.
    void ShrinkRecords();

    const QString& Filename() const { return FFilename; }
    const TImportedRecordList& ImportedRecords() const { return FImportedRecords; }
    TImportedRecord* Record(int index) const { return FImportedRecords.at(index).get(); }
    TDirectory* RootDir() const { return FRootDir.get(); }
    const TDirectoryList& AllowedDirs() const { return FAllowedDirs; }
    QString Password() const { return GetPassword(); }
    bool Finished() const { return FFinished; }
    void SetFinished(bool value) { FFinished = value; }
    TLoadState LoadState() const { return FLoadState; }
    // The last pass failed on a wrong master password or key file, which the
    // user may type again (set on the pass's own thread).
    bool KeyRejected() const { return FKeyRejected; }
    void SetLoadState(TLoadState value) { FLoadState = value; }

    TLoaderReadStatusEvent OnLoaderStatus;
    TLoaderErrorEvent OnError;

protected:
    // Raises OnLoaderStatus(this, true) when assigned; loaders call it after each record.
    void NotifyRecordRead();
    // Shows the message through OnError when assigned.
    void ShowError(const QString& message) const;
    void SetKeyRejected(bool value) { FKeyRejected = value; }

private:
    friend class TDirectory;
    void AppendRecord(std::unique_ptr<TImportedRecord> record);
    // The two duplicate passes over the unrepeatable full names.
    void MarkDuplicateNames();

    QString FFilename;
    TImportedRecordList FImportedRecords;
    std::unique_ptr<TDirectory> FRootDir;
    TDirectoryList FAllowedDirs;
    TLoadState FLoadState = lsNone;
    std::atomic<bool> FFinished = false;
    std::atomic<bool> FKeyRejected = false;
};

// Sets the loader's state for one pass and puts it back to lsNone on every way out.
class TPassState {
public:
    TPassState(TCommonLoader& loader, TLoadState state) : FLoader(loader) { FLoader.SetLoadState(state); }
    ~TPassState() { FLoader.SetLoadState(lsNone); }
    TPassState(const TPassState&) = delete;
    TPassState& operator=(const TPassState&) = delete;

private:
    TCommonLoader& FLoader;
};

} // namespace Import
