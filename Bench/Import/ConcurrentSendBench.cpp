// 10,000 records with client-side encryption through the import engine into
// vaultik-sim, over 1 and over 4 connections, side by side in one run: once with
// 20 ms added to every answer (a server across a real network), once on
// loopback without delay. Figures: wall seconds, the CPU seconds of the client
// (this process) and of the server, and wall time over the server's CPU time.
// VLX_BENCH_RECORDS overrides the record count for a quick look.

#include "CommonImporter.h"
#include "SimImportBench.h"


#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

using namespace Import;

namespace {

int RecordCount() {
    const char* text = std::getenv("VLX_BENCH_RECORDS");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 10000;
}

// Arguments: connections, milliseconds added to every answer.
void BM_SendRecords(benchmark::State& state) {
    const int connections = int(state.range(0));
    const int delayMs = int(state.range(1));
    const int count = RecordCount();
    for (auto _ : state) {
        state.PauseTiming();
        const auto loader = simbench::MakeLoader(count);
        vlxtest::VaultikSim sim(simbench::Config(), true);
        if (!sim.IsRunning()) {
            state.SkipWithError(sim.ErrorText().toStdString().c_str());
            return;
        }
        if (delayMs > 0)
            sim.DelayAnswers(delayMs);
        VLX::TVlxClient client;
        const bool signedIn = simbench::SignIn(client, sim);
        TCommonImporter importer(loader.get());
        importer.SetConnections(connections);
        importer.PrepareForImport(false, importer.PrepareForImport(true));
        const double serverBefore = simbench::ServerCpuSeconds();
        const double clientBefore = simbench::ProcessCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        state.ResumeTiming();

        const bool done = signedIn && importer.Run(imGenerateBoxes, &client);

        state.PauseTiming();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double clientCpu = simbench::ProcessCpuSeconds() - clientBefore;
        const double serverCpu = simbench::ServerCpuSeconds() - serverBefore;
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
