#include "KeePass1.Key.h"

#include "KeePass1.Error.h"

#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <botan/hex.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace Kp1 {
namespace {

bool IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

[[noreturn]] void FailKeyFile(const std::string& path, const std::string& why) {
    Fail(KP1_ERROR_INVALID_KEYFILE, "Cannot read the key file \"" + path + "\": " + why);
}

} // namespace

TBytes ReadKeyFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        FailKeyFile(path, std::strerror(errno));
    // Only the first 65 bytes decide the form; the rest is hashed as it streams by.
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    TBytes head(65);
    file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(file.gcount()));
    if (file.bad())
        FailKeyFile(path, std::strerror(errno));
    if (file.eof()) {
        if (head.size() == 32)
            return head;
        if (head.size() == 64 && std::all_of(head.begin(), head.end(), IsHexDigit))
            return Botan::hex_decode_locked(reinterpret_cast<const char*>(head.data()), head.size());
    }
    hash->update(head);
    TBytes chunk(64 * 1024);
    while (file) {
        file.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size()));
        hash->update(chunk.data(), size_t(file.gcount()));
    }
    if (file.bad())
        FailKeyFile(path, std::strerror(errno));
    return hash->final();
}

TBytes MakeRawKey(const std::string& passwordBytes, const std::string& keyFilePath) {
    if (passwordBytes.empty() && keyFilePath.empty())
        Fail(KP1_ERROR_INVALID_PARAM, "Neither a master password nor a key file was given.");
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    TBytes passwordHash;
    if (!passwordBytes.empty()) {
        hash->update(passwordBytes);
        passwordHash = hash->final();
    }
    if (keyFilePath.empty())
        return passwordHash;
    TBytes fileKey = ReadKeyFile(keyFilePath);
    if (passwordHash.empty())
        return fileKey;
    hash->update(passwordHash);
    hash->update(fileKey);
    return hash->final();
}

TBytes MakeFinalKey(const TBytes& rawKey, const uint8_t* masterSeed, const uint8_t* transformSeed,
                    uint32_t rounds) {
    if (rounds > KP1_MAX_KEY_ROUNDS)
        Fail(KP1_ERROR_RESOURCE_LIMIT, "The database asks for " + std::to_string(rounds) +
                                           " key rounds; at most " + std::to_string(KP1_MAX_KEY_ROUNDS) +
                                           " are allowed.");
    auto aes = Botan::BlockCipher::create_or_throw("AES-256");
    aes->set_key(transformSeed, 32);
    TBytes key = rawKey;
    // Both 16-byte halves are encrypted on their own (ECB), round after round.
    for (uint32_t round = 0; round < rounds; ++round)
        aes->encrypt_n(key.data(), key.data(), 2);
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(key);
    const TBytes transformed = hash->final();
    hash->update(masterSeed, 16);
    hash->update(transformed);
    return hash->final();
}

} // namespace Kp1
