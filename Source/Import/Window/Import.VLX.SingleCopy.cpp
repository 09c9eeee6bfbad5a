#include "Import.VLX.SingleCopy.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace Import {

namespace {
constexpr int ConnectWaitMs = 500;
const QByteArray RaiseRequest = QByteArrayLiteral("raise\n");
} // namespace

TSingleCopy::TSingleCopy(const QString& name, QObject* parent) : QObject(parent), FName(name) {}

TSingleCopy::~TSingleCopy() = default;

QString TSingleCopy::DefaultName() {
    return QStringLiteral("TMainImportWin5-%1").arg(getuid());
}

bool TSingleCopy::RaiseRunningCopy() const {
    QLocalSocket socket;
    socket.connectToServer(FName);
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    socket.write(RaiseRequest);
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
                if (!socket->readAll().startsWith(RaiseRequest.trimmed()))
                    return;
                if (window) {
                    window->showNormal();
                    window->raise();
                    window->activateWindow();
                }
                emit RaiseRequested();
            });
        }
    });
    return true;
}

} // namespace Import
