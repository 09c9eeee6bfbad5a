// Removing an import against vaultik-sim: stamp recognition, the removal use
// case driven by a scripted front end (a box filled behind its back, Cancel during
// the search), and vlx-import --remove-stamp undoing an import exactly, with
// faults half-way and a second run finishing the rest.

#include "EngineSimSupport.h"

#include "Import.RevertClasses.h"
#include "Import.Session.Remove.h"
#include "VLX.VlxList.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace Import;
using namespace enginetest;

namespace {

const QString StampA = QStringLiteral("Importer 5.12: Imported 2026 Dec 13  07:00:00");
const QString StampB = QStringLiteral("Importer 5.12: Imported 2026 Dec 13  07:30:00");

// Group "Other" holds a record edited by hand to carry a longer line that starts
// with StampA.
QByteArray RemoveSimConfig() {
    // The base configuration's boxes are kept and two are appended. The note's middle line is
    // StampA + " (copy)", which extracts as a stamp of its own and is not a whole line of StampA.
    // So the record "Other/Hand/Edited by hand" is expected to outlive every removal of StampA in
    // the tests below.
    const QJsonDocument base = QJsonDocument::fromJson(SimConfig());
    QJsonArray boxes = base["boxes"].toArray();
    boxes.append(QJsonObject{{"name", "Other"}, {"type", "SAFEBOX_GROUP"}, {"owner", "importer"}});
    boxes.append(QJsonObject{{"name", "Hand"}, {"parent", "Other"}, {"owner", "importer"}});
    return SimConfig({{"boxes", boxes},
                      {"records", QJsonArray{QJsonObject{{"box", "Hand"},
                                                         {"template", "account"},
                                                         {"name", "Edited by hand"},
                                                         {"note", "Copied\n" + StampA + " (copy)\nkeep"}}}}});
}

// Imports engine.xml with the stamp, a Safe Box Group per top-level folder.
void ImportGenerated(vlxtest::VaultikSim& sim, const QString& stamp) {
    // ASSERTs here only leave this helper, so the calling test goes on after a failed import, and
    // its later checks fail as well.
    const auto loader = LoadFixture();
    ASSERT_TRUE(loader);
    VLX::TVlxClient client;
    ASSERT_TRUE(SignIn(client, sim)) << client.ErrorMsg().toStdString();
    TCommonImporter importer(loader.get());
    TEvents events;
    events.Attach(importer);
    // The stamp given here is the one the tests later find as a whole note line of every imported
    // record.
    importer.PrepareForImport(false, stamp);
    bool mayCreate = client.SafeBoxManager();
    VLX::TTagList missing;
    ASSERT_TRUE(importer.CheckFreeTags(&client, 0, 0, mayCreate, missing, nullptr));
    // imGenerateGroups makes a Safe Box Group per top-level folder of the fixture. The removal
    // tests count on those groups becoming empty.
    ASSERT_TRUE(importer.Run(imGenerateGroups, &client)) << client.ErrorMsg().toStdString();
    ASSERT_EQ(importer.Errors(), 0) << events.Errors.join('\n').toStdString();
}

// Boxes and records as the store keeps them, deleted ones included.
QJsonObject Holdings(vlxtest::VaultikSim& sim) {
    // Deleted items stay in the store's arrays, so comparing two snapshots also shows anything
    // left behind in the recycle bin.
    const QJsonObject store = sim.Store();
    return {{"boxes", store["boxes"]}, {"records", store["records"]}};
}

// ExitCode stays -1 when the process did not end normally, so a crash can never pass for status 0
// or 2.
struct TCommandResult {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    // Only the last line of the trimmed standard output is parsed, so text printed before the JSON
    // report does no harm. Output that is not JSON gives an empty object, and every field read
    // from it is then 0 or empty.
    QJsonObject Json() const { return QJsonDocument::fromJson(Out.trimmed().split('\n').last()).object(); }
};

// Runs the command-line importer against the simulator as user "importer". The simulator's
// certificate is pinned by its SHA-256 fingerprint in colon-separated hex, and the password and
// access code are read from standard input.
TCommandResult RunRemove(vlxtest::VaultikSim& sim, const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VLX_IMPORT_COMMAND),
                  QStringList{QStringLiteral("--server"), sim.BaseUrl(), QStringLiteral("--user"),
                              QStringLiteral("importer"), QStringLiteral("--trust-fingerprint"),
                              QString::fromLatin1(sim.CertificateSha256().toHex(':')),
                              QStringLiteral("--password-stdin"), QStringLiteral("--access-code-stdin")} +
                      arguments);
    EXPECT_TRUE(process.waitForStarted());
    // The password and access code are the same ones the scripted front end gives: "pw" and
    // "1234".
    process.write("pw\n1234\n");
    // Closing the write channel gives the process end of input, so a read beyond these two lines
    // cannot block.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Appended to a command line to ask for the JSON report that TCommandResult::Json reads.
const QStringList Json = {QStringLiteral("--report"), QStringLiteral("json")};

} // namespace

// Each note is checked three ways at once: whether it carries a stamp, which stamp is extracted,
// and whether StampA stands as a line of its own, trimmed and case-insensitive.
TEST(RemoveStampTest, RecognisesStampsAndWholeLines) {
    struct TCase {
        QString Note;
        bool IsStamp;
        QString Extracted;
        bool HoldsA; // StampA as a line of its own
    };
    const TCase cases[] = {
        {StampA, true, StampA, true},
        // In the middle of the note, with CR LF, in another case.
        {QStringLiteral("first\r\n") + StampA.toLower() + QStringLiteral("\r\nlast"), true, StampA.toLower(),
         true},
        {QStringLiteral("a\n  ") + StampA + QStringLiteral("  \nb"), true, StampA, true},
        // A longer stamp that begins with the chosen one, or the stamp inside a line.
        {StampA + QStringLiteral(" (copy)"), true, StampA + QStringLiteral(" (copy)"), false},
        {QStringLiteral("see ") + StampA, true, QStringLiteral("see ") + StampA, false},
        {StampB, true, StampB, false},
        {QStringLiteral("Importer 5.0: Imported 2015 Jan 01  00:00:00"), true,
         QStringLiteral("Importer 5.0: Imported 2015 Jan 01  00:00:00"), false},
        // "Importer " without a known version is no stamp.
        {QStringLiteral("Importer 6.1: Imported 2030 Jan 01  00:00:00"), false, QString(), false},
        {QStringLiteral("Importer notes\nImporter: done"), false, QString(), false},
        {QString(), false, QString(), false},
    };
    // SCOPED_TRACE prints the note with any failure, so a failing case can be told apart from the
    // others.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Note.toStdString());
        EXPECT_EQ(IsImportStamp(test.Note), test.IsStamp);
        EXPECT_EQ(ExtractImportStamp(test.Note), test.Extracted);
        EXPECT_EQ(HoldsStampLine(test.Note, StampA), test.HoldsA);
    }
    // A chosen stamp made only of blanks matches no line, not even in a note that is a stamp.
    EXPECT_FALSE(HoldsStampLine(StampA, QStringLiteral("  ")));
}

// With one name the question is singular ("is empty. Remove it?"). The bool selects the Group Safe
// Box wording. For seven names, the first five are quoted and the remaining 7 - 5 = 2 are counted
// as "2 others".
TEST(RemoveStampTest, EmptyContainersQuestionNamesFiveAndCountsTheRest) {
    const QStringList seven = {"A", "B", "C", "D", "E", "F", "G"};
    EXPECT_EQ(TRemoveSession::EmptyContainersQuestion({"A"}, false), "Safe Box \"A\" is empty. Remove it?");
    EXPECT_EQ(TRemoveSession::EmptyContainersQuestion({"A", "B"}, true),
              "Group Safe Boxes \"A\", \"B\" are empty. Remove them all?");
    EXPECT_EQ(TRemoveSession::EmptyContainersQuestion(seven, false),
              "Safe Boxes \"A\", \"B\", \"C\", \"D\", \"E\" and 2 others are empty. Remove them all?");
}

namespace {

// Answers as a user who confirms everything; hooks let a test act in between.
class TRemoveScript : public TRemoveQuestions {
public:
    // Questions that belong to importing are refused or stopped. Removal, empty containers and
    // purge are always confirmed.
    explicit TRemoveScript(vlxtest::VaultikSim& sim) : FSim(sim) {}

    // Runs after a question about empty containers is logged and before it is answered yes. This
    // lets a test change the store between the listing of empty containers and their deletion.
    std::function<void()> BeforeEmptyAnswer;
    QStringList EmptyQuestions;
    // Holds errors and information alike, in the order they were shown.
    QStringList Shown;

    bool SourceSecrets(const TSourceKind&, TSourceOpening&, const QString&) override { return false; }
    bool ChooseFolders(const TDirectory&, QStringList&) override { return false; }
    TStep ChooseMethod(TCommonImporter&, TImportMethod&) override { return stStop; }
    QString ServerAddress() override { return FSim.BaseUrl(); }
    // Signs in with the same user and password the command-line runs use.
    bool Credentials(QString& url, QString& domain, QString& userName, QString& password, bool) override {
        url = FSim.BaseUrl();
        domain = QStringLiteral("SYSTEM");
        userName = QStringLiteral("importer");
        password = QStringLiteral("pw");
        return true;
    }
    // Certificates are never trusted through this question. The fixture's client trusts the
    // simulator through its CA file instead.
    bool TrustCertificate(VLX::TVlxClient&) override { return false; }
    bool AllowPlainHttp(const QString&) override { return false; }
    bool SecondFactor(VLX::TVlxClient&, QString&, bool) override { return false; }
    bool AccessCode(VLX::TVlxClient&, QString& code, bool) override {
        code = QStringLiteral("1234");
        return true;
    }
    TStep ChooseDestination(VLX::TVlxClient&, bool, TContainerChoice&) override { return stStop; }
    bool AcceptMissingTags(const QStringList&, bool) override { return false; }
    TStep ChooseStamp(QString&) override { return stStop; }
    TStep Confirm(const TImportSummary&) override { return stStop; }
    bool ConfirmRemoval(const QString&, int) override { return true; }
    bool ConfirmEmptyContainers(const QString& question, const QStringList&, bool) override {
        EmptyQuestions << question;
        if (BeforeEmptyAnswer)
            BeforeEmptyAnswer();
        return true;
    }
    bool ConfirmPurge(int) override { return true; }
    void ShowError(const QString& message) override { Shown << message; }
    void ShowInformation(const QString& message) override { Shown << message; }

private:
    vlxtest::VaultikSim& FSim;
};

// Returns the first imported record, in loader order, whose Safe Box Group has the given name, or
// nullptr when none matches.
const TRevertedRecord* FirstInGroup(const TRevertLoader& loader, const QString& group) {
    for (const auto& record : loader.ImportedRecords())
        if (const auto* reverted = dynamic_cast<const TRevertedRecord*>(record.get());
            reverted->SafeBoxGroupName() == group)
            return reverted;
    return nullptr;
}

// Members are built in declaration order: the simulator first, then the questions that hold a
// reference to it, then the session that holds the questions. Reordering them would hand out
// references to members not yet built.
struct TSessionFixture {
    vlxtest::VaultikSim Sim{RemoveSimConfig()};
    TRemoveScript Questions{Sim};
    TRemoveSession Session{Questions};
    VLX::TVlxClient Client;

    TSessionFixture() {
        // An EXPECT rather than an ASSERT, since a constructor cannot return early. A simulator
        // that failed to start shows up here, and the test goes on.
        EXPECT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString();
        VLX::TVlxTlsSettings tls = Client.TlsSettings();
        tls.CertCAFile = Sim.CertificatePemPath();
        Client.SetTlsSettings(tls);
    }
};

} // namespace

TEST(RemoveSessionTest, ABoxThatGotARecordBeforeItsDeletionIsKept) {
    TSessionFixture run;
    ImportGenerated(run.Sim, StampA);
    ASSERT_TRUE(run.Session.SignIn(run.Client));
    // Finds the records that carry StampA.
    TRevertLoader loader(&run.Client, false, StampA);
    ASSERT_TRUE(run.Session.LoadRecords(loader));
    ASSERT_GT(loader.Count(), 5);
    EXPECT_EQ(loader.Kept(), 1); // the hand-edited record

    // Another user files a record into the box of group "Cards" after the listing,
    // before the deleting.
    const TRevertedRecord* card = FirstInGroup(loader, QStringLiteral("Cards"));
    ASSERT_TRUE(card);
    // The box's id and name are copied now, for checks made after the removal.
    const int cards = card->SafeBoxId();
    const QString cardsBox = card->SafeBoxName();
    // Acts only while answering the first empty-containers question, when exactly one question has
    // been logged. By then the boxes have been listed as empty but not yet deleted.
    run.Questions.BeforeEmptyAnswer = [&] {
        if (run.Questions.EmptyQuestions.size() != 1)
            return;
        VLX::TVlxClient other;
        ASSERT_TRUE(SignIn(other, run.Sim));
        VLX::TVlxAccount late(QStringLiteral("Late"), {}, {}, QStringLiteral("not imported"), {}, {}, {}, {},
                              {});
        qint32 id = 0;
        // The new record lands in the Cards box, so that box is no longer empty when the session
        // goes to delete it.
        ASSERT_TRUE(other.Add(cards, &late, id, false)) << other.ErrorMsg().toStdString();
    };
    const TRemoveReport report = run.Session.Remove(loader, run.Client);
    EXPECT_EQ(report.Deleted, report.Marked);
    // Two questions are expected: first the boxes, then the groups.
    ASSERT_EQ(run.Questions.EmptyQuestions.size(), 2)
        << run.Questions.EmptyQuestions.join('\n').toStdString();
    EXPECT_TRUE(run.Questions.EmptyQuestions[0].contains(u'"' + cardsBox + u'"'));
    EXPECT_TRUE(report.ContainerErrors.isEmpty()) << report.ContainerErrors.join('\n').toStdString();
    // The refilled box is reported as kept rather than as an error. The next check shows it still
    // exists under the same id.
    EXPECT_EQ(report.KeptContainers, QStringList{cardsBox + QStringLiteral(": no longer empty")});
    EXPECT_EQ(BoxId(run.Sim, cardsBox), cards);
    // The group holding the kept box is not offered; the other groups are.
    EXPECT_FALSE(run.Questions.EmptyQuestions[1].contains(QStringLiteral("\"Cards\"")));
    const auto records = StoredRecords(run.Sim);
    // Store keys are group/box/name paths. Only the late record and the hand-edited one remain.
    EXPECT_EQ(records.keys(), (QStringList{QStringLiteral("Cards/") + cardsBox + QStringLiteral("/Late"),
                                           QStringLiteral("Other/Hand/Edited by hand")}));
    // Keeping a box that was refilled still leaves the removal complete.
    EXPECT_TRUE(report.Complete()) << report.Error.toStdString();
}

TEST(RemoveSessionTest, APurgeLeavesABoxHoldingSomebodyElsesDeletedRecordInTheBin) {
    TSessionFixture run;
    ImportGenerated(run.Sim, StampA);
    ASSERT_TRUE(run.Session.SignIn(run.Client));
    TRevertLoader loader(&run.Client, false, StampA);
    ASSERT_TRUE(run.Session.LoadRecords(loader));
    const TRevertedRecord* card = FirstInGroup(loader, QStringLiteral("Cards"));
    ASSERT_TRUE(card);
    // A record made and deleted by hand in an imported box waits in the recycle bin.
    VLX::TVlxClient other;
    ASSERT_TRUE(SignIn(other, run.Sim));
    VLX::TVlxAccount hand(QStringLiteral("Hand-made"), {}, {}, {}, {}, {}, {}, {}, {});
    qint32 handId = 0;
    // The hand-made record is added to an imported box and deleted at once, so it sits in the
    // recycle bin under that box.
    ASSERT_TRUE(other.Add(card->SafeBoxId(), &hand, handId, false) && other.Delete(&hand))
        << other.ErrorMsg().toStdString();

    const TRemoveReport report = run.Session.Remove(loader, run.Client);
    EXPECT_EQ(report.Deleted, report.Marked);
    EXPECT_EQ(report.NotPurged,
              QStringList{card->SafeBoxName() +
                          QStringLiteral(": the recycle bin holds other deleted items from it")});
    // Every deleted record and container is purged except one: the box whose bin still holds the
    // hand-made record. For example, 12 records and 4 containers would give 12 + 4 - 1 = 15.
    EXPECT_EQ(report.Purged, report.Deleted + int(report.DeletedContainers.size()) - 1);
    // Unlike a kept box, a purge left undone makes the removal incomplete.
    EXPECT_FALSE(report.Complete());
    bool handKept = false;
    // The raw store is read, deleted items included. The hand-made record must still be there,
    // marked deleted.
    for (const QJsonValue& record : run.Sim.Store()["records"].toArray())
        handKept |= record["id"].toInt() == handId && record["deleted"].toBool();
    EXPECT_TRUE(handKept) << "the hand-made record can still be restored";
}

TEST(RemoveSessionTest, CancelDuringTheSearchEndsItWithNothingListed) {
    TSessionFixture run;
    ImportGenerated(run.Sim, StampA);
    ASSERT_TRUE(run.Session.SignIn(run.Client));
    // Every answer from the simulator is held back 150 ms, so the search is still running when the
    // cancel arrives.
    ASSERT_TRUE(run.Sim.DelayAnswers(150));
    // The same client is used for both passes, which is why its traffic and error state are reset
    // at the end of each pass.
    for (const bool stamps : {true, false}) {
        SCOPED_TRACE(stamps ? "stamp listing" : "record load");
        TRevertLoader loader(&run.Client, false, StampA);
        QStringList listed;
        QElapsedTimer timer;
        timer.start();
        // After 500 ms the loader is marked finished and the client's traffic is cancelled. Both
        // are done, so the session stops between requests as well as within one.
        std::thread cancel([&] {
            QThread::msleep(500);
            loader.SetFinished(true);
            run.Client.CancelTraffic();
        });
        const bool done = stamps ? run.Session.ListStamps(loader, listed) : run.Session.LoadRecords(loader);
        // Joined before the checks, so the thread no longer touches the loader or client while
        // they are read.
        cancel.join();
        EXPECT_FALSE(done);
        EXPECT_TRUE(listed.isEmpty());
        // A cancelled search keeps none of what it read before the cancel.
        EXPECT_EQ(loader.Count(), 0);
        // About 15 reads of 150 ms each would be over 2 s.
        EXPECT_LT(timer.elapsed(), 1500);
        run.Client.RestoreTraffic();
        // The client gets its traffic back and its error cleared, so the next pass starts on a
        // usable client.
        run.Client.ClearError(true);
    }
}

TEST(RemoveCommandTest, UndoesAnImportExactlyAndLeavesOtherStampsAlone) {
    vlxtest::VaultikSim sim(RemoveSimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    {
        const auto loader = LoadFixture();
        ASSERT_TRUE(loader);
        TEvents events;
        ASSERT_TRUE(ImportIntoGroup(*loader, sim, QStringLiteral("Team"), StampB, events));
    }
    // This snapshot includes the StampB import and comes before StampA, so a full undo of StampA
    // must bring the store back to exactly this.
    const QJsonObject before = Holdings(sim);
    const int liveBefore = StoredRecords(sim).size();
    ImportGenerated(sim, StampA);
    // The number of records added by the StampA import. The JSON counts below are compared with
    // it.
    const int imported = StoredRecords(sim).size() - liveBefore;
    ASSERT_GT(imported, 5);

    const TCommandResult stamps = RunRemove(sim, {QStringLiteral("--list-stamps")});
    ASSERT_EQ(stamps.ExitCode, 0) << stamps.Err.constData();
    // The hand-edited line is listed as a stamp of its own, beside StampA and StampB.
    EXPECT_EQ(stamps.Out,
              (QStringList{StampA, StampA + QStringLiteral(" (copy)"), StampB}.join('\n') + '\n').toUtf8());

    // Without --yes nothing is deleted; a dry run lists records, then the emptied containers.
    EXPECT_EQ(RunRemove(sim, {QStringLiteral("--remove-stamp"), StampA}).ExitCode, 2);
    const TCommandResult dry = RunRemove(
        sim, QStringList{QStringLiteral("--remove-stamp"), StampA, QStringLiteral("--dry-run")} + Json);
    ASSERT_EQ(dry.ExitCode, 0) << dry.Out.constData() << dry.Err.constData();
    EXPECT_EQ(dry.Json()["found"].toInt(), imported);
    EXPECT_EQ(dry.Json()["kept"].toInt(), 1);
    const QJsonArray empty = dry.Json()["leftEmpty"].toArray();
    ASSERT_FALSE(empty.isEmpty());
    // In leftEmpty, boxes come first and groups last.
    EXPECT_EQ(empty.first()["kind"].toString(), QStringLiteral("box"));
    EXPECT_EQ(empty.last()["kind"].toString(), QStringLiteral("group"));
    // The dry run left every record in place.
    EXPECT_EQ(StoredRecords(sim).size(), liveBefore + imported);

    const TCommandResult removed =
        RunRemove(sim, QStringList{QStringLiteral("--remove-stamp"), StampA, QStringLiteral("--yes"),
                                   QStringLiteral("--remove-empty"), QStringLiteral("--purge")} +
                           Json);
    ASSERT_EQ(removed.ExitCode, 0) << removed.Out.constData() << removed.Err.constData();
    EXPECT_EQ(removed.Json()["deleted"].toInt(), imported);
    EXPECT_EQ(removed.Json()["deletedContainers"].toArray().size(), empty.size());
    // Everything deleted is purged: the imported records plus each emptied container. For example,
    // 12 records and 4 containers give 16.
    EXPECT_EQ(removed.Json()["purged"].toInt(), imported + empty.size());
    // Records, boxes and groups as before, and nothing of the import left in the bin.
    EXPECT_EQ(Holdings(sim), before);
}

TEST(RemoveCommandTest, FaultsHalfWayAreReportedAndASecondRunFinishes) {
    vlxtest::VaultikSim sim(RemoveSimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    ImportGenerated(sim, StampA);
    // Collects every record that carries StampA as a whole note line.
    QList<int> ids;
    for (const auto& record : StoredRecords(sim))
        if (NoteLines(record.Fields).contains(StampA))
            ids << record.Fields["id"].toInt();
    // With the ids sorted, ids[2] and ids[6] are the third and seventh deletes, provided records
    // are deleted in id order, as the counts below expect.
    std::sort(ids.begin(), ids.end());
    // More than eight ids means ids[6] exists and some records are still left after the dropped
    // delete.
    ASSERT_GT(ids.size(), 8);
    // The third delete answers 500 (a refusal: the run goes on); the seventh is carried
    // out but its answer is cut off, which ends the run.
    const auto deleteOf = [](int id) { return QStringLiteral("safe/records/%1").arg(id); };
    // Each fault fires once ("count" 1), so the second run meets none of them.
    ASSERT_TRUE(sim.SetFaults(QJsonArray{
        QJsonObject{{"method", "DELETE"}, {"path", deleteOf(ids[2])}, {"status", 500}, {"count", 1}},
        QJsonObject{{"method", "DELETE"}, {"path", deleteOf(ids[6])}, {"drop", true}, {"count", 1}}}));
    const QStringList remove =
        QStringList{QStringLiteral("--remove-stamp"), StampA, QStringLiteral("--yes")} + Json;
    const TCommandResult broken = RunRemove(sim, remove);
    // Status 1 reports a run that ended early.
    EXPECT_EQ(broken.ExitCode, 1) << broken.Out.constData();
    const QJsonObject first = broken.Json();
    // Of ids[0] through ids[6], the refused ids[2] and the dropped ids[6] are failures. That
    // leaves 5 deleted and 2 failed.
    EXPECT_EQ(first["deleted"].toInt(), 5) << broken.Out.constData();
    EXPECT_EQ(first["failed"].toInt(), 2);
    EXPECT_EQ(first["deletedRecords"].toArray().size(), 5);
    // The two failures stay listed with the records never tried.
    EXPECT_EQ(first["notDeleted"].toArray().size(), ids.size() - 5);
    EXPECT_FALSE(first["error"].toString().isEmpty());

    const TCommandResult second = RunRemove(sim, remove);
    ASSERT_EQ(second.ExitCode, 0) << second.Out.constData();
    // The dropped delete was carried out: the rest is all but it.
    EXPECT_EQ(second.Json()["deleted"].toInt(), ids.size() - 6);
    EXPECT_EQ(StoredRecords(sim).keys(), QStringList{QStringLiteral("Other/Hand/Edited by hand")});
}

TEST(RemoveCommandTest, ARemovalCommandLineThatDoesNotFitGivesStatusTwo) {
    const QStringList server = {QStringLiteral("--server"),       QStringLiteral("https://127.0.0.1:1/"),
                                QStringLiteral("--user"),         QStringLiteral("u"),
                                QStringLiteral("--password-env"), QStringLiteral("PW")};
    // The cases are: no --yes; an extra file argument beside --remove-stamp; a blank stamp;
    // --list-stamps together with --remove-stamp; no --server; and --purge with a plain --list.
    const QList<QStringList> cases = {
        server + QStringList{QStringLiteral("--remove-stamp"), StampA},
        server + QStringList{QStringLiteral("--remove-stamp"), StampA, QStringLiteral("--yes"),
                             FixturePath(QStringLiteral("engine.xml"))},
        server + QStringList{QStringLiteral("--remove-stamp"), QStringLiteral(" "), QStringLiteral("--yes")},
        server + QStringList{QStringLiteral("--list-stamps"), QStringLiteral("--remove-stamp"), StampA},
        QStringList{QStringLiteral("--remove-stamp"), StampA, QStringLiteral("--yes")},
        QStringList{QStringLiteral("--purge"), QStringLiteral("--list"),
                    FixturePath(QStringLiteral("engine.xml"))},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess process;
        process.start(QStringLiteral(VLX_IMPORT_COMMAND), arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Every command line that does not fit gives status 2, prints nothing on standard output,
        // and starts its message with "vlx-import: ".
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().startsWith("vlx-import: "));
    }
}
