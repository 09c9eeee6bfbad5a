// vlx-import as administrators run it: a bad command line, --list, an import
// reported in JSON, and a 200-record run broken by a dropped connection and a
// server error, then resumed; a refused server certificate explained.

#include "EngineSimSupport.h"
#include "VLX.RESTsend.Tls.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The outcome of one run of the command. ExitCode keeps -1 unless the process exited normally, so
// a crash or a kill can never pass for status 0, 1 or 2. Out and Err hold everything the process
// wrote to standard output and standard error.
struct TCommandResult {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the command compiled in as VLX_IMPORT_COMMAND with the given arguments and environment,
// feeds it input on standard input, and waits up to 120 seconds for it to end. A failed start or a
// timeout is recorded as a test failure, but the function still returns whatever output there is,
// so the caller's own checks report as well.
TCommandResult RunCommand(const QStringList& arguments, const QByteArray& input = {},
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VLX_IMPORT_COMMAND), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Closing the write channel after the whole input has been queued gives the command end of
    // file after the last line, so a read past the supplied secrets sees end of input instead of
    // blocking until the 120-second timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    // Output is read only after the process has finished, so Out and Err are complete. On a crash
    // exit the exit code is replaced by -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Connection options for a run against the sim: its base URL at index 1, the user "importer", and
// the SHA-256 of the sim's certificate as colon-separated hex, pinned with --trust-fingerprint so
// that certificate is accepted. The scheme test overwrites the URL slot at index 1.
QStringList ServerArguments(vlxtest::VaultikSim& sim) {
    return {QStringLiteral("--server"),
            sim.BaseUrl(),
            QStringLiteral("--user"),
            QStringLiteral("importer"),
            QStringLiteral("--trust-fingerprint"),
            QString::fromLatin1(sim.CertificateSha256().toHex(':'))};
}

// The report is taken from the last line of the trimmed standard output, so earlier lines are
// skipped. For empty output the split yields one empty line, fromJson gives a null document and
// object() an empty object, so every field lookup then reads as missing instead of crashing.
QJsonObject JsonReport(const TCommandResult& result) {
    const QList<QByteArray> lines = result.Out.trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// XML fixture shared by several tests in this file.
const QString XmlFixture = FixturePath(QStringLiteral("engine.xml"));

} // namespace

// Every case is a command line the tool must reject: status 2, nothing on standard output, and
// exactly one line on standard error with the program prefix. The case that names a server points
// at port 1 on the loopback address and must still end with 2, the command-line status, not 1,
// which later tests get for failures at run time.
TEST(CommandTest, BadCommandLineGivesOneLineAndStatusTwo) {
    const QList<QStringList> cases = {
        {QStringLiteral("--bogus"), XmlFixture},
        {QStringLiteral("--list")},
        {QStringLiteral("--list"), XmlFixture, QStringLiteral("other.xml")},
        // A password is never an argument.
        {QStringLiteral("--password"), QStringLiteral("secret"), XmlFixture},
        {QStringLiteral("--method"), QStringLiteral("everywhere"), QStringLiteral("--list"), XmlFixture},
        {QStringLiteral("--method"), QStringLiteral("generate-boxes"), XmlFixture},
        {QStringLiteral("--method"), QStringLiteral("specify-box"), QStringLiteral("--server"),
         QStringLiteral("https://127.0.0.1:1/"), QStringLiteral("--user"), QStringLiteral("u"),
         QStringLiteral("--password-env"), QStringLiteral("PW"), XmlFixture},
        {QStringLiteral("--list"), QStringLiteral("--dry-run"), QStringLiteral("--method"),
         QStringLiteral("generate-boxes"), XmlFixture},
        {QStringLiteral("--trust-fingerprint"), QStringLiteral("12:34"), QStringLiteral("--list"),
         XmlFixture},
        {QStringLiteral("--list"), QStringLiteral("--folder"), QStringLiteral("Nowhere"), XmlFixture},
        {QStringLiteral("--list"), FixturePath(QStringLiteral("engine.kdbx"))},
        {QStringLiteral("--list"), QStringLiteral("--resume"), XmlFixture},
    };
    for (const QStringList& arguments : cases) {
        // SCOPED_TRACE adds the joined arguments to any failure in this iteration, so a failing
        // case names itself.
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const TCommandResult result = RunCommand(arguments);
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_TRUE(result.Out.isEmpty());
        // Counting newlines proves the message is a single line: a second line, or a missing final
        // newline, gives a count other than 1.
        EXPECT_EQ(result.Err.count('\n'), 1) << result.Err.constData();
        EXPECT_TRUE(result.Err.startsWith("vlx-import: ")) << result.Err.constData();
    }
}

// Lists the kdbx fixture without any server. The source password comes from stdin, and --stamp
// "Listed" is applied to the preview. The fixture yields 12 records, each printed as one JSON
// object per line in preview order, so row equals the line index.
TEST(CommandTest, ListGivesOneJsonObjectPerRecordInPreviewOrder) {
    const QStringList base = {QStringLiteral("--list"), QStringLiteral("--source-password-stdin"),
                              QStringLiteral("--stamp"), QStringLiteral("Listed"),
                              FixturePath(QStringLiteral("engine.kdbx"))};
    const TCommandResult plain = RunCommand(base, "fixture\n");
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.constData();
    const QList<QByteArray> lines = plain.Out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 12);
    for (int row = 0; row < lines.size(); ++row) {
        const QByteArray& line = lines[row];
        // Exactly these keys, in this order.
        qsizetype at = 0;
        // Walks the keys in the required order: each key must occur at or after the position of
        // the previous one. ASSERT_GT(next, at - 1) means next >= at, and because indexOf returns
        // -1 for a missing key, a missing first key fails too: with at = 0 the check becomes -1 >
        // -1.
        for (const char* key : {"row", "kind", "name", "path", "group", "box", "marked", "object"}) {
            const qsizetype next = line.indexOf(QByteArray("\"") + key + "\":", at);
            ASSERT_GT(next, at - 1) << key << " in " << line.constData();
            at = next;
        }
        const QJsonObject json = QJsonDocument::fromJson(line).object();
        // Eight members, together with the eight ordered keys found above, leave no room for an
        // extra key.
        EXPECT_EQ(json.size(), 8);
        EXPECT_EQ(json["row"].toInt(), row);
        EXPECT_TRUE(json["marked"].toBool());
        // The plain run gives no --method, and every group must come back empty.
        EXPECT_TRUE(json["group"].toString().isEmpty());
        // The stamp must be the last line of the note, final newline included. The password is
        // masked as "***" because --show-secrets is absent.
        EXPECT_TRUE(json["object"]["note"].toString().endsWith(QStringLiteral("Listed\n")));
        EXPECT_EQ(json["object"]["password"].toString(), QStringLiteral("***"));
    }
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(first["name"].toString(), QStringLiteral("db1"));
    EXPECT_EQ(first["path"].toString(), QStringLiteral("Work-Servers"));
    // Row 7 has kind account-sec. The checks below show its sec-note masked in both places it
    // appears.
    EXPECT_EQ(QJsonDocument::fromJson(lines[7]).object()["kind"].toString(), QStringLiteral("account-sec"));
    // Its protected fields travel in the secret note, at the top and in the attributes.
    const QJsonObject secret = QJsonDocument::fromJson(lines[7]).object()["object"].toObject();
    EXPECT_EQ(secret["sec-note"].toString(), QStringLiteral("***"));
    EXPECT_EQ(secret["attributes"].toObject()["sec-note"].toString(), QStringLiteral("***"));

    // The same listing with --method generate-groups and --show-secrets: the plan fills group and
    // box, and secrets are printed in clear.
    const TCommandResult planned =
        RunCommand(base + QStringList{QStringLiteral("--method"), QStringLiteral("generate-groups"),
                                      QStringLiteral("--show-secrets")},
                   "fixture\n");
    ASSERT_EQ(planned.ExitCode, 0) << planned.Err.constData();
    QMap<QString, QJsonObject> byName;
    // Rows are keyed by name so the checks do not depend on order. If two rows shared a name,
    // QMap::insert would keep only the later one.
    for (const QByteArray& line : planned.Out.trimmed().split('\n')) {
        const QJsonObject json = QJsonDocument::fromJson(line).object();
        byName.insert(json["name"].toString(), json);
    }
    const QJsonObject vpn = byName.value(QStringLiteral("VPN"));
    EXPECT_EQ(vpn["group"].toString(), QStringLiteral("Work"));
    EXPECT_EQ(vpn["box"].toString(), QStringLiteral("Work Records"));
    EXPECT_EQ(vpn["path"].toString(), QStringLiteral("Work")); // where the source has it
    EXPECT_EQ(vpn["object"]["password"].toString(), QStringLiteral("pw-vpn"));
    // The expected box name, suffix included, is compared literally.
    EXPECT_EQ(byName.value(QStringLiteral("Linux-root"))["box"].toString(), QStringLiteral("Servers (00B1)"));
}

// Imports the kdbx fixture into the existing box "Existing", with every secret taken from an
// environment variable named on the command line, so nothing is written to stdin. The report must
// account for all 12 records and list "newtag" as its one missing tag.
TEST(CommandTest, ImportsFromKdbxWithSecretsFromTheEnvironment) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VLX_TEST_DB"), QStringLiteral("fixture"));
    environment.insert(QStringLiteral("VLX_TEST_PW"), QStringLiteral("pw"));
    environment.insert(QStringLiteral("VLX_TEST_AC"), QStringLiteral("1234"));
    const TCommandResult result = RunCommand(
        ServerArguments(sim) +
            QStringList{QStringLiteral("--source-password-env"), QStringLiteral("VLX_TEST_DB"),
                        QStringLiteral("--password-env"), QStringLiteral("VLX_TEST_PW"),
                        QStringLiteral("--access-code-env"), QStringLiteral("VLX_TEST_AC"),
                        QStringLiteral("--method"), QStringLiteral("specify-box"), QStringLiteral("--target"),
                        QStringLiteral("Existing"), QStringLiteral("--report"), QStringLiteral("json"),
                        FixturePath(QStringLiteral("engine.kdbx"))},
        {}, environment);
    // On failure both streams are printed, because the JSON report goes to standard output.
    ASSERT_EQ(result.ExitCode, 0) << result.Out.constData() << result.Err.constData();
    const QJsonObject report = JsonReport(result);
    EXPECT_EQ(report["sent"].toInt(), 12);
    EXPECT_EQ(report["marked"].toInt(), 12);
    EXPECT_EQ(report["failed"].toInt(), 0);
    EXPECT_EQ(report["notSent"].toInt(), 0);
    EXPECT_TRUE(report["complete"].toBool());
    EXPECT_EQ(report["target"].toString(), QStringLiteral("Existing"));
    EXPECT_EQ(report["missingTags"].toArray(), QJsonArray{"newtag"});
    // The report carries the exact stamp text, and each stored record's note must contain it as a
    // whole line, so the report and the records agree.
    const QString stamp = report["stamp"].toString();
    EXPECT_TRUE(stamp.startsWith(QStringLiteral("Importer 5.12: Imported "))) << stamp.toStdString();
    const auto stored = StoredRecords(sim);
    ASSERT_EQ(stored.size(), 12);
    for (const TStoredRecord& record : stored)
        EXPECT_TRUE(NoteLines(record.Fields).contains(stamp)) << record.Path.toStdString();
    // Records land under Team/Existing, the target box's path on the sim. One record's password
    // shows the secret value itself was sent.
    EXPECT_EQ(stored.value(QStringLiteral("Team/Existing/Mail-Webmail (bob)")).Fields["password"].toString(),
              QStringLiteral("pw-bob"));
    // Nothing secret on the output.
    for (const char* secret : {"fixture", "pw-bob", "1234"})
        EXPECT_FALSE(result.Out.contains(secret) || result.Err.contains(secret)) << secret;
}

// A 200-record run broken at two chosen records, then resumed with --resume; the reports and the
// sim's request log together account for every record.
TEST(CommandTest, BrokenRunAccountsForEveryRecordAndResumeSendsExactlyTheRest) {
    const QString bulk = FixturePath(QStringLiteral("bulk.xml"));
    // One connection: the faults below hit records by their place in the sequence.
    const QStringList import = {QStringLiteral("--connections"),
                                QStringLiteral("1"),
                                QStringLiteral("--password-stdin"),
                                QStringLiteral("--access-code-stdin"),
                                QStringLiteral("--method"),
                                QStringLiteral("specify-box"),
                                QStringLiteral("--target"),
                                QStringLiteral("Existing"),
                                QStringLiteral("--stamp"),
                                QStringLiteral("Bulk move 1"),
                                QStringLiteral("--report"),
                                QStringLiteral("json"),
                                bulk};
    // Two stdin lines, one for --password-stdin and one for --access-code-stdin.
    const QByteArray secrets = "pw\n1234\n";
    // Returns the 1-based places in the sim's request log of the POSTs that create records in the
    // given box. Being 1-based, they line up with the faults' "nth" field. Example: if the first
    // record POST is request 7, record 50 is request 7 + 49 = 56 and record 120 is request 126.
    const auto recordPosts = [](vlxtest::VaultikSim& sim, int box) {
        QList<int> positions;
        const QJsonArray requests = sim.Requests();
        for (int i = 0; i < requests.size(); ++i)
            if (requests[i].toObject()["method"].toString() == QLatin1String("POST") &&
                requests[i].toObject()["target"].toString().contains(
                    QStringLiteral("safe/boxes/%1/records").arg(box)))
                positions << i + 1;
        return positions;
    };

    // Where the record requests start, learnt from a run of its own.
    int firstRecordRequest = 0;
    {
        // A probe run on a fresh sim without faults finds how many requests come before the first
        // record POST. The main sim is set up the same way and its log is cleared at the same
        // point, so the offset carries over.
        vlxtest::VaultikSim probe(SimConfig());
        ASSERT_TRUE(probe.IsRunning()) << probe.ErrorText().toStdString();
        probe.ClearRequests();
        const TCommandResult result = RunCommand(ServerArguments(probe) + import, secrets);
        ASSERT_EQ(result.ExitCode, 0) << result.Out.constData() << result.Err.constData();
        const QList<int> posts = recordPosts(probe, BoxId(probe, QStringLiteral("Existing")));
        // All 200 records must be POSTed in the probe; otherwise positions would not map to record
        // numbers.
        ASSERT_EQ(posts.size(), 200);
        firstRecordRequest = posts.first();
    }

    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const int box = BoxId(sim, QStringLiteral("Existing"));
    // Record 50 gets a server error, record 120 is stored but its answer is cut off.
    ASSERT_TRUE(sim.SetFaults(
        QJsonArray{QJsonObject{{"nth", firstRecordRequest + 49}, {"status", 500}, {"body", "err,Disk full"}},
                   QJsonObject{{"nth", firstRecordRequest + 119}, {"drop", true}}}));
    sim.ClearRequests();
    const TCommandResult broken = RunCommand(ServerArguments(sim) + import, secrets);
    // Status 1 marks a run that failed while working, unlike 2 for a bad command line.
    EXPECT_EQ(broken.ExitCode, 1) << broken.Err.constData();
    const QJsonObject first = JsonReport(broken);
    // Worked accounting: records 1–49 and 51–119 are sent (49 + 69 = 118), and records 50 and 120
    // failed. The lost answer stops the run, leaving records 121–200 unsent (80). 118 + 2 + 80 =
    // 200.
    EXPECT_EQ(first["marked"].toInt(), 200);
    EXPECT_EQ(first["sent"].toInt(), 118);
    // The refused record and the one whose answer was lost both failed; they stay marked.
    EXPECT_EQ(first["failed"].toInt(), 2);
    EXPECT_EQ(first["notSent"].toInt(), 80);
    EXPECT_EQ(first["sent"].toInt() + first["failed"].toInt() + first["notSent"].toInt(), 200);
    // The run went on after the 500 at record 50 and stopped after record 120, so the fatal flag
    // comes from the lost answer.
    EXPECT_TRUE(first["fatal"].toBool());
    ASSERT_EQ(first["failures"].toArray().size(), 2);
    // Failures are listed in sequence order. Only the refused record's code is checked.
    EXPECT_EQ(first["failures"][0]["name"].toString(), QStringLiteral("Bulk-Entry 050"));
    EXPECT_EQ(first["failures"][0]["code"].toInt(), 500);
    EXPECT_EQ(first["failures"][1]["name"].toString(), QStringLiteral("Bulk-Entry 120"));
    // 120 record POSTs reached the sim, one for each record up to the break. 119 are stored:
    // record 50 was refused, while record 120 was stored even though its answer was lost.
    EXPECT_EQ(recordPosts(sim, box).size(), 120);
    EXPECT_EQ(StoredRecords(sim).size(), 119);

    ASSERT_TRUE(sim.ClearFaults());
    // Faults and log are both cleared, so the counts below cover only the resumed run.
    sim.ClearRequests();
    const TCommandResult resumed =
        RunCommand(ServerArguments(sim) + QStringList{QStringLiteral("--resume")} + import, secrets);
    ASSERT_EQ(resumed.ExitCode, 0) << resumed.Out.constData() << resumed.Err.constData();
    const QJsonObject second = JsonReport(resumed);
    EXPECT_EQ(second["alreadyThere"].toInt(), 119);
    EXPECT_EQ(second["sent"].toInt(), 81);
    EXPECT_EQ(recordPosts(sim, box).size(), 81);
    // Each of the 200 paths is stored exactly once, record 50 among them, so the resume created no
    // duplicate.
    const auto counts = StoredPathCounts(sim);
    EXPECT_EQ(counts.size(), 200);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 200);
    EXPECT_TRUE(counts.contains(QStringLiteral("Team/Existing/Bulk-Entry 050")));
}

// Two runs of the same import against a sim started with true as its second argument. The second
// run adds --resume and must find all 12 records already there, send none, and leave the store at
// 12.
TEST(CommandTest, ResumeRecognisesRecordsTheServerSendsEncrypted) {
    vlxtest::VaultikSim sim(SimConfig(), true);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const QStringList import = ServerArguments(sim) + QStringList{QStringLiteral("--password-stdin"),
                                                                  QStringLiteral("--access-code-stdin"),
                                                                  QStringLiteral("--method"),
                                                                  QStringLiteral("generate-groups"),
                                                                  QStringLiteral("--stamp"),
                                                                  QStringLiteral("Encrypted move"),
                                                                  QStringLiteral("--report"),
                                                                  QStringLiteral("json"),
                                                                  XmlFixture};
    const TCommandResult first = RunCommand(import, "pw\n1234\n");
    ASSERT_EQ(first.ExitCode, 0) << first.Out.constData() << first.Err.constData();
    const TCommandResult again = RunCommand(QStringList{QStringLiteral("--resume")} + import, "pw\n1234\n");
    ASSERT_EQ(again.ExitCode, 0) << again.Out.constData() << again.Err.constData();
    EXPECT_EQ(JsonReport(again)["alreadyThere"].toInt(), 12);
    EXPECT_EQ(JsonReport(again)["sent"].toInt(), 0);
    EXPECT_EQ(StoredRecords(sim).size(), 12);
}

// The counterpart of the --resume tests: with --update, the second run reports nothing as
// alreadyThere and sends all 12 again. The store still holds 12, so the records are updated in
// place rather than added twice.
TEST(CommandTest, WithoutResumeARepeatedRunSendsEverythingAgain) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const QStringList import = ServerArguments(sim) + QStringList{QStringLiteral("--password-stdin"),
                                                                  QStringLiteral("--access-code-stdin"),
                                                                  QStringLiteral("--method"),
                                                                  QStringLiteral("generate-groups"),
                                                                  QStringLiteral("--update"),
                                                                  QStringLiteral("--stamp"),
                                                                  QStringLiteral("Moved twice"),
                                                                  QStringLiteral("--report"),
                                                                  QStringLiteral("json"),
                                                                  XmlFixture};
    ASSERT_EQ(RunCommand(import, "pw\n1234\n").ExitCode, 0);
    // Without --resume the second run updates every record instead of skipping them.
    const TCommandResult again = RunCommand(import, "pw\n1234\n");
    ASSERT_EQ(again.ExitCode, 0) << again.Out.constData() << again.Err.constData();
    EXPECT_EQ(JsonReport(again)["alreadyThere"].toInt(), 0);
    EXPECT_EQ(JsonReport(again)["sent"].toInt(), 12);
    EXPECT_EQ(StoredRecords(sim).size(), 12);
}

// Lists each demo sample in VLX_DEMO_DIR, with --source naming its kind. A null Password means no
// --source-password-stdin option and empty input.
TEST(CommandTest, EverySourceKindListsItsDemoSample) {
    struct TCase {
        const char* Kind;
        const char* File;
        const char* Password; // none: the kind reads without one
    };
    const TCase cases[] = {
        {"kdbx", "demo.kdbx", "demo-kdbx"}, {"kdb", "demo.kdb", "demo-kdb"},
        {"xml", "demo.xml", nullptr},       {"lastpass", "demo-lastpass.csv", "demo-lastpass"},
        {"1pux", "demo.1pux", nullptr},     {"ivlx", "demo.ivlx", "demo-ivlx"},
    };
    for (const TCase& c : cases) {
        QStringList arguments{QStringLiteral("--list"), QStringLiteral("--source"),
                              QString::fromLatin1(c.Kind),
                              QStringLiteral(VLX_DEMO_DIR "/") + QString::fromLatin1(c.File)};
        QByteArray input;
        if (c.Password) {
            // The option is prepended so the file path stays the last argument.
            arguments.prepend(QStringLiteral("--source-password-stdin"));
            input = QByteArray(c.Password) + '\n';
        }
        const TCommandResult result = RunCommand(arguments, input);
        EXPECT_EQ(result.ExitCode, 0) << c.Kind << ": " << result.Err.constData();
        // Expects more than one line, each a JSON object with an "object" member. An empty output
        // trims to one empty line and fails both checks.
        const QList<QByteArray> lines = result.Out.trimmed().split('\n');
        EXPECT_GT(lines.size(), 1) << c.Kind;
        for (const QByteArray& line : lines)
            EXPECT_TRUE(QJsonDocument::fromJson(line).object().contains(QStringLiteral("object")))
                << c.Kind << ": " << line.constData();
    }
    // Without --source the file's extension names the kind (".kdb" is no ".kdbx").
    const TCommandResult byExtension =
        RunCommand({QStringLiteral("--list"), QStringLiteral("--source-password-stdin"),
                    QStringLiteral(VLX_DEMO_DIR "/demo.kdb")},
                   "demo-kdb\n");
    // Success with the kdb sample's password shows the kind was taken from the .kdb extension.
    EXPECT_EQ(byExtension.ExitCode, 0) << byExtension.Err.constData();
}

// Two sources refused with the same wrong password on stdin: the kdbx demo, and a text file named
// .kdbx so its extension selects the kdbx reader, which then rejects the content. Each run must
// end with status 1 and the given reason on standard error.
TEST(CommandTest, AWrongMasterPasswordOrAFileOfAnotherKindEndsWithTheReason) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.kdbx"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("just some notes\n");
    }
    const struct {
        QString File;
        const char* Reason;
    } cases[] = {
        {QStringLiteral(VLX_DEMO_DIR "/demo.kdbx"), "Master password is invalid."},
        {text, "is not a valid KDBX file."},
    };
    for (const auto& c : cases) {
        // The password is read once: a refused one is not asked for again.
        const TCommandResult result = RunCommand(
            {QStringLiteral("--list"), QStringLiteral("--source-password-stdin"), c.File}, "wrong\n");
        EXPECT_EQ(result.ExitCode, 1) << c.Reason;
        EXPECT_TRUE(result.Err.contains(c.Reason)) << result.Err.constData();
    }
}

// Imports the demo CSV through the field map demo.map with generate-boxes. The four records must
// be stored at exactly the four listed paths, under a box named for demo.csv, and the map must
// have put the right column into password.
TEST(CommandTest, ACsvFileArrivesThroughItsFieldMap) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    // A CSV file has no folders: its records go to a Safe Box named after the file.
    const TCommandResult result = RunCommand(
        ServerArguments(sim) +
            QStringList{QStringLiteral("--password-stdin"), QStringLiteral("--access-code-stdin"),
                        QStringLiteral("--method"), QStringLiteral("generate-boxes"), QStringLiteral("--map"),
                        QStringLiteral(VLX_DEMO_DIR "/demo.map"), QStringLiteral("--report"),
                        QStringLiteral("json"), QStringLiteral(VLX_DEMO_DIR "/demo.csv")},
        "pw\n1234\n");
    ASSERT_EQ(result.ExitCode, 0) << result.Out.constData() << result.Err.constData();
    EXPECT_EQ(JsonReport(result)["sent"].toInt(), 4);
    const auto stored = StoredRecords(sim);
    EXPECT_EQ(stored.keys(),
              (QStringList{"/demo/Forum", "/demo/Online bank", "/demo/Router", "/demo/Webmail"}));
    EXPECT_EQ(stored.value(QStringLiteral("/demo/Online bank")).Fields["password"].toString(),
              QStringLiteral("Bank-Demo-2"));
}

// Runs the same import against the sim's address in three forms, overwriting the server argument
// at index 1 each time. Host and port alone must succeed against the TLS sim, so a missing scheme
// is taken as https.
TEST(CommandTest, AnAddressWithoutSchemeIsHttpsAndPlainHttpNeedsItsOption) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
    QStringList arguments = ServerArguments(sim);
    const auto run = [&](const QString& server, const QStringList& extra) {
        // The lambda changes arguments in place. Each call sets index 1 again, so one call's
        // server does not leak into the next.
        arguments[1] = server;
        return RunCommand(arguments + extra +
                              QStringList{QStringLiteral("--password-stdin"),
                                          QStringLiteral("--access-code-stdin"), QStringLiteral("--method"),
                                          QStringLiteral("generate-groups"), QStringLiteral("--report"),
                                          QStringLiteral("json"), XmlFixture},
                          "pw\n1234\n");
    };
    const TCommandResult secure = run(hostPort, {});
    EXPECT_EQ(secure.ExitCode, 0) << secure.Out.constData() << secure.Err.constData();
    // The sim speaks TLS there; what matters is that plain http is not even tried unasked.
    const TCommandResult plain = run(QStringLiteral("http://") + hostPort, {});
    EXPECT_EQ(plain.ExitCode, 1);
    EXPECT_TRUE(JsonReport(plain)["error"].toString().contains(QStringLiteral("plain http://")))
        << plain.Out.constData();
    const TCommandResult allowed =
        run(QStringLiteral("http://") + hostPort, {QStringLiteral("--allow-http")});
    // With --allow-http the run still fails against the TLS sim, but now for another reason: the
    // plain-http refusal is gone.
    EXPECT_EQ(allowed.ExitCode, 1);
    EXPECT_FALSE(JsonReport(allowed)["error"].toString().contains(QStringLiteral("plain http://")))
        << allowed.Out.constData();
}

// Checks the two certificate refusal messages. served is the sim certificate's SHA-256 in the
// display form produced by TVlxCertificateInfo::Fingerprint, so the error text can be searched for
// it.
TEST(CommandTest, ARefusedCertificateIsExplainedWithItsFingerprints) {
    vlxtest::VaultikSim sim(SimConfig());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const QString served = VLX::TVlxCertificateInfo::Fingerprint(sim.CertificateSha256());
    // A 32-byte pin, the length of a SHA-256 digest, that the sim's certificate does not match.
    const QByteArray pinned(32, '\x5a');
    // Puts the given trust options between the user and the rest of the command; with an empty
    // list there is no pin at all.
    const auto run = [&](const QStringList& trust) {
        return RunCommand(QStringList{QStringLiteral("--server"), sim.BaseUrl(), QStringLiteral("--user"),
                                      QStringLiteral("importer")} +
                              trust +
                              QStringList{QStringLiteral("--password-stdin"),
                                          QStringLiteral("--access-code-stdin"), QStringLiteral("--method"),
                                          QStringLiteral("generate-groups"), QStringLiteral("--report"),
                                          QStringLiteral("json"), XmlFixture},
                          "pw\n1234\n");
    };
    // A pin for the address that the server's certificate does not match: a change.
    const TCommandResult changed =
        run({QStringLiteral("--trust-fingerprint"), QString::fromLatin1(pinned.toHex(':'))});
    EXPECT_EQ(changed.ExitCode, 1);
    const QString changedError = JsonReport(changed)["error"].toString();
    EXPECT_TRUE(changedError.contains(QStringLiteral("has changed since it was trusted")))
        << changedError.toStdString();
    // The changed-certificate message must name both the served fingerprint and the pinned one, in
    // the same display format.
    EXPECT_TRUE(changedError.contains(served)) << changedError.toStdString();
    EXPECT_TRUE(changedError.contains(VLX::TVlxCertificateInfo::Fingerprint(pinned)))
        << changedError.toStdString();

    // No pin and no CA: a first contact, with the reason and the fingerprint to check.
    const TCommandResult unknown = run({});
    EXPECT_EQ(unknown.ExitCode, 1);
    const QString unknownError = JsonReport(unknown)["error"].toString();
    EXPECT_TRUE(unknownError.contains(QStringLiteral("is not trusted ("))) << unknownError.toStdString();
    EXPECT_TRUE(unknownError.contains(served)) << unknownError.toStdString();
    // A first contact must not be reported as a change.
    EXPECT_FALSE(unknownError.contains(QStringLiteral("changed"))) << unknownError.toStdString();
}
