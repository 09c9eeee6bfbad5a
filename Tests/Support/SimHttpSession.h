#pragma once
// One HTTP(S) connection to vaultik-sim with its own cookie store, for tests
// that talk to the server directly, without the program's client.

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

namespace vlxtest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply {
    bool Completed = false; // an answer arrived whole
    long Status = 0;
    QByteArray Body;
    QByteArray ContentType;
    QString Error; // transfer error text when not completed

    QJsonDocument Json() const { return QJsonDocument::fromJson(Body); }
};

class SimHttpSession {
public:
    // baseUrl ends with "/"; caFile is the PEM the server certificate is
    // checked against (empty for plain HTTP).
    SimHttpSession(QString baseUrl, QString caFile);
    ~SimHttpSession();
    SimHttpSession(const SimHttpSession&) = delete;
    SimHttpSession& operator=(const SimHttpSession&) = delete;

    // Sends method + base URL + path; the connection and cookies are kept.
    HttpReply Send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                   const HeaderList& headers = {});
    HttpReply Get(const QString& path, const HeaderList& headers = {}) {
        return Send("GET", path, {}, headers);
    }
    HttpReply Post(const QString& path, const QByteArray& body, const HeaderList& headers = {}) {
        return Send("POST", path, body, headers);
    }

    // How many new connections the session has opened so far.
    long ConnectionsOpened() const { return FConnections; }

private:
    QString FBaseUrl;
    void* FCurl; // CURL*, kept so the connection and cookies live on
    long FConnections = 0;
};

} // namespace vlxtest
