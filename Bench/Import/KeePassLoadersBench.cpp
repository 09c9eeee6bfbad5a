// The KDBX loader on a 20,000-entry database: both passes through libkdbx.so, then
// AdjustRecords and SortRecords, as the main window runs them. Also the peak memory
// of that run against the size of the database's XML.
// Make the database with Bench/Kdbx/make-bench-db.sh; KDBX_BENCH_DB overrides its path.

#include "Import.KeeDb.h"
#include "Kdbx.h"

#include <QLibrary>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>

using namespace Import;

namespace {

const QString BenchPassword = QStringLiteral("bench-password");

QString DatabasePath() {
    const char* path = std::getenv("KDBX_BENCH_DB");
    return QString::fromLocal8Bit(path ? path : "/tmp/kdbx-bench-20000.kdbx");
}

// Bytes of the database's XML in UTF-8, as the loader parses it; 0 on failure.
qint64 XmlSize() {
    QLibrary library(QStringLiteral(KDBX_LIBRARY_PATH));
    const auto toXml = reinterpret_cast<TKdbxToXmlExFunc>(library.resolve("KdbxToXmlEx"));
    const auto freeText = reinterpret_cast<TKdbxFreeTextFunc>(library.resolve("KdbxFreeText"));
    if (!toXml || !freeText)
        return 0;
    char16_t *xml = nullptr, *error = nullptr;
    const QString path = DatabasePath();
    toXml(u"", reinterpret_cast<const char16_t*>(path.utf16()),
          reinterpret_cast<const char16_t*>(BenchPassword.utf16()), nullptr, &xml, &error);
    const qint64 size = xml ? QStringView(xml).toUtf8().size() : 0;
    freeText(xml);
    freeText(error);
    return size;
}

// Both passes over every folder, then the preparation of the grid list.
bool LoadForGrid(int& records) {
    TKdbxLoader loader(QStringLiteral(KDBX_LIBRARY_PATH), QString(), BenchPassword, DatabasePath());
    if (!loader.LoadTree() || !loader.EnumEntries())
        return false;
    loader.RootDir()->CreateUniqueSubdirNames();
    if (!loader.Load(nullptr))
        return false;
    loader.AdjustRecords();
    loader.SortRecords();
    records = loader.Count();
    return true;
}

qint64 StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    return 0;
}

void BM_KdbxLoaderPeakMemory(benchmark::State& state) {
    const qint64 xmlSize = XmlSize();
    if (xmlSize == 0) {
        state.SkipWithError("the benchmark database cannot be opened");
        return;
    }
    // XmlSize leaves free pages in the heap: counted in the start value, the load
    // would reuse them unseen.
    malloc_trim(0);
    qint64 peak = 0;
    int records = 0;
    for (auto _ : state) {
        // Writing 5 resets the peak resident size to the current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = StatusKiB("VmRSS");
        if (!LoadForGrid(records)) {
            state.SkipWithError("loading failed");
            return;
        }
        peak = (StatusKiB("VmHWM") - before) * 1024;
    }
    state.counters["records"] = records;
    state.counters["xml_bytes"] = double(xmlSize);
    state.counters["peak_bytes"] = double(peak);
    state.counters["peak_per_xml"] = double(peak) / double(xmlSize);
}
// First, so that no earlier run has grown the heap already.
BENCHMARK(BM_KdbxLoaderPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KdbxLoaderBothPasses(benchmark::State& state) {
    int records = 0;
    for (auto _ : state) {
        if (!LoadForGrid(records)) {
            state.SkipWithError("loading failed");
            return;
        }
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_KdbxLoaderBothPasses)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
