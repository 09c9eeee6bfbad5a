// LastPass exports, both passes, three ways per input: as a plain export; as the
// plain text of an encrypted export (encrypted here under a fixed pass phrase, so
// the decrypting path reaches the CSV reader); and as an encrypted export itself
// (vector, Base64 and padding checks).

#include "FuzzLoader.h"
#include "FuzzSupport.h"
#include "Import.CSV.LastPassFiles.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace Import;

namespace {

// One iteration keeps the key derivation out of the time per input.
constexpr int Iterations = 1;
constexpr char PassPhrase[] = "fuzz-lastpass";

struct TContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// "!" + Base64 vector + "|" + Base64 AES-256-CBC cipher text, as LastPass writes it.
QByteArray Encrypt(const uint8_t* data, size_t size) {
    static const QByteArray key = [] {
        QByteArray derived(32, '\0');
        PKCS5_PBKDF2_HMAC(PassPhrase, int(sizeof PassPhrase - 1),
                          reinterpret_cast<const unsigned char*>(LastPassSalt), int(sizeof LastPassSalt - 1),
                          Iterations, EVP_sha256(), int(derived.size()),
                          reinterpret_cast<unsigned char*>(derived.data()));
        return derived;
    }();
    const QByteArray iv(16, '\x5a');
    QByteArray cipher(int(size) + 32, '\0');
    const std::unique_ptr<EVP_CIPHER_CTX, TContextFree> context(EVP_CIPHER_CTX_new());
    int updated = 0;
    int finished = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &updated, data, int(size)) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + updated, &finished) != 1)
        return QByteArray();
    cipher.truncate(updated + finished);
    return "!" + iv.toBase64() + "|" + cipher.toBase64();
}

void Load(const std::string& path, const char* passPhrase) {
    TLastPassLoader loader(QString::fromStdString(path), QString::fromLatin1(passPhrase), Iterations);
    Fuzz::RunLoader(loader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Load(Fuzz::WriteInputFile(data, size, ".csv"), "");

    const QByteArray encrypted = Encrypt(data, size);
    Load(Fuzz::WriteInputFile(reinterpret_cast<const uint8_t*>(encrypted.constData()),
                              size_t(encrypted.size()), ".csv"),
         PassPhrase);

    Load(Fuzz::WriteInputFile(data, size, ".csv"), PassPhrase);
    return 0;
}
