#include "Kdbx.Payload.h"

#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>
#include <botan/stream_cipher.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Kdbx {
namespace {

constexpr const char* Truncated = "The database is truncated or damaged.";

TBytes BlockHmacKey(uint64_t index, const TBytes& hmacKey) {
    auto sha512 = Botan::HashFunction::create_or_throw("SHA-512");
    uint8_t le[8];
    StoreLE64(le, index);
    sha512->update(le, sizeof le);
    sha512->update(hmacKey);
    return sha512->final();
}

bool HmacMatches(Botan::MessageAuthenticationCode& mac, uint64_t index, const TBytes& hmacKey,
                 const uint8_t* prefix, size_t prefixSize, const uint8_t* data, size_t size,
                 const uint8_t* expected) {
    mac.set_key(BlockHmacKey(index, hmacKey));
    mac.update(prefix, prefixSize);
    mac.update(data, size);
    const TBytes actual = mac.final();
    return Botan::constant_time_compare(actual.data(), expected, actual.size());
}

// The size the gzip trailer states, so that the output is allocated once. It is only a
// hint: the trailer keeps the size modulo 4 GiB, and a damaged one may say anything, so
// it is held within what deflate can produce from this input.
size_t ExpectedGunzipSize(const TBytes& compressed) {
    constexpr size_t MaxDeflateRatio = 1032;
    constexpr size_t TrailerBytes = 8;
    size_t stated = 0;
    if (compressed.size() >= TrailerBytes)
        stated = LoadLE32(compressed.data() + compressed.size() - 4);
    constexpr size_t Slack = 4096; // room for inflate to see the end without a second buffer
    return std::min({stated + Slack, compressed.size() * MaxDeflateRatio + Slack, MaxPayloadSize});
}

} // namespace

TBytes ReadKdbx4Body(const uint8_t* file, size_t fileSize, const TKdbxHeader& header, const TBytes& hmacKey) {
    TByteReader reader(file, fileSize, Truncated);
    reader.Take(header.FSize);
    const uint8_t* storedHash = reader.Take(32);
    const uint8_t* storedHmac = reader.Take(32);

    auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    sha256->update(file, header.FSize);
    if (!Botan::constant_time_compare(sha256->final().data(), storedHash, 32))
        Fail(ekFormat, "The database header is damaged (its hash does not match).");

    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    if (!HmacMatches(*mac, UINT64_MAX, hmacKey, nullptr, 0, file, header.FSize, storedHmac))
        Fail(ekCompositeKey, WrongKeyMessage);

    TBytes body;
    for (uint64_t index = 0;; ++index) {
        const uint8_t* blockHmac = reader.Take(32);
        const uint8_t* sizeBytes = reader.Take(4);
        const uint32_t size = LoadLE32(sizeBytes);
        if (size > INT32_MAX)
            Fail(ekFormat, Truncated);
        const uint8_t* data = reader.Take(size);
        uint8_t prefix[12];
        StoreLE64(prefix, index);
        std::copy(sizeBytes, sizeBytes + 4, prefix + 8);
        if (!HmacMatches(*mac, index, hmacKey, prefix, sizeof prefix, data, size, blockHmac))
            Fail(ekFormat,
                 "The database is damaged: block " + std::to_string(index) + " fails its HMAC check.");
        if (size == 0)
            break;
        body.insert(body.end(), data, data + size);
    }
    return body;
}

void DecryptPayload(TCipher cipher, const TBytes& key, const TBytes& iv, TBytes& data) {
    if (cipher == TCipher::ciChaCha20) {
        auto chacha = Botan::StreamCipher::create_or_throw("ChaCha(20)");
        chacha->set_key(key);
        chacha->set_iv(iv.data(), iv.size());
        chacha->cipher1(data.data(), data.size());
        return;
    }
    if (data.empty() || data.size() % 16 != 0)
        Fail(ekFormat, Truncated);
    const char* name = cipher == TCipher::ciAes256 ? "AES-256/CBC/NoPadding" : "Twofish/CBC/NoPadding";
    auto mode = Botan::Cipher_Mode::create_or_throw(name, Botan::DECRYPTION);
    mode->set_key(key);
    mode->start(iv);
    mode->process(data.data(), data.size());
}

void RemovePadding(TCipher cipher, TBytes& data) {
    if (cipher == TCipher::ciChaCha20)
        return;
    const size_t pad = data.empty() ? 0 : data.back();
    if (pad < 1 || pad > 16 || pad > data.size())
        Fail(ekFormat, "The database is damaged (wrong padding).");
    for (size_t i = data.size() - pad; i < data.size(); ++i)
        if (data[i] != pad)
            Fail(ekFormat, "The database is damaged (wrong padding).");
    data.resize(data.size() - pad);
}

TBytes ReadKdbx3Blocks(const TBytes& plain, const TBytes& streamStartBytes) {
    if (plain.size() < 32 || !Botan::constant_time_compare(plain.data(), streamStartBytes.data(), 32))
        Fail(ekCompositeKey, WrongKeyMessage);
    TByteReader reader(plain.data() + 32, plain.size() - 32, Truncated);
    auto sha256 = Botan::HashFunction::create_or_throw("SHA-256");
    TBytes content;
    content.reserve(reader.Remaining());
    for (uint32_t index = 0;; ++index) {
        if (reader.U32() != index)
            Fail(ekFormat, "The database is damaged: block " + std::to_string(index) + " is out of order.");
        const uint8_t* hash = reader.Take(32);
        const uint32_t size = reader.U32();
        if (size > INT32_MAX)
            Fail(ekFormat, Truncated);
        const uint8_t* data = reader.Take(size);
        if (size == 0) {
            if (!std::all_of(hash, hash + 32, [](uint8_t b) { return b == 0; }))
                Fail(ekFormat, "The database is damaged: the last block has a wrong hash.");
            break;
        }
        sha256->update(data, size);
        if (!Botan::constant_time_compare(sha256->final().data(), hash, 32))
            Fail(ekFormat,
                 "The database is damaged: block " + std::to_string(index) + " fails its hash check.");
        content.insert(content.end(), data, data + size);
    }
    return content;
}

Oxa::WipedLargeBytes Gunzip(const TBytes& compressed) {
    struct TInflater {
        z_stream FStream{};
        ~TInflater() { inflateEnd(&FStream); }
    } inflater;
    z_stream& zs = inflater.FStream;
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    Oxa::WipedLargeBytes out(ExpectedGunzipSize(compressed));
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = uInt(compressed.size()); // the file size limit keeps this below 4 GiB
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (out.Size() == out.Capacity()) {
            if (out.Capacity() >= MaxPayloadSize)
                Fail(ekLimit,
                     "The database content is larger than " + std::to_string(MaxPayloadSize >> 20) + " MiB.");
            Oxa::WipedLargeBytes larger(std::min(MaxPayloadSize, out.Capacity() * 2));
            std::memcpy(larger.Data(), out.Data(), out.Size());
            larger.Resize(out.Size());
            out = std::move(larger);
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.Data() + out.Size());
        zs.avail_out = uInt(std::min<size_t>(out.Capacity() - out.Size(), UINT32_MAX));
        const size_t before = zs.avail_out;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.Resize(out.Size() + before - zs.avail_out);
    }
    if (rc != Z_STREAM_END)
        Fail(ekFormat, "The database is damaged (its compressed content cannot be read).");
    return out;
}

TPayload::TPayload(TBytes body, bool compressed) : FCompressed(compressed) {
    if (compressed)
        FUnpacked = Gunzip(body); // the compressed body is wiped on return
    else
        FBody = std::move(body);
}

std::span<const uint8_t> TPayload::Bytes() const {
    if (FCompressed)
        return {reinterpret_cast<const uint8_t*>(FUnpacked.Data()), FUnpacked.Size()};
    return {FBody.data(), FBody.size()};
}

TInnerHeader ReadInnerHeader(std::span<const uint8_t> payload) {
    constexpr const char* Short = "The database's inner header is truncated or damaged.";
    TByteReader reader(payload.data(), payload.size(), Short);
    TInnerHeader inner;
    for (;;) {
        const uint8_t id = reader.U8();
        const uint32_t size = reader.U32();
        const size_t offset = reader.Offset();
        const uint8_t* data = reader.Take(size);
        if (id == 0)
            break;
        if (id == 1) {
            if (size != 4)
                Fail(ekFormat, Short);
            inner.FStreamId = LoadLE32(data);
        } else if (id == 2) {
            inner.FStreamKey.assign(data, data + size);
        } else if (id == 3) {
            if (size < 1)
                Fail(ekFormat, Short);
            inner.FBinaries.push_back({offset + 1, size - 1});
        }
    }
    inner.FXmlOffset = reader.Offset();
    return inner;
}

} // namespace Kdbx
