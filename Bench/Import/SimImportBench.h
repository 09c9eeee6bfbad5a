#pragma once
// What the benchmarks that import into vaultik-sim share: the sim's one user, a
// loader of generated records, a client signed in to the sim, and the CPU time of
// this process and of the sim (the one child of this process).

#include "CommonLoader.h"
#include "ImportedRecord.h"
#include "VLX.Clients.h"
#include "VaultikSim.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <memory>
#include <unistd.h>

namespace simbench {

inline QByteArray Config() {
    const QJsonObject user{{"domain", "SYSTEM"},
                           {"name", "bench"},
                           {"password", "pw"},
                           {"accessCode", "1234"},
                           {"roles", QJsonArray{"VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"}}};
    return QJsonDocument(QJsonObject{{"users", QJsonArray{user}}}).toJson(QJsonDocument::Compact);
}

// count accounts in one folder, each with every common field filled.
inline std::unique_ptr<Import::TCommonLoader> MakeLoader(int count) {
    using namespace Import;
    auto loader = std::make_unique<TCommonLoader>(QStringLiteral("memory"));
    TDirectory* folder = loader->RootDir()->AddSubDir(QStringLiteral("Bench"), TUUID::FromInteger(1));
    loader->SetLoadState(lsLoadEntries);
    for (int i = 0; i < count; ++i) {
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

// Signs the client in to the sim as its bench user, trusting the sim's certificate.
inline bool SignIn(VLX::TVlxClient& client, const vlxtest::VaultikSim& sim) {
    client.SetBaseURL(sim.BaseUrl());
    VLX::TVlxTlsSettings tls;
    tls.TrustedCertificates[VLX::TVlxOpenSSL::ServerAddress(client.BaseURL())].insert(sim.CertificateSha256());
    client.SetTlsSettings(tls);
    client.SetUserName(QStringLiteral("bench"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetAccessCode(QStringLiteral("1234"));
    bool authenticated = false;
    return client.Status(false) && client.Connect(nullptr, QStringLiteral("bench"), {}, {}, true) &&
           client.LoginStatus(authenticated, true);
}

inline double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// utime + stime of the sim, the one child of this process.
inline double ServerCpuSeconds() {
    QFile children(QStringLiteral("/proc/self/task/%1/children").arg(getpid()));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pid = children.readAll().trimmed().split(' ').value(0);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command name in parentheses: utime is the 14th, stime the 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace simbench
