#pragma once
// The single-instance guard's channel between starts of the program: a server that takes one
// short message from each connection and may answer it, and the client side that sends one. On Linux a
// Unix-domain socket watched from the event loop (local_server_linux.cpp); on Windows a named
// pipe through Qt (local_server_win.cpp).

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

#include "core/command/control_request.h"

namespace wobblet {

class LocalServer {
public:
    // Bytes of one message at most (REQUEST_LIMIT); a longer message is no message, and a
    // request that long is answered with an error.
    static constexpr qsizetype MESSAGE_LIMIT = qsizetype(REQUEST_LIMIT);
    // How long a connection may take to send its message; one still unfinished then is
    // closed (a request answered with an error).
    static constexpr int MESSAGE_TIME_MS = 2000;

    // Called from the event loop with a connection's whole message: a request up to its line
    // end, anything else once the peer has finished sending. Not called for a connection
    // that ended without a word or said too much. What it returns is written back before
    // the connection is closed (nothing when empty).
    using Handler = std::function<QByteArray(const QByteArray&)>;
    // The same, answering once, now or later from the event loop: the connection waits for
    // it. A second answer, or one after the server has gone, does nothing; an empty one
    // closes the connection without a word.
    using Respond = std::function<void(const QByteArray& reply)>;
    using DeferredHandler = std::function<void(const QByteArray& message, Respond respond)>;

    explicit LocalServer(Handler on_message);
    explicit LocalServer(DeferredHandler on_message);
    // Stops listening, removes its socket and closes its connections, those waiting for an
    // answer too.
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

    // Sends a request and reads the answer, up to its line end, within `answer_ms`.
    struct Answer {
        enum Status {
            NoServer, // nothing listens at `path`
            Silent,   // the server closed without an answer
            Late,     // the server took the request and had not answered when the time was up
            Answered,
        } status = NoServer;
        QByteArray bytes;
    };
    static Answer ask(const QString& path, const QByteArray& request, int connect_ms, int answer_ms);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace wobblet
