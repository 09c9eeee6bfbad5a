#include "KeePass1.Database.h"

#include "KeePass1.Error.h"

#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/system_rng.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace Kp1 {
namespace {

constexpr uint32_t Signature1 = 0x9AA2D903;
constexpr uint32_t Signature2 = 0xB54BFB65;
constexpr uint32_t FlagRijndael = 2;
constexpr uint32_t FlagArcFour = 4;
constexpr uint32_t FlagTwofish = 8;
// Versions 3.x share one layout; the minor number only marked additions.
constexpr uint32_t VersionMask = 0xFFFFFF00;
constexpr uint32_t Version3 = 0x00030000;
constexpr size_t HeaderSize = 124;
// Type, size and nothing else: the smallest group or entry there can be.
constexpr size_t SmallestRecord = 6;
constexpr uint16_t FieldEnd = 0xFFFF;

uint32_t LoadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// KDB's 5-byte packed date and time.
KP1_TIME UnpackTime(const uint8_t* p) {
    KP1_TIME time{};
    time.shYear = uint16_t(p[0] << 6 | p[1] >> 2);
    time.btMonth = uint8_t((p[1] & 0x03) << 2 | p[2] >> 6);
    time.btDay = uint8_t(p[2] >> 1 & 0x1F);
    time.btHour = uint8_t((p[2] & 0x01) << 4 | p[3] >> 4);
    time.btMinute = uint8_t((p[3] & 0x0F) << 2 | p[4] >> 6);
    time.btSecond = uint8_t(p[4] & 0x3F);
    return time;
}

TBytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        Fail(KP1_ERROR_NO_FILE_ACCESS_READ, "Cannot open \"" + path + "\": " + std::strerror(errno));
    const std::streamoff size = file.tellg();
    if (size < 0)
        Fail(KP1_ERROR_FILE_ERROR_READ, "Cannot read \"" + path + "\".");
    if (uint64_t(size) > KP1_MAX_FILE_SIZE)
        Fail(KP1_ERROR_RESOURCE_LIMIT,
             "The file is larger than " + std::to_string(KP1_MAX_FILE_SIZE >> 20) + " MiB; it is not read.");
    if (size_t(size) < HeaderSize)
        Fail(KP1_ERROR_INVALID_FILESIZE, "The file is too short to be a KeePass 1 database.");
    file.seekg(0);
    TBytes content(static_cast<size_t>(size));
    if (!file.read(reinterpret_cast<char*>(content.data()), size))
        Fail(KP1_ERROR_FILE_ERROR_READ, "Cannot read \"" + path + "\": " + std::strerror(errno));
    return content;
}

// Checked reads over the decrypted contents; running past the end means damage.
class TFieldReader {
public:
    TFieldReader(uint8_t* data, size_t size) : FData(data), FSize(size) {}

    size_t Remaining() const { return FSize - FOffset; }
    // The next field's type, size and data.
    uint16_t Next(uint32_t& size, uint8_t*& data) {
        if (Remaining() < SmallestRecord)
            Fail(KP1_ERROR_INVALID_FILESTRUCTURE, StructureMessage);
        const uint16_t type = uint16_t(FData[FOffset] | FData[FOffset + 1] << 8);
        size = LoadLE32(FData + FOffset + 2);
        FOffset += SmallestRecord;
        if (size > Remaining())
            Fail(KP1_ERROR_INVALID_FILESTRUCTURE, StructureMessage);
        data = FData + FOffset;
        FOffset += size;
        return type;
    }

private:
    uint8_t* FData;
    size_t FSize;
    size_t FOffset = 0;
};

void ExpectSize(uint32_t size, uint32_t expected) {
    if (size != expected)
        Fail(KP1_ERROR_INVALID_FILESTRUCTURE, StructureMessage);
}

// Fields of a fixed size; any other size is damage.
uint32_t U32Field(uint32_t size, const uint8_t* data) {
    ExpectSize(size, 4);
    return LoadLE32(data);
}

KP1_TIME TimeField(uint32_t size, const uint8_t* data) {
    ExpectSize(size, 5);
    return UnpackTime(data);
}

bool Equals(const char* text, const char* expected) {
    return text && std::strcmp(text, expected) == 0;
}

// Entries where KeePass clients keep their own state (tree state, custom icons and
// the like). KeePass 1 hides them; so does this library.
bool IsMetaStream(const KP1_ENTRY& entry) {
    return entry.pBinaryData && entry.uBinaryDataLen > 0 && entry.pszAdditional && *entry.pszAdditional &&
           Equals(entry.pszBinaryDesc, "bin-stream") && Equals(entry.pszTitle, "Meta-Info") &&
           Equals(entry.pszUserName, "SYSTEM") && Equals(entry.pszURL, "$") && entry.uImageId == 0;
}

} // namespace

TDatabase::TDatabase(const std::string& path, const TBytes& rawKey) : FContents(ReadFile(path)) {
    const uint8_t* header = FContents.data();
    if (LoadLE32(header) != Signature1 || LoadLE32(header + 4) != Signature2)
        Fail(KP1_ERROR_INVALID_FILESIGNATURE, "The file is not a KeePass 1 database.");
    const uint32_t flags = LoadLE32(header + 8);
    const uint32_t version = LoadLE32(header + 12);
    if ((version & VersionMask) != Version3)
        Fail(KP1_ERROR_UNSUPPORTED, "The database format version " + std::to_string(version >> 16) + "." +
                                        std::to_string(version & 0xFFFF) + " is not supported.");
    const uint8_t* masterSeed = header + 16;
    const uint8_t* iv = header + 32;
    const uint32_t groupCount = LoadLE32(header + 48);
    const uint32_t entryCount = LoadLE32(header + 52);
    const uint8_t* contentHash = header + 56;
    const uint8_t* transformSeed = header + 88;
    const uint32_t rounds = LoadLE32(header + 120);

    const char* cipher = nullptr;
    if (flags & FlagRijndael)
        cipher = "AES-256/CBC/NoPadding";
    else if (flags & FlagTwofish)
        cipher = "Twofish/CBC/NoPadding";
    else if (flags & FlagArcFour)
        Fail(KP1_ERROR_UNSUPPORTED, "Databases encrypted with ArcFour are not supported.");
    else
        Fail(KP1_ERROR_INVALID_FILEHEADER, "The database header names no cipher.");

    const size_t encryptedSize = FContents.size() - HeaderSize;
    if (encryptedSize == 0 || encryptedSize % 16 != 0)
        Fail(KP1_ERROR_INVALID_FILESIZE, "The database is truncated or damaged: its contents are not whole "
                                         "cipher blocks.");
    // Each group and entry takes at least one field; more than fit is damage.
    if (groupCount > encryptedSize / SmallestRecord || entryCount > encryptedSize / SmallestRecord)
        Fail(KP1_ERROR_INVALID_FILEHEADER, "The database header announces more groups or entries than the "
                                           "file can hold.");

    const TBytes key = MakeFinalKey(rawKey, masterSeed, transformSeed, rounds);
    auto mode = Botan::Cipher_Mode::create_or_throw(cipher, Botan::DECRYPTION);
    mode->set_key(key);
    mode->start(iv, 16);
    uint8_t* contents = FContents.data() + HeaderSize;
    mode->process(contents, encryptedSize);

    // PKCS#7 padding; a wrong key almost never leaves a valid one.
    const uint8_t padding = contents[encryptedSize - 1];
    bool padded = padding >= 1 && padding <= 16;
    for (size_t i = 1; padded && i <= padding; ++i)
        padded = contents[encryptedSize - i] == padding;
    if (!padded)
        Fail(KP1_ERROR_INVALID_KEY, WrongKeyMessage);
    const size_t size = encryptedSize - padding;
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(contents, size);
    if (!Botan::same_mem(hash->final().data(), contentHash, 32))
        Fail(KP1_ERROR_INVALID_KEY, WrongKeyMessage);

    Parse(HeaderSize, size, groupCount, entryCount);
    LinkGroups();
    MakeLockPad();
    for (TEntry& entry : FEntries)
        SetLocked(entry, true);
}

char* TDatabase::Text(uint8_t* data, uint32_t size) {
    if (size > 0 && data[size - 1] == 0)
        return reinterpret_cast<char*>(data);
    TBytes& copy = FCopies.emplace_back(data, data + size);
    copy.push_back(0);
    return reinterpret_cast<char*>(copy.data());
}

void TDatabase::Parse(size_t offset, size_t size, uint32_t groupCount, uint32_t entryCount) {
    static const char Empty[] = "";
    TFieldReader reader(FContents.data() + offset, size);
    uint32_t fieldSize = 0;
    uint8_t* data = nullptr;

    FGroups.reserve(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g) {
        KP1_GROUP group{};
        group.pszGroupName = Empty;
        for (uint16_t type = 0; (type = reader.Next(fieldSize, data)) != FieldEnd;) {
            switch (type) {
            case 0x0001:
                group.uGroupId = U32Field(fieldSize, data);
                break;
            case 0x0002:
                group.pszGroupName = Text(data, fieldSize);
                break;
            case 0x0003:
                group.tCreation = TimeField(fieldSize, data);
                break;
            case 0x0004:
                group.tLastMod = TimeField(fieldSize, data);
                break;
            case 0x0005:
                group.tLastAccess = TimeField(fieldSize, data);
                break;
            case 0x0006:
                group.tExpire = TimeField(fieldSize, data);
                break;
            case 0x0007:
                group.uImageId = U32Field(fieldSize, data);
                break;
            case 0x0008:
                ExpectSize(fieldSize, 2);
                group.usLevel = uint16_t(data[0] | data[1] << 8);
                break;
            case 0x0009:
                group.dwFlags = U32Field(fieldSize, data);
                break;
            default:
                break; // comments and fields of later writers
            }
        }
        FGroups.push_back(group);
    }

    FEntries.reserve(entryCount);
    for (uint32_t e = 0; e < entryCount; ++e) {
        TEntry entry;
        KP1_ENTRY& pub = entry.Public;
        pub.pszTitle = pub.pszURL = pub.pszUserName = pub.pszAdditional = pub.pszBinaryDesc = Empty;
        pub.pszPassword = const_cast<char*>(Empty);
        for (uint16_t type = 0; (type = reader.Next(fieldSize, data)) != FieldEnd;) {
            switch (type) {
            case 0x0001:
                ExpectSize(fieldSize, 16);
                std::memcpy(pub.uuid, data, 16);
                break;
            case 0x0002:
                pub.uGroupId = U32Field(fieldSize, data);
                break;
            case 0x0003:
                pub.uImageId = U32Field(fieldSize, data);
                break;
            case 0x0004:
                pub.pszTitle = Text(data, fieldSize);
                break;
            case 0x0005:
                pub.pszURL = Text(data, fieldSize);
                break;
            case 0x0006:
                pub.pszUserName = Text(data, fieldSize);
                break;
            case 0x0007:
                pub.pszPassword = Text(data, fieldSize);
                pub.uPasswordLen = uint32_t(std::strlen(pub.pszPassword));
                break;
            case 0x0008:
                pub.pszAdditional = Text(data, fieldSize);
                break;
            case 0x0009:
                pub.tCreation = TimeField(fieldSize, data);
                break;
            case 0x000A:
                pub.tLastMod = TimeField(fieldSize, data);
                break;
            case 0x000B:
                pub.tLastAccess = TimeField(fieldSize, data);
                break;
            case 0x000C:
                pub.tExpire = TimeField(fieldSize, data);
                break;
            case 0x000D:
                pub.pszBinaryDesc = Text(data, fieldSize);
                break;
            case 0x000E:
                pub.pBinaryData = fieldSize ? data : nullptr;
                pub.uBinaryDataLen = fieldSize;
                break;
            default:
                break;
            }
        }
        if (!IsMetaStream(pub))
            FEntries.push_back(entry);
    }
}

void TDatabase::LinkGroups() {
    // Groups come in tree order: a group's parent is the last group before it one
    // level up. lastAt[level] is the last group seen at that level.
    std::vector<int64_t> lastAt;
    FParents.assign(FGroups.size(), -2);
    for (size_t i = 0; i < FGroups.size(); ++i) {
        const uint16_t level = FGroups[i].usLevel;
        FGroupIndexes.try_emplace(FGroups[i].uGroupId, i);
        if (level > KP1_MAX_GROUP_LEVEL)
            continue;
        if (level == 0)
            FParents[i] = -1;
        else if (level - 1u < lastAt.size() && lastAt[level - 1] >= 0 &&
                 FParents[size_t(lastAt[level - 1])] != -2)
            FParents[i] = lastAt[level - 1];
        lastAt.resize(level + 1u, -1);
        lastAt[level] = int64_t(i);
    }
}

int64_t TDatabase::GroupIndex(uint32_t groupId) const {
    const auto found = FGroupIndexes.find(groupId);
    return found == FGroupIndexes.end() ? -1 : int64_t(found->second);
}

bool TDatabase::GroupPath(uint32_t groupId, uint32_t* indexes) const {
    int64_t index = GroupIndex(groupId);
    if (index < 0 || FParents[size_t(index)] == -2)
        return false;
    for (int level = FGroups[size_t(index)].usLevel; level >= 0; --level) {
        indexes[level] = uint32_t(index);
        index = FParents[size_t(index)];
    }
    return true;
}

void TDatabase::SetLocked(TEntry& entry, bool locked) {
    if (entry.Locked == locked)
        return;
    CryptPassword(entry);
    entry.Locked = locked;
}

void TDatabase::MakeLockPad() {
    size_t total = 0;
    for (TEntry& entry : FEntries) {
        entry.PadOffset = total;
        total += entry.Public.uPasswordLen;
    }
    FLockPad.resize(total);
    Botan::system_rng().randomize(FLockPad.data(), FLockPad.size());
}

void TDatabase::CryptPassword(TEntry& entry) {
    uint8_t* password = reinterpret_cast<uint8_t*>(entry.Public.pszPassword);
    const uint8_t* pad = FLockPad.data() + entry.PadOffset;
    for (uint32_t i = 0; i < entry.Public.uPasswordLen; ++i)
        password[i] ^= pad[i];
}

} // namespace Kp1
