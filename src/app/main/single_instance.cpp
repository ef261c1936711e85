// The local socket through which a second start of the program wakes the first.
#include "app/main/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace orvex {

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1);
    name_ = QStringLiteral("orvex-") + QString::fromLatin1(hash.toHex().left(16));
}

bool SingleInstance::ActivateOther(const QString& file) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(300)) {
        return false;
    }
    // One line: "activate", or "open " and the path (a path holds no line break here, as
    // the command line could not have passed one to a file manager's double click anyway).
    QByteArray line = file.isEmpty() || file.contains(QLatin1Char('\n'))
                          ? QByteArrayLiteral("activate")
                          : QByteArrayLiteral("open ") + file.toUtf8();
    socket.write(line + '\n');
    socket.waitForBytesWritten(300);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket left behind by a program that did not end cleanly.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            // The request is read when its line is complete; only this user can connect
            // (UserAccessOption), and a line is at most a path long.
            auto take = [this, s] {
                if (!s->canReadLine()) {
                    if (s->bytesAvailable() > 8192) {
                        s->abort();
                    }
                    return;
                }
                const QByteArray line = s->readLine().trimmed();
                s->disconnect(this);
                s->disconnectFromServer();
                if (line.startsWith("open ")) {
                    emit activationRequested(QString::fromUtf8(line.mid(5)));
                } else if (line == "activate") {
                    emit activationRequested(QString());
                }
            };
            connect(s, &QLocalSocket::readyRead, this, take);
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            take();
        }
    });
    return true;
}

} // namespace orvex
