// The server's start, status answer, certificate and faults, seen over HTTPS.

#include "SimTestSupport.h"
#include "VaultikSim.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace vlxtest;

// The fingerprints are raw digests: 32 bytes for SHA-256 and 20 for SHA-1, not hex text. The
// status answer carries product, version and time, and it has no cePublicKey until someone signs
// in.
TEST(SimBasics, ServesStatusOverHttpsWithTheCertificateItWrote) {
    VaultikSim sim;
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    EXPECT_TRUE(sim.BaseUrl().startsWith("https://127.0.0.1:"));
    EXPECT_EQ(sim.CertificateSha256().size(), 32);
    EXPECT_EQ(sim.CertificateSha1().size(), 20);

    auto session = sim.NewSession();
    // Paths are given without a leading slash. The request log below records the target as
    // /public/api/status, so the session adds the prefix.
    const HttpReply reply = session->Get("public/api/status");
    ASSERT_TRUE(reply.Completed) << reply.Error.toStdString();
    EXPECT_EQ(reply.Status, 200);
    const QJsonObject status = reply.Json().object();
    EXPECT_EQ(status["product"].toString(), "Vaultik5");
    EXPECT_FALSE(status["version"].toString().isEmpty());
    EXPECT_TRUE(status["gmtTime"].isDouble());
    EXPECT_FALSE(status.contains("cePublicKey")) << "no key before sign-in";
}

// The port stays the same across the restart, so a client keeps the same base URL and only sees a
// different certificate.
TEST(SimBasics, RestartGivesANewCertificateOnTheSamePort) {
    VaultikSim sim;
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    const QByteArray before = sim.CertificateSha256();
    const quint16 port = sim.Port();
    ASSERT_TRUE(sim.RestartWithNewCertificate()) << sim.ErrorText().toStdString();
    EXPECT_EQ(sim.Port(), port);
    EXPECT_NE(sim.CertificateSha256(), before);
    EXPECT_EQ(sim.NewSession()->Get("public/api/status").Status, 200);
}

// The faults are set one after another on one session, and each step checks only the fault just
// added.
TEST(SimBasics, FaultsDelayFailAndDropAnswers) {
    VaultikSim sim;
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto session = sim.NewSession();

    ASSERT_TRUE(sim.DelayAnswers(300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session->Get("public/api/status").Status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // The count starts when the rule is set: the next request passes, the one after fails with the
    // given status and body, and then the rule is spent.
    ASSERT_TRUE(sim.FailRequest(2, 503, "busy"));
    EXPECT_EQ(session->Get("public/api/status").Status, 200);
    const HttpReply failed = session->Get("public/api/status");
    EXPECT_EQ(failed.Status, 503);
    EXPECT_EQ(failed.Body, "busy");
    EXPECT_EQ(session->Get("public/api/status").Status, 200) << "an nth rule fires once";

    // A path rule matches any GET whose path contains the text, and unlike the nth rule it keeps
    // firing. Requests to other paths pass.
    ASSERT_TRUE(sim.FailPath("messages/", 500, R"({"msg":[]})", "GET"));
    EXPECT_EQ(session->Get("public/api/messages/en").Status, 500);
    EXPECT_EQ(session->Get("public/api/messages/de").Status, 500);
    EXPECT_EQ(session->Get("public/api/status").Status, 200);

    // Dropping sends the head and then cuts the body, so the reply has status 200 yet Completed is
    // false. ClearFaults also removes the earlier path rule, which is why the status request
    // completes.
    ASSERT_TRUE(sim.DropConnection(1));
    const HttpReply dropped = session->Get("public/api/messages/en");
    EXPECT_FALSE(dropped.Completed);
    EXPECT_EQ(dropped.Status, 200) << "the head arrived, the body did not";
    ASSERT_TRUE(sim.ClearFaults());
    EXPECT_TRUE(session->Get("public/api/status").Completed);

    // The server keeps a log of every request it received, in order, so the last entry is the
    // final status request.
    const QJsonArray requests = sim.Requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().toObject()["target"].toString(), "/public/api/status");
}

// Faults given in the configuration count from server start: the second request overall fails with
// 418. The drop rule keeps firing for its path, while a different language path is unaffected.
TEST(SimBasics, FaultsFromTheConfigurationCountFromTheStart) {
    VaultikSim sim(R"({"faults": [{"nth": 2, "status": 418, "body": "{}"},
                                  {"path": "messages/fr", "drop": true}]})");
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    auto session = sim.NewSession();
    EXPECT_EQ(session->Get("public/api/status").Status, 200);
    EXPECT_EQ(session->Get("public/api/status").Status, 418);
    EXPECT_EQ(session->Get("public/api/status").Status, 200);
    EXPECT_FALSE(session->Get("public/api/messages/fr").Completed);
    EXPECT_FALSE(session->Get("public/api/messages/fr").Completed);
    EXPECT_TRUE(session->Get("public/api/messages/cs").Completed);
}

// HTTPS is the default; plain HTTP is served only when this option is set.
TEST(SimBasics, PlainHttpOnlyWhenAskedFor) {
    VaultikSimOptions options;
    options.PlainHttp = true;
    VaultikSim sim(options);
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    EXPECT_TRUE(sim.BaseUrl().startsWith("http://127.0.0.1:"));
    EXPECT_EQ(sim.NewSession()->Get("public/api/status").Status, 200);
}

// A bad configuration does not throw. The configurations are unparsable JSON, a user with only a
// password, a box whose parent is not in the configuration, and a text value for encryption. The
// object stays stopped, and ErrorText says so.
TEST(SimBasics, BadConfigurationKeepsItFromStarting) {
    for (const QByteArray& config : {QByteArray("{not json"), QByteArray(R"({"users":[{"password":"x"}]})"),
                                     QByteArray(R"({"boxes":[{"name":"B","parent":"missing"}]})"),
                                     QByteArray(R"({"encryption":"yes"})")}) {
        VaultikSim sim(config);
        EXPECT_FALSE(sim.IsRunning()) << config.toStdString();
        EXPECT_TRUE(sim.ErrorText().contains("did not start")) << sim.ErrorText().toStdString();
    }
}

// Six threads, each with its own session, create 20 records each in one box, which is 120 in all.
// The atomic counter counts the 200 answers, and the set of stored ids must also reach 120, so no
// id was handed out twice while the requests ran in parallel.
TEST(SimBasics, ConcurrentClientsEachGetTheirOwnRecords) {
    VaultikSim sim(simtest::Config());
    ASSERT_TRUE(sim.IsRunning()) << sim.ErrorText().toStdString();
    constexpr int kClients = 6;
    constexpr int kRecordsEach = 20;
    std::vector<std::thread> clients;
    std::atomic<int> created{0};
    for (int client = 0; client < kClients; ++client)
        clients.emplace_back([&sim, &created, client] {
            auto session = sim.NewSession();
            // A failed login ends that thread early, so the count falls short and the check after
            // the join fails.
            if (!simtest::Login(*session, "alice", "alice-pw"))
                return;
            for (int i = 0; i < kRecordsEach; ++i) {
                const QJsonObject record{{"template", "account"},
                                         {"name", QString("c%1-r%2").arg(client).arg(i)}};
                // Box 3 is "Solo", the third box of the configuration.
                if (session
                        ->Post("safe/boxes/3/records", simtest::JsonBytes(record),
                               simtest::CodeHeader("1234"))
                        .Status == 200)
                    ++created;
            }
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(created, kClients * kRecordsEach);
    QSet<int> ids;
    for (const QJsonValue& record : sim.Store()["records"].toArray())
        ids.insert(record["id"].toInt());
    EXPECT_EQ(ids.size(), kClients * kRecordsEach);
}
