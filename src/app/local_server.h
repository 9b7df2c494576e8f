#pragma once
// The single-instance guard's channel between starts of the program: a server that takes one
// short message from each connection, and the client side that sends one. On Linux a
// Unix-domain socket watched from the event loop (local_server_linux.cpp); on Windows a named
// pipe through Qt (local_server_win.cpp).

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

namespace wobblet {

class LocalServer {
public:
    // Bytes read from one connection at most; a longer message is no message.
    static constexpr qsizetype MESSAGE_LIMIT = 1024;

    // Called from the event loop with what a connection sent in its first read, once that
    // connection is closed; not called for one that ended without a word or said more than
    // MESSAGE_LIMIT bytes.
    using Handler = std::function<void(const QByteArray&)>;

    explicit LocalServer(Handler on_message);
    // Stops listening, removes its socket and closes its connections.
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Listens at `path` (on Linux the socket's full path, elsewhere the plain name), for this
    // user only. False when it cannot; a server already there is left alone.
    bool listen(const QString& path);
    bool listening() const;

    // Removes what a server that ended without closing left at `path`.
    static void remove_stale(const QString& path);

    // Connects to the server at `path` within `timeout_ms` and sends `message`; false when
    // none answered.
    static bool send(const QString& path, const QByteArray& message, int timeout_ms);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace wobblet
