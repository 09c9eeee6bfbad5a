#pragma once
// The configuration file: settings, users and the initial boxes, groups, tags
// and records. Credentials come only from here.
//
// {
//   "encryption": true, "secondFactor": false, "accessCodeMaxFailures": 3,
//   "accessCodeTimeout": 300, "fileSizeLimit": 10485760, "clientCA": "<PEM>" or "clientCAFile": "path",
//   "users": [{"domain": "SYSTEM", "name": "demo", "password": "demo", "roles": ["VLX_USER"],
//              "totpSecret": "BASE32", "accessCode": "1234", "certificateSubject": "CN=demo",
//              "locale": "en", "uid": "u1"}],
//   "tags": [{"domain": "SYSTEM", "name": "web", "description": ""}],
//   "boxes": [{"name": "Team", "type": "SAFEBOX_GROUP"},
//             {"name": "Mail", "parent": "Team", "acl": "CDM" or {"demo": "CDM", "*": ""},
//              "canCreateRecordTags": true, "privateBox": false, "owner": "demo", "domain": "SYSTEM"}],
//   "records": [{"box": "Mail", "template": "account", "name": "...", ...plain record fields}],
//   "faults": [...]   (see SimFaults.h)
// }

#include "SimContext.h"
#include "SimFaults.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vsim {

struct LoadedConfig {
    std::vector<FaultRule> Faults;
};

// Fills settings, users and initial data; false with a message on a bad file.
bool ApplyConfig(const nlohmann::json& config, SimState& state, LoadedConfig& loaded, std::string& error);

} // namespace vsim
