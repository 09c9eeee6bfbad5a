#pragma once
// Writes KDB files around contents the test composes field by field: damaged and
// hostile structures that no KeePass writer would make, encrypted the KDB way so
// that they pass the content hash and reach the parser. The fixtures of ordinary
// databases come from an independent writer (Tests/Fixtures/Kdb).

#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace KdbTest {

using TBytes = std::vector<uint8_t>;

inline void PutLE32(TBytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Contents of a KDB database, field by field.
class TKdbContents {
public:
    TKdbContents& Field(uint16_t type, const TBytes& data) {
        FBytes.push_back(uint8_t(type));
        FBytes.push_back(uint8_t(type >> 8));
        PutLE32(FBytes, uint32_t(data.size()));
        FBytes.insert(FBytes.end(), data.begin(), data.end());
        return *this;
    }
    // A field whose size says more than follows.
    TKdbContents& Oversized(uint16_t type, uint32_t size) {
        FBytes.push_back(uint8_t(type));
        FBytes.push_back(uint8_t(type >> 8));
        PutLE32(FBytes, size);
        return *this;
    }
    TKdbContents& U32(uint16_t type, uint32_t v) {
        TBytes data;
        PutLE32(data, v);
        return Field(type, data);
    }
    TKdbContents& Text(uint16_t type, const std::string& text, bool terminated = true) {
        TBytes data(text.begin(), text.end());
        if (terminated)
            data.push_back(0);
        return Field(type, data);
    }
    TKdbContents& End() { return Field(0xFFFF, {}); }
    TKdbContents& Group(uint32_t id, const std::string& name, uint16_t level) {
        U32(1, id).Text(2, name).Field(8, {uint8_t(level), uint8_t(level >> 8)});
        return End();
    }
    TKdbContents& Entry(const std::string& uuid16, uint32_t groupId, const std::string& title) {
        Field(1, TBytes(uuid16.begin(), uuid16.end())).U32(2, groupId).Text(4, title);
        return End();
    }
    const TBytes& Bytes() const { return FBytes; }

private:
    TBytes FBytes;
};

struct TKdbHeader {
    uint32_t Flags = 2; // AES
    uint32_t Version = 0x00030004;
    uint32_t Groups = 0;
    uint32_t Entries = 0;
    uint32_t Rounds = 10;
};

// The whole file: header, then the contents encrypted under SHA-256 of the password.
inline TBytes MakeKdb(const TBytes& contents, const TKdbHeader& header, const std::string& password) {
    const TBytes masterSeed(16, 0x11), iv(16, 0x22), transformSeed(32, 0x33);
    auto sha = Botan::HashFunction::create_or_throw("SHA-256");
    const auto contentHash = sha->process(contents);
    auto key = sha->process(password);
    auto aes = Botan::BlockCipher::create_or_throw("AES-256");
    aes->set_key(transformSeed);
    for (uint32_t i = 0; i < header.Rounds; ++i)
        aes->encrypt_n(key.data(), key.data(), 2);
    key = sha->process(key);
    sha->update(masterSeed);
    sha->update(key);
    const auto finalKey = sha->final();

    TBytes out;
    PutLE32(out, 0x9AA2D903);
    PutLE32(out, 0xB54BFB65);
    PutLE32(out, header.Flags);
    PutLE32(out, header.Version);
    out.insert(out.end(), masterSeed.begin(), masterSeed.end());
    out.insert(out.end(), iv.begin(), iv.end());
    PutLE32(out, header.Groups);
    PutLE32(out, header.Entries);
    out.insert(out.end(), contentHash.begin(), contentHash.end());
    out.insert(out.end(), transformSeed.begin(), transformSeed.end());
    PutLE32(out, header.Rounds);

    auto mode = Botan::Cipher_Mode::create_or_throw(
        header.Flags & 8 ? "Twofish/CBC/PKCS7" : "AES-256/CBC/PKCS7", Botan::ENCRYPTION);
    mode->set_key(finalKey);
    mode->start(iv);
    Botan::secure_vector<uint8_t> body(contents.begin(), contents.end());
    mode->finish(body);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline void WriteFile(const std::string& path, const TBytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline TBytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace KdbTest
