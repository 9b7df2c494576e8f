/*
 * Sends authenticated HTTP requests to a single origin and hands each outcome to a callback as a
 * Reply, whose error is a Spanish text for the user. send() checks the address, start() issues one
 * network request, and finish() either classifies the result or calls start() again for an
 * accepted redirect. A shared Pending carries the request through those hops and is kept alive by
 * the reply's signal handlers. The client tracks its live replies so that abort_all() and the
 * destructor can silence them.
 */
#include "sync/dav_client.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

namespace wobblet::dav {

namespace {

bool is_this_machine(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

int port_of(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// "AB:CD:…", as certificate viewers show it.
QString fingerprint_text(const QByteArray& digest) {
    QString out;
    for (int i = 0; i < digest.size(); ++i) {
        if (i)
            out += QLatin1Char(':');
        // The cast matters where char is signed: byte 0xAB would otherwise widen to a negative int
        // and print as FFFFFFAB.
        out += QString::asprintf("%02X", static_cast<unsigned char>(digest[i]));
    }
    return out;
}

QString normalised_fingerprint(QString text) {
    // Brings "AB:CD" to "abcd", the form QByteArray::toHex() produces, so the two can be compared
    // directly.
    return text.remove(QLatin1Char(':')).trimmed().toLower();
}

// The fingerprint is used only for a failed handshake, and is empty when no certificate was
// captured. Cancellation reads as a timeout because the transfer timeout can end a request that
// way; the client's own size aborts are sorted out before this is called.
QString network_error(QNetworkReply::NetworkError e, const QString& fingerprint, const QString& detail) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("no acepta conexiones");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("no encuentro el servidor");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("no contesta (tiempo agotado)");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("cortó la conexión");
    case QNetworkReply::SslHandshakeFailedError:
        if (!fingerprint.isEmpty())
            return QStringLiteral("su certificado no es de confianza (SHA-256 %1)").arg(fingerprint);
        return QStringLiteral("falló la conexión segura");
    default:
        return QStringLiteral("error de red (%1)").arg(detail);
    }
}

} // namespace

// An empty string means the address is acceptable. Plain http is limited to this machine because
// Basic credentials are merely base64 and would cross the network readable.
QString address_problem(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("la dirección no es válida");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("la dirección no debe llevar usuario ni contraseña");
    if (url.scheme() == QLatin1String("https"))
        return {};
    if (url.scheme() == QLatin1String("http"))
        return is_this_machine(url.host())
                   ? QString()
                   : QStringLiteral("http sin cifrar solo vale para este equipo; usa https");
    return QStringLiteral("la dirección debe empezar por https://");
}

bool same_origin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           port_of(a) == port_of(b);
}

QUrl resolve_href(const QUrl& base, const QString& href, const QUrl& origin) {
    QUrl target = base.resolved(QUrl(href, QUrl::StrictMode));
    if (!target.isValid() || !same_origin(target, origin) || !target.userInfo().isEmpty())
        return {};
    target.setFragment(QString());
    return target;
}

// State of one request across its redirects. The URL, method and body may change from hop to hop,
// and received restarts empty, while redirects keeps counting.
struct Client::Pending {
    QByteArray method;
    QUrl url;
    QByteArray body;
    std::vector<Header> headers;
    Done done;
    int redirects = 0;
    QByteArray received;
    QString fingerprint;
    bool too_big = false;
};

Client::Client(QNetworkAccessManager& network, Account account, ClientOptions options, QObject* parent)
    : QObject(parent), network_(network), account_(std::move(account)), options_(options) {}

Client::~Client() {
    abort_all();
}

// Drops the replies in flight without calling their callbacks. Disconnecting comes before abort()
// because abort() emits finished, which would otherwise run finish(). The list is moved out first,
// so the loop works on its own copy.
void Client::abort_all() {
    auto live = std::move(live_);
    live_.clear();
    for (const auto& reply : live)
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
}

void Client::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                  std::vector<Header> headers, Done done) {
    auto p = std::make_shared<Pending>();
    p->method = method;
    p->url = url;
    p->body = body;
    p->headers = std::move(headers);
    p->done = std::move(done);
    QString problem = address_problem(url);
    if (problem.isEmpty() && !same_origin(url, account_.origin))
        problem = QStringLiteral("el servidor señala otro sitio (%1)").arg(url.host());
    if (!problem.isEmpty()) {
        // Even an immediate refusal is reported from the event loop, so done does not run before
        // send() returns. With this as context, the call is dropped if the client is destroyed
        // first.
        QTimer::singleShot(0, this, [p, problem] {
            Reply r;
            r.url = p->url;
            r.error = problem;
            if (p->done)
                p->done(r);
        });
        return;
    }
    start(std::move(p));
}

void Client::start(std::shared_ptr<Pending> p) {
    QNetworkRequest request(p->url);
    // Qt must not follow redirects itself: finish() checks the target first, so the credentials
    // are not carried to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(options_.timeout_ms);
    // Sent at once, to this origin only: nothing waits for a challenge another host could make.
    request.setRawHeader("Authorization",
                         "Basic " +
                             (account_.user + QLatin1Char(':') + account_.password).toUtf8().toBase64());
    request.setRawHeader("User-Agent", "Wobblet");
    for (const Header& h : p->headers)
        request.setRawHeader(h.name, h.value);

    QNetworkReply* reply = network_.sendCustomRequest(request, p->method, p->body);
    // finish() does not remove its reply from the list; the entry turns null once the reply is
    // deleted, and such entries are swept out here.
    live_.erase(std::remove_if(live_.begin(), live_.end(), [](const auto& r) { return r.isNull(); }),
                live_.end());
    live_.push_back(reply);
    const qsizetype limit = options_.max_bytes;
    // Stops an oversized answer on its announced length, before the body is read. A length equal
    // to the limit passes, and without a Content-Length the count in readyRead decides.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, p, limit] {
        bool known = false;
        const qlonglong length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > limit) {
            p->too_big = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, p, limit] {
        p->received += reply->readAll();
        if (p->received.size() > limit) {
            // The flag must be set before abort(), which emits finished at once: finish() would
            // otherwise report a timeout.
            p->too_big = true;
            p->received.clear();
            reply->abort();
        }
    });
    // Runs only when Qt objects to the certificate, so one that passes normal verification is not
    // compared with the pin. The fingerprint is recorded either way, for the message if the
    // handshake then fails.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply, p](const QList<QSslError>& errors) {
        const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
        const QByteArray digest = peer.isNull() ? QByteArray() : peer.digest(QCryptographicHash::Sha256);
        p->fingerprint = fingerprint_text(digest);
        const QString pinned = normalised_fingerprint(account_.pinned_certificate);
        // Only the certificate the user chose, and only for the errors it has.
        if (!digest.isEmpty() && !pinned.isEmpty() && QString::fromLatin1(digest.toHex()) == pinned)
            reply->ignoreSslErrors(errors);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, p] { finish(p, reply); });
}

void Client::finish(std::shared_ptr<Pending> p, QNetworkReply* reply) {
    reply->deleteLater();
    // Picks up bytes that arrived after the last readyRead. An aborted reply is already closed,
    // and an oversized one has nothing worth keeping.
    if (!p->too_big && reply->isOpen())
        p->received += reply->readAll();
    Reply r;
    r.url = p->url;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.etag = reply->rawHeader("ETag");
    r.content_type = reply->rawHeader("Content-Type");
    // Qt numbers connection and proxy failures below 200 and HTTP ones above. A 404 therefore
    // passes the network test and reaches the caller with its status and an empty error, as do 304
    // and 412.
    const auto error = reply->error();
    if (p->too_big) {
        r.error = QStringLiteral("la respuesta es demasiado grande");
    } else if (error != QNetworkReply::NoError && int(error) < 200) {
        // The connection failed, before an answer or halfway through one.
        r.error = network_error(error, p->fingerprint, reply->errorString());
        r.fingerprint = error == QNetworkReply::SslHandshakeFailedError ? p->fingerprint : QString();
        if (!r.fingerprint.isEmpty())
            refused_ = r.fingerprint;
    } else if (r.status >= 300 && r.status < 400 && r.status != 304) {
        // Location may be relative, so it is resolved against the URL just requested. A missing
        // header gives an invalid URL and ends in the error below.
        const QUrl location(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode);
        const QUrl target = location.isValid() ? p->url.resolved(location) : QUrl();
        if (!target.isValid()) {
            r.error = QStringLiteral("redirige sin decir adónde");
        } else if (++p->redirects > options_.max_redirects) {
            // The counter goes up before the comparison, so with max_redirects at 3 the fourth
            // redirect is refused.
            r.error = QStringLiteral("redirige demasiadas veces");
        } else if (!same_origin(target, account_.origin) || !address_problem(target).isEmpty()) {
            r.error = QStringLiteral("redirige a otro sitio (%1)").arg(target.host());
        } else {
            p->url = target;
            // Discards the body of the redirect answer, which would otherwise be joined to the
            // front of the next one.
            p->received.clear();
            // A 303 asks for the result to be fetched with GET. Other redirects repeat the method
            // and body unchanged, so a PUT stays a PUT.
            if (r.status == 303) {
                p->method = "GET";
                p->body.clear();
            }
            // done is not called here; the next hop's finish() will do it, and r.url will then
            // show the final address.
            start(std::move(p));
            return;
        }
    } else if (r.status == 401) {
        r.error = QStringLiteral("no acepta el usuario o la contraseña");
    } else if (r.status >= 500) {
        r.error = QStringLiteral("el servidor falló (%1)").arg(r.status);
    } else if (r.status == 0) {
        r.error = QStringLiteral("no contestó");
    }
    r.body = std::move(p->received);
    // Kept last: the callback may start new requests or destroy the client, and no member is
    // touched after it.
    if (p->done)
        p->done(r);
}

} // namespace wobblet::dav
