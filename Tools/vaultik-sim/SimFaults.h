#pragma once
// Fault injection for reliability tests. A rule picks requests by their number
// (counted from the moment the rules were set, inspection requests not
// counted), by a text their target contains, and by method; it then delays
// the answer, replaces it with a status and body, or drops the connection
// half-way through the answer, or sends the body again and again without end
// (a server or proxy that never stops streaming).
//
// JSON form of one rule:
//   {"nth": 3, "path": "safe/boxes", "method": "POST", "status": 500, "body": "...",
//    "delayMs": 200, "drop": true, "endless": false, "count": 1, "retryAfter": 2}
// "nth" 0 or missing: every request; "count" is how often the rule fires (0 =
// always; by default 1 for a rule with "nth", else always); "retryAfter" adds
// that Retry-After header (seconds) to a replaced answer (a busy server's 429 or 503).

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vsim {

struct FaultRule {
    int Nth = 0;
    std::string Path;
    std::string Method;
    int Status = 0;
    std::string Body;
    int DelayMs = 0;
    bool Drop = false;
    bool Endless = false;
    int Remaining = 0;   // 0 = unlimited
    int RetryAfter = -1; // seconds; -1: no header
};

bool ParseFaults(const nlohmann::json& rules, std::vector<FaultRule>& out, std::string& error);
nlohmann::json FaultsToJson(const std::vector<FaultRule>& rules);

class Faults {
public:
    void Set(std::vector<FaultRule> rules);
    std::vector<FaultRule> Rules() const;
    // Counts one request and gives the first rule that fires for it.
    std::optional<FaultRule> Next(const std::string& method, const std::string& target);

private:
    mutable std::mutex FMutex;
    std::vector<FaultRule> FRules;
    int FCount = 0;
};

} // namespace vsim
