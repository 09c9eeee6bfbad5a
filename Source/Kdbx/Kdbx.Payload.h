#pragma once
// From the encrypted file body to the plain payload: block streams, decryption,
// decompression and the KDBX 4 inner header.

#include "Kdbx.Header.h"
#include "Oxa.LargeBlock.h"

#include <span>
#include <vector>

namespace Kdbx {

// The decompressed payload must not grow beyond this.
inline constexpr size_t MaxPayloadSize = size_t(1) << 30;

struct TSpan {
    size_t FOffset = 0;
    size_t FSize = 0;
};

// KDBX 4: checks the header's SHA-256 and HMAC (a wrong HMAC means a wrong key) and
// returns the ciphertext joined from the HMAC-checked blocks that follow.
TBytes ReadKdbx4Body(const uint8_t* file, size_t fileSize, const TKdbxHeader& header, const TBytes& hmacKey);

// Decrypts in place; block-cipher padding is left for RemovePadding.
void DecryptPayload(TCipher cipher, const TBytes& key, const TBytes& iv, TBytes& data);
void RemovePadding(TCipher cipher, TBytes& data);

// KDBX 3: checks the stream start bytes (a mismatch means a wrong key) and returns the
// content of the hash-checked blocks that follow them.
TBytes ReadKdbx3Blocks(const TBytes& plain, const TBytes& streamStartBytes);

// Into a block of its own, sized by the gzip trailer.
Oxa::WipedLargeBytes Gunzip(const TBytes& compressed);

// The plain payload: the decrypted body, or what it unpacks to when it is compressed.
class TPayload {
public:
    TPayload(TBytes body, bool compressed);
    std::span<const uint8_t> Bytes() const;

private:
    TBytes FBody;
    Oxa::WipedLargeBytes FUnpacked;
    bool FCompressed;
};

struct TInnerHeader {
    uint32_t FStreamId = 0;
    TBytes FStreamKey;
    std::vector<TSpan> FBinaries; // attachment contents within the payload, flag byte skipped
    size_t FXmlOffset = 0;
};

TInnerHeader ReadInnerHeader(std::span<const uint8_t> payload);

} // namespace Kdbx
