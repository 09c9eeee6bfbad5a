#pragma once
// The server's TLS certificate: made fresh at start (self-signed, for
// 127.0.0.1 and localhost) or read from PEM files; and the check of client
// certificates for certificate sign-in.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>

namespace vsim {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct PKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

struct ServerCertificate {
    X509Ptr Cert;
    PKeyPtr Key;
};

// A new key pair and a self-signed certificate with a random serial.
std::optional<ServerCertificate> MakeCertificate(std::string& error);
std::optional<ServerCertificate> LoadCertificate(const std::string& certPath, const std::string& keyPath,
                                                 std::string& error);
bool WriteCertificatePem(X509* cert, const std::string& path);

// Checks a DER client certificate against the PEM CA text and returns its
// subject in the one-line form "CN=name,O=org" (RFC 2253); none when the
// certificate does not parse, is not signed by the CA or is out of date.
std::optional<std::string> VerifyClientCertificate(const std::string& der, const std::string& caPem);

} // namespace vsim
