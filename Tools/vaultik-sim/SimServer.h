#pragma once
// The HTTP(S) server: Vaultik paths under one store mutex, fault injection in
// front of them, and the inspection endpoint under "/_sim/".
//
// Inspection (header "X-Sim-Token" must equal the token given at start):
//   GET /_sim/store        the whole store as JSON
//   GET /_sim/requests     the requests received (method, target, headers, body, status)
//   DELETE /_sim/requests  forgets them
//   GET/PUT /_sim/faults   the fault rules ({"faults": [...]}, see SimFaults.h); PUT resets the count
//   DELETE /_sim/faults    removes all rules

#include "SimCertificate.h"
#include "SimContext.h"
#include "SimFaults.h"
#include "SimOptions.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vsim {

class SimServer {
public:
    explicit SimServer(Options options);

    // Reads the configuration and the store file, and prepares the certificate.
    bool Init(std::string& error);
    // Binds the port (a free one for port 0) and gives it, or -1.
    int Bind(std::string& error);
    // Serves until Stop.
    bool Serve();
    void Stop();
    bool SaveStore(std::string& error);

private:
    void Handle(const httplib::Request& request, httplib::Response& response);
    Reply Dispatch(const httplib::Request& request);
    Reply Inspect(const httplib::Request& request);
    void Log(const httplib::Request& request, int status);

    Options FOptions;
    std::mutex FMutex; // guards FState
    SimState FState;
    Faults FFaults;
    std::mutex FLogMutex;
    nlohmann::json FLog = nlohmann::json::array();
    std::optional<ServerCertificate> FCertificate;
    std::unique_ptr<httplib::Server> FHttp;
};

} // namespace vsim
