#include "VLX.RESTsend.VlxOpenSSL.h"

#include "Oxa.Wipe.h"

#include <QUrl>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

namespace VLX {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Where each SSL_CTX keeps the TVlxOpenSSL that set it up.
int ContextIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

QString NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return QString();
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QString::fromUtf8(data, size);
}

QByteArray Digest(const X509* cert, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(cert, md, digest, &size) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(size));
}

// Every certificate of a PEM text, or the one of DER bytes.
bool AddCertificates(X509_STORE* store, const QByteArray& bytes) {
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    int added = 0;
    while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        if (X509_STORE_add_cert(store, cert.get()) != 1)
            return false;
        ++added;
    }
    ERR_clear_error();
    if (added > 0)
        return true;
    const auto* der = reinterpret_cast<const unsigned char*>(bytes.constData());
    X509Ptr cert(d2i_X509(nullptr, &der, long(bytes.size())));
    return cert && X509_STORE_add_cert(store, cert.get()) == 1;
}

} // namespace

TVlxOpenSSL::~TVlxOpenSSL() {
    Oxa::WipeString(FSettings.Certificate);
    Oxa::WipeByteArray(FSettings.PFX);
}

QString TVlxCertificateInfo::Fingerprint(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

void TVlxOpenSSL::SetSettings(const TVlxTlsSettings& settings) {
    FSettings = settings;
    FSettingsChanged = true;
}

void TVlxOpenSSL::SetCertCABytes(const QByteArray& bytes) {
    FSettings.CertCABytes = bytes;
    FSettingsChanged = true;
}

void TVlxOpenSSL::SetImprint(const QByteArray& imprint) {
    FSettings.Imprint = imprint;
    FSettingsChanged = true;
}

QString TVlxOpenSSL::ServerAddress(const QString& url) {
    const QUrl parsed(url);
    const QString host = parsed.host().toLower();
    const int defaultPort =
        parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ? 80 : 443;
    const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
    return hostPart + u':' + QString::number(parsed.port(defaultPort));
}

void TVlxOpenSSL::PrepareRequest(CURL* curl, const QString& url) {
    FAddress = ServerAddress(url);
    FHost = QUrl(url).host();
    FRejection.clear();
    // Verification happens in VerifyCallback, where a pinned certificate can be let through.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    // A resumed session skips verification, so every connection does a full handshake.
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TVlxOpenSSL::SslCtxFunction);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    // A connection opened under other settings must not be reused.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, FSettingsChanged ? 1L : 0L);
    if (FSettingsChanged)
        ApplyClientCertificate(curl);
    FSettingsChanged = false;
}

void TVlxOpenSSL::ApplyClientCertificate(CURL* curl) const {
    curl_easy_setopt(curl, CURLOPT_SSLCERT, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSLKEY, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
    if (!FSettings.CertificateFile.isEmpty()) {
        const QByteArray file = FSettings.CertificateFile.toLocal8Bit();
        curl_easy_setopt(curl, CURLOPT_SSLCERT, file.constData());
        curl_easy_setopt(curl, CURLOPT_SSLKEY, file.constData());
    } else if (!FSettings.Certificate.isEmpty()) {
        QByteArray pem = FSettings.Certificate.toUtf8();
        curl_blob blob{pem.data(), size_t(pem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(curl, CURLOPT_SSLKEY_BLOB, &blob);
        Oxa::WipeByteArray(pem);
    } else if (!FSettings.PFX.isEmpty()) {
        curl_blob blob{const_cast<char*>(FSettings.PFX.constData()), size_t(FSettings.PFX.size()),
                       CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "P12");
    }
}

CURLcode TVlxOpenSSL::SslCtxFunction(CURL*, void* sslCtx, void* self) {
    try {
        return static_cast<TVlxOpenSSL*>(self)->SetUpContext(static_cast<SSL_CTX*>(sslCtx))
                   ? CURLE_OK
                   : CURLE_SSL_CACERT_BADFILE;
    } catch (...) {
        return CURLE_OUT_OF_MEMORY;
    }
}

bool TVlxOpenSSL::SetUpContext(SSL_CTX* ctx) {
    FPeer = TVlxCertificateInfo();
    FRejection.clear();
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    // The system store; when it cannot be read, only the configured CAs and pins are trusted.
    X509_STORE_set_default_paths(store);
    ERR_clear_error();
    if (!AddTrustedCAs(store)) {
        FRejection = QStringLiteral("The trusted CA certificate cannot be read");
        return false;
    }
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
    const QByteArray host = FHost.toUtf8();
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.constData());
    const bool hostSet = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) == 1
                            : X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size())) == 1;
    ASN1_OCTET_STRING_free(ip);
    if (!hostSet || SSL_CTX_set_ex_data(ctx, ContextIndex(), this) != 1)
        return false;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &TVlxOpenSSL::VerifyCallback);
    return true;
}

bool TVlxOpenSSL::AddTrustedCAs(X509_STORE* store) const {
    if (!FSettings.CertCAFile.isEmpty() &&
        X509_STORE_load_file(store, FSettings.CertCAFile.toLocal8Bit().constData()) != 1)
        return false;
    if (!FSettings.CertCA.isEmpty())
        return AddCertificates(store, FSettings.CertCA.toUtf8());
    if (!FSettings.CertCABytes.isEmpty())
        return AddCertificates(store, FSettings.CertCABytes);
    return true;
}

int TVlxOpenSSL::VerifyCallback(int preverifyOk, X509_STORE_CTX* store) {
    try {
        auto* ssl =
            static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* self =
            ssl ? static_cast<TVlxOpenSSL*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex()))
                : nullptr;
        return self && self->Verify(preverifyOk == 1, store) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

bool TVlxOpenSSL::Verify(bool libraryAccepted, X509_STORE_CTX* store) {
    // Every decision is about the server's own certificate, whichever link is checked now.
    const X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!leaf)
        return false;
    if (FPeer.IsEmpty()) {
        FPeer.Address = FAddress;
        FPeer.Subject = NameText(X509_get_subject_name(leaf));
        FPeer.Issuer = NameText(X509_get_issuer_name(leaf));
        FPeer.Sha256 = Digest(leaf, EVP_sha256());
        FPeer.Sha1 = Digest(leaf, EVP_sha1());
    }
    if (!FRejection.isEmpty())
        return false;

    const QSet<QByteArray> pins = FSettings.TrustedCertificates.value(FAddress);
    if (!pins.isEmpty()) {
        if (!pins.contains(FPeer.Sha256)) {
            FRejection = QStringLiteral("The server certificate has changed since it was trusted");
            FPeer.TrustedBefore = pins.values();
            std::sort(FPeer.TrustedBefore.begin(), FPeer.TrustedBefore.end());
        }
    } else if (!libraryAccepted) {
        FRejection =
            QStringLiteral("The server certificate is not trusted (%1)")
                .arg(QString::fromUtf8(X509_verify_cert_error_string(X509_STORE_CTX_get_error(store))));
    }
    if (FRejection.isEmpty() && !FSettings.Imprint.isEmpty() && FPeer.Sha1 != FSettings.Imprint)
        FRejection = QStringLiteral("The server certificate does not match the expected imprint");
    FPeer.Rejection = FRejection;
    return FRejection.isEmpty();
}

} // namespace VLX
