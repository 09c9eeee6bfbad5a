// Removing an import of 10,000 records from vaultik-sim (search, one read and one
// delete per record, the emptied boxes and groups, the purge): records per second,
// and the CPU time of the client against the server's.

#include "Import.RevertClasses.h"
#include "Import.Session.Remove.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kRecords = 10000;
constexpr int kBoxes = 20;
const QString kStamp = QStringLiteral("Importer 5.12: Imported 2026 Dec 13  08:00:00");

QByteArray Config() {
    QJsonArray boxes{QJsonObject{{"name", "Group A"}, {"type", "SAFEBOX_GROUP"}},
                     QJsonObject{{"name", "Group B"}, {"type", "SAFEBOX_GROUP"}}};
    for (int box = 0; box < kBoxes; ++box)
        boxes.append(QJsonObject{{"name", QStringLiteral("Box %1").arg(box)},
                                 {"parent", box % 2 ? "Group A" : "Group B"}});
    QJsonArray records;
    for (int i = 0; i < kRecords; ++i)
        records.append(QJsonObject{{"box", QStringLiteral("Box %1").arg(i % kBoxes)},
                                   {"template", "account"},
                                   {"name", QStringLiteral("Record %1").arg(i)},
                                   {"loginName", QStringLiteral("user%1").arg(i)},
                                   {"password", QStringLiteral("pw%1").arg(i)},
                                   {"note", QStringLiteral("Imported from Vault/Mail\r\n") + kStamp}});
    return QJsonDocument(QJsonObject{{"users", QJsonArray{QJsonObject{{"name", "remover"},
                                                                      {"password", "pw"},
                                                                      {"accessCode", "1234"},
                                                                      {"roles", QJsonArray{"VLX_USER"}}}}},
                                     {"boxes", boxes},
                                     {"records", records}})
        .toJson(QJsonDocument::Compact);
}

// Every question answered yes; the client's own credentials are already set.
class TYes : public Import::TRemoveQuestions {
public:
    explicit TYes(QString url) : FUrl(std::move(url)) {}
    bool SourceSecrets(const Import::TSourceKind&, Import::TSourceOpening&, const QString&) override { return false; }
    bool ChooseFolders(const Import::TDirectory&, QStringList&) override { return false; }
    Import::TStep ChooseMethod(Import::TCommonImporter&, Import::TImportMethod&) override {
        return Import::stStop;
    }
    QString ServerAddress() override { return FUrl; }
    bool Credentials(QString& url, QString& domain, QString& user, QString& password, bool) override {
        url = FUrl;
        domain = QStringLiteral("SYSTEM");
        user = QStringLiteral("remover");
        password = QStringLiteral("pw");
        return true;
    }
    bool TrustCertificate(VLX::TVlxClient&) override { return false; }
    bool AllowPlainHttp(const QString&) override { return false; }
    bool SecondFactor(VLX::TVlxClient&, QString&, bool) override { return false; }
    bool AccessCode(VLX::TVlxClient&, QString& code, bool) override {
        code = QStringLiteral("1234");
        return true;
    }
    Import::TStep ChooseDestination(VLX::TVlxClient&, bool, Import::TContainerChoice&) override {
        return Import::stStop;
    }
    bool AcceptMissingTags(const QStringList&, bool) override { return false; }
    Import::TStep ChooseStamp(QString&) override { return Import::stStop; }
    Import::TStep Confirm(const Import::TImportSummary&) override { return Import::stStop; }
    bool ConfirmRemoval(const QString&, int) override { return true; }
    bool ConfirmEmptyContainers(const QString&, const QStringList&, bool) override { return true; }
    bool ConfirmPurge(int) override { return true; }
    void ShowError(const QString& message) override { Errors << message; }
    void ShowInformation(const QString&) override {}
    QStringList Errors;

private:
    QString FUrl;
};

double ProcessCpuSeconds(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double SelfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RemoveImport(benchmark::State& state, bool encryptionOn) {
    const QByteArray config = Config();
    for (auto _ : state) {
        state.PauseTiming();
        vlxtest::VaultikSim sim(config, encryptionOn);
        if (!sim.IsRunning()) {
            state.SkipWithError(sim.ErrorText().toStdString().c_str());
            return;
        }
        VLX::TVlxClient client;
        VLX::TVlxTlsSettings tls;
        tls.CertCAFile = sim.CertificatePemPath();
        client.SetTlsSettings(tls);
        TYes questions(sim.BaseUrl());
        Import::TRemoveSession session(questions);
        Import::TRemoveSettings settings;
        settings.Stamp = kStamp;
        const double serverBefore = ProcessCpuSeconds(sim.Pid());
        const double clientBefore = SelfCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        state.ResumeTiming();
        const Import::TRemoveReport report = session.Run(client, settings);
        state.PauseTiming();
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double clientCpu = SelfCpuSeconds() - clientBefore;
        const double serverCpu = ProcessCpuSeconds(sim.Pid()) - serverBefore;
        if (report.Deleted != kRecords || !report.Complete())
            state.SkipWithError(
                ("incomplete: " + report.Error + questions.Errors.join(u' ')).toStdString().c_str());
        state.counters["deleted"] = report.Deleted;
        state.counters["containers"] = double(report.DeletedContainers.size());
        state.counters["purged"] = report.Purged;
        state.counters["records_per_s"] = kRecords / seconds;
        state.counters["client_cpu_s"] = clientCpu;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["client_share"] = clientCpu / (clientCpu + serverCpu);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(RemoveImport, plain_records, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(RemoveImport, encrypted_records, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
