// A Unix-domain stream socket read from the event loop. Nothing here blocks the holder: a
// peer that connects and stays silent costs one descriptor until it hangs up, and a peer
// that sends too much is cut off after one bounded read.
#include "app/local_server.h"

#include <cerrno>
#include <cstring>
#include <list>

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace wobblet {

namespace {

bool make_address(const QString& path, sockaddr_un& address) {
    const QByteArray bytes = QFile::encodeName(path);
    address = {};
    if (bytes.isEmpty() || bytes.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// How long the server stops taking connections after it could not take one (out of
// descriptors or memory): the caller waits in the queue instead of the loop spinning.
constexpr int ACCEPT_RETRY_MS = 1000;

// A notifier may be the one whose signal is running: it stops watching and calling now, and
// goes later.
void retire(QSocketNotifier* notifier) {
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->deleteLater();
}

} // namespace

struct LocalServer::Impl {
    struct Connection {
        int fd;
        QSocketNotifier* notifier;
    };
    using Connections = std::list<Connection>;

    Handler on_message;
    int listener = -1;
    QSocketNotifier* accepting = nullptr;
    QTimer retry; // watching again after a failed accept

    Connections connections;
    // The socket file as bound, so that only that file is removed on close.
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;

    ~Impl() {
        while (!connections.empty())
            drop(connections.begin());
        if (listener < 0)
            return;
        retire(accepting);
        ::close(listener);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            ::unlink(path.constData());
    }

    void drop(Connections::iterator it) {
        retire(it->notifier);
        ::close(it->fd);
        connections.erase(it);
    }

    void accept_all() {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    accepting->setEnabled(false);
                    retry.start(ACCEPT_RETRY_MS);
                }
                return;
            }
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
            const auto it = connections.insert(connections.end(), Connection{fd, notifier});
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, it] {
                // A slot that Qt calls: nothing may leave it.
                try {
                    read(it);
                } catch (...) {
                }
            });
        }
    }

    // One read, one message, per connection.
    void read(Connections::iterator it) {
        char buffer[MESSAGE_LIMIT + 1];
        const ssize_t n = ::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        drop(it);
        if (n <= 0 || n > MESSAGE_LIMIT)
            return; // ended without a word, failed, or said too much
        // The handler may end this server: it is the last thing done here.
        const Handler handler = on_message;
        handler(QByteArray(buffer, n));
    }
};

LocalServer::LocalServer(Handler on_message) : impl_(std::make_unique<Impl>()) {
    impl_->on_message = std::move(on_message);
}

LocalServer::~LocalServer() = default;

bool LocalServer::listen(const QString& path) {
    sockaddr_un address;
    if (impl_->listener >= 0 || !make_address(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // Bound but not yet listening, the socket turns every caller away: it is made this
    // user's alone before anyone can connect.
    struct stat st {};
    if (::chmod(address.sun_path, 0700) != 0 || ::lstat(address.sun_path, &st) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(address.sun_path);
        return false;
    }
    impl_->path = QByteArray(address.sun_path);
    impl_->device = st.st_dev;
    impl_->inode = st.st_ino;
    impl_->listener = fd;
    impl_->accepting = new QSocketNotifier(fd, QSocketNotifier::Read);
    Impl* impl = impl_.get();
    impl_->retry.setSingleShot(true);
    QObject::connect(&impl_->retry, &QTimer::timeout, &impl_->retry,
                     [impl] { impl->accepting->setEnabled(true); });
    QObject::connect(impl_->accepting, &QSocketNotifier::activated, impl_->accepting, [impl] {
        try {
            impl->accept_all();
        } catch (...) {
        }
    });
    return true;
}

bool LocalServer::listening() const {
    return impl_->listener >= 0;
}

void LocalServer::remove_stale(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

bool LocalServer::send(const QString& path, const QByteArray& message, int timeout_ms) {
    sockaddr_un address;
    if (!make_address(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A server whose queue is full makes connect and send wait: this long at most.
    timeval limit{};
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_usec = (timeout_ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // A server that hangs up early must not end this process with SIGPIPE.
    for (qsizetype sent = 0; sent < message.size();) {
        const ssize_t n =
            ::send(fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += n;
    }
    ::close(fd);
    return true;
}

} // namespace wobblet
