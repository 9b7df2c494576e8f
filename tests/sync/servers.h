#pragma once
// Real CalDAV servers for the tests: Debian's radicale (htpasswd users) and xandikos, each a
// plain process on 127.0.0.1 with a free port and a storage folder of its own, stopped by its
// pid; and the other device (python3-caldav) and the fault proxy, run the same way.

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include "support/temp_dir.h"

namespace synctest {

// Runs the event loop until `done` holds or `ms` have gone by; whether it holds.
inline bool run_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline int free_port() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

inline bool accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// The system's python, with Debian's caldav and icalendar.
inline QString python() {
    return QStringLiteral("/usr/bin/python3");
}

inline QString here(const char* name) {
    return QStringLiteral(WOBBLET_SYNC_TESTS_DIR "/") + QLatin1String(name);
}

// A self-signed certificate for 127.0.0.1 and localhost, made by openssl in `dir`, and its
// SHA-256 fingerprint as openssl prints it ("AB:CD:…").
struct Certificate {
    QString cert, key;
    QString fingerprint;
};

inline Certificate make_certificate(const std::filesystem::path& dir, const QString& name) {
    Certificate c;
    c.cert = QString::fromStdString((dir / (name.toStdString() + ".pem")).string());
    c.key = QString::fromStdString((dir / (name.toStdString() + ".key")).string());
    QProcess make;
    make.start(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                QStringLiteral("-keyout"), c.key, QStringLiteral("-out"), c.cert});
    make.waitForFinished(60000);
    QProcess print;
    print.start(QStringLiteral("openssl"),
                {QStringLiteral("x509"), QStringLiteral("-in"), c.cert, QStringLiteral("-noout"),
                 QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    print.waitForFinished(20000);
    // "sha256 Fingerprint=AB:CD:…"
    c.fingerprint = QString::fromLatin1(print.readAllStandardOutput()).section(QLatin1Char('='), 1).trimmed();
    return c;
}

class Server {
public:
    enum Kind { Radicale, Xandikos };
    static constexpr const char* USER = "ana";
    static constexpr const char* PASSWORD = "contraseña 1";

    // With a certificate, radicale speaks https only.
    explicit Server(Kind kind, std::optional<Certificate> tls = std::nullopt)
        : kind_(kind), tls_(std::move(tls)), port_(free_port()) {
        if (kind_ == Radicale) {
            // A bcrypt user, as htpasswd -B writes it.
            QProcess h;
            h.start(QStringLiteral("htpasswd"),
                    {QStringLiteral("-nbB"), QLatin1String(USER), QString::fromUtf8(PASSWORD)});
            h.waitForFinished(20000);
            std::ofstream(dir_.path() / "users") << h.readAllStandardOutput().trimmed().toStdString() << "\n";
        }
        start();
    }
    ~Server() { stop(); }

    void start() {
        const QString storage = QString::fromStdString((dir_.path() / "storage").string());
        if (kind_ == Radicale) {
            QStringList args{QStringLiteral("--config"),
                             QString(),
                             QStringLiteral("--server-hosts"),
                             QStringLiteral("127.0.0.1:%1").arg(port_),
                             QStringLiteral("--storage-filesystem-folder"),
                             storage,
                             QStringLiteral("--auth-type"),
                             QStringLiteral("htpasswd"),
                             QStringLiteral("--auth-htpasswd-filename"),
                             QString::fromStdString((dir_.path() / "users").string()),
                             QStringLiteral("--auth-htpasswd-encryption"),
                             QStringLiteral("bcrypt"),
                             QStringLiteral("--auth-delay"),
                             QStringLiteral("0"),
                             QStringLiteral("--rights-type"),
                             QStringLiteral("owner_only"),
                             QStringLiteral("--logging-level"),
                             QStringLiteral("warning")};
            if (tls_)
                args << QStringLiteral("--ssl") << QStringLiteral("--certificate") << tls_->cert
                     << QStringLiteral("--key") << tls_->key;
            process_.start(QStringLiteral("radicale"), args);
        } else {
            process_.start(QStringLiteral("xandikos"),
                           {QStringLiteral("-d"), storage, QStringLiteral("--defaults"), QStringLiteral("-l"),
                            QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_)});
        }
        process_.waitForStarted(10000);
        QElapsedTimer t;
        t.start();
        while (!accepts(port_) && t.elapsed() < 20000 && process_.state() == QProcess::Running)
            QThread::msleep(50);
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }

    bool running() const { return process_.state() == QProcess::Running && accepts(port_); }
    QUrl url() const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(tls_ ? "https" : "http").arg(port_));
    }
    // Another certificate from the next start on.
    void set_certificate(Certificate tls) { tls_ = std::move(tls); }
    int port() const { return port_; }
    Kind kind() const { return kind_; }
    const char* name() const { return kind_ == Radicale ? "radicale" : "xandikos"; }
    // Where it keeps the tasks (radicale reads it at every request: tasks can be written there).
    std::filesystem::path storage() const { return dir_.path() / "storage"; }

private:
    Kind kind_;
    std::optional<Certificate> tls_;
    TempDir dir_;
    int port_;
    QProcess process_;
};

// The other device: one run of other_device.py; its standard output.
inline QByteArray other_device(const QUrl& url, const QString& list, const QStringList& command,
                               bool* ok = nullptr) {
    QProcess p;
    QStringList args{here("other_device.py"), url.toString(), QLatin1String(Server::USER),
                     QStringLiteral("-"), list};
    p.start(python(), args + command);
    p.write(QByteArray(Server::PASSWORD) + "\n");
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (ok)
        *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (p.exitCode() != 0)
        qWarning("other_device %s: %s", qPrintable(command.join(' ')), p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

// The fault proxy in front of a server, told what to do through its own path.
class FaultProxy {
public:
    explicit FaultProxy(int upstream) : port_(free_port()) {
        process_.start(python(), {here("fault_proxy.py"), QString::number(port_), QString::number(upstream)});
        process_.waitForStarted(10000);
        QElapsedTimer t;
        t.start();
        while (!accepts(port_) && t.elapsed() < 20000)
            QThread::msleep(50);
    }
    ~FaultProxy() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port_)); }
    // pass, error500, hang, cut, offsite, redirect_loop, huge; `after` requests pass first.
    void set(const char* mode, int after = 0) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port_));
        s.waitForConnected(2000);
        s.write(QByteArray("POST /__mode/") + mode + "/" + QByteArray::number(after) +
                " HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
        s.waitForBytesWritten(2000);
        while (s.waitForReadyRead(2000))
            s.readAll();
    }

private:
    int port_;
    QProcess process_;
};

} // namespace synctest
