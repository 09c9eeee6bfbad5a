#pragma once
// Undoing one import, for the window and for vlx-import alike: the stamps on the
// server, the records of one stamp, deleting the marked ones, the Safe Boxes and
// Safe Box Groups that were left empty, and the purge of what was deleted. The
// sign-in goes through the import session; what the removal needs from the user
// it asks through TRemoveQuestions.

#include "Import.Session.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace Import {

class TRevertDeleter;
class TRevertLoader;

class TRemoveQuestions : public TImportQuestions {
public:
    ~TRemoveQuestions() override;

    // What a search is doing (activity), and the line under it (detail).
    virtual void SearchActivity(const QString& /*text*/) {}
    virtual void SearchDetail(const QString& /*text*/) {}
    // Delete the count records of the stamp? False ends the removal.
    virtual bool ConfirmRemoval(const QString& stamp, int count) = 0;
    // Delete these emptied Safe Boxes (groups false) or Safe Box Groups? The question
    // is the text to show.
    virtual bool ConfirmEmptyContainers(const QString& question, const QStringList& names, bool groups) = 0;
    // Purge what this removal deleted from the server's recycle bin?
    virtual bool ConfirmPurge(int count) = 0;
};

struct TRemovedContainer {
    qint32 Id = 0;
    QString Name;
    bool Group = false;
};

// The outcome of one removal.
struct TRemoveReport {
    QString Stamp;
    QString Server;
    int Found = 0;       // records holding the stamp as a line of their own
    int Marked = 0;      // of those, marked for deletion
    int Deleted = 0;     // deleted on the server
    int Failed = 0;      // refused by the server
    int Kept = 0;        // search hits left alone (stamp inside a longer line, external files)
    QStringList Records; // "group / box / name" of every record found
    QStringList DeletedNames;
    QStringList LeftNames; // still marked: not deleted (a refused record is unmarked)
    std::vector<TRecordFailure> Failures;
    // Containers that lost records and were empty when listed.
    std::vector<TRemovedContainer> EmptyContainers;
    std::vector<TRemovedContainer> DeletedContainers;
    // Not empty any more when it came to deleting them, or refused ("name: reason").
    QStringList KeptContainers;
    QStringList ContainerErrors;
    bool RemoveEmptyAsked = false;
    bool PurgeAsked = false;
    int Purged = 0;
    // Deleted items left in the recycle bin, and why.
    QStringList NotPurged;
    QString PurgeError;
    QString Error; // what ended the removal early
    bool SignedIn = false;
    bool Deleting = false;
    bool Fatal = false;
    bool Canceled = false;
    bool Aborted = false;

    // Everything chosen was done: every marked record, every emptied container when
    // asked for, and the purge when asked for.
    bool Complete() const;
};

// What vlx-import or the window chose.
struct TRemoveSettings {
    QString Stamp;
    // False: only find what would be deleted.
    bool Delete = true;
};

class TRemoveSession {
public:
    explicit TRemoveSession(TRemoveQuestions& questions);
    ~TRemoveSession();

    TImportSession& SignInSession() { return FSignIn; }
    bool SignIn(VLX::TVlxClient& client) { return FSignIn.SignIn(client); }

    // The searches (run on any thread; the loader's Finished flag and the client's
    // CancelTraffic stop them). Progress reaches the questions' search texts.
    bool ListStamps(TRevertLoader& loader, QStringList& stamps);
    bool LoadRecords(TRevertLoader& loader);

    // Deletes the marked records of the loader: confirmation, the deleting, the emptied
    // containers, the purge. The client is signed in.
    TRemoveReport Remove(TRevertLoader& loader, VLX::TVlxClient& client);
    // The containers that deleting the marked records would leave empty (boxes, then
    // groups); false when the server could not be read.
    bool WouldBeLeftEmpty(TRevertLoader& loader, std::vector<TRemovedContainer>& empty);

    // Signs in, finds the records of the stamp and removes them (or, without Delete,
    // reports what would go). For vlx-import; the window runs the steps itself.
    TRemoveReport Run(VLX::TVlxClient& client, const TRemoveSettings& settings);

    // The question about emptied containers, as it is shown.
    static QString EmptyContainersQuestion(const QStringList& names, bool groups);

private:
    void BindProgress(TRevertLoader& loader);
    void BindEngineEvents(TRevertDeleter& deleter, TRemoveReport& report);
    // The client's credential requests go to the questions; one turned down cancels
    // the deleter.
    void BindCredentialRefusal(VLX::TVlxClient& client, TRevertDeleter& deleter);
    void DeleteEmptyContainers(VLX::TVlxClient& client, TRevertDeleter& deleter, TRemoveReport& report,
                               bool groups);
    void Purge(VLX::TVlxClient& client, TRevertDeleter& deleter, TRemoveReport& report);

    TRemoveQuestions& FQuestions;
    TImportSession FSignIn;
};

} // namespace Import
