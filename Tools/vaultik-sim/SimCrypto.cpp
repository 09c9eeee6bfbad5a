/*
 * Keeps one Curve25519 key pair per ServerKeys object and converts client envelopes with
 * libsodium's crypto_box. Open splits the text at its first colon, decodes both Base64 halves,
 * then authenticates and decrypts with the client's raw public key and this server's secret key.
 * Seal does the reverse with a fresh random nonce. InitCrypto must succeed before any ServerKeys
 * is built, because the constructor already draws random key material.
 */
#include "SimCrypto.h"

#include "SimText.h"

#include <sodium.h>

#include <vector>

namespace vsim {

static_assert(crypto_box_PUBLICKEYBYTES == 32 && crypto_box_SECRETKEYBYTES == 32);

bool InitCrypto() {
    // sodium_init returns 1 when libsodium is already initialised, and that also counts as
    // success; only -1 fails.
    return sodium_init() >= 0;
}

ServerKeys::ServerKeys() {
    crypto_box_keypair(FPublic, FSecret);
}

ServerKeys::~ServerKeys() {
    // Wipes the secret key with a write the compiler may not optimise away, so the key does not
    // stay behind in freed memory.
    sodium_memzero(FSecret, sizeof FSecret);
}

std::string ServerKeys::PublicKeyBase64() const {
    return ToBase64(std::string(reinterpret_cast<const char*>(FPublic), sizeof FPublic));
}

std::optional<std::string> ServerKeys::Open(const std::string& envelope,
                                            const std::string& clientPublicKey) const {
    if (clientPublicKey.size() != crypto_box_PUBLICKEYBYTES)
        return std::nullopt;
    const std::size_t colon = envelope.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto nonce = FromBase64(envelope.substr(0, colon));
    const auto sealed = FromBase64(envelope.substr(colon + 1));
    if (!nonce || !sealed || nonce->size() < crypto_box_NONCEBYTES || sealed->size() < crypto_box_MACBYTES)
        return std::nullopt;
    // The plain text is the sealed length less the tag: for example, 21 sealed bytes leave 5. The
    // size check above keeps this subtraction from wrapping.
    std::string plain(sealed->size() - crypto_box_MACBYTES, '\0');
    if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                             reinterpret_cast<const unsigned char*>(sealed->data()), sealed->size(),
                             reinterpret_cast<const unsigned char*>(nonce->data()),
                             reinterpret_cast<const unsigned char*>(clientPublicKey.data()), FSecret) != 0)
        return std::nullopt;
    return plain;
}

std::string ServerKeys::Seal(const std::string& plain, const std::string& clientPublicKey) const {
    unsigned char nonce[crypto_box_NONCEBYTES];
    randombytes_buf(nonce, sizeof nonce);
    std::string sealed(plain.size() + crypto_box_MACBYTES, '\0');
    if (clientPublicKey.size() != crypto_box_PUBLICKEYBYTES ||
        crypto_box_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        reinterpret_cast<const unsigned char*>(clientPublicKey.data()), FSecret) != 0)
        return {};
    return ToBase64(std::string(reinterpret_cast<const char*>(nonce), sizeof nonce)) + ":" + ToBase64(sealed);
}

} // namespace vsim
