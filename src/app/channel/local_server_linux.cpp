// A Unix-domain stream socket read from the event loop. Nothing here blocks the holder: a
// peer that connects and stays silent costs one descriptor for MESSAGE_TIME_MS at most, and
// a peer that sends too much is cut off once it has.
#include "app/channel/local_server.h"

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include <QDeadlineTimer>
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

// The answer goes in one write the socket takes without waiting; a peer that does not
// read it loses it.
void answer(int fd, const QByteArray& bytes) {
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

// A connection whose message is being worked on: it is answered once, then closed.
struct Waiting {
    int fd;
    explicit Waiting(int descriptor) : fd(descriptor) {}
    ~Waiting() { close(); }
    void finish(const QByteArray& reply) {
        if (fd < 0)
            return;
        answer(fd, reply);
        close();
    }
    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

} // namespace

struct LocalServer::Impl {
    struct Connection {
        int fd;
        QSocketNotifier* notifier;
        QTimer* deadline; // a child of the notifier
        QByteArray received;
    };
    using Connections = std::list<Connection>;

    DeferredHandler on_message;
    std::vector<std::shared_ptr<Waiting>> waiting; // answers not given yet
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
            ::close(detach(connections.begin()));
        for (const auto& w : waiting)
            w->close();
        if (listener < 0)
            return;
        retire(accepting);
        ::close(listener);
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            ::unlink(path.constData());
    }

    // Stops watching a connection and forgets it; its descriptor is the caller's to close.
    int detach(Connections::iterator it) {
        it->deadline->stop();
        QObject::disconnect(it->deadline, nullptr, nullptr, nullptr);
        retire(it->notifier);
        const int fd = it->fd;
        connections.erase(it);
        return fd;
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
            auto* deadline = new QTimer(notifier);
            deadline->setSingleShot(true);
            const auto it = connections.insert(connections.end(), Connection{fd, notifier, deadline, {}});
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, it] {
                // A slot that Qt calls: nothing may leave it.
                try {
                    read(it);
                } catch (...) {
                }
            });
            QObject::connect(deadline, &QTimer::timeout, deadline, [this, it] {
                try {
                    refuse(it, "la petición está incompleta");
                } catch (...) {
                }
            });
            deadline->start(MESSAGE_TIME_MS);
        }
    }

    // Ends a connection that did not make a message: a request hears why, anything else
    // is closed without a word.
    void refuse(Connections::iterator it, const char* why) {
        const bool request = looks_like_request(it->received.toStdString());
        const int fd = detach(it);
        if (request) {
            answer(fd, QByteArray::fromStdString(encode_reply(Reply{1, {}, why})));
            // A socket closed with bytes unread resets the peer, which may then miss the
            // answer: what is already waiting is read first, a bounded amount.
            char buffer[4096];
            for (int i = 0; i < 16 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
            }
        }
        ::close(fd);
    }

    // Reads what has arrived; a whole message goes to the handler.
    void read(Connections::iterator it) {
        bool ended = false;
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                ended = true; // the peer finished, or the connection failed
                break;
            }
            it->received.append(buffer, n);
            if (it->received.size() > MESSAGE_LIMIT)
                break;
        }
        const std::string_view received(it->received.constData(), std::size_t(it->received.size()));
        switch (message_framing(received, ended)) {
        case Framing::More:
            return;
        case Framing::TooLong:
            refuse(it, "la petición es demasiado larga");
            return;
        case Framing::Complete:
            break;
        }
        const QByteArray message = it->received;
        const int fd = detach(it);
        if (message.isEmpty()) {
            ::close(fd);
            return;
        }
        std::erase_if(waiting, [](const auto& w) { return w->fd < 0; });
        auto pending = std::make_shared<Waiting>(fd);
        waiting.push_back(pending);
        const Respond respond = [pending](const QByteArray& reply) { pending->finish(reply); };
        // The handler may end this server: nothing of it is used after this call.
        const DeferredHandler handler = on_message;
        try {
            handler(message, respond);
        } catch (...) {
            respond({});
        }
    }
};

LocalServer::LocalServer(Handler on_message)
    : LocalServer(DeferredHandler(
          [handler = std::move(on_message)](const QByteArray& message, const Respond& respond) {
              respond(handler(message));
          })) {}

LocalServer::LocalServer(DeferredHandler on_message) : impl_(std::make_unique<Impl>()) {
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

LocalServer::Answer LocalServer::ask(const QString& path, const QByteArray& request, int connect_ms,
                                     int answer_ms) {
    Answer result;
    sockaddr_un address;
    if (!make_address(path, address))
        return result;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result;
    const auto limit = [](int ms) {
        timeval t{};
        t.tv_sec = ms / 1000;
        t.tv_usec = (ms % 1000) * 1000;
        return t;
    };
    const timeval connect_limit = limit(connect_ms);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connect_limit, sizeof connect_limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return result;
    }
    result.status = Answer::Silent;
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n =
            ::send(fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += n;
    }
    // Each wait for more of the answer is bounded, and so is the whole.
    const timeval answer_limit = limit(answer_ms);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &answer_limit, sizeof answer_limit);
    QDeadlineTimer deadline(answer_ms);
    bool closed = false;
    while (!deadline.hasExpired() && !result.bytes.contains('\n') &&
           result.bytes.size() <= qsizetype(REPLY_LIMIT)) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue; // one wait's bound; the whole one decides
        if (n <= 0) {
            closed = true;
            break;
        }
        result.bytes.append(buffer, n);
    }
    ::close(fd);
    if (result.bytes.contains('\n'))
        result.status = Answer::Answered;
    else if (!closed)
        result.status = Answer::Late;
    return result;
}

} // namespace wobblet
