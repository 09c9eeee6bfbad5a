#pragma once
// The server side of the client-side field encryption: one key pair per server
// run, and the envelope text "Base64(nonce):Base64(tag + cipher text)" of
// crypto_box (Curve25519, XSalsa20, Poly1305).

#include <optional>
#include <string>

namespace vsim {

class ServerKeys {
public:
    ServerKeys(); // makes a fresh key pair
    ~ServerKeys();
    ServerKeys(const ServerKeys&) = delete;
    ServerKeys& operator=(const ServerKeys&) = delete;

    std::string PublicKeyBase64() const;

    // Opens an envelope that a client sealed for this server; none when the
    // text is not an envelope or does not open.
    std::optional<std::string> Open(const std::string& envelope, const std::string& clientPublicKey) const;
    // Seals a text for the client.
    std::string Seal(const std::string& plain, const std::string& clientPublicKey) const;

private:
    unsigned char FPublic[32];
    unsigned char FSecret[32];
};

// Must run once before any other crypto call.
bool InitCrypto();

} // namespace vsim
