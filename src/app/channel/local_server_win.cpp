// A named pipe through Qt's local server, reachable by this user only.
#include "app/channel/local_server.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace wobblet {

// Carries each connection from acceptance to close on Qt's event loop. accept_all arms a deadline
// and the signals, read gathers bytes until message_framing calls them whole, and finish writes
// the answer and hangs up. The state of a connection lives on its socket: the bytes so far and the
// answered mark are dynamic properties, the deadline a child timer. The client calls, send and
// ask, use a blocking socket of their own and need no server object.
struct LocalServer::Impl {
    DeferredHandler on_message;
    // Goes later: its connections may be the ones whose signal is running.
    QLocalServer* server = new QLocalServer;

    // Stops reading and waiting for the message; the answer may come later.
    static void hold(QLocalSocket* connection) {
        QObject::disconnect(connection, &QLocalSocket::readyRead, nullptr, nullptr);
        if (QTimer* deadline = connection->findChild<QTimer*>())
            deadline->stop();
    }

    static void finish(QLocalSocket* connection, const QByteArray& reply) {
        hold(connection);
        // An unset property reads as false, so the first answer passes and a later one stops here.
        if (connection->property("answered").toBool())
            return;
        connection->setProperty("answered", true);
        if (!reply.isEmpty()) {
            connection->write(reply);
            connection->flush();
        }
        // Closes only after bytes still queued have been written, so the reply is not cut short as
        // abort would do.
        connection->disconnectFromServer();
    }

    static void refuse(QLocalSocket* connection, const char* why) {
        const QByteArray received = connection->property("received").toByteArray();
        const bool request = looks_like_request(received.toStdString());
        finish(connection,
               request ? QByteArray::fromStdString(encode_reply(Reply{1, {}, why})) : QByteArray());
    }

    // Reads what has arrived; a whole message goes to the handler.
    void read(QLocalSocket* connection, bool ended) {
        QByteArray received = connection->property("received").toByteArray();
        // Asks for one byte past the limit at most: with MESSAGE_LIMIT - 10 bytes held it asks for
        // 11. That tells a full message from one too long without storing more.
        received += connection->read(MESSAGE_LIMIT + 1 - received.size());
        connection->setProperty("received", received);
        const std::string_view view(received.constData(), std::size_t(received.size()));
        // Past the limit nothing more will be read, so the message counts as ended.
        switch (message_framing(view, ended || received.size() > MESSAGE_LIMIT)) {
        case Framing::More:
            return;
        case Framing::TooLong:
            refuse(connection, "la petición es demasiado larga");
            return;
        case Framing::Complete:
            break;
        }
        if (received.isEmpty() || received.size() > MESSAGE_LIMIT) {
            finish(connection, {});
            return;
        }
        // From here the answer may take as long as it needs: the deadline no longer refuses the
        // connection, and further bytes do not start another read.
        hold(connection);
        // The connection goes when its peer hangs up (or with the server): a later answer
        // then does nothing.
        const QPointer<QLocalSocket> guard(connection);
        // A copy, because the handler may destroy this server, and on_message with it, while it
        // runs.
        const DeferredHandler handler = on_message;
        handler(received, [guard](const QByteArray& reply) {
            if (guard)
                finish(guard, reply);
        });
    }

    void accept_all() {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* connection = server->nextPendingConnection()) {
            auto* deadline = new QTimer(connection);
            deadline->setSingleShot(true);
            QObject::connect(deadline, &QTimer::timeout, connection, [connection] {
                try {
                    refuse(connection, "la petición está incompleta");
                } catch (...) {
                    connection->abort();
                }
            });
            deadline->start(MESSAGE_TIME_MS);
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
                // A slot that Qt calls: nothing may leave it.
                try {
                    read(connection, false);
                } catch (...) {
                    connection->abort();
                }
            });
            // A peer that cannot half-close ends its message by hanging up.
            QObject::connect(connection, &QLocalSocket::disconnected, connection, [this, connection] {
                try {
                    // A running deadline means no message was taken yet, so what has arrived is
                    // read as final. Once hold has stopped it, a hang-up only deletes the socket.
                    if (QTimer* t = connection->findChild<QTimer*>(); t && t->isActive())
                        read(connection, true);
                } catch (...) {
                }
                connection->deleteLater();
            });
        }
    }
};

LocalServer::LocalServer(Handler on_message)
    : LocalServer(DeferredHandler(
          [handler = std::move(on_message)](const QByteArray& message, const Respond& respond) {
              // Answers before returning, so read has to know only the deferred form.
              respond(handler(message));
          })) {}

LocalServer::LocalServer(DeferredHandler on_message) : impl_(std::make_unique<Impl>()) {
    impl_->on_message = std::move(on_message);
    // Applied when the pipe is created, so it must come before listen.
    impl_->server->setSocketOptions(QLocalServer::UserAccessOption);
    Impl* impl = impl_.get();
    QObject::connect(impl_->server, &QLocalServer::newConnection, impl_->server,
                     [impl] { impl->accept_all(); });
}

LocalServer::~LocalServer() {
    QLocalServer* server = impl_->server;
    server->close();
    QObject::disconnect(server, nullptr, nullptr, nullptr);
    for (QLocalSocket* connection : server->findChildren<QLocalSocket*>())
        QObject::disconnect(connection, &QLocalSocket::readyRead, nullptr, nullptr);
    // Impl holds a plain pointer and would not free the server; its child sockets go with it.
    server->deleteLater();
}

bool LocalServer::listen(const QString& path) {
    return impl_->server->listen(path);
}

bool LocalServer::listening() const {
    return impl_->server->isListening();
}

void LocalServer::remove_stale(const QString& path) {
    // A pipe's name vanishes with its last handle, so Qt has nothing to remove on Windows.
    QLocalServer::removeServer(path);
}

bool LocalServer::send(const QString& path, const QByteArray& message, int timeout_ms) {
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(timeout_ms))
        return false;
    probe.write(message);
    probe.flush();
    // A second wait with its own bound: with timeout_ms 300, connecting and writing can take 600
    // together. The result tells only whether the connection was made.
    probe.waitForBytesWritten(timeout_ms);
    probe.disconnectFromServer();
    return true;
}

LocalServer::Answer LocalServer::ask(const QString& path, const QByteArray& request, int connect_ms,
                                     int answer_ms) {
    Answer result;
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(connect_ms))
        return result;
    // A server was reached; this stands if it hangs up before sending a line end.
    result.status = Answer::Silent;
    probe.write(request);
    probe.flush();
    QDeadlineTimer deadline(answer_ms);
    bool closed = false;
    while (!deadline.hasExpired() && !result.bytes.contains('\n') &&
           result.bytes.size() <= qsizetype(REPLY_LIMIT)) {
        // Each wait gets only the time left: with answer_ms 2000 and first bytes after 1500, the
        // next lasts 500 at most.
        if (!probe.bytesAvailable() && !probe.waitForReadyRead(int(deadline.remainingTime()))) {
            // The wait fails both on timeout and on hang-up; a socket still connected means the
            // time ran out, which becomes Late.
            closed = probe.state() != QLocalSocket::ConnectedState;
            break;
        }
        result.bytes += probe.read(qsizetype(REPLY_LIMIT) + 1 - result.bytes.size());
    }
    probe.abort();
    // Without a line end, partial bytes stay in the result, so callers must look at status first.
    if (result.bytes.contains('\n'))
        result.status = Answer::Answered;
    else if (!closed)
        result.status = Answer::Late;
    return result;
}

} // namespace wobblet
