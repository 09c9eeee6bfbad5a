// 10,000 records through the import engine into vaultik-sim on loopback, with
// client-side encryption off and on. Figures: records per second, the CPU time
// of the client side (this process: engine, client, JSON, TLS, encryption) and
// of the server, the client's share of the two, and the TLS connections the
// client opened (one per run is the aim).

#include "CommonImporter.h"
#include "SimImportBench.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <unistd.h>

using namespace Import;

namespace {

constexpr int RecordCount = 10000;

std::unique_ptr<TCommonLoader> MakeLoader() { return simbench::MakeLoader(RecordCount); }

// TCP connections of this machine towards the port, live or closing (TIME_WAIT).
int ConnectionsTo(quint16 port) {
    int count = 0;
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 2 && fields[2].split(':').value(1).toUInt(nullptr, 16) == port)
                ++count;
        }
    }
    return count;
}

void BM_ImportIntoSim(benchmark::State& state) {
    const bool encryption = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto loader = MakeLoader();
        vlxtest::VaultikSim sim(simbench::Config(), encryption);
        if (!sim.IsRunning()) {
            state.SkipWithError(sim.ErrorText().toStdString().c_str());
            return;
        }
        const int connectionsBefore = ConnectionsTo(sim.Port());
        VLX::TVlxClient client;
        const double serverBefore = simbench::ServerCpuSeconds();
        const double clientBefore = simbench::ProcessCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        state.ResumeTiming();

        const bool signedIn = simbench::SignIn(client, sim);
        TCommonImporter importer(loader.get());
        importer.PrepareForImport(false, importer.PrepareForImport(true));
        const bool done = signedIn && importer.Run(imGenerateBoxes, &client);

        state.PauseTiming();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double clientCpu = simbench::ProcessCpuSeconds() - clientBefore;
        const double serverCpu = simbench::ServerCpuSeconds() - serverBefore;
        if (!done || importer.OK() != RecordCount) {
            state.SkipWithError(("import failed: " + client.ErrorMsg().toStdString()).c_str());
            return;
        }
        state.counters["records_per_second"] = RecordCount / seconds;
        state.counters["client_cpu_s"] = clientCpu;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["client_share"] = clientCpu / (clientCpu + serverCpu);
        state.counters["tls_connections"] = ConnectionsTo(sim.Port()) - connectionsBefore;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ImportIntoSim)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("encryption")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
