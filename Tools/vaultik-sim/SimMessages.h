#pragma once
// Refusals in the server's error-body form, and its message tables.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsim {

// Message keys the server answers with.
namespace keys {
inline constexpr const char* LoginFailed = "login.failed";
inline constexpr const char* SecondFactorInvalid = "err.secondfactor.invalid";
inline constexpr const char* AccessCodeMissing = "AccessCodeValidator.missing";
inline constexpr const char* AccessCodeInvalid = "AccessCodeValidator.invalid.password";
inline constexpr const char* AccessCodeBanned = "AccessCode.banned";
inline constexpr const char* AccountDuplicate = "account.duplicate";
inline constexpr const char* SafeBoxDuplicate = "safebox.duplicate";
inline constexpr const char* SafeBoxNameExists = "safebox.name.exists";
inline constexpr const char* SafeBoxNotEmpty = "safebox.not.empty";
inline constexpr const char* NotFound = "object.notFound";
inline constexpr const char* AccessDenied = "access.denied";
inline constexpr const char* Invalid = "record.invalid";
inline constexpr const char* TagNotExists = "tag.notExists";
inline constexpr const char* TagCreateForbidden = "tag.create.forbidden";
inline constexpr const char* StringTooLong = "cfg.err.stringtoolong";
inline constexpr const char* DecryptFailed = "crypto.decrypt.failed";
inline constexpr const char* FileTooLarge = "file.tooLarge";
} // namespace keys

// One refusal: HTTP status, message key with its parameters, and the record
// the refusal is about (0 for none, sent as null).
struct Refusal {
    Refusal(int status, std::string key, std::vector<std::string> params = {}, int recordId = 0)
        : Status(status), Key(std::move(key)), Params(std::move(params)), RecordId(recordId) {}

    int Status;
    std::string Key;
    std::vector<std::string> Params;
    int RecordId;
};

// {"msg":[{"severity":"ERROR","message":"m:key[params]","translationKey":"","recordId":...}]}
std::string ErrorBody(const Refusal& refusal);

// The message table of "en", "cs", "de" or "fr"; none for another language.
std::optional<nlohmann::json> MessageTable(const std::string& language);

} // namespace vsim
