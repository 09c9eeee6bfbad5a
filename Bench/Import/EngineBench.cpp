// 10,000 records through the import engine into vaultik-sim on loopback, with
// client-side encryption off and on. Figures: records per second, the CPU time
// of the client side (this process: engine, client, JSON, TLS, encryption) and
// of the server, the client's share of the two, and the TLS connections the
// client opened (one per run is the aim).

#include "CommonImporter.h"
#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <unistd.h>

using namespace Import;

namespace {

constexpr int RecordCount = 10000;

QByteArray Config() {
    const QJsonObject user{{"domain", "SYSTEM"},
                           {"name", "bench"},
                           {"password", "pw"},
                           {"accessCode", "1234"},
                           {"roles", QJsonArray{"VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"}}};
    return QJsonDocument(QJsonObject{{"users", QJsonArray{user}}}).toJson(QJsonDocument::Compact);
}

std::unique_ptr<TCommonLoader> MakeLoader() {
    auto loader = std::make_unique<TCommonLoader>(QStringLiteral("memory"));
    TDirectory* folder = loader->RootDir()->AddSubDir(QStringLiteral("Bench"), TUUID::FromInteger(1));
    loader->SetLoadState(lsLoadEntries);
    for (int i = 0; i < RecordCount; ++i) {
        auto record = std::make_unique<TImportedRecord>(loader.get(), nullptr, nullptr);
        record->SetUUId(TUUID::FromInteger(std::uint32_t(1000 + i)));
        record->SetTitle(QStringLiteral("Record %1").arg(i, 5, 10, QChar(u'0')));
        record->SetUserName(QStringLiteral("user%1").arg(i));
        record->SetPassword(QStringLiteral("secret-%1").arg(i));
        record->SetURL(QStringLiteral("https://host%1.example").arg(i));
        record->SetNotes(QStringLiteral("A note of two lines\r\nfor record %1").arg(i));
        record->SetCreation(QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7)));
        folder->AddRecord(std::move(record));
    }
    loader->RootDir()->CreateUniqueSubdirNames();
    loader->AdjustRecords();
    loader->SortRecords();
    return loader;
}

double CpuSeconds(const QString& statFile) {
    QFile file(statFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readAll();
    // Fields after the command name in parentheses: utime is the 14th, stime the 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The server: the one child of this process.
QString ServerStatFile() {
    QFile children(QStringLiteral("/proc/self/task/%1/children").arg(getpid()));
    if (!children.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pid = children.readAll().trimmed().split(' ').value(0);
    return pid.isEmpty() ? QString() : QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid));
}

// TCP connections of this machine towards the port, live or closing (TIME_WAIT).
int ConnectionsTo(quint16 port) {
    int count = 0;
    for (const QString& table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 2 && fields[2].split(':').value(1).toUInt(nullptr, 16) == port)
                ++count;
        }
    }
    return count;
}

void BM_ImportIntoSim(benchmark::State& state) {
    const bool encryption = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto loader = MakeLoader();
        vlxtest::VaultikSim sim(Config(), encryption);
        if (!sim.IsRunning()) {
            state.SkipWithError(sim.ErrorText().toStdString().c_str());
            return;
        }
        const int connectionsBefore = ConnectionsTo(sim.Port());
        VLX::TVlxClient client;
        client.SetBaseURL(sim.BaseUrl());
        VLX::TVlxTlsSettings tls;
        tls.TrustedCertificates[VLX::TVlxOpenSSL::ServerAddress(client.BaseURL())].insert(
            sim.CertificateSha256());
        client.SetTlsSettings(tls);
        client.SetUserName(QStringLiteral("bench"));
        client.SetPassword(QStringLiteral("pw"));
        client.SetAccessCode(QStringLiteral("1234"));
        bool authenticated = false;
        const QString serverStat = ServerStatFile();
        const double serverBefore = CpuSeconds(serverStat);
        const double clientBefore = ProcessCpuSeconds();
        const auto started = std::chrono::steady_clock::now();
        state.ResumeTiming();

        const bool signedIn = client.Status(false) &&
                              client.Connect(nullptr, QStringLiteral("bench"), {}, {}, true) &&
                              client.LoginStatus(authenticated, true);
        TCommonImporter importer(loader.get());
        importer.PrepareForImport(false, importer.PrepareForImport(true));
        const bool done = signedIn && importer.Run(imGenerateBoxes, &client);

        state.PauseTiming();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double clientCpu = ProcessCpuSeconds() - clientBefore;
        const double serverCpu = CpuSeconds(serverStat) - serverBefore;
        if (!done || importer.OK() != RecordCount) {
            state.SkipWithError(("import failed: " + client.ErrorMsg().toStdString()).c_str());
            return;
        }
        state.counters["records_per_second"] = RecordCount / seconds;
        state.counters["client_cpu_s"] = clientCpu;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["client_share"] = clientCpu / (clientCpu + serverCpu);
        state.counters["tls_connections"] = ConnectionsTo(sim.Port()) - connectionsBefore;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ImportIntoSim)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("encryption")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
