/*
 * Serves the /_sim inspection paths. These are a dump of the store, the request log (which DELETE
 * empties), and the fault rules (which PUT replaces, DELETE clears and GET shows). Every path
 * first needs a non-empty configured token that matches the X-Sim-Token header; otherwise the
 * answer is 404 or 403.
 */
#include "SimServer.h"

#include <sodium.h>

namespace vsim {

using nlohmann::json;

namespace {

Reply Plain(int status, const std::string& text) {
    Reply reply;
    reply.Status = status;
    reply.Body = text;
    reply.ContentType = "text/plain";
    return reply;
}

bool SameText(const std::string& a, const std::string& b) {
    // The length test comes first because sodium_memcmp compares a single given length. It then
    // compares without stopping at the first differing byte.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

Reply SimServer::Inspect(const httplib::Request& request) {
    if (FOptions.InspectToken.empty())
        return Plain(404, "inspection is off");
    if (!SameText(request.get_header_value("X-Sim-Token"), FOptions.InspectToken))
        return Plain(403, "bad inspection token");
    const std::string& method = request.method;
    if (request.path == "/_sim/store" && method == "GET") {
        std::lock_guard lock(FMutex);
        return Reply::Json(FState.Data.Dump());
    }
    if (request.path == "/_sim/requests" && (method == "GET" || method == "DELETE")) {
        std::lock_guard lock(FLogMutex);
        if (method == "DELETE")
            FLog = json::array();
        return Reply::Json({{"requests", FLog}});
    }
    if (request.path == "/_sim/faults") {
        if (method == "PUT") {
            // Parses without throwing, so a malformed body comes back discarded and yields a 400.
            // An object without "faults" counts as an empty list and clears every rule.
            const json body = json::parse(request.body, nullptr, false);
            std::vector<FaultRule> rules;
            std::string error;
            if (body.is_discarded() || !body.is_object() ||
                !ParseFaults(body.value("faults", json::array()), rules, error))
                return Plain(400, error.empty() ? "expected {\"faults\": [...]}" : error);
            FFaults.Set(std::move(rules));
        } else if (method == "DELETE") {
            FFaults.Set({});
        } else if (method != "GET") {
            return Plain(405, "method not allowed");
        }
        return Reply::Json({{"faults", FaultsToJson(FFaults.Rules())}});
    }
    return Plain(404, "unknown inspection path");
}

} // namespace vsim
