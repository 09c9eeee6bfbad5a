#include "Kdbx.KeyDerivation.h"

#include <botan/argon2.h>
#include <botan/block_cipher.h>
#include <botan/hash.h>

#include <algorithm>

namespace Kdbx {
namespace {

// Rounds between two looks at the cancel flag: about a millisecond of work.
constexpr uint64_t RoundsPerCancelCheck = 1 << 16;

TBytes AesKdf(const TBytes& compositeKey, const TKdfParams& kdf, const TCancelFlag& cancel) {
    if (kdf.FSalt.size() != 32)
        Fail(ekFormat, "The AES-KDF seed has a wrong size.");
    if (kdf.FIterations > MaxAesKdfRounds)
        Fail(ekLimit, "The database asks for " + std::to_string(kdf.FIterations) +
                          " AES-KDF rounds; at most " + std::to_string(MaxAesKdfRounds) + " are allowed.");
    auto aes = Botan::BlockCipher::create_or_throw("AES-256");
    aes->set_key(kdf.FSalt);
    TBytes key = compositeKey;
    // Both 16-byte halves are encrypted in ECB mode, round after round.
    for (uint64_t done = 0; done < kdf.FIterations;) {
        cancel.Check();
        const uint64_t end = std::min(kdf.FIterations, done + RoundsPerCancelCheck);
        for (; done < end; ++done)
            aes->encrypt_n(key.data(), key.data(), 2);
    }
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(key);
    return hash->final();
}

TBytes Argon2(const TBytes& compositeKey, const TKdfParams& kdf) {
    if (kdf.FVersion != 0x13)
        Fail(ekUnsupported, "Argon2 version " + std::to_string(kdf.FVersion) + " is not supported.");
    const uint64_t memoryKiB = kdf.FMemory / 1024;
    if (kdf.FParallelism < 1 || kdf.FParallelism > MaxArgon2Parallelism || kdf.FIterations < 1 ||
        memoryKiB < 8ull * kdf.FParallelism || kdf.FSalt.size() < 8)
        Fail(ekFormat, "The Argon2 parameters are invalid.");
    if (kdf.FMemory > MaxArgon2Memory)
        Fail(ekLimit, "The database asks for " + std::to_string(kdf.FMemory >> 20) +
                          " MiB of Argon2 memory; at most " + std::to_string(MaxArgon2Memory >> 20) +
                          " MiB are allowed.");
    if (kdf.FIterations > MaxArgon2Work / kdf.FMemory)
        Fail(ekLimit, "The database asks for " + std::to_string(kdf.FIterations) +
                          " Argon2 iterations over " + std::to_string(kdf.FMemory >> 20) +
                          " MiB; that would take too long.");
    const uint8_t family = kdf.FKind == TKdfKind::kdArgon2d ? 0 : 2;
    TBytes key(32);
    Botan::argon2(key.data(), key.size(), reinterpret_cast<const char*>(compositeKey.data()),
                  compositeKey.size(), kdf.FSalt.data(), kdf.FSalt.size(), kdf.FSecret.data(),
                  kdf.FSecret.size(), kdf.FAssocData.data(), kdf.FAssocData.size(), family, kdf.FParallelism,
                  size_t(memoryKiB), size_t(kdf.FIterations));
    return key;
}

} // namespace

TBytes TransformKey(const TBytes& compositeKey, const TKdfParams& kdf, const TCancelFlag& cancel) {
    cancel.Check();
    if (kdf.FKind == TKdfKind::kdAesKdf)
        return AesKdf(compositeKey, kdf, cancel);
    TBytes key = Argon2(compositeKey, kdf);
    cancel.Check();
    return key;
}

} // namespace Kdbx
