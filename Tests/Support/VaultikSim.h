#pragma once
// Runs vaultik-sim for a test: starts it on a free port of 127.0.0.1 with a
// configuration, gives its address and certificate, lets the test read the
// server's whole store and inject faults, and stops it when destroyed.
//
//   vlxtest::VaultikSim sim(R"({"users": [...]})", /*encryption*/ true);
//   ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
//   client.SetBaseURL(sim.BaseUrl());            // "https://127.0.0.1:<port>/"
//   ... trust sim.CertificatePemPath() or pin sim.CertificateSha1() ...
//   QJsonObject store = sim.Store();             // boxes, tags, records (with secrets and
//                                                // Base64 file content), users' access-code state
//   sim.FailRequest(3, 500, R"({"msg":[...]})"); // the 3rd request from now answers 500
//
// Fault rules, counted from the last SetFaults/ClearFaults/Fail.../Delay.../Drop... call
// (each of these replaces all rules); only Vaultik requests count.

#include "SimHttpSession.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <sys/types.h>

namespace vlxtest {

struct VaultikSimOptions {
    QByteArray ConfigJson;          // configuration text (see Tools/vaultik-sim/SimConfig.h)
    QString ConfigFile;             // or a configuration file; ConfigJson wins when both are set
    std::optional<bool> Encryption; // overrides the configuration's "encryption"
    bool PlainHttp = false;         // HTTP instead of HTTPS
};

class VaultikSim {
public:
    explicit VaultikSim(VaultikSimOptions options = {}); // starts the server
    explicit VaultikSim(const QByteArray& configJson, std::optional<bool> encryption = std::nullopt)
        : VaultikSim(VaultikSimOptions{configJson, {}, encryption, false}) {}
    ~VaultikSim(); // SIGTERM, a wait, then SIGKILL
    VaultikSim(const VaultikSim&) = delete;
    VaultikSim& operator=(const VaultikSim&) = delete;

    bool IsRunning() const { return FPid > 0; }
    pid_t Pid() const { return FPid; } // the server's process, for its CPU time in benchmarks
    QString ErrorText() const { return FError; } // why it did not start

    QString BaseUrl() const; // "https://127.0.0.1:<port>/" (http with PlainHttp)
    quint16 Port() const { return FPort; }
    QString CertificatePemPath() const; // the server certificate (PEM); also a CA file that trusts it
    QByteArray CertificatePem() const;
    QByteArray CertificateSha256() const; // digests of the certificate's DER bytes (raw)
    QByteArray CertificateSha1() const;

    // Stops and starts again on the same port with a new key and certificate;
    // the stored data stays.
    bool RestartWithNewCertificate();

    // The whole store: {"boxes": [...], "tags": [...], "records": [...], "users": [...]}.
    QJsonObject Store();
    // Every Vaultik request received: method, target, headers, body, status.
    QJsonArray Requests();
    bool ClearRequests();

    // Replaces the fault rules ({"nth", "path", "method", "status", "body", "delayMs", "drop", "endless",
    // "count"}).
    bool SetFaults(const QJsonArray& rules);
    bool ClearFaults() { return SetFaults({}); }
    // The nth request from now answers status and body.
    bool FailRequest(int nth, int status, const QByteArray& body = {});
    // Every request whose target contains pathPart (and has the method, when
    // given) answers status and body.
    bool FailPath(const QString& pathPart, int status, const QByteArray& body = {},
                  const QString& method = {});
    // Every answer comes late by ms milliseconds.
    bool DelayAnswers(int ms);
    // The nth request from now gets half an answer and a closed connection.
    bool DropConnection(int nth);

    // A new connection of its own to the server (cookies included).
    std::unique_ptr<SimHttpSession> NewSession() const;

private:
    bool Start(quint16 port);
    void Stop();
    QJsonObject Inspect(const QByteArray& method, const QString& path, const QByteArray& body = {});

    VaultikSimOptions FOptions;
    QTemporaryDir FDir;
    QByteArray FToken;
    pid_t FPid = -1;
    quint16 FPort = 0;
    QString FError;
    std::unique_ptr<SimHttpSession> FInspector;
};

} // namespace vlxtest
