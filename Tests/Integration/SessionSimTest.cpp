// The import session as both front ends drive it, with a scripted front end
// against vaultik-sim: every question in its order, going back, and the
// accounting of a press of Import whose access code is rejected half-way.

#include "EngineSimSupport.h"

#include "CommonImporter.h"
#include "Directory.h"
#include "Import.Session.h"
#include "Import.Sources.h"
#include "ImportedRecord.h"
#include "VLX.VlxList.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Import;
using namespace enginetest;

namespace {

// Answers like a user who knows the way: the right credentials and access code,
// the "Existing" Safe Box, the proposed stamp and Yes. Every question is logged.
class TScriptedQuestions : public TImportQuestions {
public:
    explicit TScriptedQuestions(vlxtest::VaultikSim& sim) : FSim(sim) {}

    // Every question in the order asked. A rejected access code is logged as "access code again".
    QStringList Asked;
    // Answers of the stamp question in turn; stNext when none are left.
    std::vector<TStep> StampSteps;
    // Replaces the proposal only at the first stamp question, so a later pass answers with
    // whatever stamp the session proposes then.
    QString TypedStamp;
    // The stamps proposed, in turn.
    QStringList Proposals;
    // Called when sending starts, with the number of the attempt (1, 2, ...).
    std::function<void(int)> OnRunStarting;
    QStringList Errors;

    bool SourceSecrets(const TSourceKind&, TSourceOpening&, const QString&) override {
        Asked << QStringLiteral("secrets");
        return true;
    }
    // Picks every top-level folder of the source.
    bool ChooseFolders(const TDirectory& root, QStringList& names) override {
        Asked << QStringLiteral("folders");
        for (const TSubName& entry : root.SubNames())
            names << entry.Name;
        return true;
    }
    // imSpecifyBox leads to a destination question about a box, which is why ChooseDestination
    // expects group to be false.
    TStep ChooseMethod(TCommonImporter&, TImportMethod& method) override {
        Asked << QStringLiteral("method");
        method = imSpecifyBox;
        return stNext;
    }
    QString ServerAddress() override { return FSim.BaseUrl(); }
    bool Credentials(QString& url, QString& domain, QString& userName, QString& password, bool) override {
        Asked << QStringLiteral("credentials");
        url = FSim.BaseUrl();
        domain = QStringLiteral("SYSTEM");
        userName = QStringLiteral("importer");
        password = QStringLiteral("pw");
        return true;
    }
    bool AllowPlainHttp(const QString&) override {
        Asked << QStringLiteral("plain http");
        return false;
    }
    bool TrustCertificate(VLX::TVlxClient&) override {
        Asked << QStringLiteral("trust");
        return false;
    }
    bool SecondFactor(VLX::TVlxClient&, QString&, bool) override {
        Asked << QStringLiteral("second factor");
        return false;
    }
    bool AccessCode(VLX::TVlxClient&, QString& code, bool rejected) override {
        Asked << (rejected ? QStringLiteral("access code again") : QStringLiteral("access code"));
        code = QStringLiteral("1234");
        return true;
    }
    // Lists the safe boxes and picks the one named "Existing", paired with the store id of "Team".
    // It stops when "Existing" is not found.
    TStep ChooseDestination(VLX::TVlxClient& client, bool group, TContainerChoice& choice) override {
        Asked << QStringLiteral("destination");
        EXPECT_FALSE(group);
        VLX::TVlxList boxes;
        EXPECT_TRUE(client.GetSafeBoxes(0, &boxes, true, false, false));
        for (const auto& object : boxes)
            if (object->Name() == QLatin1String("Existing"))
                choice = {object->Name(), object->Id(), BoxId(FSim, QStringLiteral("Team"))};
        return choice.Id > 0 ? stNext : stStop;
    }
    bool AcceptMissingTags(const QStringList&, bool) override {
        Asked << QStringLiteral("tags");
        return true;
    }
    // The proposal is logged before TypedStamp can replace it. The log thus shows what the session
    // offered on each pass.
    TStep ChooseStamp(QString& stamp) override {
        Asked << QStringLiteral("stamp");
        Proposals << stamp;
        // Asked has just been appended to, so a count of 1 means this is the first stamp question.
        if (!TypedStamp.isEmpty() && Asked.count(QStringLiteral("stamp")) == 1)
            stamp = TypedStamp;
        if (StampSteps.empty())
            return stNext;
        // Answers are used front first; each is used once.
        const TStep step = StampSteps.front();
        StampSteps.erase(StampSteps.begin());
        return step;
    }
    TStep Confirm(const TImportSummary& summary) override {
        Asked << QStringLiteral("confirm");
        Summary = summary;
        return stNext;
    }
    // FAttempts is never reset. A second Import on the same object therefore starts at attempt 2,
    // so a hook that acts on attempt 1 does not fire again.
    void RunStarting(int) override {
        ++FAttempts;
        if (OnRunStarting)
            OnRunStarting(FAttempts);
    }
    void ShowError(const QString& message) override { Errors << message; }
    // Information goes into Errors too, so any message shown appears in a failure's output.
    void ShowInformation(const QString& message) override { Errors << message; }

    TImportSummary Summary;

private:
    vlxtest::VaultikSim& FSim;
    int FAttempts = 0;
};

// Built in declaration order, simulator first, for the same reason as the fixture in the removal
// tests. The constructor loads engine.xml through the "xml" source kind and leaves Loader null if
// that fails.
struct TSessionRun {
    vlxtest::VaultikSim Sim{SimConfig()};
    TScriptedQuestions Questions{Sim};
    TImportSession Session{Questions};
    VLX::TVlxClient Client;
    std::unique_ptr<TCommonLoader> Loader;

    TSessionRun() {
        EXPECT_TRUE(Sim.IsRunning()) << Sim.ErrorText().toStdString();
        VLX::TVlxTlsSettings tls = Client.TlsSettings();
        tls.CertCAFile = Sim.CertificatePemPath();
        Client.SetTlsSettings(tls);
        TSourceOpening opening;
        opening.Filename = FixturePath(QStringLiteral("engine.xml"));
        Loader = Session.Load(*FindSourceKind(QStringLiteral("xml")), opening);
        EXPECT_TRUE(Loader) << Questions.Errors.join(u'\n').toStdString();
    }
};

} // namespace

TEST(SessionSimTest, AWholeImportAsksEveryQuestionOnceInOrder) {
    TSessionRun run;
    ASSERT_TRUE(run.Loader);
    TImportSettings settings;
    const TImportReport report = run.Session.Import(*run.Loader, run.Client, settings);
    EXPECT_TRUE(report.Complete()) << report.Error.toStdString()
                                   << run.Questions.Errors.join(u'\n').toStdString();
    // The access code is asked only after the confirmation, and every question is asked exactly
    // once.
    EXPECT_EQ(run.Questions.Asked, QStringList({"folders", "method", "credentials", "destination", "tags",
                                                "stamp", "confirm", "access code"}));
    EXPECT_EQ(report.Marked, 12);
    EXPECT_EQ(report.Sent, 12);
    EXPECT_EQ(report.Target, QStringLiteral("Existing"));
    // The summary shows the target as a path ("/ Existing"), while the report holds the bare box
    // name.
    EXPECT_EQ(run.Questions.Summary.Target, QStringLiteral("/ Existing"));
    EXPECT_EQ(run.Questions.Summary.Count, 12);
    EXPECT_EQ(StoredRecords(run.Sim).size(), 12);
}

TEST(SessionSimTest, BackFromTheStampReturnsToTheMethodAndKeepsTheTypedStamp) {
    TSessionRun run;
    ASSERT_TRUE(run.Loader);
    // The first stamp question answers back; the second gets stNext because no answers are left.
    run.Questions.StampSteps = {stBack};
    run.Questions.TypedStamp = QStringLiteral("Typed before going back");
    TImportSettings settings;
    const TImportReport report = run.Session.Import(*run.Loader, run.Client, settings);
    EXPECT_EQ(run.Questions.Asked.count(QStringLiteral("method")), 2);
    // Signed in once: the second pass finds the session alive.
    EXPECT_EQ(run.Questions.Asked.count(QStringLiteral("credentials")), 1);
    EXPECT_EQ(report.Stamp, QStringLiteral("Typed before going back"));
    EXPECT_EQ(report.Sent, 12);
}

TEST(SessionSimTest, ARejectedAccessCodeHalfWayCountsEveryAttemptOfThePress) {
    TSessionRun run;
    ASSERT_TRUE(run.Loader);
    // The fifth request of the first attempt finds the access code rejected.
    run.Questions.OnRunStarting = [&](int attempt) {
        if (attempt == 1)
            run.Sim.FailRequest(
                5, 403,
                R"({"msg":[{"severity":"ERROR","message":"m:AccessCodeValidator.invalid.password[]"}]})");
    };
    TImportSettings settings;
    const TImportReport report = run.Session.Import(*run.Loader, run.Client, settings);
    EXPECT_TRUE(run.Questions.Asked.contains(QStringLiteral("access code again")));
    EXPECT_EQ(report.Marked, 12);
    EXPECT_EQ(report.Sent, 12) << report.Error.toStdString();
    EXPECT_EQ(report.NotSent, 0);
    // Exactly 12 stored records show that records sent before the rejection were not sent again.
    EXPECT_EQ(StoredRecords(run.Sim).size(), 12);
}

TEST(SessionSimTest, FailedRecordsStayMarkedWithTheirReasonsAndTheRerunSendsThemUnderTheSameStamp) {
    TSessionRun run;
    ASSERT_TRUE(run.Loader);
    const QByteArray invalid = R"({"msg":[{"severity":"ERROR","message":"m:record.invalid[]"}]})";
    // Two record creations of the first press are refused; the run goes on.
    run.Questions.OnRunStarting = [&](int attempt) {
        if (attempt == 1)
            run.Sim.SetFaults(
                {QJsonObject{{"nth", 2}, {"status", 422}, {"body", QString::fromUtf8(invalid)}},
                 QJsonObject{{"nth", 7}, {"status", 422}, {"body", QString::fromUtf8(invalid)}}});
    };
    TImportSettings settings;
    const TImportReport first = run.Session.Import(*run.Loader, run.Client, settings);
    EXPECT_EQ(first.Marked, 12);
    EXPECT_EQ(first.Sent, 10);
    EXPECT_EQ(first.Failed, 2);
    EXPECT_EQ(first.NotSent, 0);
    EXPECT_FALSE(first.Complete());
    ASSERT_EQ(first.Failures.size(), 2u);
    QStringList failedNames;
    // Each failed record stays marked and keeps a reason. Every other record is unmarked and
    // ssSent.
    for (const auto& record : run.Loader->ImportedRecords()) {
        const bool failed = record->SendResult().State == ssFailed;
        EXPECT_EQ(record->Marked(), failed) << record->Title().toStdString();
        if (failed) {
            EXPECT_FALSE(record->SendResult().Reason.isEmpty());
            failedNames << record->UnifiedRestPathName();
        } else {
            EXPECT_EQ(record->SendResult().State, ssSent);
        }
    }
    ASSERT_EQ(failedNames.size(), 2);

    ASSERT_TRUE(run.Sim.ClearFaults());
    // Faults and the request log are both cleared, so only requests from the second press are
    // inspected below.
    run.Sim.ClearRequests();
    const TImportReport second = run.Session.Import(*run.Loader, run.Client, settings);
    ASSERT_EQ(run.Questions.Proposals.size(), 2);
    // The rerun proposes the same stamp as the first press.
    EXPECT_EQ(run.Questions.Proposals[1], run.Questions.Proposals[0]);
    EXPECT_EQ(second.Stamp, first.Stamp);
    EXPECT_EQ(second.Marked, 2);
    EXPECT_EQ(second.Sent, 2);
    EXPECT_TRUE(second.Complete()) << second.Error.toStdString();
    QStringList posted;
    // Collects the names of the records POSTed on the rerun. They must be exactly the two that
    // failed.
    for (const auto& value : run.Sim.Requests()) {
        const QJsonObject request = value.toObject();
        if (request["method"].toString() == QLatin1String("POST") &&
            request["target"].toString().endsWith(QLatin1String("/records")))
            posted << QJsonDocument::fromJson(request["body"].toString().toUtf8())["name"].toString();
    }
    posted.sort();
    failedNames.sort();
    EXPECT_EQ(posted, failedNames);
    const auto stored = StoredRecords(run.Sim);
    EXPECT_EQ(stored.size(), 12);
    // All 12 records, from both presses, carry the first press's stamp as a note line.
    for (const TStoredRecord& record : stored)
        EXPECT_TRUE(NoteLines(record.Fields).contains(first.Stamp)) << record.Path.toStdString();
}
