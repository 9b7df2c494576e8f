// The guard's Windows side: a named pipe of this user's and this session's own, claimed with
// a lock file in the user's temporary folder. Pipe names are the whole machine's: under the
// plain name, a second user's pet could not listen, and every later start of theirs would
// wait for a pet that never answers.
#include "app/channel/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

#include "platform/user_session.h"

namespace wobblet {

struct SingleInstance::Claim {
    explicit Claim(const QString& path) : lock(path) {}
    QLockFile lock;
};

void SingleInstance::ClaimDeleter::operator()(Claim* claim) const {
    delete claim;
}

SingleInstance::ClaimResult SingleInstance::take_claim() {
    auto claim =
        std::make_unique<Claim>(QDir::tempPath() + QLatin1Char('/') + path_ + QStringLiteral(".lock"));
    claim->lock.setStaleLockTime(0); // stale only when its process is gone
    if (claim->lock.tryLock(0)) {
        claim_.reset(claim.release());
        return ClaimResult::Ours;
    }
    // A file left by a program that ended without unlocking (a crash, a kill) whose process id
    // is now ours: QLockFile takes us for its holder. Windows reuses ids, and wine hands out
    // the same ones in every session, so each later start would find the pet "running".
    qint64 pid = 0;
    QString host;
    QString app;
    if (claim->lock.error() == QLockFile::LockFailedError && claim->lock.getLockInfo(&pid, &host, &app) &&
        pid == QCoreApplication::applicationPid() && claim->lock.removeStaleLockFile() &&
        claim->lock.tryLock(0)) {
        claim_.reset(claim.release());
        return ClaimResult::Ours;
    }
    return claim->lock.error() == QLockFile::LockFailedError ? ClaimResult::Taken : ClaimResult::Unavailable;
}

QString SingleInstance::runtime_dir() {
    return {};
}

QString SingleInstance::path_for(const QString& name) {
    return QString::fromStdString(user_session_name(name.toStdString()));
}

} // namespace wobblet
