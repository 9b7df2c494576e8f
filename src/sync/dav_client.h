#pragma once
// HTTP for CalDAV through Qt Network, asynchronous, for one account: every request goes to
// the account's origin with its password, and nowhere else.
//
// https only, but for the machine itself (a plain password must not cross a network).
// Certificates are the system's; one the system does not trust is refused with its SHA-256
// fingerprint, unless it is the one certificate the user chose to trust. Redirects are
// followed only within the origin and only a few times. Answers are bounded in size and
// time.

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace wobblet::dav {

struct ClientOptions {
    int timeout_ms = 30000;                 // without a byte coming
    qsizetype max_bytes = 64 * 1024 * 1024; // of one answer
    int max_redirects = 5;
};

struct Account {
    QUrl origin; // scheme, host and port the account lives on
    QString user;
    QString password;
    QString pinned_certificate; // SHA-256 hex of a certificate the user trusts; empty: none
};

struct Reply {
    int status = 0; // HTTP status; 0 when no answer came
    QByteArray body;
    QByteArray etag;
    QByteArray content_type;
    QUrl url;            // where the answer came from (after redirects)
    QString error;       // Spanish, when no usable answer came
    QString fingerprint; // the certificate refused, when that was the failure
    bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
};

// Whether an address may carry the password: https, or http to this machine. Empty when it
// may; else why not (Spanish).
QString address_problem(const QUrl& url);
// Whether a URL is on the origin (scheme, host, port).
bool same_origin(const QUrl& a, const QUrl& b);
// A server's href resolved against the URL it came from; empty when it leads off the origin.
QUrl resolve_href(const QUrl& base, const QString& href, const QUrl& origin);

class Client : public QObject {
    Q_OBJECT
public:
    Client(QNetworkAccessManager& network, Account account, ClientOptions options = {},
           QObject* parent = nullptr);
    ~Client() override;

    using Done = std::function<void(const Reply&)>;
    struct Header {
        QByteArray name, value;
    };
    // Sends one request; `done` runs once from the event loop (also for a refused address).
    void send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
              std::vector<Header> headers = {}, Done done = {});

    // Ends every request on its way; their `done` are not called.
    void abort_all();

    const Account& account() const { return account_; }
    void set_pinned_certificate(const QString& sha256) { account_.pinned_certificate = sha256; }
    // The fingerprint of the last certificate refused ("AB:CD:…"); empty while none was.
    const QString& refused_certificate() const { return refused_; }

private:
    struct Pending;
    void start(std::shared_ptr<Pending> p);
    void finish(std::shared_ptr<Pending> p, QNetworkReply* reply);

    QNetworkAccessManager& network_;
    Account account_;
    ClientOptions options_;
    std::vector<QPointer<QNetworkReply>> live_;
    QString refused_;
};

} // namespace wobblet::dav
