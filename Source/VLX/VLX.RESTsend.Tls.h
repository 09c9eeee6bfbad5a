#pragma once
// What the TLS layer is told and what it tells back, as plain values: the trust
// settings, the pinned certificates and the server certificate met. Code that
// only keeps or shows these needs neither libcurl nor OpenSSL.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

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

} // namespace VLX
