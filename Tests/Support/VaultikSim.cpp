#include "VaultikSim.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vlxtest {

namespace {

// Generous, because sanitizer builds start slower.
constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 5000;

QByteArray RandomToken() {
    QByteArray bytes(16, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes.toHex();
}

// Reads the child's first stdout line, waiting at most the timeout.
QByteArray ReadFirstLine(int fd) {
    QByteArray line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (!line.contains('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        line.append(buffer, count);
    }
    return line.left(line.indexOf('\n'));
}

} // namespace

VaultikSim::VaultikSim(VaultikSimOptions options) : FOptions(std::move(options)), FToken(RandomToken()) {
    if (!FDir.isValid()) {
        FError = "no temporary folder";
        return;
    }
    if (!FOptions.ConfigJson.isEmpty()) {
        QFile config(FDir.filePath("config.json"));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(FOptions.ConfigJson) != FOptions.ConfigJson.size()) {
            FError = "cannot write the configuration";
            return;
        }
        FOptions.ConfigFile = config.fileName();
    }
    Start(0);
}

VaultikSim::~VaultikSim() {
    Stop();
}

bool VaultikSim::Start(quint16 port) {
    std::vector<std::string> args = {VLX_SIM_PATH,
                                     "--port",
                                     std::to_string(port),
                                     "--host",
                                     "127.0.0.1",
                                     "--store",
                                     FDir.filePath("store.json").toStdString(),
                                     "--inspect-token",
                                     FToken.toStdString()};
    if (!FOptions.PlainHttp)
        args.insert(args.end(), {"--cert-out", CertificatePemPath().toStdString()});
    else
        args.push_back("--plain");
    if (!FOptions.ConfigFile.isEmpty())
        args.insert(args.end(), {"--config", FOptions.ConfigFile.toStdString()});
    if (FOptions.Encryption)
        args.insert(args.end(), {"--encryption", *FOptions.Encryption ? "on" : "off"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        FError = "no pipe";
        return false;
    }
    const std::string errorLog = FDir.filePath("stderr.log").toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int spawned = posix_spawn(&FPid, VLX_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        FPid = -1;
        FError = QString("cannot start %1: %2").arg(VLX_SIM_PATH, strerror(spawned));
        return false;
    }
    const QByteArray line = ReadFirstLine(pipeFds[0]);
    close(pipeFds[0]);
    const QByteArray prefix =
        FOptions.PlainHttp ? "listening on http://127.0.0.1:" : "listening on https://127.0.0.1:";
    bool parsed = false;
    FPort = line.startsWith(prefix) ? line.mid(prefix.size()).toUShort(&parsed) : 0;
    if (!parsed) {
        Stop();
        QFile log(QString::fromStdString(errorLog));
        log.open(QIODevice::ReadOnly);
        FError = "vaultik-sim did not start: " + QString::fromUtf8(line + log.readAll());
        return false;
    }
    FInspector =
        std::make_unique<SimHttpSession>(BaseUrl(), FOptions.PlainHttp ? QString() : CertificatePemPath());
    return true;
}

void VaultikSim::Stop() {
    FInspector.reset();
    if (FPid <= 0)
        return;
    kill(FPid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
    while (waitpid(FPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FPid = -1;
    // Whatever the server wrote to stderr (sanitizer reports included) goes
    // into the test's output.
    QFile log(FDir.filePath("stderr.log"));
    if (log.open(QIODevice::ReadOnly) && log.size() > 0)
        std::fprintf(stderr, "vaultik-sim stderr:\n%s\n", log.readAll().constData());
}

QString VaultikSim::BaseUrl() const {
    return QString("%1://127.0.0.1:%2/").arg(FOptions.PlainHttp ? "http" : "https").arg(FPort);
}

QString VaultikSim::CertificatePemPath() const {
    return FDir.filePath("server-cert.pem");
}

QByteArray VaultikSim::CertificatePem() const {
    QFile file(CertificatePemPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

QByteArray PemToDer(const QByteArray& pem) {
    QByteArray base64;
    for (const QByteArray& line : pem.split('\n'))
        if (!line.startsWith("-----"))
            base64 += line.trimmed();
    return QByteArray::fromBase64(base64);
}

} // namespace

QByteArray VaultikSim::CertificateSha256() const {
    return QCryptographicHash::hash(PemToDer(CertificatePem()), QCryptographicHash::Sha256);
}

QByteArray VaultikSim::CertificateSha1() const {
    return QCryptographicHash::hash(PemToDer(CertificatePem()), QCryptographicHash::Sha1);
}

bool VaultikSim::RestartWithNewCertificate() {
    const quint16 port = FPort;
    Stop();
    return Start(port);
}

QJsonObject VaultikSim::Inspect(const QByteArray& method, const QString& path, const QByteArray& body) {
    if (!FInspector)
        return {};
    const HttpReply reply = FInspector->Send(method, path, body, {{"X-Sim-Token", FToken}});
    return reply.Completed && reply.Status == 200 ? reply.Json().object() : QJsonObject();
}

QJsonObject VaultikSim::Store() {
    return Inspect("GET", "_sim/store");
}

QJsonArray VaultikSim::Requests() {
    return Inspect("GET", "_sim/requests").value("requests").toArray();
}

bool VaultikSim::ClearRequests() {
    return Inspect("DELETE", "_sim/requests").contains("requests");
}

bool VaultikSim::SetFaults(const QJsonArray& rules) {
    const QByteArray body = QJsonDocument(QJsonObject{{"faults", rules}}).toJson(QJsonDocument::Compact);
    return Inspect("PUT", "_sim/faults", body).contains("faults");
}

bool VaultikSim::FailRequest(int nth, int status, const QByteArray& body) {
    return SetFaults({QJsonObject{{"nth", nth}, {"status", status}, {"body", QString::fromUtf8(body)}}});
}

bool VaultikSim::FailPath(const QString& pathPart, int status, const QByteArray& body,
                          const QString& method) {
    return SetFaults({QJsonObject{
        {"path", pathPart}, {"method", method}, {"status", status}, {"body", QString::fromUtf8(body)}}});
}

bool VaultikSim::DelayAnswers(int ms) {
    return SetFaults({QJsonObject{{"delayMs", ms}}});
}

bool VaultikSim::DropConnection(int nth) {
    return SetFaults({QJsonObject{{"nth", nth}, {"drop", true}}});
}

std::unique_ptr<SimHttpSession> VaultikSim::NewSession() const {
    return std::make_unique<SimHttpSession>(BaseUrl(), FOptions.PlainHttp ? QString() : CertificatePemPath());
}

} // namespace vlxtest
