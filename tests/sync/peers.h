#pragma once
// servers.h under wine. A Linux program started from a Windows one runs detached there, with no
// exit status and no way to stop it, so the test runs inside peers.py, which starts radicale,
// xandikos, the fault proxy and the other device (and makes the certificates) as servers.h does
// on Linux, on the test's behalf; it is asked through a socket on 127.0.0.1. Included by
// servers.h, after its helpers.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace synctest {

// One request to peers.py (WOBBLET_TEST_PEERS: its port and token); its answer, or one with
// "error", which leaves the server not running and the other device failed.
inline QJsonObject peers(QJsonObject request) {
    const QByteArray where = qgetenv("WOBBLET_TEST_PEERS");
    const qsizetype colon = where.indexOf(':');
    if (colon < 0)
        return {
            {QStringLiteral("error"), QStringLiteral("no WOBBLET_TEST_PEERS: run the test inside peers.py")}};
    request[QStringLiteral("token")] = QString::fromLatin1(where.mid(colon + 1));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, where.left(colon).toUShort());
    if (!socket.waitForConnected(10000))
        return {{QStringLiteral("error"), QStringLiteral("peers.py does not answer")}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    QElapsedTimer t;
    t.start();
    while (!line.endsWith('\n') && t.elapsed() < 180000) {
        if (socket.waitForReadyRead(1000))
            line += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            break;
    }
    line += socket.readAll();
    const QJsonObject reply = QJsonDocument::fromJson(line).object();
    if (reply.isEmpty())
        return {{QStringLiteral("error"), QStringLiteral("no answer from peers.py")}};
    if (reply.contains(QStringLiteral("error")))
        qWarning("peers.py: %s", qPrintable(reply.value(QStringLiteral("error")).toString()));
    return reply;
}

// Made by peers.py in a folder of its own: the paths are the server's, on Linux.
inline Certificate make_certificate(const std::filesystem::path&, const QString& name) {
    const QJsonObject r =
        peers({{QStringLiteral("op"), QStringLiteral("certificate")}, {QStringLiteral("name"), name}});
    return {r.value(QStringLiteral("cert")).toString(), r.value(QStringLiteral("key")).toString(),
            r.value(QStringLiteral("fingerprint")).toString()};
}

class Server {
public:
    enum Kind { Radicale, Xandikos };
    static constexpr const char* USER = "ana";
    static constexpr const char* PASSWORD = "contraseña 1";

    // With a certificate, radicale speaks https only.
    explicit Server(Kind kind, std::optional<Certificate> tls = std::nullopt)
        : kind_(kind), tls_(std::move(tls)) {
        QJsonObject request{{QStringLiteral("op"), QStringLiteral("server")},
                            {QStringLiteral("kind"), QLatin1String(name())},
                            {QStringLiteral("user"), QLatin1String(USER)},
                            {QStringLiteral("password"), QString::fromUtf8(PASSWORD)}};
        if (tls_)
            request[QStringLiteral("tls")] = tls_json();
        const QJsonObject r = peers(request);
        id_ = r.value(QStringLiteral("id")).toInt();
        port_ = r.value(QStringLiteral("port")).toInt();
        storage_ = r.value(QStringLiteral("storage")).toString();
    }
    ~Server() { ask("end"); }

    void start() { ask("start"); }
    void stop() { ask("stop"); }
    bool running() const {
        return ask("running").value(QStringLiteral("running")).toBool() && accepts(port_);
    }
    QUrl url() const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(tls_ ? "https" : "http").arg(port_));
    }
    // Another certificate from the next start on.
    void set_certificate(Certificate tls) {
        tls_ = std::move(tls);
        ask("certificate", {{QStringLiteral("tls"), tls_json()}});
    }
    int port() const { return port_; }
    Kind kind() const { return kind_; }
    const char* name() const { return kind_ == Radicale ? "radicale" : "xandikos"; }
    // Where it keeps the tasks (radicale reads it at every request: tasks can be written there),
    // through wine's drive for the Linux root.
    std::filesystem::path storage() const { return std::filesystem::path(u"Z:" + storage_.toStdU16String()); }

private:
    QJsonObject tls_json() const {
        return {{QStringLiteral("cert"), tls_->cert}, {QStringLiteral("key"), tls_->key}};
    }
    QJsonObject ask(const char* op, QJsonObject request = {}) const {
        request[QStringLiteral("op")] = QLatin1String(op);
        request[QStringLiteral("id")] = id_;
        return peers(request);
    }

    Kind kind_;
    std::optional<Certificate> tls_;
    int id_ = 0;
    int port_ = 0;
    QString storage_;
};

// The other device: one run of other_device.py; its standard output.
inline QByteArray other_device(const QUrl& url, const QString& list, const QStringList& command,
                               bool* ok = nullptr) {
    QJsonArray args{url.toString(), QLatin1String(Server::USER), QStringLiteral("-"), list};
    for (const QString& c : command)
        args.append(c);
    const QJsonObject r =
        peers({{QStringLiteral("op"), QStringLiteral("other")},
               {QStringLiteral("args"), args},
               {QStringLiteral("input"), QString::fromUtf8(Server::PASSWORD) + QLatin1Char('\n')}});
    const bool done = r.contains(QStringLiteral("status")) && r.value(QStringLiteral("status")).toInt() == 0;
    if (ok)
        *ok = done;
    if (!done)
        qWarning("other_device %s: %s", qPrintable(command.join(' ')),
                 qPrintable(r.value(QStringLiteral("err")).toString()));
    return r.value(QStringLiteral("out")).toString().toUtf8();
}

// The fault proxy in front of a server, told what to do through its own path.
class FaultProxy {
public:
    explicit FaultProxy(int upstream) {
        const QJsonObject r =
            peers({{QStringLiteral("op"), QStringLiteral("proxy")}, {QStringLiteral("upstream"), upstream}});
        id_ = r.value(QStringLiteral("id")).toInt();
        port_ = r.value(QStringLiteral("port")).toInt();
    }
    ~FaultProxy() { peers({{QStringLiteral("op"), QStringLiteral("end")}, {QStringLiteral("id"), id_}}); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    // pass, error500, hang, cut, offsite, redirect_loop, huge; `after` requests pass first.
    void set(const char* mode, int after = 0) { set_proxy_mode(port_, mode, after); }

private:
    int id_ = 0;
    int port_ = 0;
};

} // namespace synctest
