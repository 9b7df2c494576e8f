// The guard's Linux side: the socket in the user's runtime folder, claimed with a lock file.
#include "app/channel/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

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

// Nobody else may rename or replace what is in `path`: each of its folders, up to the root,
// belongs to this user or to root and is writable by no one else, or is sticky (as /tmp is).
bool nobody_else_moves(const QByteArray& path) {
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return false;
    QByteArray dir(real);
    std::free(real);
    const uid_t me = ::getuid();
    for (;;) {
        struct stat st {};
        if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        if (st.st_uid != me && st.st_uid != 0)
            return false;
        if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
            return false;
        if (dir == "/")
            return true;
        const qsizetype slash = dir.lastIndexOf('/');
        dir.truncate(slash <= 0 ? 1 : slash);
    }
}

// A real folder (not a link) that belongs to this user, that no one else may enter, and that
// no one else may move. One with looser rights is never tightened and used: someone may
// already have put a socket or a held lock in it.
bool private_folder(const QByteArray& path) {
    struct stat st {};
    if (path.isEmpty() || !path.startsWith('/') || ::lstat(path.constData(), &st) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    return nobody_else_moves(slash == 0 ? QByteArray("/") : path.left(slash));
}

// `path` made if missing, for this user only, and private.
bool own_folder(const QByteArray& path) {
    if (path.isEmpty() || (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    return private_folder(path);
}

bool fits_socket(const QString& path) {
    return path.toLocal8Bit().size() < int(sizeof(sockaddr_un::sun_path));
}

struct Candidate {
    QByteArray dir;
    bool make = false; // made when missing (the session's own folder never is)
    QByteArray parent; // made first when missing (the user's cache folder)
};

// Where the socket may go, in this order: the session's runtime folder, a folder of our own
// in the temporary folder, then one in the user's cache folder. The temporary folder is
// everyone's, so someone else may have taken our name there first; the cache folder is the
// user's alone. Every start and every command line walks the same list, so they all meet
// at the first place that is fit.
std::vector<Candidate> candidate_dirs() {
    std::vector<Candidate> out;
    if (const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR"); xdg.startsWith('/'))
        out.push_back({xdg, false, {}});
    out.push_back(
        {QFile::encodeName(QDir::tempPath() + QStringLiteral("/wobblet-%1").arg(::getuid())), true, {}});
    QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        const QByteArray home = QFile::encodeName(QDir::homePath());
        cache = home.startsWith('/') && home != "/" ? home + "/.cache" : QByteArray();
    }
    if (!cache.isEmpty())
        out.push_back({cache + "/wobblet", true, cache});
    return out;
}

// The first candidate that is private and that `fits` accepts; empty when none is.
template <typename Fits> QString first_private_dir(Fits fits) {
    for (const Candidate& c : candidate_dirs()) {
        // Base folders are made for their user only, as the cache folder should be.
        if (!c.parent.isEmpty() && ::mkdir(c.parent.constData(), 0700) != 0 && errno != EEXIST)
            continue;
        if (!(c.make ? own_folder(c.dir) : private_folder(c.dir)))
            continue;
        const QString dir = QString::fromLocal8Bit(c.dir);
        if (fits(dir))
            return dir;
    }
    return {};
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
    return first_private_dir([](const QString&) { return true; });
}

QString SingleInstance::path_for(const QString& name) {
    if (name.contains(QLatin1Char('/')))
        return name;
    // A folder too deep for a socket's path is passed over for the next one.
    const QString dir =
        first_private_dir([&](const QString& d) { return fits_socket(d + QLatin1Char('/') + name); });
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

} // namespace wobblet
