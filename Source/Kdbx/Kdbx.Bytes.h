#pragma once
// Byte buffers and a bounds-checked little-endian reader over them.

#include "Kdbx.Error.h"

#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Kdbx {

// Wiped when released; used for everything that holds keys or plaintext.
using TBytes = Botan::secure_vector<uint8_t>;
using TChars = Botan::secure_vector<char>;

inline uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t LoadLE64(const uint8_t* p) {
    return uint64_t(LoadLE32(p)) | uint64_t(LoadLE32(p + 4)) << 32;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Every read is checked against the end; running past it fails with the message given.
class TByteReader {
public:
    TByteReader(const uint8_t* data, size_t size, const char* shortMessage)
        : FData(data), FSize(size), FShortMessage(shortMessage) {}

    size_t Offset() const { return FOffset; }
    size_t Remaining() const { return FSize - FOffset; }
    const uint8_t* Current() const { return FData + FOffset; }

    const uint8_t* Take(size_t count) {
        if (count > Remaining())
            Fail(ekFormat, FShortMessage);
        const uint8_t* p = FData + FOffset;
        FOffset += count;
        return p;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t U32() { return LoadLE32(Take(4)); }
    uint64_t U64() { return LoadLE64(Take(8)); }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FOffset = 0;
    const char* FShortMessage;
};

} // namespace Kdbx
