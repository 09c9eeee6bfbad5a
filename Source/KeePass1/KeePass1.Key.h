#pragma once
// The master key of a KDB file: password and key file combined, then transformed
// with the file's seed and rounds into the key of its contents.

#include <botan/secmem.h>

#include <cstdint>
#include <string>

namespace Kp1 {

// Wiped when released; used for everything that holds keys or plaintext.
using TBytes = Botan::secure_vector<uint8_t>;

// The 32 bytes of a key file: 32 raw bytes, 64 hex digits, else the SHA-256 of the file.
TBytes ReadKeyFile(const std::string& path);

// Password alone: its SHA-256. Key file alone: the key file's key. Both: the SHA-256
// of the password's hash followed by the key file's key.
// An empty password or key file path counts as not given; one of them must be.
TBytes MakeRawKey(const std::string& passwordBytes, const std::string& keyFilePath);

// SHA-256(masterSeed, SHA-256(rawKey encrypted `rounds` times with AES-256-ECB under transformSeed)).
TBytes MakeFinalKey(const TBytes& rawKey, const uint8_t* masterSeed, const uint8_t* transformSeed,
                    uint32_t rounds);

} // namespace Kp1
