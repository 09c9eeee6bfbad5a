#pragma once
// The source kinds the importer reads, each registered once: how the user names
// it (window page, `vlx-import --source` id), what it needs before it can be
// read, and how its loader is made. The window, vlx-import and the import
// session all take these facts from here.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Import {

class TCommonLoader;
struct TCsvParamRec;

// What a source asks of the user before it can be read.
enum TSourceNeed : unsigned {
    snMasterPassword = 1u << 0,  // asked for each load (database master password)
    snKeyFile = 1u << 1,         // optional key file beside the password
    snFieldMap = 1u << 2,        // columns mapped to record fields
    snPassPhrase = 1u << 3,      // optional pass phrase of an encrypted export
    snArchivePassword = 1u << 4, // password of a protected archive, may be empty
    snReaderLibrary = 1u << 5,   // a reader library whose path the settings keep
};

// Everything the user gave to open one source. The secret is wiped when this ends.
struct TSourceOpening {
    TSourceOpening() = default;
    ~TSourceOpening();
    TSourceOpening(const TSourceOpening&) = delete;
    TSourceOpening& operator=(const TSourceOpening&) = delete;

    QString Filename;
    QString Library; // reader library, when the kind needs one
    QString Secret;  // master password, pass phrase or archive password
    QString KeyFile;
    int Iterations = 0; // key derivation rounds of an encrypted export; 0: the kind's default
    // Field map of a CSV file; none: the ready-made map its header row names.
    std::shared_ptr<const TCsvParamRec> FieldMap;
    QString ExtraTags;           // added to every record of a CSV file
    bool SecretAccounts = false; // CSV notes go to secret notes
};

struct TSourceKind {
    QString Id;         // vlx-import --source
    int Page = -1;      // the window's page (the settings' "Active Page")
    QString Caption;    // page caption
    QString FileFilter; // file dialog filter
    unsigned Needs = 0; // TSourceNeed bits
    // Reads the folders first, so that the user can choose the top-level ones.
    bool ChoosesFolders = false;
    // The loader reads the source again while records are sent (file contents of
    // a protected archive), so it keeps the secret until it is freed.
    bool SecretNeededToImport = false;
    // Shown when the reader library is not set.
    QString MissingLibraryText;
    // vlx-import's option naming the reader library, without its dashes.
    QString LibraryOption;
    // Default path of the reader library (empty when none is found).
    std::function<QString()> DefaultLibrary;
    // Looks at the file before anything is asked for it: the reason it is not of
    // this kind, empty when it may be (none: every file may be).
    std::function<QString(const QString& filename)> CheckFile;
    // Makes the loader of one file; it reads nothing yet.
    std::function<std::unique_ptr<TCommonLoader>(const TSourceOpening&)> MakeLoader;

    bool Has(TSourceNeed need) const { return (Needs & need) != 0; }
};

// Every readable kind, in page order.
const std::vector<TSourceKind>& SourceKinds();
// By vlx-import id (case-insensitive) or by page; null when none.
const TSourceKind* FindSourceKind(const QString& id);
const TSourceKind* SourceKindOfPage(int page);
// The first kind whose file filter names the file's extension (ignoring case), so
// ".csv" is the CSV page's; null when none does.
const TSourceKind* SourceKindOfFile(const QString& filename);

} // namespace Import
