#pragma once
// At most one pet per user: the first start listens on a local server; a later start tells
// it "show" and ends. On Linux the server's socket lives in a folder of the user's alone
// ($XDG_RUNTIME_DIR, else a private folder in the temporary folder, else one in the user's
// cache folder), so other users can neither reach it nor take its name.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

namespace wobblet {

class LocalServer;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* SERVER_NAME = "Wobblet.singleton.v1";
    static constexpr int CONNECT_TIMEOUT_MS = 300;
    static constexpr const char* SETUP_MUTEX = "Wobblet.setup.mutex";

    // `name` is for tests; the program uses SERVER_NAME.
    explicit SingleInstance(QObject* parent = nullptr,
                            const QString& name = QString::fromLatin1(SERVER_NAME));
    ~SingleInstance() override;

    // True when this process is the first and now holds the server; false when another
    // instance runs and has been told to show itself. Being first is an atomic claim (a
    // lock file beside the socket), so of two starts at the same moment exactly one wins;
    // the other keeps trying to reach it for up to three seconds. Without a place for the
    // server (placed() false) it is false too: the program never runs unguarded.
    bool acquire();

    // Whether there is a place for the server; on Linux, a private folder for its socket.
    bool placed() const { return !path_.isEmpty(); }

    // Gives up the server (and its socket, which only its holder removes), then the claim.
    // A second call does nothing.
    void release();

    // Where the server listens: on Linux the socket's full path, on Windows the pipe's name
    // (the name, the user's SID and the session's id).
    QString server_path() const { return path_; }

    bool listening() const;

    // Runs a command line's request (its arguments) and returns the encoded reply. Without
    // one, requests are answered with an error.
    using RequestHandler = std::function<std::string(const std::vector<std::string>&)>;
    void set_request_handler(RequestHandler handler);
    // The same, answering once, now or later (a sync takes a while): the command line waits.
    using ReplyTo = std::function<void(const std::string& reply)>;
    using DeferredRequestHandler = std::function<void(const std::vector<std::string>&, ReplyTo)>;
    void set_request_handler(DeferredRequestHandler handler) { request_handler_ = std::move(handler); }

    // Where the program's own guard listens for this user; empty when it has no place.
    static QString program_server_path();

    // The folder the guard's socket goes in for this user (Linux), made when needed; empty
    // when none of the candidates is this user's alone.
    static QString runtime_dir();

signals:
    void activated();

private:
    // The atomic claim to be the running instance (a lock held for the process's life) and
    // where the server goes: each system's own (single_instance_linux.cpp, _win.cpp).
    struct Claim;
    struct ClaimDeleter {
        void operator()(Claim* claim) const;
    };
    enum class ClaimResult { Ours, Taken, Unavailable };
    static QString path_for(const QString& name);
    ClaimResult take_claim();
    void drop_claim();
    // Connects to a running instance and tells it "show"; false when none answered.
    bool tell_running_instance(int timeout_ms);
    void on_message(const QByteArray& message, const std::function<void(const QByteArray&)>& respond);

    QString path_;
    std::unique_ptr<LocalServer> server_;
    std::unique_ptr<Claim, ClaimDeleter> claim_;
    DeferredRequestHandler request_handler_;
};

} // namespace wobblet
