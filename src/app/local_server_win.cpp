// A named pipe through Qt's local server, reachable by this user only.
#include "app/local_server.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

namespace wobblet {

struct LocalServer::Impl {
    Handler on_message;
    // Goes later: its connections may be the ones whose signal is running.
    QLocalServer* server = new QLocalServer;

    // One read, one message, per connection.
    void read(QLocalSocket* connection) {
        // Unhooked before the read, so that bytes arriving later on this connection cannot start a
        // second message.
        QObject::disconnect(connection, &QLocalSocket::readyRead, nullptr, nullptr);
        // Asking for one byte over the limit tells a message that is too long (MESSAGE_LIMIT + 1
        // bytes come back) from one that just fits.
        const QByteArray message = connection->read(MESSAGE_LIMIT + 1);
        connection->disconnectFromServer();
        if (message.isEmpty() || message.size() > MESSAGE_LIMIT)
            return;
        // Called through a copy and as the last step: the handler may destroy this server, and
        // on_message with it.
        const Handler handler = on_message;
        handler(message);
    }

    void accept_all() {
        while (QLocalSocket* connection = server->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
                // A slot that Qt calls: nothing may leave it.
                try {
                    read(connection);
                } catch (...) {
                    connection->abort();
                }
            });
            // The server is the socket's parent and would keep it until its own end; this frees
            // each connection as soon as it closes.
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        }
    }
};

LocalServer::LocalServer(Handler on_message) : impl_(std::make_unique<Impl>()) {
    impl_->on_message = std::move(on_message);
    impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
    Impl* impl = impl_.get();
    QObject::connect(impl_->server, &QLocalServer::newConnection, impl_->server,
                     [impl] { impl->accept_all(); });
}

// The QLocalServer outlives Impl until the event loop deletes it, so the slots that hold the Impl
// pointer are cut here, on the server and on its child sockets, before impl_ goes.
LocalServer::~LocalServer() {
    QLocalServer* server = impl_->server;
    server->close();
    QObject::disconnect(server, nullptr, nullptr, nullptr);
    for (QLocalSocket* connection : server->findChildren<QLocalSocket*>())
        QObject::disconnect(connection, &QLocalSocket::readyRead, nullptr, nullptr);
    server->deleteLater();
}

bool LocalServer::listen(const QString& path) {
    return impl_->server->listen(path);
}

bool LocalServer::listening() const {
    return impl_->server->isListening();
}

void LocalServer::remove_stale(const QString& path) {
    QLocalServer::removeServer(path);
}

bool LocalServer::send(const QString& path, const QByteArray& message, int timeout_ms) {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(timeout_ms))
        return false;
    probe.write(message);
    probe.flush();
    // This wait has its own timeout_ms, after the one for connecting. The result is not looked at:
    // true means that the server was reached.
    probe.waitForBytesWritten(timeout_ms);
    probe.disconnectFromServer();
    return true;
}

} // namespace wobblet
