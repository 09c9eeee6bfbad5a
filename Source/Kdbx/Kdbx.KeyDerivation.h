#pragma once
// Turns the composite key into the 32-byte transformed key (AES-KDF or Argon2).

#include "Kdbx.Cancel.h"
#include "Kdbx.Header.h"

namespace Kdbx {

// Limits that keep a hostile or damaged header from hanging the caller or exhausting memory.
// Each allows about a minute of work here (Botan runs Argon2 on one thread), far above
// what the common clients choose.
inline constexpr uint64_t MaxAesKdfRounds = 1'000'000'000;
inline constexpr uint64_t MaxArgon2Memory = 4ull << 30; // bytes
inline constexpr uint64_t MaxArgon2Work = 16ull << 30;  // memory (bytes) times iterations
inline constexpr uint32_t MaxArgon2Parallelism = 256;

// AES-KDF looks at cancel every few milliseconds. Argon2 runs in one call of Botan, which
// cannot be interrupted: cancel is looked at before and after it only.
TBytes TransformKey(const TBytes& compositeKey, const TKdfParams& kdf,
                    const TCancelFlag& cancel = TCancelFlag());

} // namespace Kdbx
