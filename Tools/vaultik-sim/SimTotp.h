#pragma once
// Time-based one-time passwords (RFC 6238 over HMAC-SHA1, 30 s steps).

#include <cstdint>
#include <optional>
#include <string>

namespace vsim {

// RFC 4648 Base32 (case and padding ignored); none on a bad character.
std::optional<std::string> Base32Decode(const std::string& text);

// The code for one time step, zero-padded to the given number of digits.
std::string TotpCode(const std::string& key, std::int64_t unixSeconds, int digits = 6);

// Accepts the code of the current step and of one step either side, so a
// clock a little off still signs in.
bool TotpVerify(const std::string& base32Secret, const std::string& code, std::int64_t unixSeconds);

} // namespace vsim
