#pragma once
// Records and boxes between the store and the wire: reading a request body
// (plain or client-encrypted) and writing answers (encrypted for the client's
// key when its request asked for encryption).

#include "SimContext.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vsim {

bool IsRecordTemplate(const std::string& name);

// A record body after decryption: its type name, the plain fields (tags as an
// array of names) and the file content when the body carried one.
struct IncomingRecord {
    std::string Template;
    nlohmann::json Fields = nlohmann::json::object();
    std::optional<std::string> Content;
};

// The request's body as a record; a missing or malformed body is refused.
std::optional<Refusal> ReadIncomingRecord(const Context& ctx, IncomingRecord& out);

// Checks lengths of the texts against the configured limits.
std::optional<Refusal> CheckTextLengths(const Settings& settings, const nlohmann::json& fields);

// The record as the server sends it. Without secret fields it carries what a
// listing shows; with them it adds the attributes. File sizes go out for
// files when asked.
nlohmann::json RecordToWire(const Context& ctx, const Record& record, bool secretFields, bool fileSize);

nlohmann::json BoxToWire(const Store& store, const Box& box, const User& user, bool recordsCount,
                         bool externalFilesPath);

} // namespace vsim
