// Records sent over several connections at once, against vaultik-sim: a large
// run arrives whole and once over no more connections than asked; refused,
// dropped and signed-out sends keep the accounting and a resume sends exactly
// the rest; Abort waits for the sends under way; duplicates are merged; a busy
// server is given the time it asks for.

#include "EngineSimSupport.h"

#include "Import.Session.Resume.h"
#include "ImportedRecord.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Import;
using namespace enginetest;

namespace {

// Stamp passed to PrepareForImport; stored notes are checked for it.
const QString Stamp = QStringLiteral("Concurrent stamp");

// A KeePass XML database with one top group "Bulk" holding `count` accounts
// "Entry 0001"... (login u0001..., password p0001...).
QString WriteBulkDatabase(const QTemporaryDir& dir, int count) {
    // Builds the database text in memory. The group element stays open while entries are added and
    // is closed after the loop. For i = 7, n is "0007", which gives "Entry 0007", login u0007 and
    // password p0007.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KeePassFile><Root><Group>"
                     "<UUID>EBESExQVFhcYGRobHB0eHw==</UUID><Name>Bulk</Name>";
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(4, '0');
        // Each UUID is 0x1000 + i in hex, left-padded with zeros to 32 hex digits (16 bytes), then
        // Base64-encoded, so different i give different UUIDs.
        const QByteArray uuid =
            QByteArray::fromHex(QByteArray::number(0x1000 + i, 16).rightJustified(32, '0'));
        xml += "<Entry><UUID>" + uuid.toBase64() + "</UUID><String><Key>Title</Key><Value>Entry " + n +
               "</Value></String><String><Key>UserName</Key><Value>u" + n +
               "</Value></String><String><Key>Password</Key><Value>p" + n + "</Value></String></Entry>";
    }
    xml += "</Group></Root></KeePassFile>";
    const QString path = dir.filePath(QStringLiteral("bulk.xml"));
    QFile file(path);
    // The write must take the whole buffer. A short write fails the test, but the path is still
    // returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size());
    return path;
}

// One import setup against the sim. The constructor writes the database into Dir, loads it, signs
// Client in and makes the first importer. NewImporter replaces only the importer; Loader and its
// records keep their marks and send results, so a second run works on what the first left.
// Importer is declared after Loader and Client, so it is destroyed before them.
struct TConcurrentRun {
    vlxtest::VaultikSim& Sim;
    QTemporaryDir Dir;
    std::unique_ptr<TCommonLoader> Loader;
    VLX::TVlxClient Client;
    std::unique_ptr<TCommonImporter> Importer;
    TEvents Events;
    int LoginPrompts = 0;
    int AccessCodePrompts = 0;

    TConcurrentRun(vlxtest::VaultikSim& sim, int records) : Sim(sim) {
        Loader = LoadXmlFile(WriteBulkDatabase(Dir, records));
        EXPECT_TRUE(Loader);
        EXPECT_TRUE(SignIn(Client, sim)) << Client.ErrorMsg().toStdString();
        // The session's answer to a sign-in demanded during the run.
        Client.SetOnUserLogin([this](const QString&, const QString&, const QString&, QString& password) {
            // LoginPrompts counts the calls; each one answers "pw" and reports success.
            ++LoginPrompts;
            password = QStringLiteral("pw");
            return true;
        });
        // A new sign-in forgets the access code, as the server does.
        Client.SetOnGetAccessCode([this](QString& code, bool) {
            // AccessCodePrompts lets a test check that a new sign-in also asks for the code again.
            ++AccessCodePrompts;
            code = QStringLiteral("1234");
            return true;
        });
        NewImporter(std::make_unique<TCommonImporter>(Loader.get()));
    }
    void NewImporter(std::unique_ptr<TCommonImporter> importer) {
        Importer = std::move(importer);
        // Events are reset before they are attached, so counts from a previous importer do not
        // carry over.
        Events = {};
        Events.Attach(*Importer);
        // Every importer gets the same settings: the stamp, four connections, and the box Existing
        // under Team, with both ids looked up on the sim each time.
        Importer->PrepareForImport(false, Stamp);
        Importer->SetConnections(4);
        Importer->SetSpecifiedBoxName(QStringLiteral("Existing"));
        Importer->SetSpecifiedBoxId(BoxId(Sim, QStringLiteral("Existing")));
        Importer->SetSpecifiedParentId(BoxId(Sim, QStringLiteral("Team")));
    }
    bool Run() { return Importer->Run(imSpecifyBox, &Client); }
    // Counts the loader's records whose send result has the given state; the comparison adds 1 or
    // 0.
    int CountResults(TSendState state) const {
        int count = 0;
        for (const auto& record : Loader->ImportedRecords())
            count += record->SendResult().State == state;
        return count;
    }
    // The client ports that sent records.
    QSet<int> RecordConnections() {
        // Collects the "connection" value of each record POST. The set's size is the number of
        // distinct connections that carried records.
        QSet<int> ports;
        for (const auto& value : Sim.Requests()) {
            const QJsonObject request = value.toObject();
            if (request["method"].toString() == QLatin1String("POST") &&
                request["target"].toString().endsWith(QLatin1String("/records")))
                ports.insert(request["connection"].toInt());
        }
        return ports;
    }
};

// A fault for the nth request: the given status and a JSON body holding one ERROR message, "m:"
// followed by the key and "[]".
QJsonObject Refusal(int nth, int status, const char* key) {
    return {{"nth", nth},
            {"status", status},
            {"body", QStringLiteral(R"({"msg":[{"severity":"ERROR","message":"m:%1[]"}]})").arg(key)}};
}

} // namespace

// 500 records over four connections. The run must send every record, leave none marked, store each
// path once with the stamp and the right password, and use between 2 and 4 distinct connections.
TEST(EngineConcurrentTest, FiveHundredRecordsArriveWholeAndOnceOverNoMoreConnectionsThanAsked) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TConcurrentRun run(sim, 500);
    sim.ClearRequests();
    // A little latency keeps several sends under way at once.
    ASSERT_TRUE(sim.SetFaults({QJsonObject{{"path", "/records"}, {"delayMs", 2}}}));

    ASSERT_TRUE(run.Run()) << run.Client.ErrorMsg().toStdString();
    EXPECT_EQ(run.Importer->OK(), 500);
    EXPECT_EQ(run.Importer->Errors(), 0);
    EXPECT_EQ(run.Loader->CountOfMarked(), 0);
    EXPECT_EQ(run.CountResults(ssSent), 500);
    const auto counts = StoredPathCounts(sim);
    EXPECT_EQ(counts.size(), 500);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 500);
    const QJsonObject entry =
        StoredRecords(sim).value(QStringLiteral("Team/Existing/Bulk-Entry 0321")).Fields;
    EXPECT_EQ(entry["password"].toString(), QStringLiteral("p0321"));
    EXPECT_TRUE(NoteLines(entry).contains(Stamp));
    const QSet<int> connections = run.RecordConnections();
    // Two or more ports show records went over more than one connection; four is the limit set by
    // SetConnections(4).
    EXPECT_GE(connections.size(), 2);
    EXPECT_LE(connections.size(), 4);
}

TEST(EngineConcurrentTest, RefusedDroppedAndSignedOutSendsKeepTheAccountingAndAResumeSendsTheRest) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TConcurrentRun run(sim, 200);
    // Counted from here; the first requests are record creations. A 500 is counted and
    // the run goes on; the 401 signs in again once; the dropped answer stops the run
    // after the sends under way (the record itself arrived).
    ASSERT_TRUE(sim.SetFaults({Refusal(20, 500, "record.invalid"), Refusal(60, 401, "login.failed"),
                               QJsonObject{{"nth", 150}, {"drop", true}}}));

    // The lost answer makes Run return false and sets FatalError.
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(run.Importer->FatalError());
    EXPECT_EQ(run.LoginPrompts, 1);
    EXPECT_EQ(run.AccessCodePrompts, 1);
    EXPECT_EQ(run.Importer->Errors(), 2);
    ASSERT_EQ(run.Events.Errors.size(), 2);
    // sent is not a fixed number, because with four connections the stop point varies. Example:
    // with 146 sent, 2 failed and 52 unsent, 147 records are stored; the extra one is the record
    // whose answer was lost.
    const int sent = run.Importer->OK();
    EXPECT_GE(sent, 140);
    EXPECT_EQ(run.CountResults(ssSent), sent);
    EXPECT_EQ(run.CountResults(ssFailed), 2);
    EXPECT_EQ(sent + run.CountResults(ssFailed) + run.CountResults(ssNotSent), 200);
    // Failed and unsent records stay marked; the failures say why.
    EXPECT_EQ(run.Loader->CountOfMarked(), 200 - sent);
    for (const auto& record : run.Loader->ImportedRecords()) {
        if (record->SendResult().State == ssFailed) {
            EXPECT_TRUE(record->Marked());
            EXPECT_FALSE(record->SendResult().Reason.isEmpty()) << record->Title().toStdString();
        }
    }
    // The client shows the failure that stopped the run.
    EXPECT_NE(run.Client.ErrorCode(), 0);
    EXPECT_EQ(StoredRecords(sim).size(), sent + 1);

    ASSERT_TRUE(sim.ClearFaults());
    // A resuming importer over the same records must find exactly the one record whose answer was
    // lost and send 200 − sent − 1. With sent = 146 that is 53: the refused record plus the 52
    // unsent.
    run.NewImporter(std::make_unique<TResumingImporter>(run.Loader.get()));
    ASSERT_TRUE(run.Run()) << run.Client.ErrorMsg().toStdString();
    const auto& resuming = static_cast<const TResumingImporter&>(*run.Importer);
    EXPECT_EQ(resuming.Resumed(), 1);
    EXPECT_EQ(run.Importer->OK(), 200 - sent - 1);
    EXPECT_EQ(run.Importer->Errors(), 0);
    const auto counts = StoredPathCounts(sim);
    EXPECT_EQ(counts.size(), 200);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 200);
}

// Each record send is delayed by 100 ms. OnImportStatus counts calls with before set as started
// sends, and OnAbort stops the run once six have started. Abort is not a failure: Run returns true
// with no fatal error. Every started send finishes and is counted, so OK and the stored count both
// equal started, and the other 100 − started stay unsent and marked.
TEST(EngineConcurrentTest, AbortWaitsForTheSendsUnderWayAndCountsThem) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TConcurrentRun run(sim, 100);
    ASSERT_TRUE(sim.SetFaults({QJsonObject{{"path", "/records"}, {"delayMs", 100}}}));
    int started = 0;
    run.Importer->OnImportStatus = [&](TCommonImporter*, const QString&, bool before) { started += before; };
    // Abort as soon as more sends have started than one connection could carry.
    run.Importer->OnAbort = [&] { return started >= 6; };

    EXPECT_TRUE(run.Run());
    EXPECT_FALSE(run.Importer->FatalError());
    EXPECT_GE(started, 6);
    EXPECT_LE(started, 10);
    EXPECT_EQ(run.Importer->Errors(), 0);
    EXPECT_EQ(run.Importer->OK(), started);
    EXPECT_EQ(StoredRecords(sim).size(), started);
    EXPECT_EQ(run.CountResults(ssNotSent), 100 - started);
    EXPECT_EQ(run.Loader->CountOfMarked(), 100 - started);
}

// The first run stores 40 records. Every record is then marked again and its password changed, and
// a new importer with SetUpdate(true) sends them again. Each path must still be stored once, now
// with the new password.
TEST(EngineConcurrentTest, DuplicatesAreMergedOnceEachUnderConcurrency) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TConcurrentRun run(sim, 40);
    ASSERT_TRUE(run.Run());
    ASSERT_EQ(run.Importer->OK(), 40);

    for (const auto& record : run.Loader->ImportedRecords()) {
        record->SetMarked(true);
        record->SetPassword(record->Password() + QStringLiteral("-new"));
    }
    run.NewImporter(std::make_unique<TCommonImporter>(run.Loader.get()));
    run.Importer->SetUpdate(true);
    ASSERT_TRUE(run.Run()) << run.Client.ErrorMsg().toStdString();
    EXPECT_EQ(run.Importer->OK(), 40);
    EXPECT_EQ(run.Importer->Errors(), 0);
    const auto counts = StoredPathCounts(sim);
    EXPECT_EQ(counts.size(), 40);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 40);
    const auto stored = StoredRecords(sim);
    for (const TStoredRecord& record : stored)
        EXPECT_TRUE(record.Fields["password"].toString().endsWith(QLatin1String("-new")))
            << record.Path.toStdString();
}

// Request 3 is answered 429 and request 10 is answered 503, each asking for a wait of 1. The run
// must take at least 2000 ms, so both waits were kept, and must still store all 30 records once
// with no errors.
TEST(EngineConcurrentTest, ABusyServerGetsTheTimeItAsksForAndNothingIsLost) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    TConcurrentRun run(sim, 30);
    QJsonObject busy = Refusal(3, 429, "too.many.requests");
    busy["retryAfter"] = 1;
    QJsonObject unavailable = Refusal(10, 503, "service.unavailable");
    unavailable["retryAfter"] = 1;
    ASSERT_TRUE(sim.SetFaults({busy, unavailable}));
    QElapsedTimer timer;
    timer.start();

    ASSERT_TRUE(run.Run()) << run.Client.ErrorMsg().toStdString();
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_EQ(run.Importer->OK(), 30);
    EXPECT_EQ(run.Importer->Errors(), 0);
    const auto counts = StoredPathCounts(sim);
    EXPECT_EQ(counts.size(), 30);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 30);
}
