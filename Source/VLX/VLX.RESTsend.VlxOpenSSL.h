#pragma once
// The transport's TLS layer: which server certificates are accepted, and the
// client certificate offered when the server asks for one.
//
// The server certificate is always verified against the system CA store plus
// the configured CAs. A certificate that fails is refused and recorded, so the
// user can be shown it and may trust it; a trusted (pinned) certificate is then
// the only one accepted at that server address.

#include "VLX.RESTsend.Tls.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace VLX {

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
