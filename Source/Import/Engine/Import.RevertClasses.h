#pragma once
// Undoing an import: recognising the Import Stamps that imports write into
// notes, the server records that carry one (read into a loader so the preview
// grid shows them), and a deleter that runs the import engine's loop over the
// marked ones, deleting instead of sending.

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "ImportedRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace VLX {
class TVlxClient;
}

namespace Import {

// Whether the text holds, in any case, the start of a stamp of one of the known versions.
bool IsImportStamp(const QString& text);
// The first line of the note that holds a stamp; empty when none does.
QString ExtractImportStamp(const QString& note);
// Whether one line of the note, trimmed, equals the stamp (any case). A longer stamp
// that merely begins with it does not count, nor does a stamp inside other text.
bool HoldsStampLine(const QString& note, const QString& stamp);

// One server record that is to be deleted.
class TRevertedRecord : public TImportedRecord {
public:
    TRevertedRecord(TCommonLoader* loader, TDirectory* parent);

    QString GetColumnValue(int index) const override;
    VLX::TVlxObjectType GetVlxType() const override { return FKind; }
    // Only the name and the id: all the server's delete needs.
    std::unique_ptr<VLX::TVlxObject> CreateVlxObject() const override;

    qint32 Id() const { return FId; }
    void SetId(qint32 value) { FId = value; }
    void SetKind(VLX::TVlxObjectType kind) { FKind = kind; }
    const QString& SafeBoxName() const { return FSafeBoxName; }
    void SetSafeBoxName(const QString& value) { FSafeBoxName = value; }
    qint32 SafeBoxId() const { return FSafeBoxId; }
    void SetSafeBoxId(qint32 value) { FSafeBoxId = value; }
    const QString& SafeBoxGroupName() const { return FSafeBoxGroupName; }
    void SetSafeBoxGroupName(const QString& value) { FSafeBoxGroupName = value; }
    qint32 SafeBoxGroupId() const { return FSafeBoxGroupId; }
    void SetSafeBoxGroupId(qint32 value) { FSafeBoxGroupId = value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    qint64 FileSizeApprox() const { return FFileSizeApprox; }
    void SetFileSizeApprox(qint64 value) { FFileSizeApprox = value; }
    const QString& CardNumber() const { return FCardNumber; }
    void SetCardNumber(const QString& value) { FCardNumber = value; }

private:
    qint32 FId = 0;
    VLX::TVlxObjectType FKind = VLX::vlxAccount;
    QString FSafeBoxName;
    qint32 FSafeBoxId = -1;
    QString FSafeBoxGroupName;
    qint32 FSafeBoxGroupId = 0;
    QString FFileName;
    qint64 FFileSizeApprox = 0;
    QString FCardNumber;
};

// Progress of a search: the activity line, or the line under it.
using TRevertProgressEvent = std::function<void(const QString& text)>;

// Finds the records of one Import Stamp on the server. The loader's Finished flag
// is its stop request; together with the client's CancelTraffic it ends a search
// under way from another thread.
class TRevertLoader : public TCommonLoader {
public:
    TRevertLoader(VLX::TVlxClient* client, bool ownsVlx, const QString& pattern);
    ~TRevertLoader() override;

    // Every distinct stamp in the notes of the records the user may read, sorted; false
    // when the search failed or was stopped (the list is then empty when stopped).
    bool ListImportDatesBySearch(QThread* thread, QStringList& stamps);
    // The records whose notes hold the pattern as a line of its own.
    bool Load(QThread* thread) override;

    VLX::TVlxClient* Client() const { return FClient; }
    const QString& Pattern() const { return FPattern; }
    // Hits of the last load left out: the stamp only inside a longer line, an external
    // file, or a record that could not be read.
    int Kept() const { return FKept; }

    TRevertProgressEvent OnActivity;
    TRevertProgressEvent OnPleaseWait;

private:
    void Activity(const QString& text) const;
    void PleaseWait(const QString& text) const;

    VLX::TVlxClient* FClient;
    std::unique_ptr<VLX::TVlxClient> FOwned;
    QString FPattern;
    int FKept = 0;
};

// The engine's loop over the marked records of a TRevertLoader, deleting each.
class TRevertDeleter : public TCommonImporter {
public:
    using TCommonImporter::TCommonImporter;

    // Deletes instead of adding; runs on the send pool's threads like the import's send.
    bool SendRecord(VLX::TVlxClient& client, const TImportedRecord& record, VLX::TVlxObject& object,
                    VLX::TVlxErrorState& failure) const override;
    // Nothing is planned or created.
    bool CreateBoxes() override { return true; }
    bool PrepareActions(TImportMethod) override { return true; }
    void Clear() override;

    // The pattern of the loader when it is a TRevertLoader, else empty.
    QString Pattern() const;
    // Sorted, each id once: the Safe Boxes and Safe Box Groups that lost records.
    const QList<qint32>& BoxList() const { return FBoxList; }
    const QList<qint32>& GroupList() const { return FGroupList; }
    // Ids of everything this removal deleted, each once.
    const QList<qint32>& DeletedRecords() const { return FDeletedRecords; }
    void AddDeleted(qint32 id);

protected:
    void RecordSent(const TImportedRecord& record) override;

private:
    QList<qint32> FBoxList, FGroupList, FDeletedRecords;
};

} // namespace Import
