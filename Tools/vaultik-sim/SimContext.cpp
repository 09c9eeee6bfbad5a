/*
 * Implements the reply builders, session tokens and the per-request Context that handlers use. A
 * Context is built for one request; its constructor reads the client's encryption headers once,
 * and later calls use that key to open or seal values. CurrentSession looks the session cookie up
 * in the shared session map on each call, and RequireUser and CheckAccessCode build on it to turn
 * a request into a signed-in user or a Refusal. Reply::Json and Reply::Refused turn a JSON body or
 * a Refusal into status and text.
 */
#include "SimContext.h"

#include "SimText.h"

#include <sodium.h>

#include <cstdlib>

namespace vsim {

using nlohmann::json;

Reply Reply::Json(const json& body, int status) {
    Reply reply;
    reply.Status = status;
    reply.Body = ToText(body);
    return reply;
}

Reply Reply::Refused(const Refusal& refusal) {
    Reply reply;
    reply.Status = refusal.Status;
    reply.Body = ErrorBody(refusal);
    return reply;
}

std::string ToText(const json& value) {
    // Compact output with no indentation.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string NewSessionToken() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    // 16 random bytes give 32 hex digits, and the buffer holds one more byte for the terminating
    // NUL.
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

Context::Context(SimState& state, const httplib::Request& request, std::vector<std::string> args, bool https)
    : State(state), Req(request), Args(std::move(args)), Https(https) {
    // A key is read only when the request names "record" encryption and sends a key header;
    // otherwise the request is plain and not marked bad.
    if (request.get_header_value("VLX-Encryption") == "record" && request.has_header("VLX-PublicKey")) {
        const auto key = FromBase64(PercentDecode(request.get_header_value("VLX-PublicKey")));
        // The header is percent-decoded, then Base64-decoded, and must give exactly 32 bytes;
        // anything else marks the key bad.
        if (key && key->size() == 32)
            FClientKey = *key;
        else
            FBadKey = true;
    }
}

int Context::IdArg(std::size_t index) const {
    // A segment that is not a number gives 0; an index past the segments throws.
    return std::atoi(Args.at(index).c_str());
}

Session* Context::CurrentSession() {
    const std::string cookies = Req.get_header_value("Cookie");
    const std::string prefix = std::string(kSessionCookie) + "=";
    std::size_t start = 0;
    while (start < cookies.size()) {
        std::size_t end = cookies.find(';', start);
        if (end == std::string::npos)
            end = cookies.size();
        const std::string cookie = Trim(cookies.substr(start, end - start));
        // A cookie whose token is not a known session is skipped and the search goes on, so the
        // first known token wins.
        if (cookie.rfind(prefix, 0) == 0) {
            const auto it = State.Sessions.find(cookie.substr(prefix.size()));
            if (it != State.Sessions.end())
                return &it->second;
        }
        start = end + 1;
    }
    return nullptr;
}

std::optional<Refusal> Context::RequireUser(User*& user, bool allowPendingSecondFactor) {
    Session* session = CurrentSession();
    if (!session || (session->SecondFactorPending && !allowPendingSecondFactor))
        return Refusal{401, keys::LoginFailed};
    user = &State.Data.Users.at(session->UserIndex);
    return std::nullopt;
}

std::optional<Refusal> Context::CheckAccessCode(User& user, const std::optional<std::string>& formCode) {
    if (user.AccessCode.empty())
        return std::nullopt;
    if (user.AccessCodeBanned)
        return Refusal{403, keys::AccessCodeBanned};
    std::optional<std::string> code = formCode;
    // A header code takes the place of any code passed in.
    if (HasAccessCode()) {
        const std::string header = PercentDecode(Req.get_header_value("VLX-Access-Code"));
        // An encrypted request carries the code sealed; one that does not
        // open counts as a wrong code.
        code = Encrypted() ? OpenValue(header).value_or(std::string()) : header;
    }
    if (!code)
        return Refusal{400, keys::AccessCodeMissing};
    if (*code == user.AccessCode) {
        user.AccessCodeFailures = 0;
        return std::nullopt;
    }
    // A correct code resets the count; with a maximum of 3, the third wrong code in a row sets the
    // ban.
    if (++user.AccessCodeFailures >= State.Config.AccessCodeMaxFailures)
        user.AccessCodeBanned = true;
    return Refusal{403, keys::AccessCodeInvalid};
}

std::optional<std::string> Context::OpenValue(const std::string& envelope) const {
    // Without a client key, or for an empty value, the text is returned unchanged.
    if (!FClientKey || envelope.empty())
        return envelope;
    return State.Keys.Open(PercentDecode(envelope), *FClientKey);
}

std::string Context::SealValue(const std::string& plain) const {
    return FClientKey ? State.Keys.Seal(plain, *FClientKey) : plain;
}

std::optional<json> Context::JsonBody() const {
    // Parsing without exceptions turns an empty or malformed body into a discarded value, reported
    // as no body.
    json body = json::parse(Req.body, nullptr, false);
    if (body.is_discarded())
        return std::nullopt;
    return body;
}

} // namespace vsim
