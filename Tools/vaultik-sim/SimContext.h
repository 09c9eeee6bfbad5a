#pragma once
// The state the request handlers share, and the view of one request that
// each handler gets: its session, access code and encryption.

#include "SimCrypto.h"
#include "SimMessages.h"
#include "SimStore.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsim {

struct Settings {
    bool Encryption = false;
    bool SecondFactor = false;
    int AccessCodeMaxFailures = 3;
    int AccessCodeTimeout = 300;
    std::int64_t FileSizeLimit = 10 * 1024 * 1024;
    std::size_t MaxNameLength = 255;
    std::size_t MaxTextLength = 65535;
    std::string ClientCaPem; // CA of the certificates that may sign in
    std::string Product = "Vaultik5";
    std::string Version = "5.12.0";
    std::string ApiVersion = "5.0";
};

struct Session {
    std::size_t UserIndex = 0;
    bool SecondFactorPending = false;
    bool ByCertificate = false;
};

// Everything behind the server's one mutex.
struct SimState {
    Settings Config;
    Store Data;
    std::map<std::string, Session> Sessions;
    ServerKeys Keys;
};

struct Reply {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::vector<std::pair<std::string, std::string>> Headers;

    static Reply Json(const nlohmann::json& body, int status = 200);
    static Reply Refused(const Refusal& refusal);
};

inline constexpr const char* kSessionCookie = "VLXSESSION";

class Context {
public:
    Context(SimState& state, const httplib::Request& request, std::vector<std::string> args, bool https);

    SimState& State;
    const httplib::Request& Req;
    const std::vector<std::string> Args; // the wildcard segments of the route
    const bool Https;

    int IdArg(std::size_t index) const;
    bool QueryFlag(const char* name) const { return Req.get_param_value(name) == "true"; }

    Session* CurrentSession();
    // The signed-in user; a 401 "login.failed" refusal without a sign-in, or
    // while the second factor is still open unless that is allowed.
    std::optional<Refusal> RequireUser(User*& user, bool allowPendingSecondFactor = false);

    bool HasAccessCode() const { return Req.has_header("VLX-Access-Code"); }
    // Checks the access code header (or a given code) against the user's; a
    // user without an access code passes. Repeated wrong codes ban the code.
    std::optional<Refusal> CheckAccessCode(User& user, const std::optional<std::string>& formCode = {});

    // The request announced client-side encryption with a usable public key.
    bool Encrypted() const { return FClientKey.has_value(); }
    bool BadEncryptionKey() const { return FBadKey; }
    std::optional<std::string> OpenValue(const std::string& envelope) const;
    std::string SealValue(const std::string& plain) const;

    // The body as JSON, whatever content type the client named.
    std::optional<nlohmann::json> JsonBody() const;

private:
    std::optional<std::string> FClientKey;
    bool FBadKey = false;
};

std::string NewSessionToken();

// JSON text; invalid UTF-8 in a client's texts is replaced, never thrown on.
std::string ToText(const nlohmann::json& value);

} // namespace vsim
