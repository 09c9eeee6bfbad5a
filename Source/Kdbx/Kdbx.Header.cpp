#include "Kdbx.Header.h"

#include <algorithm>
#include <array>
#include <map>

namespace Kdbx {
namespace {

constexpr uint32_t Signature1 = 0x9AA2D903;
constexpr uint32_t Signature2Kdbx = 0xB54BFB67;
constexpr uint32_t Signature2Kdb = 0xB54BFB65;

constexpr const char* ShortHeader = "The database header is truncated or damaged.";

using TUuid = std::array<uint8_t, 16>;

constexpr TUuid CipherAes = {0x31, 0xC1, 0xF2, 0xE6, 0xBF, 0x71, 0x43, 0x50,
                             0xBE, 0x58, 0x05, 0x21, 0x6A, 0xFC, 0x5A, 0xFF};
constexpr TUuid CipherChaCha20 = {0xD6, 0x03, 0x8A, 0x2B, 0x8B, 0x6F, 0x4C, 0xB5,
                                  0xA5, 0x24, 0x33, 0x9A, 0x31, 0xDB, 0xB5, 0x9A};
constexpr TUuid CipherTwofish = {0xAD, 0x68, 0xF2, 0x9F, 0x57, 0x6F, 0x4B, 0xB9,
                                 0xA3, 0x6A, 0xD4, 0x7A, 0xF9, 0x65, 0x34, 0x6C};
constexpr TUuid KdfAes = {0xC9, 0xD9, 0xF3, 0x9A, 0x62, 0x8A, 0x44, 0x60,
                          0xBF, 0x74, 0x0D, 0x08, 0xC1, 0x8A, 0x4F, 0xEA};
constexpr TUuid KdfArgon2d = {0xEF, 0x63, 0x6D, 0xDF, 0x8C, 0x29, 0x44, 0x4B,
                              0x91, 0xF7, 0xA9, 0xA4, 0x03, 0xE3, 0x0A, 0x0C};
constexpr TUuid KdfArgon2id = {0x9E, 0x29, 0x8B, 0x19, 0x56, 0xDB, 0x47, 0x73,
                               0xB2, 0x3D, 0xFC, 0x3E, 0xC6, 0xF0, 0xA1, 0xE6};

enum THeaderField : uint8_t {
    hfEnd = 0,
    hfCipherId = 2,
    hfCompression = 3,
    hfMasterSeed = 4,
    hfTransformSeed = 5,
    hfTransformRounds = 6,
    hfEncryptionIV = 7,
    hfProtectedStreamKey = 8,
    hfStreamStartBytes = 9,
    hfInnerStreamId = 10,
    hfKdfParameters = 11,
};

bool SameUuid(const TBytes& value, const TUuid& uuid) {
    return value.size() == uuid.size() && std::equal(uuid.begin(), uuid.end(), value.begin());
}

uint32_t FieldU32(const TBytes& value, const char* name) {
    if (value.size() != 4)
        Fail(ekFormat, std::string("The header field ") + name + " has a wrong size.");
    return LoadLE32(value.data());
}

uint64_t FieldU64(const TBytes& value, const char* name) {
    if (value.size() != 8)
        Fail(ekFormat, std::string("The header field ") + name + " has a wrong size.");
    return LoadLE64(value.data());
}

// KDBX 4 key-value list of typed items (the KDF parameters).
class TVariantDictionary {
public:
    explicit TVariantDictionary(const TBytes& data) {
        constexpr const char* Short = "The KDF parameters are truncated or damaged.";
        TByteReader reader(data.data(), data.size(), Short);
        if ((reader.U16() & 0xFF00) > 0x0100)
            Fail(ekUnsupported, "The KDF parameters have an unsupported version.");
        for (;;) {
            const uint8_t type = reader.U8();
            if (type == 0)
                break;
            const uint32_t nameSize = reader.U32();
            const uint8_t* name = reader.Take(nameSize);
            const uint32_t valueSize = reader.U32();
            const uint8_t* value = reader.Take(valueSize);
            FItems[std::string(reinterpret_cast<const char*>(name), nameSize)] = {
                type, TBytes(value, value + valueSize)};
        }
    }

    const TBytes* Find(const std::string& name, uint8_t type) const {
        auto it = FItems.find(name);
        if (it == FItems.end())
            return nullptr;
        if (it->second.first != type)
            Fail(ekFormat, "The KDF parameter " + name + " has a wrong type.");
        return &it->second.second;
    }
    const TBytes& Get(const std::string& name, uint8_t type) const {
        const TBytes* value = Find(name, type);
        if (!value)
            Fail(ekFormat, "The KDF parameter " + name + " is missing.");
        return *value;
    }

private:
    std::map<std::string, std::pair<uint8_t, TBytes>> FItems;
};

enum TVariantType : uint8_t { vtUInt32 = 0x04, vtUInt64 = 0x05, vtBytes = 0x42 };

TKdfParams ReadKdfParameters(const TBytes& data) {
    const TVariantDictionary dict(data);
    TKdfParams kdf;
    const TBytes& uuid = dict.Get("$UUID", vtBytes);
    if (SameUuid(uuid, KdfAes)) {
        kdf.FKind = TKdfKind::kdAesKdf;
        kdf.FIterations = FieldU64(dict.Get("R", vtUInt64), "R");
        kdf.FSalt = dict.Get("S", vtBytes);
        return kdf;
    }
    if (SameUuid(uuid, KdfArgon2d))
        kdf.FKind = TKdfKind::kdArgon2d;
    else if (SameUuid(uuid, KdfArgon2id))
        kdf.FKind = TKdfKind::kdArgon2id;
    else
        Fail(ekUnsupported, "The database uses an unknown key derivation function.");
    kdf.FSalt = dict.Get("S", vtBytes);
    kdf.FParallelism = FieldU32(dict.Get("P", vtUInt32), "P");
    kdf.FMemory = FieldU64(dict.Get("M", vtUInt64), "M");
    kdf.FIterations = FieldU64(dict.Get("I", vtUInt64), "I");
    kdf.FVersion = FieldU32(dict.Get("V", vtUInt32), "V");
    if (const TBytes* secret = dict.Find("K", vtBytes))
        kdf.FSecret = *secret;
    if (const TBytes* assoc = dict.Find("A", vtBytes))
        kdf.FAssocData = *assoc;
    return kdf;
}

TCipher ReadCipher(const TBytes& value) {
    if (SameUuid(value, CipherAes))
        return TCipher::ciAes256;
    if (SameUuid(value, CipherChaCha20))
        return TCipher::ciChaCha20;
    if (SameUuid(value, CipherTwofish))
        return TCipher::ciTwofish;
    Fail(ekUnsupported, "The database uses an unknown cipher.");
}

void Require(bool present, const char* name) {
    if (!present)
        Fail(ekFormat, std::string("The database header lacks the field ") + name + ".");
}

} // namespace

TKdbxHeader ReadHeader(const uint8_t* data, size_t size) {
    TByteReader reader(data, size, ShortHeader);
    if (size < 12)
        Fail(ekFormat, "The file is not a KeePass 2 database (KDBX).");
    const uint32_t sig1 = reader.U32();
    const uint32_t sig2 = reader.U32();
    if (sig1 == Signature1 && sig2 == Signature2Kdb)
        Fail(ekUnsupported, "The file is a KeePass 1 database (KDB), not KDBX.");
    if (sig1 != Signature1 || sig2 != Signature2Kdbx)
        Fail(ekFormat, "The file is not a KeePass 2 database (KDBX).");

    TKdbxHeader header;
    const uint32_t version = reader.U32();
    header.FMajor = uint16_t(version >> 16);
    header.FMinor = uint16_t(version & 0xFFFF);
    // 2.x (KeePass 2.00-2.19) is read as 3.x: same header and block stream.
    if (header.FMajor < 2 || header.FMajor > 4)
        Fail(ekUnsupported, "KDBX version " + std::to_string(header.FMajor) + "." +
                                std::to_string(header.FMinor) + " is not supported.");
    const bool v4 = header.FMajor == 4;

    bool haveCipher = false, haveCompression = false, haveSeed = false, haveKdf = false;
    bool haveTransformSeed = false, haveRounds = false;
    for (;;) {
        const uint8_t id = reader.U8();
        const uint32_t length = v4 ? reader.U32() : reader.U16();
        const uint8_t* p = reader.Take(length);
        const TBytes value(p, p + length);
        switch (id) {
        case hfEnd:
            header.FSize = reader.Offset();
            break;
        case hfCipherId:
            header.FCipher = ReadCipher(value);
            haveCipher = true;
            continue;
        case hfCompression: {
            const uint32_t flags = FieldU32(value, "Compression");
            if (flags > 1)
                Fail(ekUnsupported, "The database uses an unknown compression.");
            header.FGzip = flags == 1;
            haveCompression = true;
            continue;
        }
        case hfMasterSeed:
            if (value.size() != 32)
                Fail(ekFormat, "The header field MasterSeed has a wrong size.");
            header.FMasterSeed = value;
            haveSeed = true;
            continue;
        case hfTransformSeed:
            if (v4)
                continue;
            header.FKdf.FSalt = value;
            haveTransformSeed = true;
            continue;
        case hfTransformRounds:
            if (v4)
                continue;
            header.FKdf.FIterations = FieldU64(value, "TransformRounds");
            haveRounds = true;
            continue;
        case hfEncryptionIV:
            header.FIV = value;
            continue;
        case hfProtectedStreamKey:
            header.FProtectedStreamKey = value;
            continue;
        case hfStreamStartBytes:
            header.FStreamStartBytes = value;
            continue;
        case hfInnerStreamId:
            header.FInnerStreamId = FieldU32(value, "InnerRandomStreamID");
            continue;
        case hfKdfParameters:
            if (!v4)
                continue;
            header.FKdf = ReadKdfParameters(value);
            haveKdf = true;
            continue;
        default:
            // Comments, public custom data and fields of later versions do not change how it is read.
            continue;
        }
        break;
    }

    Require(haveCipher, "CipherID");
    Require(haveCompression, "CompressionFlags");
    Require(haveSeed, "MasterSeed");
    const size_t ivSize = header.FCipher == TCipher::ciChaCha20 ? 12 : 16;
    if (header.FIV.size() != ivSize)
        Fail(ekFormat, "The header field EncryptionIV has a wrong size.");
    if (v4) {
        Require(haveKdf, "KdfParameters");
    } else {
        Require(haveTransformSeed && haveRounds, "TransformSeed/TransformRounds");
        Require(header.FStreamStartBytes.size() == 32, "StreamStartBytes");
        Require(!header.FProtectedStreamKey.empty(), "ProtectedStreamKey");
        header.FKdf.FKind = TKdfKind::kdAesKdf;
    }
    return header;
}

} // namespace Kdbx
