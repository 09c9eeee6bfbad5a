#include "Oxa.CryptoLib.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <dlfcn.h>

namespace Oxa {

namespace {

// The file a function of the library was loaded from, or the bare name.
QString LibraryOf(const void* symbol, const char* fallback) {
    Dl_info info{};
    if (dladdr(symbol, &info) != 0 && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return QString::fromLatin1(fallback);
}

QString CryptoLibrary() {
    return LibraryOf(reinterpret_cast<const void*>(&OpenSSL_version), "libcrypto");
}

QString SslLibrary() {
    return LibraryOf(reinterpret_cast<const void*>(&SSL_CTX_new), "libssl");
}

[[noreturn]] void RaiseMissing(const char* name) {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    throw ECryptoLibError(QStringLiteral("Cannot load \"%1\" function from %2 (err: #%3)")
                              .arg(QString::fromLatin1(name), CryptoLibrary())
                              .arg(code));
}

} // namespace

void BindOpenSslFunctions() {
    constexpr std::uint64_t cryptoOptions =
        OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS;
    if (OPENSSL_init_crypto(cryptoOptions, nullptr) != 1)
        throw ECryptoLibError(QStringLiteral("\"%1\" not loaded").arg(CryptoLibrary()));
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr) != 1)
        throw ECryptoLibError(QStringLiteral("\"%1\" not loaded").arg(SslLibrary()));

    // A provider set-up without these would only fail later, inside a decryption.
    for (const char* name : {"AES-256-CBC", "AES-256-GCM"}) {
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
        if (!cipher)
            RaiseMissing(name);
        EVP_CIPHER_free(cipher);
    }
    for (const char* name : {"SHA256", "SHA1"}) {
        EVP_MD* digest = EVP_MD_fetch(nullptr, name, nullptr);
        if (!digest)
            RaiseMissing(name);
        EVP_MD_free(digest);
    }
}

} // namespace Oxa
