// Reading a large records answer into a TVlxList against RapidJSON's bare
// parse of the same bytes. Run: bench_vlx_json (Release build). For their
// ratio, run both interleaved so that a changing machine load falls on both,
// and compare the medians:
//   bench_vlx_json --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
//                  --benchmark_report_aggregates_only=true

#include "VLX.Json.Answer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int RecordCount = 10000;

// One record of about 500 bytes; every fifth a secret account, every tenth a
// credit card, the rest accounts.
QByteArray RecordJson(int i) {
    const QByteArray n = QByteArray::number(i);
    const QByteArray common = R"("id":)" + n + R"(,"name":"Record )" + n +
                              R"( - Žluťoučký kůň","description":"Imported record number )" + n +
                              R"(","tags":["work","mail","team-)" + QByteArray::number(i % 50) +
                              R"("],"modified":1700000000)" +
                              QByteArray::number(i % 1000).rightJustified(3, '0') +
                              R"(,"note":"First line of the note\nSecond line with more words\n)"
                              R"(Imported 2024 Mar 05  10:11:12 stamp )" +
                              n + R"(",)";
    if (i % 10 == 0)
        return "{" + common +
               R"("template":"ccard","site":"","attributes":{"number":"4111111111111111","expiration":"2030-01-31",)"
               R"("cvv":"123","pin":"9999","sec-note":"card note"}})";
    if (i % 5 == 0)
        return "{" + common + R"("template":"account-sec","site":"ssh://host)" + n +
               R"(.example.com","launcher":"SSH","password":"S3cr3t-)" + n + R"(","passwordRe":"S3cr3t-)" +
               n +
               R"(","attributes":{"passwordPattern":"","sec-loginName":"root","sec-serverAddress":"10.0.0.1",)"
               R"("sec-note":"secret note"}})";
    return "{" + common + R"("template":"account","site":"https://portal)" + n +
           R"(.example.com/login","password":"Pa55word-)" + n + R"(","passwordRe":"Pa55word-)" + n +
           R"(","loginName":"user)" + n + R"(@example.com","serverAddress":"mail)" + n +
           R"(.example.com","attributes":{"passwordPattern":"[a-z]{12}"}})";
}

const QByteArray& Answer() {
    static const QByteArray body = [] {
        QByteArray text = R"({"records":[)";
        for (int i = 0; i < RecordCount; ++i) {
            if (i)
                text += ',';
            text += RecordJson(i);
        }
        return text + "]}";
    }();
    return body;
}

void BM_RapidJsonParse(benchmark::State& state) {
    const QByteArray& body = Answer();
    for (auto _ : state) {
        rapidjson::Document json;
        json.Parse(body.constData(), std::size_t(body.size()));
        benchmark::DoNotOptimize(json.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

// Each round clears the list first, so freeing the previous round's objects
// (and their wiping) is part of the time.
void BM_AnswerIntoVlxList(benchmark::State& state) {
    const QByteArray& body = Answer();
    VLX::TVlxList list;
    for (auto _ : state) {
        VLX::AddObjects(list, body, "records", true);
        benchmark::DoNotOptimize(list.Count());
    }
    if (list.Count() != RecordCount)
        state.SkipWithError("wrong record count");
    state.counters["bytes"] = double(body.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_AnswerIntoVlxList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
