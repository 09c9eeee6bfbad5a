#include "Import.VLX.SingleCopy.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace Import {

namespace {
constexpr int ConnectWaitMs = 500;
// One request a line: "raise", then "open <path in UTF-8>" when a file comes along.
const QByteArray RaiseRequest = QByteArrayLiteral("raise");
const QByteArray OpenRequest = QByteArrayLiteral("open ");
} // namespace

TSingleCopy::TSingleCopy(const QString& name, QObject* parent) : QObject(parent), FName(name) {}

TSingleCopy::~TSingleCopy() = default;

QString TSingleCopy::DefaultName() {
    return QStringLiteral("TMainImportWin5-%1").arg(getuid());
}

bool TSingleCopy::RaiseRunningCopy(const QString& file) const {
    QLocalSocket socket;
    socket.connectToServer(FName);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    QByteArray request = RaiseRequest + '\n';
    // A line break would end the request early; such a path is not sent.
    if (!file.isEmpty() && !file.contains(u'\n'))
        request += OpenRequest + file.toUtf8() + '\n';
    socket.write(request);
    socket.waitForBytesWritten(ConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool TSingleCopy::Listen(QWidget* window) {
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that crashed would block the name; nobody answers on it.
    if (!FServer->listen(FName)) {
        QLocalServer::removeServer(FName);
        if (!FServer->listen(FName))
            return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, [this, window] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, window] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().chopped(1);
                    if (line == RaiseRequest) {
                        if (window) {
                            window->showNormal();
                            window->raise();
                            window->activateWindow();
                        }
                        emit RaiseRequested();
                    } else if (line.startsWith(OpenRequest)) {
                        const QString file = QString::fromUtf8(line.mid(OpenRequest.size()));
                        QMetaObject::invokeMethod(
                            this, [this, file] { emit OpenRequested(file); }, Qt::QueuedConnection);
                    }
                }
            });
        }
    });
    return true;
}

} // namespace Import
