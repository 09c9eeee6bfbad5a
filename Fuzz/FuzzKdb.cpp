// KeePass 1 databases through the KDB loader and libkeepass1.so, all passes.
// The input is the decrypted contents (groups, then entries, as fields) after
// two 16-bit counts; it is encrypted here into a whole database under a fixed
// password, so every input reaches the field parser rather than the hash check.
// An input that begins with the database signature is read as a database file
// under the password of the test fixtures, so those seeds open whole.

#include "FuzzLoader.h"
#include "FuzzSupport.h"
#include "Import.KeeDb.KdbLoader.h"

#include <QString>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char Password[] = "fuzz-kdb";
const QString FixturePassword = QStringLiteral("fixture-Pässword");
constexpr size_t HeaderSize = 124;

struct TContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

void StoreLE32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// The contents key with zero seeds and one key round:
// SHA-256(master seed, SHA-256(AES-256-ECB under the transform seed of SHA-256(password))).
std::vector<uint8_t> ContentsKey() {
    uint8_t key[32];
    SHA256(reinterpret_cast<const uint8_t*>(Password), sizeof Password - 1, key);
    const uint8_t transformSeed[32] = {};
    const std::unique_ptr<EVP_CIPHER_CTX, TContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0;
    EVP_EncryptInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, transformSeed, nullptr);
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    EVP_EncryptUpdate(context.get(), key, &written, key, 32);
    uint8_t transformed[32];
    SHA256(key, 32, transformed);
    uint8_t seeded[16 + 32] = {};
    std::memcpy(seeded + 16, transformed, 32);
    std::vector<uint8_t> result(32);
    SHA256(seeded, sizeof seeded, result.data());
    return result;
}

std::vector<uint8_t> MakeDatabase(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> key = ContentsKey();
    const uint8_t* contents = data + 4;
    const size_t contentsSize = size - 4;
    std::vector<uint8_t> file(HeaderSize + contentsSize + 16);
    uint8_t* header = file.data();
    StoreLE32(header, 0x9AA2D903);
    StoreLE32(header + 4, 0xB54BFB65);
    StoreLE32(header + 8, 2); // AES
    StoreLE32(header + 12, 0x00030004);
    StoreLE32(header + 48, uint32_t(data[0] | data[1] << 8));
    StoreLE32(header + 52, uint32_t(data[2] | data[3] << 8));
    SHA256(contents, contentsSize, header + 56);
    StoreLE32(header + 120, 1);

    const uint8_t iv[16] = {};
    const std::unique_ptr<EVP_CIPHER_CTX, TContextFree> context(EVP_CIPHER_CTX_new());
    int updated = 0;
    int finished = 0;
    uint8_t* out = file.data() + HeaderSize;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &updated, contents, int(contentsSize)) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + updated, &finished) != 1)
        return {};
    file.resize(HeaderSize + size_t(updated + finished));
    return file;
}

bool IsDatabase(const uint8_t* data, size_t size) {
    static const uint8_t Signature[8] = {0x03, 0xD9, 0xA2, 0x9A, 0x65, 0xFB, 0x4B, 0xB5};
    return size >= sizeof Signature && std::memcmp(data, Signature, sizeof Signature) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    QString password = QString::fromLatin1(Password);
    if (IsDatabase(data, size)) {
        password = FixturePassword;
        file.assign(data, data + size);
        // A billion key rounds are allowed and take minutes by design; they are
        // no finding.
        if (file.size() >= HeaderSize)
            StoreLE32(file.data() + 120, std::min<uint32_t>(file[120] | file[121] << 8, 10000));
    } else if (size >= 4) {
        file = MakeDatabase(data, size);
    }
    const std::string path = Fuzz::WriteInputFile(file.data(), file.size(), ".kdb");
    Import::TKdbLoader loader(QStringLiteral(VLX_KEEPASS1_LIBRARY), password, QString::fromStdString(path));
    Fuzz::RunLoader(loader);
    return 0;
}
