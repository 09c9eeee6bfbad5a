// 10,000 records with client-side encryption through the import engine into
// vaultik-sim, over 1 and over 4 connections, side by side in one run: once with
// 20 ms added to every answer (a server across a real network), once on
// loopback without delay. Figures: wall seconds, the CPU seconds of the client
// (this process) and of the server, and wall time over the server's CPU time.
// VLX_BENCH_RECORDS overrides the record count for a quick look.

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

using namespace Import;

namespace {

int RecordCount() {
    const char* text = std::getenv("VLX_BENCH_RECORDS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 10000;
}

QByteArray Config() {
    const QJsonObject user{{"domain", "SYSTEM"},
                           {"name", "bench"},
                           {"password", "pw"},
                           {"accessCode", "1234"},
                           {"roles", QJsonArray{"VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"}}};
    return QJsonDocument(QJsonObject{{"users", QJsonArray{user}}}).toJson(QJsonDocument::Compact);
}

std::unique_ptr<TCommonLoader> MakeLoader(int count) {
    auto loader = std::make_unique<TCommonLoader>(QStringLiteral("memory"));
    TDirectory* folder = loader->RootDir()->AddSubDir(QStringLiteral("Bench"), TUUID::FromInteger(1));
    loader->SetLoadState(lsLoadEntries);
    for (int i = 0; i < count; ++i) {
        auto record = std::make_unique<TImportedRecord>(loader.get(), nullptr, nullptr);
        record->SetUUId(TUUID::FromInteger(std::uint32_t(1000 + i)));
        record->SetTitle(QStringLiteral("Record %1").arg(i, 5, 10, QChar(u'0')));
        record->SetUserName(QStringLiteral("user%1").arg(i));
        record->SetPassword(QStringLiteral("secret-%1").arg(i));
        record->SetURL(QStringLiteral("https://host%1.example").arg(i));
        record->SetNotes(QStringLiteral("A note of two lines\r\nfor record %1").arg(i));
        folder->AddRecord(std::move(record));
    }
    loader->RootDir()->CreateUniqueSubdirNames();
    loader->AdjustRecords();
    loader->SortRecords();
    return loader;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// utime + stime of the server, the one child of this process.
double ServerCpuSeconds() {
    QFile children(QStringLiteral("/proc/self/task/%1/children").arg(getpid()));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pid = children.readAll().trimmed().split(' ').value(0);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Arguments: connections, milliseconds added to every answer.
void BM_SendRecords(benchmark::State& state) {
    const int connections = int(state.range(0));
    const int delayMs = int(state.range(1));
    const int count = RecordCount();
    for (auto _ : state) {
        state.PauseTiming();
        const auto loader = MakeLoader(count);
        vlxtest::VaultikSim sim(Config(), true);
        if (!sim.IsRunning()) {
            state.SkipWithError(sim.ErrorText().toStdString().c_str());
            return;
        }
        if (delayMs > 0)
            sim.DelayAnswers(delayMs);
        VLX::TVlxClient client;
        client.SetBaseURL(sim.BaseUrl());
        VLX::TVlxTlsSettings tls;
        tls.TrustedCertificates[VLX::TVlxOpenSSL::ServerAddress(client.BaseURL())].insert(
            sim.CertificateSha256());
        client.SetTlsSettings(tls);
        client.SetUserName(QStringLiteral("bench"));
        client.SetPassword(QStringLiteral("pw"));
        client.SetAccessCode(QStringLiteral("1234"));
        bool authenticated = false;
        const bool signedIn = client.Status(false) &&
                              client.Connect(nullptr, QStringLiteral("bench"), {}, {}, true) &&
                              client.LoginStatus(authenticated, true);
        TCommonImporter importer(loader.get());
        importer.SetConnections(connections);
        importer.PrepareForImport(false, importer.PrepareForImport(true));
        const double serverBefore = ServerCpuSeconds();
        const double clientBefore = ProcessCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        state.ResumeTiming();

        const bool done = signedIn && importer.Run(imGenerateBoxes, &client);

        state.PauseTiming();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double clientCpu = ProcessCpuSeconds() - clientBefore;
        const double serverCpu = ServerCpuSeconds() - serverBefore;
        if (!done || importer.OK() != count) {
            state.SkipWithError(("import failed: " + client.ErrorMsg().toStdString()).c_str());
            return;
        }
        state.counters["wall_s"] = wall;
        state.counters["client_cpu_s"] = clientCpu;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["wall_per_server_cpu"] = serverCpu > 0 ? wall / serverCpu : 0;
        state.counters["records_per_second"] = count / wall;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_SendRecords)
    ->ArgsProduct({{1, 4}, {20, 0}})
    ->ArgNames({"connections", "delay_ms"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
