// The iVLX loader on a 20,000-record export with 1,000 file and certificate
// records: both passes, then AdjustRecords and SortRecords, as the window runs
// them. The export (encrypted, written through libzip in the server's form)
// is made once per run in a temporary folder.

#include "Import.IVLX.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Import;

namespace {

constexpr int Records = 20000;
constexpr int Files = 1000;
const char* const Password = "bench-pässword";

std::string RecordJson(int i, zip* archive) {
    const std::string n = std::to_string(i);
    const std::string common = R"("name":"Record )" + n + R"(","description":"description )" + n +
                               R"(","tags":"web mail","note":"first line of )" + n + R"(\nsecond line")";
    if (i % (Records / Files) == 0) {
        // Every twentieth record carries a file of 1 to 4 KiB.
        const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        const std::string fileName = "file-" + n + (i % 2 ? ".p12" : ".pdf");
        const std::size_t size = 1024 + std::size_t(i % 3072);
        void* content = std::malloc(size);
        std::memset(content, 'a' + i % 26, size);
        zip_source_t* source = zip_source_buffer(archive, content, size, 1);
        zip_file_add(archive, ("Files/" + id + "__" + fileName).c_str(), source, ZIP_FL_ENC_UTF_8);
        const std::string tail = R"(,"fileId":")" + id + R"(","fileSize":)" + std::to_string(size);
        if (i % 2)
            return R"({"template":"cert",)" + common +
                   R"(,"site":"","sec-note":"s","attributes":{"alias":"a)" + n + R"(","file":")" + fileName +
                   R"(","filePassword":"p","sec-note":"s"})" + tail + "}";
        return R"({"template":"file",)" + common + R"(,"site":"","sec-note":"s","attributes":{"file":")" +
               fileName + R"(","sec-note":"s"})" + tail + "}";
    }
    switch (i % 4) {
    case 0:
        return R"({"template":"account-sec",)" + common + R"(,"site":"","sec-note":"x\ny","site":"ssh://h)" +
               n + R"(","password":"pw)" + n + R"(","passwordRe":"pw)" + n +
               R"(","attributes":{"passwordPattern":"","sec-serverAddress":"h)" + n +
               R"(","sec-loginName":"root","sec-note":"x\r\ny"}})";
    case 1:
        return R"({"template":"ccard",)" + common +
               R"(,"site":"","sec-note":"","attributes":{"number":"4111)" + n +
               R"(","expiration":"2027-08-31","cvv":"123","pin":"0000","sec-note":""}})";
    default:
        return R"({"template":"account",)" + common + R"(,"site":"","site":"https://site)" + n +
               R"(.example/login","password":"pw)" + n + R"(","passwordRe":"pw)" + n +
               R"(","loginName":"user)" + n + R"(","serverAddress":"host)" + n +
               R"(.example","attributes":{"passwordPattern":""}})";
    }
}

// 4 groups of 5 boxes, 1,000 records in each box.
bool WriteBenchExport(const QString& path) {
    int code = 0;
    zip* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    std::string document = R"({"product":"Vaultik","safeboxes":[)";
    int record = 0;
    for (int g = 0; g < 4; ++g) {
        document += g ? "," : "";
        document += R"({"name":"Group )" + std::to_string(g) + R"(","type":"SAFEBOX_GROUP","safeboxes":[)";
        for (int b = 0; b < 5; ++b) {
            document += b ? "," : "";
            document += R"({"name":"Box )" + std::to_string(b) + R"(","type":"SAFEBOX","records":[)";
            for (int r = 0; r < Records / 20; ++r) {
                document += r ? "," : "";
                document += RecordJson(record++, archive);
            }
            document += "]}";
        }
        document += "]}";
    }
    document += "]}";
    void* copy = std::malloc(document.size());
    std::memcpy(copy, document.data(), document.size());
    zip_file_add(archive, "export.vlx", zip_source_buffer(archive, copy, document.size(), 1),
                 ZIP_FL_ENC_UTF_8);
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        zip_file_set_encryption(archive, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, Password);
    return zip_close(archive) == 0;
}

void BM_IVLXLoadForGrid(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.ivlx");
    if (!WriteBenchExport(path)) {
        state.SkipWithError("cannot write the export");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        TiVLXLoader loader(path);
        loader.SetPassword(QString::fromUtf8(Password));
        if (!loader.LoadTree() || !loader.Load(nullptr)) {
            state.SkipWithError("load failed");
            return;
        }
        loader.AdjustRecords();
        loader.SortRecords();
        count = loader.Count();
    }
    state.counters["records"] = count;
}
BENCHMARK(BM_IVLXLoadForGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
