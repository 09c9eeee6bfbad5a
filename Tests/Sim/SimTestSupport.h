#pragma once
// Helpers of the server's own tests: configurations, sign-in by form, the
// parts of an error body, and client-side envelopes made with libsodium
// directly (independent of the server's code).

#include "VaultikSim.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <string>

namespace simtest {

// A configuration with the users "alice" (password "alice-pw", access code
// "1234", Safe Box manager) and "bob" (password "bob-pw", no access code, no
// manager role), the tags "web" and "mail", a group "Team" holding the box
// "Shared", and a top-level box "Solo" without tag creation; extra keys are
// merged in.
QByteArray Config(const QJsonObject& extra = {});

// Form body of name/value pairs, each value percent-escaped.
QByteArray Form(const QList<QPair<QByteArray, QString>>& pairs);

// Signs the session in; false when the server refused.
bool Login(vlxtest::SimHttpSession& session, const QString& user, const QString& password,
           const QString& domain = "SYSTEM");

// The message key ("m:" key "[" ...) of the first entry of an error body.
QString ErrorKey(const vlxtest::HttpReply& reply);
// The recordId of the first entry of an error body (0 for null).
int ErrorRecordId(const vlxtest::HttpReply& reply);

QByteArray JsonBytes(const QJsonObject& object);

// The header of a plain access code.
vlxtest::HeaderList CodeHeader(const QByteArray& code);

// A client key pair and the envelopes of the client-side encryption.
class ClientCipher {
public:
    ClientCipher();
    QByteArray PublicKeyBase64() const;
    // "Base64(nonce):Base64(tag+cipher)" of the text for the server's key.
    QString Seal(const QString& plain, const QByteArray& serverKey) const;
    // Opens an envelope from the server; false when it does not open.
    bool Open(const QString& envelope, const QByteArray& serverKey, QString& plain) const;
    // Encryption headers: VLX-Encryption, VLX-PublicKey and, with a code,
    // the sealed VLX-Access-Code, all escaped as form values.
    vlxtest::HeaderList Headers(const QByteArray& serverKey, const QString& accessCode = {}) const;

private:
    unsigned char FPublic[32];
    unsigned char FSecret[32];
};

} // namespace simtest
