#pragma once
// The transport's TLS layer: which server certificates are accepted, and the
// client certificate offered when the server asks for one.
//
// The server certificate is always verified against the system CA store plus
// the configured CAs. A certificate that fails is refused and recorded, so the
// user can be shown it and may trust it; a trusted (pinned) certificate is then
// the only one accepted at that server address.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace VLX {

// Server address ("host:port") -> SHA-256 digests of the certificates trusted there.
using TVlxCertificatePins = QHash<QString, QSet<QByteArray>>;

struct TVlxTlsSettings {
    QString CertificateFile; // client certificate with its key, PEM file
    QString Certificate;     // client certificate with its key, PEM text
    QString CertCAFile;      // extra trusted CAs, PEM file
    QString CertCA;          // extra trusted CA, PEM text
    QByteArray CertCABytes;  // extra trusted CA, PEM or DER bytes (used when CertCA is empty)
    QByteArray PFX;          // client certificate with its key, PKCS#12 without password
    QByteArray Imprint;      // SHA-1 digest the server certificate must have; empty for any
    TVlxCertificatePins TrustedCertificates;
};

// The server certificate met at a handshake.
struct TVlxCertificateInfo {
    QString Address; // where it was met, the key under which it would be pinned
    QString Subject;
    QString Issuer;
    QByteArray Sha256;
    QByteArray Sha1;
    // Why it was refused; empty when it was not.
    QString Rejection;
    // A refused certificate at an address where others are trusted: their SHA-256
    // digests. Empty at a first contact; not empty means the certificate changed.
    QList<QByteArray> TrustedBefore;

    bool IsEmpty() const { return Sha256.isEmpty(); }
    // "AB:CD:..." of a digest.
    static QString Fingerprint(const QByteArray& digest);
};

class TVlxOpenSSL {
public:
    TVlxOpenSSL() = default;
    TVlxOpenSSL(const TVlxOpenSSL&) = delete;
    TVlxOpenSSL& operator=(const TVlxOpenSSL&) = delete;
    ~TVlxOpenSSL();

    const TVlxTlsSettings& Settings() const { return FSettings; }
    // Takes effect from the next request, on a new connection.
    void SetSettings(const TVlxTlsSettings& settings);
    const QByteArray& CertCABytes() const { return FSettings.CertCABytes; }
    void SetCertCABytes(const QByteArray& bytes);
    const QByteArray& Imprint() const { return FSettings.Imprint; }
    void SetImprint(const QByteArray& imprint);

    // The pin key of a URL's server: lower-case host and port ("[::1]:443" for IPv6).
    static QString ServerAddress(const QString& url);

    // Sets the TLS options of the next request to the URL on the handle.
    void PrepareRequest(CURL* curl, const QString& url);

    // The server certificate of the last handshake; empty before the first.
    const TVlxCertificateInfo& PeerCertificate() const { return FPeer; }
    // Why the last handshake refused the server certificate; empty when it did not.
    const QString& Rejection() const { return FRejection; }

private:
    static CURLcode SslCtxFunction(CURL* curl, void* sslCtx, void* self);
    static int VerifyCallback(int preverifyOk, X509_STORE_CTX* store);
    bool SetUpContext(SSL_CTX* ctx);
    bool AddTrustedCAs(X509_STORE* store) const;
    bool Verify(bool libraryAccepted, X509_STORE_CTX* store);
    void ApplyClientCertificate(CURL* curl) const;

    TVlxTlsSettings FSettings;
    bool FSettingsChanged = true;
    QString FAddress; // of the request under way
    QString FHost;
    TVlxCertificateInfo FPeer;
    QString FRejection;
};

} // namespace VLX
