// Opening a KDBX 4 database whose Argon2 setting takes about a second, into the preview
// (both passes of the KDBX loader, then AdjustRecords and SortRecords), against the key
// derivation alone. Each iteration times both, one after the other, so the two figures
// share the machine's state. Besides the wall-clock time the process's CPU time is taken,
// which a busy machine does not stretch: "ratio" is preview over derivation in wall-clock
// time, "cpu_ratio" the same in CPU time.
// Make the database with Bench/Kdbx/make-bench-db.sh (see there); KDBX_ARGON2_DB overrides
// its path, KDBX_ARGON2_PASSWORD its password (default "bench-password").

#include "Import.KeeDb.h"
#include "Kdbx.CompositeKey.h"
#include "Kdbx.Header.h"
#include "Kdbx.KeyDerivation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Import;

namespace {

// Wall-clock and CPU seconds of the process (Botan spreads Argon2 lanes over threads).
struct TTimes {
    double FWall = 0;
    double FCpu = 0;

    TTimes& operator+=(const TTimes& other) {
        FWall += other.FWall;
        FCpu += other.FCpu;
        return *this;
    }
};

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

TTimes Now() {
    return {Seconds(CLOCK_MONOTONIC), Seconds(CLOCK_PROCESS_CPUTIME_ID)};
}

TTimes Since(const TTimes& start) {
    const TTimes now = Now();
    return {now.FWall - start.FWall, now.FCpu - start.FCpu};
}

std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

std::string DatabasePath() {
    return Setting("KDBX_ARGON2_DB", "/tmp/kdbx-bench-argon2.kdbx");
}

std::string Password() {
    return Setting("KDBX_ARGON2_PASSWORD", "bench-password");
}

// The key derivation exactly as the reader runs it, with the database's own setting.
TTimes DeriveKey(const Kdbx::TKdbxHeader& header, const Kdbx::TBytes& compositeKey) {
    const TTimes start = Now();
    const Kdbx::TBytes key = Kdbx::TransformKey(compositeKey, header.FKdf);
    benchmark::DoNotOptimize(key.data());
    return Since(start);
}

// As the main window runs it, every top-level folder chosen; false on failure.
bool Preview(TTimes& times, int& records) {
    const TTimes start = Now();
    TKdbxLoader loader(QStringLiteral(KDBX_LIBRARY_PATH), QString(), QString::fromStdString(Password()),
                       QString::fromStdString(DatabasePath()));
    if (!loader.LoadTree() || !loader.EnumEntries())
        return false;
    loader.RootDir()->CreateUniqueSubdirNames();
    if (!loader.Load(nullptr))
        return false;
    loader.AdjustRecords();
    loader.SortRecords();
    records = loader.Count();
    times = Since(start);
    return true;
}

void BM_Argon2PreviewAgainstKeyDerivation(benchmark::State& state) {
    std::ifstream in(DatabasePath(), std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    if (file.empty()) {
        state.SkipWithError("the benchmark database cannot be read");
        return;
    }
    const Kdbx::TKdbxHeader header = Kdbx::ReadHeader(file.data(), file.size());
    if (header.FKdf.FKind == Kdbx::TKdfKind::kdAesKdf) {
        state.SkipWithError("the benchmark database does not use Argon2");
        return;
    }
    const std::string password = Password();
    const Kdbx::TBytes compositeKey =
        Kdbx::MakeCompositeKey(Kdbx::TChars(password.begin(), password.end()), "");

    TTimes derivation, preview;
    int records = 0;
    for (auto _ : state) {
        derivation += DeriveKey(header, compositeKey);
        TTimes times;
        if (!Preview(times, records)) {
            state.SkipWithError("the database cannot be loaded");
            return;
        }
        preview += times;
    }
    const double n = double(state.iterations());
    state.counters["derivation_s"] = derivation.FWall / n;
    state.counters["preview_s"] = preview.FWall / n;
    state.counters["ratio"] = preview.FWall / derivation.FWall;
    state.counters["derivation_cpu_s"] = derivation.FCpu / n;
    state.counters["preview_cpu_s"] = preview.FCpu / n;
    state.counters["cpu_ratio"] = preview.FCpu / derivation.FCpu;
    state.counters["records"] = records;
    state.counters["argon2_MiB"] = double(header.FKdf.FMemory >> 20);
    state.counters["argon2_iterations"] = double(header.FKdf.FIterations);
}
BENCHMARK(BM_Argon2PreviewAgainstKeyDerivation)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
