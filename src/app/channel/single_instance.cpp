#include "app/channel/single_instance.h"

#include <QDeadlineTimer>
#include <QThread>

#include "app/channel/local_server.h"
#include "core/command/control_request.h"
#include "platform/setup_mutex.h"

namespace wobblet {

namespace {

// How long a start that found the claim taken keeps trying to reach its holder, which may
// still be between claiming and listening.
constexpr int REACH_HOLDER_MS = 3000;

} // namespace

SingleInstance::SingleInstance(QObject* parent, const QString& name)
    : QObject(parent), path_(path_for(name)) {}

SingleInstance::~SingleInstance() {
    release();
}

void SingleInstance::drop_claim() {
    claim_.reset();
}

bool SingleInstance::tell_running_instance(int timeout_ms) {
    return LocalServer::send(path_, QByteArrayLiteral("show"), timeout_ms);
}

bool SingleInstance::acquire() {
    if (server_)
        return true;
    // Without a private place for the socket no one could tell two pets apart.
    if (path_.isEmpty())
        return false;

    switch (take_claim()) {
    case ClaimResult::Taken: {
        // Another instance holds the claim; it may still be on its way to listening.
        QDeadlineTimer deadline(REACH_HOLDER_MS);
        while (!tell_running_instance(CONNECT_TIMEOUT_MS) && !deadline.hasExpired())
            QThread::msleep(20);
        return false;
    }
    case ClaimResult::Unavailable:
        // No lock can be made here: only a live server tells that another instance runs.
        if (tell_running_instance(CONNECT_TIMEOUT_MS))
            return false;
        break;
    case ClaimResult::Ours:
        // Holding the claim, whatever is left under the name belongs to an instance that
        // ended without releasing it.
        LocalServer::remove_stale(path_);
        break;
    }
    server_ = std::make_unique<LocalServer>(
        LocalServer::DeferredHandler([this](const QByteArray& message, const LocalServer::Respond& respond) {
            on_message(message, respond);
        }));
    // A failed listen is not fatal: the program runs without answering later starts.
    server_->listen(path_);
    claim_setup_mutex(SETUP_MUTEX);
    return true;
}

void SingleInstance::release() {
    if (!server_)
        return;
    // Only an instance that listened removes the socket (closing does), and it does so
    // while it still holds the claim, so the socket it removes is its own.
    server_.reset();
    release_setup_mutex();
    drop_claim();
}

bool SingleInstance::listening() const {
    return server_ && server_->listening();
}

QString SingleInstance::program_server_path() {
    return path_for(QString::fromLatin1(SERVER_NAME));
}

void SingleInstance::set_request_handler(RequestHandler handler) {
    if (!handler) {
        request_handler_ = nullptr;
        return;
    }
    request_handler_ = [handler = std::move(handler)](const std::vector<std::string>& args,
                                                      const ReplyTo& reply) { reply(handler(args)); };
}

void SingleInstance::on_message(const QByteArray& message,
                                const std::function<void(const QByteArray&)>& respond) {
    const std::string bytes = message.toStdString();
    if (looks_like_request(bytes)) {
        auto request = read_request(bytes);
        if (const auto* error = std::get_if<RequestError>(&request))
            return respond(QByteArray::fromStdString(encode_reply(Reply{1, {}, error->message})));
        if (!request_handler_)
            return respond(
                QByteArray::fromStdString(encode_reply(Reply{1, {}, "el slime aún no está listo"})));
        request_handler_(std::get<std::vector<std::string>>(request),
                         [respond](const std::string& reply) { respond(QByteArray::fromStdString(reply)); });
        return;
    }
    if (message.trimmed() == "show")
        emit activated();
    respond({});
}

} // namespace wobblet
