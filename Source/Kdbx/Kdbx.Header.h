#pragma once
// The outer header of a KDBX 2.x, 3.x or 4.x file.

#include "Kdbx.Bytes.h"

namespace Kdbx {

enum class TCipher { ciAes256, ciChaCha20, ciTwofish };
enum class TKdfKind { kdAesKdf, kdArgon2d, kdArgon2id };

struct TKdfParams {
    TKdfKind FKind = TKdfKind::kdAesKdf;
    TBytes FSalt;               // AES-KDF: the seed
    uint64_t FIterations = 0;   // AES-KDF: rounds
    uint64_t FMemory = 0;       // Argon2, bytes
    uint32_t FParallelism = 0;  // Argon2
    uint32_t FVersion = 0;      // Argon2
    TBytes FSecret, FAssocData; // Argon2, optional
};

struct TKdbxHeader {
    uint16_t FMajor = 0;
    uint16_t FMinor = 0;
    TCipher FCipher = TCipher::ciAes256;
    bool FGzip = false;
    TBytes FMasterSeed;
    TBytes FIV;
    TKdfParams FKdf;
    // KDBX 2.x and 3.x only; KDBX 4 keeps these in the inner header.
    TBytes FProtectedStreamKey;
    TBytes FStreamStartBytes;
    uint32_t FInnerStreamId = 0;
    // Bytes from the signature to the end of the header's last field.
    size_t FSize = 0;
};

// Reads and checks the header at the start of the file; fails with a clear error.
TKdbxHeader ReadHeader(const uint8_t* data, size_t size);

} // namespace Kdbx
