/*
 * Text helpers the server uses to parse request targets and form bodies, to encode file contents
 * as Base64 through libsodium, to compare text without ASCII case, to give UTC times and to split
 * tag lists. Each function is stateless and works on copies of its input.
 */
#include "SimText.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vsim {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two more characters and both must be hex digits. Otherwise the "%" is
        // copied literally, so "%4" or "%zz" passes through unchanged.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

// Empty pairs, such as those from an empty body or a trailing "&", are skipped. emplace keeps the
// first value of a repeated name, so "a=1&a=2&b" gives a="1" and b="".
std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> form;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            const std::string name = PercentDecode(pair.substr(0, eq), true);
            const std::string value = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1), true);
            form.emplace(name, value);
        }
        start = end + 1;
    }
    return form;
}

std::vector<std::string> SplitPath(const std::string& target) {
    // The query is dropped before splitting. Empty segments are skipped, so "//a/" gives ["a"].
    const std::string path = target.substr(0, target.find('?'));
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            segments.push_back(PercentDecode(path.substr(start, end - start)));
        start = end + 1;
    }
    return segments;
}

std::string ToBase64(const std::string& bytes) {
    // The length libsodium reports includes a terminating zero, so an empty input still gets a
    // size of 1 before the resize.
    const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(size, '\0');
    sodium_bin2base64(out.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(size - 1); // drop the terminating zero
    return out;
}

std::optional<std::string> FromBase64(const std::string& text) {
    // Decoded bytes never outnumber the Base64 characters, so a buffer the size of the text is
    // large enough.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c < 128 ? static_cast<char>(std::tolower(c)) : c; });
    return text;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return AsciiLower(text).find(AsciiLower(part)) != std::string::npos;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text made only of whitespace trims to empty.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string ServerTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    // The fixed format needs 19 characters plus the zero, which 32 bytes hold.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// For example, a, "b c" d gives ["a", "b c", "d"], and "x""y" gives x"y. A pair of quotes with
// nothing inside adds no tag, because flush drops an empty current. An unclosed quote runs to the
// end of the text.
std::vector<std::string> SplitTagText(const std::string& text) {
    std::vector<std::string> tags;
    std::string current;
    bool quoted = false;
    bool any = false;
    auto flush = [&] {
        if (any && !current.empty())
            tags.push_back(current);
        current.clear();
        any = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',' || c == ' ') {
            flush();
        } else {
            current += c;
            any = true;
        }
    }
    flush();
    return tags;
}

} // namespace vsim
