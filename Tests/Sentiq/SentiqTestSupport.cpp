// Certificates made with OpenSSL for the tests, and the stand-in's configuration.

#include "SentiqTestSupport.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace sentiqtest {

// The key and the certificate carry their OpenSSL free functions as deleters, and this struct is
// only declared in the header, so the header needs no OpenSSL includes.
struct TTestCA::TKeyAndCert {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key{nullptr, &EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> Cert{nullptr, &X509_free};
};

namespace {

// The context gives issuer and subject to extensions written in OpenSSL's configuration notation.
// A string that does not parse throws and names the value. X509_add_ext appends a copy at index
// -1, which is why the local extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error(std::string("bad extension ") + value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the QByteArray
// before the BIO is freed on return. The writer's return value is not checked.
QByteArray Written(const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    write(bio.get());
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

// It throws instead of using a gtest assertion, so it also works from constructors and from
// functions that return a value. A short write counts as a failure.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

// This builds a self-signed P-256 certificate, valid from one minute before now until one hour
// after. Version 2 is the zero-based encoding of X.509 v3, and the serial is 1.
TTestCA::TTestCA(const char* name) : FSelf(std::make_unique<TKeyAndCert>()) {
    FSelf->Key.reset(EVP_EC_gen("P-256"));
    FSelf->Cert.reset(X509_new());
    X509* cert = FSelf->Cert.get();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, FSelf->Key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    // A v3 certificate signs others only when it says it is a CA.
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    // Signing comes last, because any field or extension added after signing would not be covered
    // by the signature.
    X509_sign(cert, FSelf->Key.get(), EVP_sha256());
}

TTestCA::~TTestCA() = default;

QByteArray TTestCA::CertPem() const {
    return Written([this](BIO* bio) { return PEM_write_bio_X509(bio, FSelf->Cert.get()); });
}

// The certificate is signed by the CA's key and names the CA's subject as issuer. The static
// serial counter is shared by every Issue call in the process, so serials run 101, 102, and so on
// without repeats. With altNames null, no alternative-name extension is added at all.
TIssued TTestCA::Issue(const char* commonName, const char* altNames) const {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    static long serial = 100;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(FSelf->Cert.get()));
    if (altNames)
        AddExtension(cert.get(), FSelf->Cert.get(), NID_subject_alt_name, altNames);
    X509_sign(cert.get(), FSelf->Key.get(), EVP_sha256());

    TIssued issued;
    issued.CertPem = Written([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    issued.KeyPem = Written([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    // When given a null output pointer, i2d_X509 allocates the buffer itself, so the bytes are
    // copied and then released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert.get(), &der);
    issued.Der = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return issued;
}

// A disconnected configuration is written before the environment variable points at it, so the
// library never finds the variable naming a missing file. setenv replaces any earlier value.
TStandIn::TStandIn() {
    Configure("disconnected");
    setenv("SENTIQAPI_CONFIG", (FDir.path() + QStringLiteral("/sentiqapi.conf")).toLocal8Bit().constData(),
           1);
}

// The variable names this object's folder, which QTemporaryDir removes with the object, so it is
// unset here as well.
TStandIn::~TStandIn() {
    unsetenv("SENTIQAPI_CONFIG");
}

// Each call rewrites the whole configuration. Files left from an earlier call stay in the folder
// but are no longer named. The login paths are written relative to the folder, while the user path
// is written absolute.
void TStandIn::Configure(const char* status, const TIssued* login, const TIssued* user) {
    QByteArray config = QByteArray("status=") + status + '\n';
    if (login) {
        WriteFile(FDir.filePath(QStringLiteral("login.pem")), login->CertPem);
        WriteFile(FDir.filePath(QStringLiteral("login-key.pem")), login->KeyPem);
        // Relative to the configuration's folder.
        config += "certificate=login.pem\nkey=login-key.pem\n";
    }
    if (user) {
        WriteFile(FDir.filePath(QStringLiteral("user.pem")), user->CertPem);
        config += "userCertificate=" + FDir.filePath(QStringLiteral("user.pem")).toLocal8Bit() + '\n';
    }
    WriteFile(FDir.filePath(QStringLiteral("sentiqapi.conf")), config);
}

// The path is fixed when the tests are built.
QString TStandIn::LibraryPath() {
    return QStringLiteral(VLX_SENTIQAPI_LIBRARY);
}

} // namespace sentiqtest
