/*
 * Checks time-based one-time codes: the Base32 secret is decoded to a key, TotpCode computes the
 * HMAC-SHA1 code for one 30-second step, and TotpVerify tries the step before, the current step
 * and the step after.
 */
#include "SimTotp.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace vsim {

std::optional<std::string> Base32Decode(const std::string& text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a';
        else if (c >= '2' && c <= '7')
            value = c - '2' + 26;
        else if (c == '=' || c == ' ' || c == '-')
            continue;
        else
            return std::nullopt;
        // Five bits are added per character and a byte is taken off the top once eight have
        // gathered. Trailing bits that make no full byte are dropped. For example, "MY" gives 12
        // and 24, which is 10 bits, so one byte 0x66 ("f") comes out.
        buffer = (buffer << 5) | static_cast<unsigned>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string TotpCode(const std::string& key, std::int64_t unixSeconds, int digits) {
    // The step counter is written as 8 big-endian bytes. For example, 59 seconds gives counter 1
    // and the message 00…01.
    std::uint64_t counter = static_cast<std::uint64_t>(unixSeconds / 30);
    unsigned char message[8];
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xFF);
        counter >>= 8;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message, sizeof message, digest,
         &digestLength);
    // The low nibble of the last digest byte picks 4 bytes. The top bit is masked off so the value
    // stays a non-negative 31-bit number.
    const int offset = digest[digestLength - 1] & 0x0F;
    const std::uint32_t binary = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                                 (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(digest[offset + 2]) << 8) | digest[offset + 3];
    std::uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    std::string code = std::to_string(binary % modulus);
    // The code is padded on the left with zeros to the full width. For example, a remainder of
    // 4321 with 6 digits gives "004321".
    return std::string(static_cast<std::size_t>(digits) - code.size(), '0') + code;
}

bool TotpVerify(const std::string& base32Secret, const std::string& code, std::int64_t unixSeconds) {
    const auto key = Base32Decode(base32Secret);
    // An undecodable or empty secret, or a code that is not exactly 6 characters, fails before any
    // HMAC is computed.
    if (!key || key->empty() || code.size() != 6)
        return false;
    for (int step = -1; step <= 1; ++step)
        if (TotpCode(*key, unixSeconds + step * 30) == code)
            return true;
    return false;
}

} // namespace vsim
