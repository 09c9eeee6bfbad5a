#pragma once
// Turns the composite key into the 32-byte transformed key (AES-KDF or Argon2).

#include "Kdbx.Header.h"

namespace Kdbx {

// Limits that keep a hostile or damaged header from hanging the caller or exhausting memory.
inline constexpr uint64_t MaxAesKdfRounds = 1'000'000'000;
inline constexpr uint64_t MaxArgon2Memory = 4ull << 30; // bytes
inline constexpr uint64_t MaxArgon2Work = 64ull << 30;  // memory (bytes) times iterations
inline constexpr uint32_t MaxArgon2Parallelism = 256;

TBytes TransformKey(const TBytes& compositeKey, const TKdfParams& kdf);

} // namespace Kdbx
