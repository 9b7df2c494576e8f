// The guard's Linux side: the socket in the user's runtime folder, claimed with a lock file.
#include "app/channel/single_instance.h"

#include <cerrno>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace wobblet {

namespace {

// A real folder (not a link) that belongs to this user and that no one else may enter.
bool private_folder(const QByteArray& path, bool fix_mode) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return fix_mode && ::chmod(path.constData(), 0700) == 0;
}

bool fits_socket(const QString& path) {
    return path.toLocal8Bit().size() < int(sizeof(sockaddr_un::sun_path));
}

// A folder of our own in the temporary folder. One that someone else made under our name is
// not used.
QString temp_runtime_dir() {
    const QByteArray own =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/wobblet-%1").arg(::getuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!private_folder(own, true))
        return {};
    return QString::fromLocal8Bit(own);
}

} // namespace

// The claim: one lock beside the socket, taken without waiting and held until release.
// The kernel drops it when the process ends, so a crash leaves no claim behind. The lock
// file itself stays: removing it could let two starts lock two different files.
struct SingleInstance::Claim {
    int fd = -1;
    ~Claim() {
        if (fd >= 0)
            ::close(fd); // also unlocks
    }
};

void SingleInstance::ClaimDeleter::operator()(Claim* claim) const {
    delete claim;
}

SingleInstance::ClaimResult SingleInstance::take_claim() {
    const QByteArray path = QFile::encodeName(path_ + QStringLiteral(".lock"));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return ClaimResult::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        return e == EWOULDBLOCK ? ClaimResult::Taken : ClaimResult::Unavailable;
    }
    claim_.reset(new Claim);
    claim_->fd = fd;
    return ClaimResult::Ours;
}

QString SingleInstance::runtime_dir() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && private_folder(xdg, false))
        return QString::fromLocal8Bit(xdg);
    return temp_runtime_dir();
}

QString SingleInstance::path_for(const QString& name) {
    if (name.contains(QLatin1Char('/')))
        return name;
    QString dir = runtime_dir();
    QString path = dir + QLatin1Char('/') + name;
    if (!dir.isEmpty() && !fits_socket(path)) {
        // A runtime folder too deep for a socket path: fall back to the temporary one.
        dir = temp_runtime_dir();
        path = dir + QLatin1Char('/') + name;
    }
    if (!dir.isEmpty() && fits_socket(path))
        return path;
    return {};
}

} // namespace wobblet
