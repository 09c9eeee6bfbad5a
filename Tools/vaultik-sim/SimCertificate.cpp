/*
 * Builds or loads the server's TLS certificate and key and checks client certificates against a CA
 * for certificate sign-in. MakeCertificate produces a self-signed P-256 certificate that also acts
 * as its own CA, LoadCertificate reads a certificate and a private key from two PEM files, and
 * WriteCertificatePem saves a certificate so a client can name it as its trust file.
 * VerifyClientCertificate parses DER, builds a trust store from every PEM certificate in the CA
 * text, verifies the certificate and returns its subject as an RFC 2253 line. Most OpenSSL objects
 * are held by unique_ptr deleters, so early returns free them.
 */
#include "SimCertificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace vsim {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};

bool AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both the certificate itself, as it is self-signed; the "hash" subject
    // key identifier is computed from its public key, which must already be set.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // X509_add_ext stores its own copy, so the built extension is freed either way.
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

std::string OpenSslError(const char* what) {
    char text[256];
    // Takes the earliest error code from OpenSSL's queue and removes it.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return std::string(what) + ": " + text;
}

} // namespace

std::optional<ServerCertificate> MakeCertificate(std::string& error) {
    // An EC key is made in microseconds, which keeps the start fast.
    PKeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr cert(X509_new());
    if (!key || !cert) {
        error = OpenSslError("key generation");
        return std::nullopt;
    }
    // The field is zero-based, so 2 means an X.509 version 3 certificate, which the extensions
    // below require.
    X509_set_version(cert.get(), 2);
    BIGNUM* serial = BN_new();
    // 63 random bits keep the serial positive and below 2^63.
    BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);
    // Validity starts an hour in the past, so a client whose clock runs a little behind still
    // accepts the certificate, and lasts 365 days.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("vaultik-sim"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equal to subject makes the certificate self-issued.
    X509_set_issuer_name(cert.get(), name);
    // CA:TRUE lets a client trust the certificate by naming it as its CA file.
    if (!AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !AddExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = OpenSslError("certificate");
        return std::nullopt;
    }
    return ServerCertificate{std::move(cert), std::move(key)};
}

std::optional<ServerCertificate> LoadCertificate(const std::string& certPath, const std::string& keyPath,
                                                 std::string& error) {
    BioPtr certBio(BIO_new_file(certPath.c_str(), "r"));
    BioPtr keyBio(BIO_new_file(keyPath.c_str(), "r"));
    if (!certBio || !keyBio) {
        // The message names the file that failed to open, and names certPath when both fail.
        error = "cannot read " + (certBio ? keyPath : certPath);
        return std::nullopt;
    }
    X509Ptr cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    PKeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    if (!cert || !key) {
        error = OpenSslError("PEM");
        return std::nullopt;
    }
    return ServerCertificate{std::move(cert), std::move(key)};
}

bool WriteCertificatePem(X509* cert, const std::string& path) {
    BioPtr bio(BIO_new_file(path.c_str(), "w"));
    return bio && PEM_write_bio_X509(bio.get(), cert) == 1;
}

std::optional<std::string> VerifyClientCertificate(const std::string& der, const std::string& caPem) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_X509 moves data forward, which is why a copy of the pointer is passed.
    X509Ptr cert(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
    // The memory BIO reads caPem in place, so caPem must outlive caBio, which it does within this
    // call.
    BioPtr caBio(BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size())));
    if (!cert || !caBio)
        return std::nullopt;
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    bool anyCa = false;
    // Reads every PEM certificate in the text until the end, so a CA file may hold a whole chain.
    while (X509* ca = PEM_read_bio_X509(caBio.get(), nullptr, nullptr, nullptr)) {
        // The store keeps its own reference, so the local one is freed at once.
        X509_STORE_add_cert(store.get(), ca);
        X509_free(ca);
        anyCa = true;
    }
    // The read that ends the loop leaves a "no more PEM" error on the queue, which is cleared so
    // later error texts are not mixed with it.
    ERR_clear_error();
    if (!anyCa)
        return std::nullopt;
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) != 1 ||
        X509_verify_cert(ctx.get()) != 1)
        return std::nullopt;
    BioPtr out(BIO_new(BIO_s_mem()));
    // RFC 2253 lists the most specific part first, for example "CN=demo,O=Team".
    X509_NAME_print_ex(out.get(), X509_get_subject_name(cert.get()), 0, XN_FLAG_RFC2253);
    char* text = nullptr;
    // Memory BIO data has no terminating NUL, so the length is used.
    const long length = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace vsim
