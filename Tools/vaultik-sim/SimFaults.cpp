/*
 * Reads fault rules from JSON, writes them back as JSON, and picks the rule that fires for each
 * counted request, all under one mutex. Set replaces the rules and restarts the request count, so
 * "nth" counts from that call. Next raises the count, returns a copy of the first matching rule,
 * and uses up one of its remaining firings. Rules gives a copy for the inspection view.
 */
#include "SimFaults.h"

namespace vsim {

using nlohmann::json;

bool ParseFaults(const json& rules, std::vector<FaultRule>& out, std::string& error) {
    if (!rules.is_array()) {
        error = "faults must be an array";
        return false;
    }
    // value() throws when a key has the wrong JSON type, such as "nth": "3", and the catch turns
    // that into the error text. Rules parsed before the bad one have already been pushed to out.
    try {
        for (const json& item : rules) {
            FaultRule rule;
            rule.Nth = item.value("nth", 0);
            rule.Path = item.value("path", "");
            rule.Method = item.value("method", "");
            rule.Status = item.value("status", 0);
            rule.Body = item.value("body", "");
            rule.DelayMs = item.value("delayMs", 0);
            rule.Drop = item.value("drop", false);
            rule.Endless = item.value("endless", false);
            // Without "count", a rule with "nth" fires once and any other rule fires without limit
            // (0).
            rule.Remaining = item.value("count", rule.Nth > 0 ? 1 : 0);
            rule.RetryAfter = item.value("retryAfter", -1);
            out.push_back(rule);
        }
    } catch (const json::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

json FaultsToJson(const std::vector<FaultRule>& rules) {
    json out = json::array();
    for (const FaultRule& rule : rules)
        out.push_back({{"nth", rule.Nth},
                       {"path", rule.Path},
                       {"method", rule.Method},
                       {"status", rule.Status},
                       {"body", rule.Body},
                       {"delayMs", rule.DelayMs},
                       {"drop", rule.Drop},
                       {"endless", rule.Endless},
                       {"count", rule.Remaining},
                       {"retryAfter", rule.RetryAfter}});
    return out;
}

void Faults::Set(std::vector<FaultRule> rules) {
    std::lock_guard lock(FMutex);
    FRules = std::move(rules);
    FCount = 0;
}

std::vector<FaultRule> Faults::Rules() const {
    std::lock_guard lock(FMutex);
    return FRules;
}

std::optional<FaultRule> Faults::Next(const std::string& method, const std::string& target) {
    std::lock_guard lock(FMutex);
    ++FCount;
    for (auto it = FRules.begin(); it != FRules.end(); ++it) {
        if ((it->Nth != 0 && it->Nth != FCount) || (!it->Method.empty() && it->Method != method) ||
            (!it->Path.empty() && target.find(it->Path) == std::string::npos))
            continue;
        FaultRule fired = *it;
        // Only a limited rule is used up, and a rule with Remaining 0 stays forever. For example,
        // count 2 fires on two matching requests and is erased on the second; the copy taken
        // before the erase is what gets returned.
        if (it->Remaining > 0 && --it->Remaining == 0)
            FRules.erase(it);
        return fired;
    }
    return std::nullopt;
}

} // namespace vsim
