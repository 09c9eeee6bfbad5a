// The removal of one import: deleting the records of a stamp, then the Safe
// Boxes and Safe Box Groups they left empty, then purging exactly what was
// deleted from the server's recycle bin.

#include "Import.Session.Remove.h"

#include "Import.RevertClasses.h"
#include "Import.Session.Busy.h"
#include "VLX.Clients.h"
#include "VLX.ResultRecords.h"
#include "VLX.VlxList.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace Import {

using namespace VLX;

TRemoveQuestions::~TRemoveQuestions() = default;

bool TRemoveReport::Complete() const {
    return Deleting && Error.isEmpty() && Failed == 0 && LeftNames.isEmpty() && ContainerErrors.isEmpty() &&
           (!PurgeAsked || (PurgeError.isEmpty() && NotPurged.isEmpty()));
}

TRemoveSession::TRemoveSession(TRemoveQuestions& questions) : FQuestions(questions), FSignIn(questions) {}

TRemoveSession::~TRemoveSession() = default;

void TRemoveSession::BindProgress(TRevertLoader& loader) {
    loader.OnActivity = [this](const QString& text) { FQuestions.SearchActivity(text); };
    loader.OnPleaseWait = [this](const QString& text) { FQuestions.SearchDetail(text); };
}

bool TRemoveSession::ListStamps(TRevertLoader& loader, QStringList& stamps) {
    BindProgress(loader);
    return loader.ListImportDatesBySearch(nullptr, stamps);
}

bool TRemoveSession::LoadRecords(TRevertLoader& loader) {
    BindProgress(loader);
    TPassState state(loader, lsLoadEntries);
    return loader.Load(nullptr);
}

QString TRemoveSession::EmptyContainersQuestion(const QStringList& names, bool groups) {
    const bool one = names.size() == 1;
    QString question = groups
                           ? (one ? QStringLiteral("Group Safe Box ") : QStringLiteral("Group Safe Boxes "))
                           : (one ? QStringLiteral("Safe Box ") : QStringLiteral("Safe Boxes "));
    QStringList quoted;
    for (const QString& name : names.mid(0, 5))
        quoted << u'"' + name + u'"';
    question += quoted.join(QStringLiteral(", "));
    if (one)
        question += QStringLiteral(" is empty. Remove it?");
    else if (names.size() <= 5)
        question += QStringLiteral(" are empty. Remove them all?");
    else
        question += QStringLiteral(" and %1 others are empty. Remove them all?").arg(names.size() - 5);
    return question;
}

namespace {

// Whether the box holds no record, or the group no box or group, as the server
// lists it now; false with listed unset when the listing failed.
bool ListedEmpty(TVlxClient& client, qint32 id, bool group, bool& listed) {
    TVlxList list;
    listed = group ? client.GetSafeBoxes(id, &list, false, true, false) : client.GetRecords(id, &list, false);
    return listed && list.Count() == 0;
}

// Keeps the client's credential requests as they are, and cancels the deleter when
// the user turns one down; puts the requests back at the end of the removal.
class TRefusalCancels {
public:
    TRefusalCancels(TVlxClient& client, TRevertDeleter& deleter)
        : FClient(client), FUserLogin(client.OnUserLogin()), FGetAccessCode(client.OnGetAccessCode()),
          FCheckSecondFactor(client.OnCheckSecondFactor()) {
        if (FUserLogin)
            client.SetOnUserLogin([this, &deleter](const QString& url, const QString& domain,
                                                   const QString& user, QString& password) {
                return Cancel(deleter, FUserLogin(url, domain, user, password));
            });
        if (FGetAccessCode)
            client.SetOnGetAccessCode([this, &deleter](QString& code, bool invalid) {
                return Cancel(deleter, FGetAccessCode(code, invalid));
            });
        if (FCheckSecondFactor)
            client.SetOnCheckSecondFactor(
                [this, &deleter](TVlxClient& caller) { return Cancel(deleter, FCheckSecondFactor(caller)); });
    }
    ~TRefusalCancels() {
        FClient.SetOnUserLogin(FUserLogin);
        FClient.SetOnGetAccessCode(FGetAccessCode);
        FClient.SetOnCheckSecondFactor(FCheckSecondFactor);
    }
    TRefusalCancels(const TRefusalCancels&) = delete;
    TRefusalCancels& operator=(const TRefusalCancels&) = delete;

private:
    static bool Cancel(TRevertDeleter& deleter, bool given) {
        if (!given)
            deleter.SetCanceled(true);
        return given;
    }

    TVlxClient& FClient;
    TLoginUserCallback FUserLogin;
    TGetAccessCodeCallback FGetAccessCode;
    TClientCheckSecondFactor FCheckSecondFactor;
};

QString RecordLine(const TRevertedRecord& record) {
    QStringList parts;
    if (!record.SafeBoxGroupName().isEmpty())
        parts << record.SafeBoxGroupName();
    if (!record.SafeBoxName().isEmpty())
        parts << record.SafeBoxName();
    parts << record.Title();
    return parts.join(QStringLiteral(" / "));
}

} // namespace

void TRemoveSession::BindEngineEvents(TRevertDeleter& deleter, TRemoveReport& report) {
    deleter.OnImportStatus = [this](TCommonImporter* sender, const QString& name, bool before) {
        FQuestions.RecordStatus(name, before, sender->OK(), sender->Errors());
    };
    deleter.OnUpdateGrid = [this](int row, bool mark) { FQuestions.RecordMarkChanged(row, mark); };
    deleter.OnReportError = [this, &report](const QString& name, int code, const QString& message) {
        report.Failures.push_back({name, code, message});
        FQuestions.RecordFailed(report.Failures.back());
    };
    deleter.OnHandleMessages = [this] { FQuestions.ProcessEvents(); };
    deleter.OnAbort = [this, &report] {
        if (!FQuestions.AbortRequested())
            return false;
        report.Aborted = true;
        return true;
    };
}

bool TRemoveSession::WouldBeLeftEmpty(TRevertLoader& loader, std::vector<TRemovedContainer>& empty) {
    empty.clear();
    TVlxClient& client = *loader.Client();
    QSet<qint32> going;
    std::map<qint32, QString> boxes, groups;
    std::map<qint32, qint32> groupOfBox;
    for (const auto& record : loader.ImportedRecords()) {
        const auto* reverted = dynamic_cast<const TRevertedRecord*>(record.get());
        if (!reverted || !reverted->Marked())
            continue;
        going.insert(reverted->Id());
        if (reverted->SafeBoxId() > 0) {
            boxes[reverted->SafeBoxId()] = reverted->SafeBoxName();
            groupOfBox[reverted->SafeBoxId()] = reverted->SafeBoxGroupId();
        }
        if (reverted->SafeBoxGroupId() > 0)
            groups[reverted->SafeBoxGroupId()] = reverted->SafeBoxGroupName();
    }
    QSet<qint32> emptyBoxes;
    for (const auto& [id, name] : boxes) {
        TVlxList records;
        if (!client.GetRecords(id, &records, false))
            return false;
        const bool left = std::any_of(records.begin(), records.end(),
                                      [&going](const auto& object) { return !going.contains(object->Id()); });
        if (!left) {
            emptyBoxes.insert(id);
            empty.push_back({id, name, false});
        }
    }
    for (const auto& [id, name] : groups) {
        TVlxList children;
        if (!client.GetSafeBoxes(id, &children, false, true, false))
            return false;
        const bool left = std::any_of(children.begin(), children.end(), [&emptyBoxes](const auto& object) {
            return !emptyBoxes.contains(object->Id());
        });
        if (!left)
            empty.push_back({id, name, true});
    }
    return true;
}

void TRemoveSession::DeleteEmptyContainers(TVlxClient& client, TRevertDeleter& deleter, TRemoveReport& report,
                                           bool groups) {
    // Sorted by name, each once: what lost records and is empty now.
    std::map<QString, std::unique_ptr<TVlxObject>> found;
    {
        TBusy busy(FQuestions);
        for (const qint32 id : groups ? deleter.GroupList() : deleter.BoxList()) {
            bool listed = false;
            const bool isEmpty = ListedEmpty(client, id, groups, listed);
            if (!listed && deleter.Canceled())
                return;
            if (!isEmpty)
                continue;
            if (auto object = client.GetSafeBox(id)) {
                report.EmptyContainers.push_back({id, object->Name(), groups});
                found.emplace(object->Name(), std::move(object));
            }
        }
    }
    if (found.empty())
        return;
    QStringList names;
    for (const auto& entry : found)
        names << entry.first;
    if (!FQuestions.ConfirmEmptyContainers(EmptyContainersQuestion(names, groups), names, groups))
        return;
    report.RemoveEmptyAsked = true;
    TBusy busy(FQuestions);
    for (const auto& [name, object] : found) {
        // Whatever arrived since the listing keeps the container: look again right now.
        bool listed = false;
        if (!ListedEmpty(client, object->Id(), groups, listed)) {
            report.KeptContainers << (listed ? name + QStringLiteral(": no longer empty")
                                             : name + QStringLiteral(": ") + client.ErrorMsg());
            continue;
        }
        if (!client.Delete(object.get())) {
            const QString message = name + QStringLiteral(": ") + client.ErrorMsg();
            report.ContainerErrors << message;
            FQuestions.ShowError(message);
            return;
        }
        deleter.AddDeleted(object->Id());
        report.DeletedContainers.push_back({object->Id(), name, groups});
    }
}

void TRemoveSession::Purge(TVlxClient& client, TRevertDeleter& deleter, TRemoveReport& report) {
    const QList<qint32>& ids = deleter.DeletedRecords();
    if (ids.isEmpty() || !FQuestions.ConfirmPurge(int(ids.size())))
        return;
    report.PurgeAsked = true;
    TBusy busy(FQuestions);
    std::map<qint32, QString> names;
    for (const auto& record : deleter.Loader()->ImportedRecords())
        if (const auto* reverted = dynamic_cast<const TRevertedRecord*>(record.get()))
            names[reverted->Id()] = reverted->Title();
    for (const TRemovedContainer& container : report.DeletedContainers)
        names[container.Id] = container.Name;
    const auto nameOf = [&names](qint32 id) {
        const auto it = names.find(id);
        return it == names.end() ? QString::number(id) : it->second;
    };

    // Only what this removal deleted goes, and a container only when nobody else's
    // deleted items lie in it: purging a container takes its contents along.
    TDeletedItemList bin;
    if (!client.GetDeletedRecords(bin)) {
        report.PurgeError =
            QStringLiteral("cannot read the recycle bin, nothing was purged: ") + client.ErrorMsg();
        return;
    }
    const QSet<qint32> ours(ids.begin(), ids.end());
    QSet<qint32> inBin, holdingOthers;
    for (const TDeletedItem& item : bin) {
        inBin.insert(item.Id());
        if (!ours.contains(item.Id()))
            holdingOthers.insert(item.DeletedParentId());
    }
    QList<qint32> purge;
    for (const qint32 id : ids) {
        if (!inBin.contains(id))
            report.NotPurged << nameOf(id) + QStringLiteral(": not in the recycle bin");
        else if (holdingOthers.contains(id))
            report.NotPurged << nameOf(id) +
                                    QStringLiteral(": the recycle bin holds other deleted items from it");
        else
            purge << id;
    }
    if (purge.isEmpty())
        return;
    if (!client.RemoveDeletedRecords(purge)) {
        report.PurgeError = QStringLiteral("the server did not purge the chosen items, they stay in its "
                                           "recycle bin: ") +
                            client.ErrorMsg();
        FQuestions.ShowError(QStringLiteral("Remove deleted records: ") + client.ErrorMsg());
        return;
    }
    report.Purged = int(purge.size());
}

TRemoveReport TRemoveSession::Remove(TRevertLoader& loader, TVlxClient& client) {
    TRemoveReport report;
    report.Stamp = loader.Pattern();
    report.Server = client.BaseURL();
    report.Found = loader.Count();
    report.Marked = loader.CountOfMarked();
    report.Kept = loader.Kept();
    if (report.Marked == 0) {
        report.Error = QStringLiteral("no record holds the Import Stamp \"%1\"").arg(report.Stamp);
        return report;
    }
    if (!FQuestions.ConfirmRemoval(report.Stamp, report.Marked)) {
        report.Error = QStringLiteral("the removal was not confirmed");
        return report;
    }
    if (!FSignIn.EnsureAccessCode(client)) {
        report.Error = QStringLiteral("no access code given");
        return report;
    }

    TRevertDeleter deleter(&loader);
    TRefusalCancels refusals(client, deleter);
    BindEngineEvents(deleter, report);
    deleter.Clear();
    report.Deleting = true;
    FQuestions.RunStarting(report.Marked);
    bool done = false;
    {
        TBusy busy(FQuestions);
        done = deleter.Run(imSpecifyBox, &client);
    }
    FQuestions.RunEnded();
    report.Deleted = deleter.OK();
    report.Failed = deleter.Errors();
    const QSet<qint32> deleted(deleter.DeletedRecords().begin(), deleter.DeletedRecords().end());
    for (const auto& record : loader.ImportedRecords()) {
        const auto* reverted = dynamic_cast<const TRevertedRecord*>(record.get());
        if (reverted)
            report.Records << RecordLine(*reverted);
        if (reverted && deleted.contains(reverted->Id()))
            report.DeletedNames << RecordLine(*reverted);
        else if (reverted && reverted->Marked())
            report.LeftNames << RecordLine(*reverted);
    }
    if (!done) {
        report.Canceled = deleter.Canceled();
        report.Fatal = deleter.FatalError();
        const QString clientError = client.ErrorMsg();
        if (report.Canceled) {
            FQuestions.ShowInformation(QStringLiteral("Import broken"));
            report.Error = QStringLiteral("Import broken");
        } else {
            if (report.Fatal)
                FQuestions.ShowError(QStringLiteral("Import Error: %1").arg(clientError));
            report.Error = clientError.isEmpty() ? QStringLiteral("the removal stopped") : clientError;
        }
    } else {
        DeleteEmptyContainers(client, deleter, report, false);
        if (report.ContainerErrors.isEmpty())
            DeleteEmptyContainers(client, deleter, report, true);
    }
    Purge(client, deleter, report);
    return report;
}

TRemoveReport TRemoveSession::Run(TVlxClient& client, const TRemoveSettings& settings) {
    TRemoveReport report;
    report.Stamp = settings.Stamp.trimmed();
    report.Server = client.BaseURL();
    if (report.Stamp.isEmpty()) {
        report.Error = QStringLiteral("no Import Stamp given");
        return report;
    }
    if (!SignIn(client)) {
        report.Error = client.ErrorMsg().isEmpty() ? QStringLiteral("not signed in") : client.ErrorMsg();
        return report;
    }
    report.SignedIn = true;
    FSignIn.BindClientCallbacks(client);
    TRevertLoader loader(&client, false, report.Stamp);
    bool loaded = false;
    {
        TBusy busy(FQuestions);
        loaded = LoadRecords(loader);
    }
    if (!loaded) {
        report.Error = QStringLiteral("cannot search the records: ") + client.ErrorMsg();
        return report;
    }
    if (settings.Delete) {
        report = Remove(loader, client);
        report.SignedIn = true;
    } else {
        report.Found = loader.Count();
        report.Marked = loader.CountOfMarked();
        report.Kept = loader.Kept();
        for (const auto& record : loader.ImportedRecords())
            if (const auto* reverted = dynamic_cast<const TRevertedRecord*>(record.get()))
                report.Records << RecordLine(*reverted);
        if (!WouldBeLeftEmpty(loader, report.EmptyContainers))
            report.Error = QStringLiteral("cannot list the Safe Boxes: ") + client.ErrorMsg();
    }
    return report;
}

} // namespace Import
