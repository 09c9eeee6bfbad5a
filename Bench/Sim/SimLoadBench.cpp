// Load figure of vaultik-sim: 2,000 record creations through one kept-alive
// HTTPS connection, as one import sends them.

#include "VaultikSim.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

const QByteArray kConfig = R"({
  "users": [{"name": "load", "password": "load-pw", "accessCode": "1234", "roles": ["VLX_USER"]}],
  "tags": [{"name": "web"}],
  "boxes": [{"name": "Load"}]
})";

void RecordCreations(benchmark::State& state, bool encryptionOn) {
    constexpr int kRecords = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        vlxtest::VaultikSim sim(kConfig, encryptionOn);
        if (!sim.IsRunning()) {
            state.SkipWithError(sim.ErrorText().toStdString().c_str());
            return;
        }
        auto session = sim.NewSession();
        if (session->Post("api/login", "login=SYSTEM%5Cload&password=load-pw").Status != 200) {
            state.SkipWithError("sign-in refused");
            return;
        }
        const long connectionsBefore = session->ConnectionsOpened();
        state.ResumeTiming();
        int failures = 0;
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray body =
                QString(R"({"template":"account","name":"Record %1","description":"",)"
                        R"("tags":"web","note":"Importer 5.12: Imported 2024 Mar 05  14:03:07",)"
                        R"("site":"","site":"https://example.com/%1","password":"pw%1",)"
                        R"("passwordRe":"pw%1","loginName":"user%1","serverAddress":"",)"
                        R"("attributes":{"passwordPattern":""}})")
                    .arg(i)
                    .toUtf8();
            failures +=
                session->Post("safe/boxes/1/records", body, {{"VLX-Access-Code", "1234"}}).Status != 200;
        }
        state.PauseTiming();
        state.counters["failures"] = failures;
        state.counters["new_connections"] =
            static_cast<double>(session->ConnectionsOpened() - connectionsBefore);
        state.counters["records"] = kRecords;
        session.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(RecordCreations, plain_records, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
