#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/setup_mutex.h"

#ifndef _WIN32
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace wobblet {

namespace {

#ifndef _WIN32
// A real folder (not a link) that belongs to this user and that no one else may enter.
bool private_folder(const QByteArray& path, bool fix_mode) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return fix_mode && ::chmod(path.constData(), 0700) == 0;
}

bool fits_socket(const QString& path) {
    return path.toLocal8Bit().size() < int(sizeof(sockaddr_un::sun_path));
}

// A folder of our own in the temporary folder. One that someone else made under our name is
// not used.
QString temp_runtime_dir() {
    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/wobblet-%1").arg(::getuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!private_folder(own, true))
        return {};
    return QString::fromLocal8Bit(own);
}
#endif

} // namespace

QString SingleInstance::runtime_dir() {
#ifdef _WIN32
    return {};
#else
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && private_folder(xdg, false))
        return QString::fromLocal8Bit(xdg);
    return temp_runtime_dir();
#endif
}

SingleInstance::SingleInstance(QObject* parent, const QString& name) : QObject(parent) {
#ifdef _WIN32
    path_ = name;
#else
    if (name.contains(QLatin1Char('/'))) {
        path_ = name;
    } else {
        QString dir = runtime_dir();
        QString path = dir + QLatin1Char('/') + name;
        if (!dir.isEmpty() && !fits_socket(path)) {
            // A runtime folder too deep for a socket path: fall back to the temporary one.
            dir = temp_runtime_dir();
            path = dir + QLatin1Char('/') + name;
        }
        if (!dir.isEmpty() && fits_socket(path))
            path_ = path;
    }
#endif
}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::acquire() {
    if (server_)
        return true;
    // Without a private place for the socket the guard stands aside: the program runs.
    if (path_.isEmpty())
        return true;

    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(CONNECT_TIMEOUT_MS)) {
        probe.write("show", 4);
        probe.flush();
        probe.waitForBytesWritten(CONNECT_TIMEOUT_MS);
        probe.disconnectFromServer();
        return false;
    }

    // Nobody answered: whatever is left under the name belongs to an instance that ended
    // without releasing it.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
    // A failed listen is not fatal: the program runs without answering later starts.
    server_->listen(path_);
    claim_setup_mutex();
    return true;
}

void SingleInstance::release() {
    release_setup_mutex();
    if (!server_)
        return;
    server_->close();
    QLocalServer::removeServer(path_);
    server_->deleteLater();
    server_ = nullptr;
}

bool SingleInstance::listening() const {
    return server_ && server_->isListening();
}

void SingleInstance::claim_setup_mutex() {
    wobblet::claim_setup_mutex(SETUP_MUTEX);
}

void SingleInstance::on_connection() {
    if (!server_)
        return;
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { on_ready(connection); });
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    }
}

void SingleInstance::on_ready(QLocalSocket* connection) {
    // One read, one message, per connection.
    disconnect(connection, &QLocalSocket::readyRead, this, nullptr);
    const QByteArray message = connection->readAll().trimmed();
    connection->disconnectFromServer();
    if (message == "show")
        emit activated();
}

} // namespace wobblet
