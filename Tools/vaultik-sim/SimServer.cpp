/*
 * Runs the simulated server: Init loads the configuration, the saved store and a certificate, Bind
 * builds an HTTP or HTTPS server that sends every request to Handle, Serve blocks until Stop, and
 * SaveStore writes the store back. Handle runs on pool threads; it applies fault rules, then
 * answers inspection requests, sends a faulty answer or passes to Dispatch, which runs the route's
 * handler under FMutex so handlers touch shared state one at a time. Each request outside /_sim/
 * is logged in a capped list under its own lock.
 */
#include "SimServer.h"

#include "SimConfig.h"
#include "SimHandlers.h"
#include "SimText.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace vsim {

using nlohmann::json;

namespace {

constexpr std::size_t kLoggedBodyLimit = 64 * 1024;
constexpr std::size_t kLogLimit = 5000;

bool ReadJsonFile(const std::string& path, json& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    out = json::parse(file, nullptr, false);
    if (out.is_discarded()) {
        error = path + " holds no valid JSON";
        return false;
    }
    return true;
}

// Sends the head of the answer and half of its body, then gives up, so that
// the client sees a connection dropped in the middle of an answer.
void DropHalfWay(httplib::Response& response) {
    // The announced length is the body plus 16, so even an empty body leaves the client waiting: a
    // 100-byte body announces 116 and sends 50, and returning false ends the connection.
    const std::string body = response.body;
    response.body.clear();
    response.set_content_provider(body.size() + 16, response.get_header_value("Content-Type"),
                                  [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write(body.data(), body.size() / 2);
                                      return false;
                                  });
}

// Repeats the body in chunks until the client goes away.
void StreamEndlessly(httplib::Response& response) {
    // An empty body becomes 4096 spaces so each chunk carries data; the stream ends only when a
    // write fails.
    const std::string body = response.body.empty() ? std::string(4096, ' ') : response.body;
    response.body.clear();
    response.set_chunked_content_provider(
        response.get_header_value("Content-Type"),
        [body](std::size_t, httplib::DataSink& sink) { return sink.write(body.data(), body.size()); });
}

} // namespace

SimServer::SimServer(Options options) : FOptions(std::move(options)) {}

bool SimServer::Init(std::string& error) {
    if (!FOptions.ConfigFile.empty()) {
        json config;
        LoadedConfig loaded;
        if (!ReadJsonFile(FOptions.ConfigFile, config, error) || !ApplyConfig(config, FState, loaded, error))
            return false;
        FFaults.Set(std::move(loaded.Faults));
    }
    // Applied after the configuration, so the command line wins.
    if (FOptions.Encryption)
        FState.Config.Encryption = *FOptions.Encryption;
    // A store file that cannot be opened is not an error: the server starts from the configured
    // state, and SaveStore creates the file at stop.
    if (!FOptions.StoreFile.empty() && std::ifstream(FOptions.StoreFile).good()) {
        json data;
        if (!ReadJsonFile(FOptions.StoreFile, data, error) || !FState.Data.LoadData(data, error))
            return false;
    }
    // Plain HTTP needs no certificate, and Bind does not touch FCertificate in that mode.
    if (FOptions.Plain)
        return true;
    FCertificate = FOptions.CertFile.empty() ? MakeCertificate(error)
                                             : LoadCertificate(FOptions.CertFile, FOptions.KeyFile, error);
    if (!FCertificate)
        return false;
    if (!FOptions.CertOut.empty() && !WriteCertificatePem(FCertificate->Cert.get(), FOptions.CertOut)) {
        error = "cannot write " + FOptions.CertOut;
        return false;
    }
    return true;
}

int SimServer::Bind(std::string& error) {
    if (FOptions.Plain)
        FHttp = std::make_unique<httplib::Server>();
    else
        FHttp = std::make_unique<httplib::SSLServer>(FCertificate->Cert.get(), FCertificate->Key.get());
    if (!FHttp->is_valid()) {
        error = "the TLS context could not be set up";
        return -1;
    }
    // Head and body go out in separate writes; without this each answer
    // would wait for the client's delayed acknowledgement.
    FHttp->set_tcp_nodelay(true);
    // One kept-alive connection may carry a whole import.
    FHttp->set_keep_alive_max_count(1000000);
    FHttp->set_keep_alive_timeout(30);
    // Sixteen pool threads take requests, though Dispatch lets only one handler run at a time.
    FHttp->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // The TLS handshake must finish within the read timeout (5 s by default); a loaded
    // test machine opening several connections at once (each a handshake) can take longer.
    FHttp->set_read_timeout(30, 0);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response);
    };
    // Every method goes to the same Handle, which does its own routing, so httplib's path matching
    // plays no part.
    FHttp->Get(".*", handler);
    FHttp->Post(".*", handler);
    FHttp->Put(".*", handler);
    FHttp->Delete(".*", handler);
    FHttp->Options(".*", handler);
    // Port 0 lets the system pick and returns the picked port; otherwise the requested port is
    // returned, and -1 on failure.
    const int port = FOptions.Port == 0
                         ? FHttp->bind_to_any_port(FOptions.Host)
                         : (FHttp->bind_to_port(FOptions.Host, FOptions.Port) ? FOptions.Port : -1);
    if (port < 0)
        error = "cannot listen on " + FOptions.Host + ":" + std::to_string(FOptions.Port);
    return port;
}

bool SimServer::Serve() {
    // Blocks until Stop; Bind must have succeeded first.
    return FHttp->listen_after_bind();
}

void SimServer::Stop() {
    FHttp->stop();
}

bool SimServer::SaveStore(std::string& error) {
    if (FOptions.StoreFile.empty())
        return true;
    std::string text;
    {
        // The dump is made under FMutex so no handler changes the store midway, and the file is
        // written after the lock is released. Invalid UTF-8 in texts is replaced instead of making
        // dump throw.
        std::lock_guard lock(FMutex);
        text = FState.Data.Dump().dump(1, ' ', false, json::error_handler_t::replace);
    }
    // Written beside and renamed, so a crash never leaves half a file.
    const std::string temporary = FOptions.StoreFile + ".tmp";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file || std::rename(temporary.c_str(), FOptions.StoreFile.c_str()) != 0) {
        error = "cannot write " + FOptions.StoreFile;
        return false;
    }
    return true;
}

void SimServer::Handle(const httplib::Request& request, httplib::Response& response) {
    // Requests under /_sim/ skip fault rules and the log.
    const bool inspection = request.path.rfind("/_sim/", 0) == 0;
    std::optional<FaultRule> fault;
    if (!inspection)
        fault =
            FFaults.Next(request.method, request.target.substr(request.target.rfind('/', 0) == 0 ? 1 : 0));
    // The delay runs before FMutex is taken, so a delayed request holds up no other.
    if (fault && fault->DelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->DelayMs));
    Reply reply;
    if (inspection) {
        reply = Inspect(request);
    } else if (fault && fault->Status > 0) {
        reply.Status = fault->Status;
        reply.Body = fault->Body;
        if (fault->RetryAfter >= 0)
            reply.Headers.emplace_back("Retry-After", std::to_string(fault->RetryAfter));
        if (reply.Body.empty() || reply.Body.front() != '{')
            reply.ContentType = "text/plain";
    } else {
        reply = Dispatch(request);
    }
    response.status = reply.Status;
    for (const auto& [name, value] : reply.Headers)
        response.set_header(name, value);
    response.set_content(reply.Body, reply.ContentType);
    // Drop wins over Endless when both are set; either keeps the status and headers just set.
    if (fault && fault->Drop)
        DropHalfWay(response);
    else if (fault && fault->Endless)
        StreamEndlessly(response);
    if (!inspection)
        Log(request, reply.Status);
}

Reply SimServer::Dispatch(const httplib::Request& request) {
    const std::vector<std::string> segments = SplitPath(request.target);
    Handler handler = nullptr;
    std::vector<std::string> args;
    switch (FindRoute(request.method, segments, handler, args)) {
    case RouteMatch::None:
        return Reply::Refused({404, keys::NotFound, {request.path}});
    case RouteMatch::WrongMethod:
        return Reply::Refused({405, keys::Invalid, {request.method}});
    case RouteMatch::Found:
        break;
    }
    // Taken only for a found route, so 404 and 405 answers never wait for a handler.
    std::lock_guard lock(FMutex);
    Context ctx(FState, request, std::move(args), !FOptions.Plain);
    // A request whose encryption key cannot be used is refused before its handler runs.
    if (ctx.BadEncryptionKey())
        return Reply::Refused({400, keys::DecryptFailed});
    return handler(ctx);
}

void SimServer::Log(const httplib::Request& request, int status) {
    json headers = json::object();
    for (const auto& [name, value] : request.headers)
        headers[name] = value;
    // Bodies over 64 KiB are cut to their first 64 KiB; uploaded files are logged by name and size
    // only.
    json entry = {{"method", request.method},
                  {"target", request.target},
                  {"headers", headers},
                  {"body", request.body.size() <= kLoggedBodyLimit
                               ? request.body
                               : request.body.substr(0, kLoggedBodyLimit)},
                  {"status", status},
                  // The client's port tells its connections apart.
                  {"connection", request.remote_port}};
    if (!request.files.empty()) {
        json files = json::object();
        for (const auto& [field, file] : request.files)
            files[field] = {{"filename", file.filename}, {"size", file.content.size()}};
        entry["files"] = files;
    }
    std::lock_guard lock(FLogMutex);
    // At 5000 entries the oldest is dropped to make room.
    if (FLog.size() >= kLogLimit)
        FLog.erase(FLog.begin());
    FLog.push_back(std::move(entry));
}

} // namespace vsim
