// The KDB loader on a 20,000-entry database (AES, 6,000 rounds): the groups, counting
// and entries passes through libkeepass1.so, then AdjustRecords and SortRecords, as
// the preview runs them. Each pass opens the database, so the key transformation is
// paid three times; BM_KdbKeyTransform measures one open of a small file with the
// same rounds, which is almost all transformation, to quote it apart.
// Make the database with Bench/KeePass1/make-bench-db.sh; KDB_BENCH_DB overrides its path.

#include "Import.KeeDb.h"
#include "KeePass1.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>

using namespace Import;

namespace {

QString DatabasePath() {
    const char* path = std::getenv("KDB_BENCH_DB");
    return QString::fromLocal8Bit(path ? path : "/tmp/kdb-bench-20000.kdb");
}

void BM_KdbLoaderForGrid(benchmark::State& state) {
    int records = 0;
    for (auto _ : state) {
        TKdbLoader loader(QStringLiteral(KEEPASS1_LIBRARY_PATH), QStringLiteral("bench-password"),
                          DatabasePath());
        if (!loader.LoadTree() || !loader.EnumEntries()) {
            state.SkipWithError("the benchmark database cannot be opened");
            return;
        }
        loader.RootDir()->CreateUniqueSubdirNames();
        if (!loader.Load(nullptr)) {
            state.SkipWithError("the entries pass failed");
            return;
        }
        loader.AdjustRecords();
        loader.SortRecords();
        records = loader.Count();
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_KdbLoaderForGrid)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);

// Opens a database through the library alone, again and again.
void OpenRepeatedly(benchmark::State& state, const char* path, const char* password) {
    void* library = dlopen(KEEPASS1_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    const auto init = reinterpret_cast<TKp1InitManager>(dlsym(library, "InitManager"));
    const auto remove = reinterpret_cast<TKp1DeleteManager>(dlsym(library, "DeleteManager"));
    const auto setKey = reinterpret_cast<TKp1SetMasterKey>(dlsym(library, "SetMasterKey"));
    const auto open = reinterpret_cast<TKp1OpenDatabase>(dlsym(library, "OpenDatabase"));
    KP1_MANAGER manager = nullptr;
    init(&manager, 0);
    setKey(manager, password, 0, nullptr, nullptr, 0);
    for (auto _ : state)
        if (open(manager, path, nullptr) != KP1_SUCCESS)
            state.SkipWithError("the database cannot be opened");
    remove(manager);
    dlclose(library);
}

void BM_KdbKeyTransform(benchmark::State& state) {
    OpenRepeatedly(state, KDB_SMALL_6000_ROUNDS, "fixture-P\xC3\xA4ssword");
}
BENCHMARK(BM_KdbKeyTransform)->Unit(benchmark::kMillisecond)->Repetitions(3);

// Decryption, content hash and parsing of the large file, without the loader.
void BM_KdbLibraryOpen(benchmark::State& state) {
    const QByteArray path = DatabasePath().toLocal8Bit();
    OpenRepeatedly(state, path.constData(), "bench-password");
}
BENCHMARK(BM_KdbLibraryOpen)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
