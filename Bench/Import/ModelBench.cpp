// Preparing a loaded source for the grid: AdjustRecords + SortRecords over a
// synthetic tree (1,000 folders, 10 % shared titles, 1 % records with three files).

#include "FileRecord.h"
#include "Import.Classes.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Import;

namespace {

TUUID UuidOf(int i) {
    QByteArray bytes(16, '\0');
    for (int k = 0; k < 16; ++k)
        bytes[k] = char((i * 2654435761u) >> (k % 4 * 8)) ^ char(k * 31);
    return TUUID::FromBytes(bytes);
}

std::unique_ptr<TCommonLoader> MakeLoader(int records) {
    auto loader = std::make_unique<TCommonLoader>("synthetic");
    std::vector<TDirectory*> folders;
    for (int top = 0; top < 100; ++top) {
        TDirectory* group =
            loader->RootDir()->AddSubDir(QStringLiteral("Group %1").arg(top), UuidOf(-top - 1));
        for (int sub = 0; sub < 10; ++sub)
            folders.push_back(
                group->AddSubDir(QStringLiteral("Folder %1").arg(sub), UuidOf(-1000 - top * 10 - sub)));
    }
    loader->RootDir()->CreateUniqueSubdirNames();
    loader->SetLoadState(lsLoadEntries);
    for (int i = 0; i < records; ++i) {
        TDirectory* folder = folders[std::size_t(i) % folders.size()];
        std::unique_ptr<TImportedRecord> record;
        if (i % 100 == 1) {
            auto file = std::make_unique<TFileRecord>(loader.get(), nullptr, folder);
            for (int k = 0; k < 3; ++k)
                file->AddFile(QStringLiteral("file%1.bin").arg(k), k);
            record = std::move(file);
        } else {
            record = std::make_unique<TImportedRecord>(loader.get(), nullptr, folder);
        }
        // Every tenth record shares its title with others in its folder; half of
        // those share the login name too.
        const bool shared = i % 10 == 0;
        record->SetTitle(shared ? QStringLiteral("Shared") : QStringLiteral("Entry %1").arg(i));
        record->SetUserName(shared ? QStringLiteral("user%1").arg(i / 2000 % 2)
                                   : QStringLiteral("user%1").arg(i));
        record->SetUUId(UuidOf(i));
        record->SetPassword(QStringLiteral("secret"));
        folder->AddRecord(std::move(record));
    }
    loader->SetLoadState(lsNone);
    return loader;
}

void BM_AdjustAndSort(benchmark::State& state) {
    const int records = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto loader = MakeLoader(records);
        state.ResumeTiming();
        loader->AdjustRecords();
        loader->SortRecords();
        benchmark::DoNotOptimize(loader->Count());
        state.PauseTiming();
        loader.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_AdjustAndSort)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
