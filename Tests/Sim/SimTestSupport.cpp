#include "SimTestSupport.h"

#include <QJsonDocument>
#include <QUrl>

#include <sodium.h>

namespace simtest {

using namespace vlxtest;

QByteArray Config(const QJsonObject& extra) {
    QJsonObject config{
        {"users",
         QJsonArray{QJsonObject{{"name", "alice"},
                                {"password", "alice-pw"},
                                {"accessCode", "1234"},
                                {"roles", QJsonArray{"VLX_USER", "SAFEBOX_USER", "SAFEBOX_MANAGER"}}},
                    QJsonObject{{"name", "bob"}, {"password", "bob-pw"}, {"roles", QJsonArray{"VLX_USER"}}}}},
        {"tags", QJsonArray{QJsonObject{{"name", "web"}}, QJsonObject{{"name", "mail"}}}},
        {"boxes",
         QJsonArray{QJsonObject{{"name", "Team"}, {"type", "SAFEBOX_GROUP"}},
                    QJsonObject{{"name", "Shared"}, {"parent", "Team"}}, QJsonObject{{"name", "Solo"}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config[it.key()] = it.value();
    return JsonBytes(config);
}

QByteArray Form(const QList<QPair<QByteArray, QString>>& pairs) {
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        if (!body.isEmpty())
            body += '&';
        body += name + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

bool Login(SimHttpSession& session, const QString& user, const QString& password, const QString& domain) {
    const HttpReply reply = session.Post("api/login", Form({{"username", user},
                                                            {"domain", domain},
                                                            {"login", domain + "\\" + user},
                                                            {"password", password}}));
    return reply.Status == 200 && reply.Json().object()["authenticated"].toBool();
}

namespace {

QJsonObject FirstError(const HttpReply& reply) {
    return reply.Json().object()["msg"].toArray().first().toObject();
}

} // namespace

QString ErrorKey(const HttpReply& reply) {
    QString message = FirstError(reply)["message"].toString();
    if (!message.startsWith("m:"))
        return {};
    message = message.mid(2);
    return message.left(message.indexOf('['));
}

int ErrorRecordId(const HttpReply& reply) {
    return FirstError(reply)["recordId"].toInt();
}

QByteArray JsonBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HeaderList CodeHeader(const QByteArray& code) {
    return {{"VLX-Access-Code", QUrl::toPercentEncoding(code)}};
}

ClientCipher::ClientCipher() {
    if (sodium_init() < 0)
        abort();
    crypto_box_keypair(FPublic, FSecret);
}

QByteArray ClientCipher::PublicKeyBase64() const {
    return QByteArray(reinterpret_cast<const char*>(FPublic), sizeof FPublic).toBase64();
}

QString ClientCipher::Seal(const QString& plain, const QByteArray& serverKey) const {
    const QByteArray text = plain.toUtf8();
    QByteArray nonce(crypto_box_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    QByteArray sealed(text.size() + crypto_box_MACBYTES, '\0');
    if (serverKey.size() != crypto_box_PUBLICKEYBYTES ||
        crypto_box_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                        reinterpret_cast<const unsigned char*>(text.constData()),
                        static_cast<size_t>(text.size()),
                        reinterpret_cast<const unsigned char*>(nonce.constData()),
                        reinterpret_cast<const unsigned char*>(serverKey.constData()), FSecret) != 0)
        return {};
    return QString::fromLatin1(nonce.toBase64() + ':' + sealed.toBase64());
}

bool ClientCipher::Open(const QString& envelope, const QByteArray& serverKey, QString& plain) const {
    const qsizetype colon = envelope.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray nonce = QByteArray::fromBase64(envelope.left(colon).toLatin1());
    const QByteArray sealed = QByteArray::fromBase64(envelope.mid(colon + 1).toLatin1());
    if (nonce.size() != crypto_box_NONCEBYTES || sealed.size() < crypto_box_MACBYTES)
        return false;
    QByteArray text(sealed.size() - crypto_box_MACBYTES, '\0');
    if (crypto_box_open_easy(reinterpret_cast<unsigned char*>(text.data()),
                             reinterpret_cast<const unsigned char*>(sealed.constData()),
                             static_cast<size_t>(sealed.size()),
                             reinterpret_cast<const unsigned char*>(nonce.constData()),
                             reinterpret_cast<const unsigned char*>(serverKey.constData()), FSecret) != 0)
        return false;
    plain = QString::fromUtf8(text);
    return true;
}

HeaderList ClientCipher::Headers(const QByteArray& serverKey, const QString& accessCode) const {
    HeaderList headers{{"VLX-Encryption", "record"},
                       {"VLX-PublicKey", QUrl::toPercentEncoding(PublicKeyBase64())}};
    if (!accessCode.isEmpty())
        headers.append({"VLX-Access-Code", QUrl::toPercentEncoding(Seal(accessCode, serverKey))});
    return headers;
}

} // namespace simtest
