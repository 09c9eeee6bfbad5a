// Finding the records of one Import Stamp on the server and deleting them
// through the import engine's loop.

#include "Import.RevertClasses.h"

#include "Directory.h"
#include "Oxa.Wipe.h"
#include "VLX.Clients.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace Import {

using namespace VLX;

namespace {

// Every version of the importer wrote its stamp with one of these.
const QStringList& StampPrefixes() {
    static const QStringList Prefixes = [] {
        QStringList prefixes;
        for (int minor = 12; minor >= 0; --minor)
            prefixes << QStringLiteral("Importer 5.%1: ").arg(minor);
        return prefixes;
    }();
    return Prefixes;
}

QStringList NoteLines(const QString& note) {
    static const QRegularExpression Breaks(QStringLiteral("\r\n|\n|\r"));
    return note.split(Breaks);
}

// Hits handled between two progress texts: 1/200 of them, but every 4 below 1,000.
int ProgressStep(qsizetype hits) {
    const int step = int(hits / 200);
    return step < 5 ? 4 : step;
}

// Clears the client's access code for a search and puts it back on every way out:
// nothing read here needs it.
class TAccessCodeAside {
public:
    explicit TAccessCodeAside(TVlxClient& client) : FClient(client), FCode(client.AccessCode()) {
        FClient.SetAccessCode(QString());
    }
    ~TAccessCodeAside() {
        if (FClient.AccessCode().isEmpty())
            FClient.SetAccessCode(FCode);
        Oxa::WipeString(FCode);
    }
    TAccessCodeAside(const TAccessCodeAside&) = delete;
    TAccessCodeAside& operator=(const TAccessCodeAside&) = delete;

private:
    TVlxClient& FClient;
    QString FCode;
};

} // namespace

bool IsImportStamp(const QString& text) {
    return std::any_of(StampPrefixes().begin(), StampPrefixes().end(),
                       [&text](const QString& prefix) { return text.contains(prefix, Qt::CaseInsensitive); });
}

QString ExtractImportStamp(const QString& note) {
    for (const QString& line : NoteLines(note))
        if (IsImportStamp(line))
            return line.trimmed();
    return QString();
}

bool HoldsStampLine(const QString& note, const QString& stamp) {
    const QString wanted = stamp.trimmed();
    if (wanted.isEmpty())
        return false;
    const QStringList lines = NoteLines(note);
    return std::any_of(lines.begin(), lines.end(), [&wanted](const QString& line) {
        return line.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

// ---------------------------------------------------------------- TRevertedRecord

TRevertedRecord::TRevertedRecord(TCommonLoader* loader, TDirectory* parent)
    : TImportedRecord(loader, nullptr, parent) {}

QString TRevertedRecord::GetColumnValue(int index) const {
    switch (index) {
    case 2:
        return u' ' + (FSafeBoxGroupName.isEmpty()
                           ? FSafeBoxName
                           : FSafeBoxGroupName + QStringLiteral(" / ") + FSafeBoxName);
    case 3:
        return u' ' + ImportedStr();
    default:
        return TImportedRecord::GetColumnValue(index);
    }
}

std::unique_ptr<TVlxObject> TRevertedRecord::CreateVlxObject() const {
    auto object = std::make_unique<TVlxAccount>();
    object->SetName(Title());
    object->SetId(FId);
    object->SetMark(true);
    return object;
}

// ---------------------------------------------------------------- TRevertLoader

TRevertLoader::TRevertLoader(TVlxClient* client, bool ownsVlx, const QString& pattern)
    : TCommonLoader(QString()), FClient(client), FPattern(pattern.trimmed()) {
    if (ownsVlx)
        FOwned.reset(client);
}

TRevertLoader::~TRevertLoader() = default;

void TRevertLoader::Activity(const QString& text) const {
    if (OnActivity)
        OnActivity(text);
}

void TRevertLoader::PleaseWait(const QString& text) const {
    if (OnPleaseWait)
        OnPleaseWait(text);
}

bool TRevertLoader::ListImportDatesBySearch(QThread*, QStringList& stamps) {
    stamps.clear();
    if (!FClient || Finished())
        return false;
    TAccessCodeAside aside(*FClient);
    const QString waitText = QStringLiteral("Please wait, this may take some time...");
    // The stamps as first seen, by their text in lower case: one entry per stamp.
    std::map<QString, QString> found;
    const auto result = [&](bool listed) {
        if (Finished())
            found.clear();
        for (const auto& entry : found)
            stamps << entry.second;
        stamps.sort(Qt::CaseInsensitive);
        PleaseWait(waitText);
        return listed && !Finished();
    };

    TRecordIdList hits;
    if (!FClient->SearchByNote(QStringLiteral("Importer "), hits))
        return result(false);
    const int step = ProgressStep(hits.size());
    PleaseWait(QStringLiteral("Please wait, this may take some time (%1 records) ...").arg(hits.size()));
    const auto progress = [&](int passed) {
        Activity(
            QStringLiteral("Searching for existing Import stamps (%1/%2)").arg(passed).arg(found.size()));
    };
    int passed = 0;
    for (const TRecordIdPair& hit : hits) {
        if (Finished())
            return result(false);
        const std::unique_ptr<TVlxObject> object = FClient->GetRecord(hit.Id, false, false);
        ++passed;
        const std::size_t before = found.size();
        if (const auto* record = dynamic_cast<const TVlxRecord*>(object.get())) {
            const QString stamp = ExtractImportStamp(record->Note());
            if (!stamp.isEmpty())
                found.emplace(stamp.toLower(), stamp);
        }
        if (passed % step == 0 || found.size() != before)
            progress(passed);
    }
    progress(passed);
    return result(true);
}

bool TRevertLoader::Load(QThread*) {
    SetFinished(false);
    if (!FClient)
        return false;
    Clear();
    FKept = 0;
    TAccessCodeAside aside(*FClient);
    const auto result = [this](bool loaded) {
        if (Finished())
            Clear();
        return loaded && !Finished();
    };

    TRecordIdList hits;
    if (!FClient->SearchByNote(FPattern, hits))
        return result(false);
    // Boxes and groups are read once each per pass.
    std::map<qint32, std::pair<QString, qint32>> boxes; // id: name, group id
    std::map<qint32, QString> groups;
    const int step = ProgressStep(hits.size());
    int handled = 0, added = 0, shownAdded = 0;
    for (const TRecordIdPair& hit : hits) {
        // After a Cancel the reads fail at once; no need to go through thousands of them.
        if (Finished())
            break;
        ++handled;
        const std::unique_ptr<TVlxObject> object = FClient->GetRecord(hit.Id, false, false);
        const auto* record = dynamic_cast<const TVlxRecord*>(object.get());
        // A record that did not open, an external file (its content lives elsewhere) and a
        // note holding the stamp only inside a longer line are left alone.
        if (!record || record->NeedsToBeDecrypted() || record->GetObjType() == vlxExternalFile ||
            !HoldsStampLine(record->Note(), FPattern)) {
            ++FKept;
        } else {
            auto reverted = std::make_unique<TRevertedRecord>(this, RootDir());
            reverted->SetId(record->Id() > 0 ? record->Id() : hit.Id);
            reverted->SetKind(record->GetObjType());
            reverted->SetTitle(record->Name());
            reverted->SetDescription(record->Description());
            reverted->SetTags(record->Tags());
            reverted->SetNotes(record->Note());
            reverted->SetImportedStr(FPattern);
            reverted->SetSafeBoxId(hit.ParentId);
            if (hit.ParentId > 0) {
                auto box = boxes.find(hit.ParentId);
                if (box == boxes.end()) {
                    std::pair<QString, qint32> entry{QString(), 0};
                    if (const auto read = FClient->GetSafeBox(hit.ParentId))
                        if (const auto* safeBox = dynamic_cast<const TVlxSafeBox*>(read.get()))
                            entry = {safeBox->Name(), safeBox->ParentId()};
                    box = boxes.emplace(hit.ParentId, entry).first;
                }
                reverted->SetSafeBoxName(box->second.first);
                const qint32 groupId = box->second.second;
                reverted->SetSafeBoxGroupId(groupId);
                if (groupId > 0) {
                    auto group = groups.find(groupId);
                    if (group == groups.end()) {
                        const auto read = FClient->GetSafeBox(groupId);
                        group = groups.emplace(groupId, read ? read->Name() : QString()).first;
                    }
                    reverted->SetSafeBoxGroupName(group->second);
                }
            }
            if (const auto* account = dynamic_cast<const TVlxAccount*>(record)) {
                reverted->SetUserName(account->LoginName());
                reverted->SetURL(account->ServerAddress());
                reverted->SetLoginSite(account->LoginSite());
            } else if (const auto* secret = dynamic_cast<const TVlxSecAccount*>(record)) {
                reverted->SetUserName(secret->SecLoginName());
                reverted->SetURL(secret->SecServerAddress());
                reverted->SetLoginSite(secret->LoginSite());
            } else if (const auto* file = dynamic_cast<const TVlxFile*>(record)) {
                reverted->SetFileName(file->GetFilename());
                reverted->SetFileSizeApprox(file->FileSizeApprox());
            } else if (const auto* card = dynamic_cast<const TVlxCreditCard*>(record)) {
                reverted->SetCardNumber(card->Number());
            }
            reverted->SetMarked(true);
            RootDir()->AddRecord(std::move(reverted));
            ++added;
        }
        if (handled % step == 0 || added != shownAdded) {
            shownAdded = added;
            Activity(
                QStringLiteral("Searching records with specified pattern (%1/%2)").arg(handled).arg(added));
        }
    }
    return result(true);
}

// ---------------------------------------------------------------- TRevertDeleter

namespace {

void InsertSorted(QList<qint32>& list, qint32 id) {
    const auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

} // namespace

QString TRevertDeleter::Pattern() const {
    const auto* loader = dynamic_cast<const TRevertLoader*>(Loader());
    return loader ? loader->Pattern() : QString();
}

void TRevertDeleter::AddDeleted(qint32 id) {
    if (!FDeletedRecords.contains(id))
        FDeletedRecords << id;
}

void TRevertDeleter::Clear() {
    FDeletedRecords.clear();
    FBoxList.clear();
    FGroupList.clear();
    TCommonImporter::Clear();
}

bool TRevertDeleter::SendRecord(TVlxClient& client, const TImportedRecord&, TVlxObject& object,
                                TVlxErrorState& failure) const {
    if (client.Delete(&object))
        return true;
    failure = client.ErrorState();
    return false;
}

void TRevertDeleter::RecordSent(const TImportedRecord& record) {
    const auto* reverted = dynamic_cast<const TRevertedRecord*>(&record);
    if (!reverted)
        return;
    AddDeleted(reverted->Id());
    if (reverted->SafeBoxGroupId() > 0)
        InsertSorted(FGroupList, reverted->SafeBoxGroupId());
    if (reverted->SafeBoxId() > 0)
        InsertSorted(FBoxList, reverted->SafeBoxId());
}

} // namespace Import
