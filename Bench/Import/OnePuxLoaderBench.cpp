// The 1PUX loader on a 20,000-item export with 1,000 attached files: both passes,
// then AdjustRecords and SortRecords, as the 1Password page runs them. The
// archive is made at start in a temporary folder.

#include "Import.OnePassword.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <string>
#include <vector>

using namespace Import;

namespace {

constexpr int ItemCount = 20000;
constexpr int FileCount = 1000;
constexpr int VaultCount = 5;

// 26 characters like an export's; the number comes first so that the 16 bytes
// the loader keeps stay distinct.
std::string Uuid(const char* prefix, int number) {
    std::string text = prefix + std::to_string(number);
    text.resize(26, 'q');
    return text;
}

// A login with a section of three fields, or, for every 20th item, a document
// with its file.
void AppendItem(std::string& json, int number) {
    const std::string n = std::to_string(number);
    const bool document = number % (ItemCount / FileCount) == 0;
    json += R"({"uuid":")" + Uuid("item", number) +
            R"(","favIndex":0,"createdAt":1709647387,"updatedAt":1709650987,"state":"active",)";
    if (document) {
        json += R"("categoryUuid":"006","details":{"documentAttributes":{"fileName":"scan)" + n +
                R"(.pdf","documentId":"doc)" + n +
                R"(","decryptedSize":1024},"notesPlain":"",)"
                R"("sections":[]},"overview":{"title":"Document )" +
                n + R"(","subtitle":""}})";
        return;
    }
    json += R"("categoryUuid":"001","details":{"loginFields":[)"
            R"({"value":"user)" +
            n +
            R"(","id":"","name":"username","fieldType":"T","designation":"username"},)"
            R"({"value":"Pass-)" +
            n +
            R"(-word!","id":"","name":"password","fieldType":"P","designation":"password"}],)"
            R"("notesPlain":"Note of item )" +
            n +
            R"(\nsecond line","sections":[{"title":"Extra","name":"extra",)"
            R"("fields":[{"title":"account number","id":"acc","value":{"string":"AC-)" +
            n +
            R"("}},)"
            R"({"title":"security answer","id":"answer","value":{"concealed":"answer )" +
            n +
            R"("}},)"
            R"({"title":"expires","id":"exp","value":{"monthYear":202912}}]}],"passwordHistory":[]},)"
            R"("overview":{"subtitle":"user)" +
            n + R"(","urls":[{"label":"website","url":"https://site)" + n +
            R"(.example.com"}],"title":"Site )" + std::to_string(number % 15000) +
            R"(","url":"https://site)" + n + R"(.example.com","tags":["bench","group)" +
            std::to_string(number % 7) + R"("]}})";
}

std::string ExportData() {
    std::string json = R"({"accounts":[{"attrs":{"name":"Bench","uuid":"benchaccount"},"vaults":[)";
    for (int vault = 0; vault < VaultCount; ++vault) {
        if (vault > 0)
            json += ',';
        json += R"({"attrs":{"uuid":")" + Uuid("vault", vault) + R"(","name":"Vault )" +
                std::to_string(vault) + R"(","type":"U"},"items":[)";
        for (int number = vault; number < ItemCount; number += VaultCount) {
            if (number != vault)
                json += ',';
            AppendItem(json, number);
        }
        json += "]}";
    }
    json += "]}]}";
    return json;
}

bool AddEntry(zip_t* archive, const std::string& name, std::string content, std::vector<std::string>& keep) {
    keep.push_back(std::move(content));
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    return source && zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) >= 0;
}

bool MakeArchive(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    std::vector<std::string> keep;
    keep.reserve(FileCount + 2);
    bool ok = AddEntry(archive, "export.attributes", R"({"version":3})", keep) &&
              AddEntry(archive, "export.data", ExportData(), keep);
    for (int number = 0; ok && number < ItemCount; number += ItemCount / FileCount) {
        const std::string n = std::to_string(number);
        ok = AddEntry(archive, "files/doc" + n + "__scan" + n + ".pdf",
                      std::string(1024, char('a' + number % 26)), keep);
    }
    return zip_close(archive) == 0 && ok;
}

void BM_OnePuxLoaderBothPasses(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.1pux"));
    if (!MakeArchive(path)) {
        state.SkipWithError("the benchmark archive cannot be made");
        return;
    }
    int records = 0, files = 0;
    for (auto _ : state) {
        T1PUXLoader loader(path);
        if (!loader.LoadTree()) {
            state.SkipWithError("groups pass failed");
            return;
        }
        loader.RootDir()->CreateUniqueSubdirNames();
        loader.Clear();
        if (!loader.Load(nullptr)) {
            state.SkipWithError("entries pass failed");
            return;
        }
        loader.AdjustRecords();
        loader.SortRecords();
        records = loader.Count();
        files = 0;
        for (const auto& record : loader.ImportedRecords())
            files += record->FilesCount();
    }
    state.counters["records"] = records;
    state.counters["files"] = files;
}
BENCHMARK(BM_OnePuxLoaderBothPasses)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
