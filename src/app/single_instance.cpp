#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/setup_mutex.h"
#include <QDeadlineTimer>
#include <QThread>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#else
#include <QLockFile>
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

// How long a start that found the claim taken keeps trying to reach its holder, which may
// still be between claiming and listening.
constexpr int REACH_HOLDER_MS = 3000;

} // namespace

// The claim: one lock beside the socket, taken without waiting and held until release.
// The kernel drops it when the process ends, so a crash leaves no claim behind. The lock
// file itself stays: removing it could let two starts lock two different files.
#ifndef _WIN32
struct SingleInstance::Claim {
    int fd = -1;
    ~Claim() {
        if (fd >= 0)
            ::close(fd); // also unlocks
    }
};

SingleInstance::ClaimResult SingleInstance::take_claim() {
    const QByteArray path = QFile::encodeName(path_ + QStringLiteral(".lock"));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return ClaimResult::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? ClaimResult::Taken : ClaimResult::Unavailable;
    }
    claim_ = std::make_unique<Claim>();
    claim_->fd = fd;
    return ClaimResult::Ours;
}
#else
struct SingleInstance::Claim {
    explicit Claim(const QString& path) : lock(path) {}
    QLockFile lock;
};

SingleInstance::ClaimResult SingleInstance::take_claim() {
    auto claim =
        std::make_unique<Claim>(QDir::tempPath() + QLatin1Char('/') + path_ + QStringLiteral(".lock"));
    claim->lock.setStaleLockTime(0); // stale only when its process is gone
    if (claim->lock.tryLock(0)) {
        claim_ = std::move(claim);
        return ClaimResult::Ours;
    }
    return claim->lock.error() == QLockFile::LockFailedError ? ClaimResult::Taken : ClaimResult::Unavailable;
}
#endif

void SingleInstance::drop_claim() {
    claim_.reset();
}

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

bool SingleInstance::tell_running_instance(int timeout_ms) {
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (!probe.waitForConnected(timeout_ms))
        return false;
    probe.write("show", 4);
    probe.flush();
    probe.waitForBytesWritten(CONNECT_TIMEOUT_MS);
    probe.disconnectFromServer();
    return true;
}

bool SingleInstance::acquire() {
    if (server_)
        return true;
    // Without a private place for the socket the guard stands aside: the program runs.
    if (path_.isEmpty())
        return true;

    switch (take_claim()) {
    case ClaimResult::Taken: {
        // Another instance holds the claim; it may still be on its way to listening.
        QDeadlineTimer deadline(REACH_HOLDER_MS);
        while (!tell_running_instance(CONNECT_TIMEOUT_MS) && !deadline.hasExpired())
            QThread::msleep(20);
        return false;
    }
    case ClaimResult::Unavailable:
        // No lock can be made here: only a live server tells that another instance runs.
        if (tell_running_instance(CONNECT_TIMEOUT_MS))
            return false;
        server_ = new QLocalServer(this);
        break;
    case ClaimResult::Ours:
        // Holding the claim, whatever is left under the name belongs to an instance that
        // ended without releasing it.
        QLocalServer::removeServer(path_);
        server_ = new QLocalServer(this);
        break;
    }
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
    // Only an instance that listened removes the socket (closing does), and it does so
    // while it still holds the claim, so the socket it removes is its own.
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
    release_setup_mutex();
    drop_claim();
}

bool SingleInstance::listening() const {
    return server_ && server_->isListening();
}

void SingleInstance::claim_setup_mutex() {
    wobblet::claim_setup_mutex(SETUP_MUTEX);
}

void SingleInstance::release_setup_mutex() {}

void SingleInstance::on_connection() {
    if (!server_)
        return;
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
            // A slot that Qt calls: nothing may leave it.
            try {
                on_ready(connection);
            } catch (...) {
                connection->abort();
            }
        });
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
