#pragma once
// What the single-sign-on tests share: certificates made at run time with
// OpenSSL (a client CA and the users it vouches for), and the stand-in SSO
// library pointed at a configuration of the test's own.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace sentiqtest {

struct TIssued {
    QByteArray CertPem;
    QByteArray KeyPem;
    QByteArray Der;
};

// A certificate authority made for one test program.
class TTestCA {
public:
    explicit TTestCA(const char* name);
    ~TTestCA();
    TTestCA(const TTestCA&) = delete;
    TTestCA& operator=(const TTestCA&) = delete;

    QByteArray CertPem() const;
    // A user certificate with subject CN=commonName and, when given, subject
    // alternative names in OpenSSL's notation ("otherName:2.5.4.3;UTF8:carol,email:c@x").
    TIssued Issue(const char* commonName, const char* altNames = nullptr) const;

private:
    struct TKeyAndCert;
    std::unique_ptr<TKeyAndCert> FSelf;
};

// The stand-in library, configured through a file in a folder of its own; the
// variable it reads points there while this object lives.
class TStandIn {
public:
    TStandIn();
    ~TStandIn();
    TStandIn(const TStandIn&) = delete;
    TStandIn& operator=(const TStandIn&) = delete;

    // status: "authenticated", "connecting", ... The login certificate and key,
    // and the user's certificate (none: the login one), are written beside it.
    void Configure(const char* status, const TIssued* login = nullptr, const TIssued* user = nullptr);
    static QString LibraryPath();
    QString Folder() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};

} // namespace sentiqtest
