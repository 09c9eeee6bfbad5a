// A CSV export through the field map into the list the preview shows:
// LoadCsvFile (read, decode, parse, one record per row), then AdjustRecords and
// SortRecords, as the page does before filling the grid. 100,000 rows of 10
// columns should take under a second; 200,000 at most 2.2 times as long.

#include "CSV.Document.h"
#include "CommonLoader.h"
#include "Import.Csv.Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Import;

namespace {

// Ten columns as a typical export has them: a title shared now and then, a
// quoted note with a comma and a line break, a tag, a few non-ASCII letters.
QString MakeCsv(const QTemporaryDir& dir, int rows) {
    static std::map<int, QString> made;
    if (auto it = made.find(rows); it != made.end())
        return it->second;
    QByteArray text = "name,description,tags,url,login,password,site,note,note2,secret\r\n";
    text.reserve(qsizetype(rows) * 140);
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += (i % 10 == 0 ? QByteArray("Shared") : "Account " + n) + ",Descripci\xC3\xB3n " + n + ",web," +
                "https://site" + n + ".example.com/login,user" + n + "@example.com,P@ss-" + n +
                "-w0rd!,site" + n + ",\"First line, " + n + "\r\nsecond line\",extra " + n + ",pin " + n +
                "\r\n";
    }
    const QString path = dir.filePath(QStringLiteral("bench-%1.csv").arg(rows));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return made[rows] = path;
}

TCsvParamRec Map() {
    TCsvParamRec p;
    p.Init();
    p.Separator = u',';
    p.CodePage = cpUTF8;
    p.StartRow = 2;
    const TCsvField fields[] = {NameClm,     DescriptionClm, TagsClm,  AddressClm, LoginClm,
                                PasswordClm, SiteClm,        Note1Clm, Note2Clm,   SecNote1Clm};
    for (int i = 0; i < 10; ++i)
        p.SetColumn(fields[i], TCsvParamRec::IntToChar(i + 1));
    return p;
}

void BM_CsvIntoPreviewList(benchmark::State& state) {
    static QTemporaryDir dir;
    const int rows = int(state.range(0));
    const QString path = MakeCsv(dir, rows);
    const TCsvParamRec params = Map();
    for (auto _ : state) {
        auto loader = std::make_unique<TCommonLoader>(path);
        LoadCsvFile(path, params, *loader, false, QStringLiteral("imported"));
        loader->AdjustRecords();
        loader->SortRecords();
        if (loader->Count() != rows)
            state.SkipWithError("wrong record count");
        state.PauseTiming();
        loader.reset(); // freeing is not part of the load
        state.ResumeTiming();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CsvIntoPreviewList)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of it: the load alone (read, decode, parse, records), and the
// document alone (parse only).
void BM_CsvLoadOnly(benchmark::State& state) {
    static QTemporaryDir dir;
    const int rows = int(state.range(0));
    const QString path = MakeCsv(dir, rows);
    const TCsvParamRec params = Map();
    for (auto _ : state) {
        auto loader = std::make_unique<TCommonLoader>(path);
        LoadCsvFile(path, params, *loader, false, QStringLiteral("imported"));
        state.PauseTiming();
        loader.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CsvLoadOnly)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// AdjustRecords, then SortRecords, on a loaded list (arg 0 and 1).
void BM_CsvAdjustOrSort(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString path = MakeCsv(dir, 100000);
    for (auto _ : state) {
        state.PauseTiming();
        auto loader = std::make_unique<TCommonLoader>(path);
        LoadCsvFile(path, Map(), *loader, false, QString());
        if (state.range(0) == 1)
            loader->AdjustRecords();
        state.ResumeTiming();
        if (state.range(0) == 0)
            loader->AdjustRecords();
        else
            loader->SortRecords();
        state.PauseTiming();
        loader.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CsvAdjustOrSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CsvParseOnly(benchmark::State& state) {
    static QTemporaryDir dir;
    QFile file(MakeCsv(dir, int(state.range(0))));
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto _ : state) {
        TCSVFile csv;
        csv.SetCSVText(text);
        benchmark::DoNotOptimize(csv.RowCount());
        state.PauseTiming();
        csv.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CsvParseOnly)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
