/*
 * Each operation becomes one QtKeychain job that starts, returns at once and hands its result to a
 * callback when it finishes. In a build without the keychain, a zero timer delivers Unavailable
 * the same way, so callers see one behaviour. The waiting variants run the same functions inside a
 * local event loop until the callback arrives, and so need a running Qt application.
 */
#include "platform/secrets.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#ifdef WOBBLET_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace wobblet::secrets {

namespace {

constexpr const char* SERVICE = "Wobblet";

#ifdef WOBBLET_KEYCHAIN
Status status_of(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return Status::Ok;
    case QKeychain::EntryNotFound:
        return Status::Missing;
    // Every other error, a refusal included, ends here, so Missing is reported only when the store
    // really answered that there is no entry.
    default:
        return Status::Unavailable;
    }
}
#endif

// The answer must come from the event loop, after exec() has begun: a quit() before that has no
// effect and the wait would not end. The callback refers to locals of this frame. If the loop ends
// without an answer, the result stays Unavailable.
template <typename Call> Status wait_for(Call call) {
    QEventLoop loop;
    Status result = Status::Unavailable;
    call([&](Status s) {
        result = s;
        loop.quit();
    });
    loop.exec();
    return result;
}

} // namespace

bool built_in() {
#ifdef WOBBLET_KEYCHAIN
    return true;
#else
    return false;
#endif
}

QString key_for(const QString& user, const QString& server) {
    // Only the server's host enters the name, so a changed path keeps the same entry. Both values
    // go into one arg() call, so a "%2" inside the user name is not replaced.
    return QStringLiteral("Wobblet/%1@%2").arg(user, QUrl(server).host());
}

void read(const QString& key, std::function<void(Status, const QString&)> done) {
#ifdef WOBBLET_KEYCHAIN
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(SERVICE));
    // The job deletes itself after finished, so its error and text are read inside the handler and
    // no pointer is kept.
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
        auto* r = static_cast<QKeychain::ReadPasswordJob*>(j);
        const Status s = status_of(r->error());
        done(s, s == Status::Ok ? r->textData() : QString());
    });
    job->start();
#else
    (void)key;
    // The timer puts the answer off until the event loop runs, as wait_for() needs; calling done
    // here directly would answer before read() returned.
    QTimer::singleShot(0, [done] { done(Status::Unavailable, {}); });
#endif
}

void write(const QString& key, const QString& password, std::function<void(Status)> done) {
#ifdef WOBBLET_KEYCHAIN
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(SERVICE));
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished,
                     [done](QKeychain::Job* j) { done(status_of(j->error())); });
    job->start();
#else
    (void)key;
    (void)password;
    QTimer::singleShot(0, [done] { done(Status::Unavailable); });
#endif
}

void remove(const QString& key, std::function<void(Status)> done) {
#ifdef WOBBLET_KEYCHAIN
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(SERVICE));
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished,
                     [done](QKeychain::Job* j) { done(status_of(j->error())); });
    job->start();
#else
    (void)key;
    QTimer::singleShot(0, [done] { done(Status::Unavailable); });
#endif
}

Status read_now(const QString& key, QString& password) {
    return wait_for([&](auto finish) {
        read(key, [&password, finish](Status s, const QString& p) {
            // Stored before finish() ends the wait. Any status but Ok brings an empty string, so
            // the caller's earlier text is overwritten on failure too.
            password = p;
            finish(s);
        });
    });
}

Status write_now(const QString& key, const QString& password) {
    return wait_for([&](auto finish) { write(key, password, finish); });
}

Status remove_now(const QString& key) {
    return wait_for([&](auto finish) { remove(key, finish); });
}

} // namespace wobblet::secrets
