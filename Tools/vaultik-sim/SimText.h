#pragma once
// Text helpers of the server: escapes, forms, Base64 and clock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsim {

// Decodes %XX escapes; with plusIsSpace a "+" becomes a space (form bodies).
std::string PercentDecode(const std::string& text, bool plusIsSpace = false);

// name=value pairs joined by "&"; the first pair of a name wins.
std::map<std::string, std::string> ParseForm(const std::string& body);

// The path of a request target split at "/" and each segment decoded, so an
// escaped "/" inside a segment stays part of it.
std::vector<std::string> SplitPath(const std::string& target);

std::string ToBase64(const std::string& bytes);
std::optional<std::string> FromBase64(const std::string& text);

std::string AsciiLower(std::string text);
bool ContainsNoCase(const std::string& text, const std::string& part);
std::string Trim(const std::string& text);

// Milliseconds since 1970-01-01 UTC.
std::int64_t NowMs();
// "yyyy-mm-dd hh:mm:ss" in UTC.
std::string ServerTimeText();

// The comma text of a tag list: splits at commas and at spaces outside double
// quotes, removes the quotes (a doubled quote inside stands for one).
std::vector<std::string> SplitTagText(const std::string& text);

} // namespace vsim
