#pragma once
// The one failure type inside the library; the C interface turns it into "Kind: message".

#include <stdexcept>
#include <string>

namespace Kdbx {

class TKdbxError : public std::runtime_error {
public:
    TKdbxError(std::string kind, const std::string& message)
        : std::runtime_error(message), FKind(std::move(kind)) {}

    const std::string& Kind() const { return FKind; }

private:
    std::string FKind;
};

// Kinds used in error texts.
inline constexpr const char* ekFormat = "FormatError";
inline constexpr const char* ekUnsupported = "UnsupportedFormat";
inline constexpr const char* ekCompositeKey = "InvalidCompositeKey";
inline constexpr const char* ekKeyFile = "KeyFileError";
inline constexpr const char* ekFile = "FileError";
inline constexpr const char* ekLimit = "ResourceLimit";
inline constexpr const char* ekCanceled = "Canceled";

// The message of a wrong password or key file; the caller looks for "composite key".
inline constexpr const char* WrongKeyMessage =
    "The composite key is invalid! Make sure the master password and key file are correct.";

[[noreturn]] inline void Fail(const char* kind, const std::string& message) {
    throw TKdbxError(kind, message);
}

} // namespace Kdbx
