// The preview grid over 100,000 records: a fill (model reset, layout, column
// fit and the first paint) must stay under half a second; scrolling a page
// must not wait on the number of records. Run with QT_QPA_PLATFORM=offscreen
// when there is no display.

#include "CommonLoader.h"
#include "Import.VLX.PreviewGrid.h"
#include "Import.VLX.PreviewModel.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr int RecordCount = 100000;

std::unique_ptr<Import::TCommonLoader> MakeLoader() {
    auto loader = std::make_unique<Import::TCommonLoader>(QString());
    Import::TDirectory* folder = loader->RootDir()->AddSubDir(QStringLiteral("Folder"), {});
    for (int i = 0; i < RecordCount; ++i) {
        auto record = std::make_unique<Import::TImportedRecord>(loader.get(), nullptr, nullptr);
        record->SetTitle(QStringLiteral("Account number %1").arg(i));
        record->SetUserName(QStringLiteral("user%1@example.com").arg(i));
        record->SetTags(QStringLiteral("web mail"));
        record->SetNotes(QStringLiteral("First line of the note\r\nsecond line %1").arg(i));
        folder->AddRecord(std::move(record));
    }
    return loader;
}

struct TGrid {
    Import::TPreviewModel Model;
    Import::TPreviewGrid View;
    TGrid() {
        View.setModel(&Model);
        View.resize(900, 500);
        View.show();
        QApplication::processEvents();
    }
};

void BM_PreviewFill(benchmark::State& state) {
    const auto loader = MakeLoader();
    TGrid grid;
    for (auto _ : state) {
        grid.Model.Fill(nullptr);
        grid.Model.Fill(loader.get());
        grid.View.FitColumns();
        grid.View.repaint();
        QApplication::processEvents();
    }
    state.counters["records"] = RecordCount;
}
BENCHMARK(BM_PreviewFill)->Unit(benchmark::kMillisecond);

void BM_PreviewScrollPage(benchmark::State& state) {
    const auto loader = MakeLoader();
    TGrid grid;
    grid.Model.Fill(loader.get());
    QApplication::processEvents();
    QScrollBar* bar = grid.View.verticalScrollBar();
    if (bar->maximum() <= 0) {
        state.SkipWithError("the grid did not lay out its rows");
        return;
    }
    int position = 0;
    for (auto _ : state) {
        position = (position + bar->pageStep()) % bar->maximum();
        bar->setValue(position);
        grid.View.repaint();
    }
}
BENCHMARK(BM_PreviewScrollPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
