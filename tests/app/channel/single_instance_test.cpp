/*
 * Runs the single-instance guard against real processes and raw Unix sockets: which start becomes
 * the first, what a later start makes it do, and which folder holds the socket. The guard under
 * test lives in this process and answers from its event loop, so waits go through QTest::qWaitFor
 * or processEvents and never simply block. A second start is a helper program whose exit code
 * tells the outcome, while Peer sends hand-made bytes. The fixtures point environment variables at
 * temporary folders before a guard is built and restore them afterwards; helpers inherit those
 * values, which is how both sides arrive at the same socket path.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <sys/resource.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/channel/local_server.h"
#include "app/channel/single_instance.h"
#include "platform/setup_mutex.h"
#include "support/env.h"
#include "support/other_user.h"

using namespace wobblet;

namespace {

// An upper bound and not a delay: qWaitFor returns as soon as its condition holds, so a generous
// value costs time only when a test fails.
constexpr int WAIT_MS = 10000;

// A peer of the guard's server, as a later start or any other program of the user's would
// connect. The server answers from this process's event loop, so nothing here waits on it.
class Peer {
public:
    // Leaves fd_ at -1 when the path is too long or the connection is refused, so callers check
    // connected() first. Connecting needs only a listening socket: the kernel queues the
    // connection, and this succeeds before the server's event loop has accepted it.
    explicit Peer(const QString& path) {
        sockaddr_un address{};
        const QByteArray bytes = QFile::encodeName(path);
        // Strictly shorter, so that the zeroed array keeps a NUL after the copied path: with
        // Linux's 108-byte sun_path, 107 bytes pass and 108 leave the peer unconnected.
        if (bytes.size() >= qsizetype(sizeof address.sun_path))
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            hang_up();
    }
    ~Peer() { hang_up(); }
    // The descriptor has one owner. A copy would close the same number twice, and by then it could
    // belong to another file.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return fd_ >= 0; }
    // What fits without waiting for the server to read; a server that hung up gets the rest.
    void write(const QByteArray& bytes) {
        ::send(fd_, bytes.constData(), std::size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    // Whether the server closed this connection.
    bool closed_by_server() const {
        char byte;
        // Polls without blocking. 0 is an orderly end; EAGAIN means still open with nothing to
        // read; other errors, such as a reset after the server closed with our bytes unread, count
        // as closed. A byte of an answer is consumed and counts as open, so repeated polls drain
        // the answer before they see the end.
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    void hang_up() {
        if (fd_ >= 0)
            ::close(fd_);
        // Back to -1, so that the destructor does nothing after an explicit hang_up.
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Each test has its own runtime folder (as another login would) and its own server name.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        // Kept apart from the value because qgetenv gives an empty array both for an unset and for
        // an empty variable, and TearDown must restore the right one of the two.
        had_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        // The folder's mode is then forced to 0700, since the guard passes over a runtime folder
        // that others can enter (see ASharedRuntimeFolderIsNotUsed).
        ASSERT_TRUE(runtime_.isValid());
        ::chmod(QFile::encodeName(runtime_.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        // The process id keeps test programs running side by side apart, and the test's name keeps
        // the tests of one program apart.
        name_ =
            QStringLiteral("Wobblet.test.%1.%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override {
        if (had_)
            qputenv("XDG_RUNTIME_DIR", saved_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Runs the helper as a second start of the program; its exit status.
    int start_helper(const char* mode, const QString& runtime) {
        QProcess p;
        // Only the child's copy of the environment gets the given runtime folder; this process
        // keeps its own, which lets a test play another login.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WOBBLET_SINGLE_INSTANCE_HELPER), {name_, QString::fromLatin1(mode)});
        // The first instance answers from this process's event loop, so keep it running.
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, WAIT_MS)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "helper did not end";
            // No helper mode exits with -1, so the caller's comparison fails as well.
            return -1;
        }
        // An exit code means something only after a normal exit; a helper ended by a signal is
        // reported here.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }
    int start_helper(const char* mode) { return start_helper(mode, runtime_.path()); }

    // Sends raw bytes as a later start would and waits until the server hung up.
    static void send(const QString& path, const QByteArray& bytes) {
        // A failed ASSERT here returns from send alone, not from the test that called it. The peer
        // stays open until the server hangs up, so the server never meets an early end of the
        // message.
        Peer peer(path);
        ASSERT_TRUE(peer.connected());
        if (bytes.isEmpty())
            return; // nothing to read: the caller hangs up
        peer.write(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.closed_by_server(); }, WAIT_MS))
            << "the server closes every connection after one read";
    }

    QTemporaryDir runtime_;
    QString name_;
    QByteArray saved_;
    bool had_ = false;
};

struct Counter {
    // The lambda holds this counter's address, so a counter must stay where it was built and be
    // alive for each emission of its guard.
    explicit Counter(SingleInstance& guard) {
        QObject::connect(&guard, &SingleInstance::activated, [this] { ++count; });
    }
    int count = 0;
};

// lstat looks at the entry itself, so a link is not judged by its target. The mask 077 picks the
// group's and others' bits: 0700 leaves 0 and passes, 0750 leaves 050 and fails. A missing path
// gives false.
bool user_only(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) == 0 &&
           st.st_uid == ::getuid();
}

} // namespace

TEST_F(SingleInstanceTest, FirstStartListensPrivatelyInTheRuntimeFolderUntilReleased) {
    SingleInstance guard(nullptr, name_);
    EXPECT_EQ(guard.server_path(), runtime_.path() + "/" + name_);
    EXPECT_TRUE(guard.acquire());
    EXPECT_TRUE(guard.listening());
    EXPECT_TRUE(QFileInfo::exists(guard.server_path()));
    EXPECT_TRUE(user_only(guard.server_path())) << "no other user may connect";
    EXPECT_TRUE(setup_mutex_held()) << "the installer's flag is up while the program runs";

    guard.release();
    EXPECT_FALSE(setup_mutex_held()) << "and down once it quits";
    EXPECT_FALSE(guard.listening());
    EXPECT_FALSE(QFileInfo::exists(guard.server_path())) << "no name remains after quitting";
    guard.release(); // a second call does nothing

    // The released guard object still exists here: release() alone gives up the claim, without
    // waiting for the destructor.
    SingleInstance next(nullptr, name_);
    EXPECT_TRUE(next.acquire()) << "a new start after the first quit becomes the first";
}

TEST_F(SingleInstanceTest, TheProgramsNameIsTheDefault) {
    SingleInstance guard;
    EXPECT_EQ(guard.server_path(), runtime_.path() + "/Wobblet.singleton.v1");
}

TEST_F(SingleInstanceTest, ASecondStartExitsWithZeroAndTheFirstShowsOnce) {
    SingleInstance first(nullptr, name_);
    Counter activated(first);
    ASSERT_TRUE(first.acquire());

    EXPECT_EQ(start_helper("start"), 0);
    // The helper can end before this process has handled its message, hence the wait. The extra
    // processEvents then gives a duplicate emission the chance to show up before the exact count
    // is checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count > 0; }, WAIT_MS));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count, 1);

    EXPECT_EQ(start_helper("start"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count > 1; }, WAIT_MS));
    EXPECT_EQ(activated.count, 2) << "every show emits once";
}

TEST_F(SingleInstanceTest, OnlyTheWordShowTrimmedOfBlanksCounts) {
    SingleInstance guard(nullptr, name_);
    Counter activated(guard);
    ASSERT_TRUE(guard.acquire());
    // The bytes are held with their length, so the case with a NUL really sends 5 bytes. The
    // blank-padded case is 4 + MESSAGE_LIMIT bytes long: read whole and trimmed it would be
    // "show", so it passes only if the limit is kept.
    const struct {
        QByteArray bytes;
        bool shows;
    } cases[] = {
        {"show", true},
        {"show\n", true},
        {"show\r\n", true},
        {"  show  ", true},
        {"\t\v\fshow \n", true},
        {"SHOW", false},
        {"Show", false},
        {"show me", false},
        {"showshow", false},
        {"sh ow", false},
        {"", false},
        {QByteArray("show\0", 5), false},
        // More than a message can be is read no further.
        {"show" + QByteArray(LocalServer::MESSAGE_LIMIT, ' '), false},
        {QByteArray(64 * 1024, 'x'), false},
    };
    for (const auto& c : cases) {
        // The counter runs on across the cases, so each is judged by its own difference: after the
        // five that show, a refused one must leave the count at 5.
        const int before = activated.count;
        const std::string shown = c.bytes.left(40).toStdString();
        send(guard.server_path(), c.bytes);
        if (c.shows) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count > before; }, WAIT_MS)) << shown;
        }
        // A refused message gives no signal to wait for. The server has already hung up for the
        // non-empty ones, so running the pending events is what would reveal a wrong emission.
        QCoreApplication::processEvents();
        EXPECT_EQ(activated.count, before + (c.shows ? 1 : 0)) << '"' << shown << '"';
    }
}

TEST_F(SingleInstanceTest, AfterACrashTheNextStartBecomesTheFirst) {
    // The helper leaves through _Exit, which runs no destructors, so its socket file stays with
    // nobody listening behind it.
    ASSERT_EQ(start_helper("crash"), 11) << "the helper was first and ended without releasing";
    const QString path = runtime_.path() + "/" + name_;
    ASSERT_TRUE(QFileInfo::exists(path)) << "the dead instance left its socket behind";

    SingleInstance guard(nullptr, name_);
    Counter activated(guard);
    EXPECT_TRUE(guard.acquire());
    EXPECT_TRUE(guard.listening()) << "the stale entry was removed";
    EXPECT_TRUE(user_only(path));
    EXPECT_EQ(start_helper("start"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 1; }, WAIT_MS));
    guard.release();
    EXPECT_FALSE(QFileInfo::exists(path)) << "the socket that replaced the stale one is its own";
}

TEST_F(SingleInstanceTest, SilentOrBusyPeersDoNotStopALaterShow) {
    SingleInstance guard(nullptr, name_);
    Counter activated(guard);
    ASSERT_TRUE(guard.acquire());
    // Peers that connect and say nothing, or start a message and never finish it.
    Peer silent(guard.server_path());
    Peer halfway(guard.server_path());
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(halfway.connected());
    halfway.write("sh");
    // Lets the server take both peers before the helper comes, so that it has them open while it
    // answers.
    QCoreApplication::processEvents();

    EXPECT_EQ(start_helper("start"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 1; }, WAIT_MS));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count, 1) << "half a word is no word";

    // The silent one ending is no message either, and the server goes on answering.
    silent.hang_up();
    send(guard.server_path(), "show");
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 2; }, WAIT_MS));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count, 2);
}

// Every descriptor number this process may open taken, until it goes out of scope.
class OutOfDescriptors {
public:
    // Lowers the soft limit to just above the highest open descriptor, then fills the gaps below
    // it. With 11 the highest, the limit becomes 12; if 5 is free, one dup takes it and the next
    // fails with EMFILE. Descriptor 0 must be open, as it is the one copied.
    OutOfDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 2;
        // The listing includes the iterator's own descriptor, which is closed after the loop; dup
        // takes that number too.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit low = saved_;
        // The hard limit stays as it was, so the destructor may raise the soft one again without
        // special rights.
        low.rlim_cur = rlim_t(highest) + 1;
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;)
            fillers_.push_back(fd);
    }
    ~OutOfDescriptors() {
        for (int fd : fillers_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // Reads the errno left by the constructor's last dup, so it must be asked right after
    // construction, before another call can change errno.
    bool exhausted() const { return errno == EMFILE && ::dup(0) < 0; }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};

TEST_F(SingleInstanceTest, AServerOutOfDescriptorsTakesTheCallerOnceItCan) {
    SingleInstance guard(nullptr, name_);
    Counter activated(guard);
    ASSERT_TRUE(guard.acquire());
    // Queued, not yet taken: the event loop has not run since.
    Peer peer(guard.server_path());
    // The peer is made before the descriptors run out because it needs one itself. Its connection
    // and its word wait in the kernel meanwhile.
    ASSERT_TRUE(peer.connected());
    peer.write("show");
    {
        OutOfDescriptors full;
        ASSERT_TRUE(full.exhausted());
        // Several turns, so that the server meets the failed accept and has to carry on from it,
        // not just put it off.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(activated.count, 0) << "no descriptor, no connection taken";
    }
    // The peer does nothing more: the connection already queued must be picked up once the inner
    // block has given the descriptors back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 1; }, WAIT_MS))
        << "the server goes on taking callers";
}

TEST_F(SingleInstanceTest, TwoStartsAtTheSameMomentLeaveExactlyOneInstance) {
    const QString socket = runtime_.path() + "/" + name_;
    // The clash depends on timing, so one round proves little. The 150 ms give both processes time
    // to load before the common instant, which makes the test last at least 25 × 150 ms = 3.75 s.
    for (int round = 0; round < 25; ++round) {
        // Both wait for the same instant, then claim.
        const QString go = QString::number(QDateTime::currentMSecsSinceEpoch() + 150);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(WOBBLET_SINGLE_INSTANCE_HELPER), {name_, QStringLiteral("race"), go});
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning; }, 20000))
            << "round " << round;
        // One handed over (0); the other was first and was told "show" by it (10). Two
        // firsts would each run out their time alone (12).
        std::multiset<int> codes{a.exitCode(), b.exitCode()};
        // A multiset, because either process may win: 0 and 10 are accepted in both orders, while
        // two equal codes fail.
        ASSERT_EQ(codes, (std::multiset<int>{0, 10})) << "round " << round;
        ASSERT_FALSE(QFileInfo::exists(socket)) << "round " << round << ": the first left its socket";
    }
    // A later start finds nothing stale: it is the first, and it is reachable.
    SingleInstance guard(nullptr, name_);
    Counter activated(guard);
    ASSERT_TRUE(guard.acquire());
    EXPECT_TRUE(guard.listening());
    EXPECT_EQ(start_helper("start"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 1; }, WAIT_MS));
}

TEST_F(SingleInstanceTest, AQuittingInstanceNeverRemovesAnotherOnesSocket) {
    SingleInstance first(nullptr, name_);
    ASSERT_TRUE(first.acquire());
    SingleInstance second(nullptr, name_);
    Counter activated(first);
    // The claim also holds between two guards of one process. The release below must then leave
    // alone a socket and a claim that second never got.
    EXPECT_FALSE(second.acquire()) << "the claim is taken";
    second.release();
    EXPECT_TRUE(QFileInfo::exists(first.server_path()));
    EXPECT_EQ(start_helper("start"), 0) << "the first still answers";
    // At least one, not exactly one: the helper's show has to arrive, and whether second's failed
    // acquire also made the first show is left open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count >= 1; }, WAIT_MS));
}

TEST_F(SingleInstanceTest, AnotherUsersInstanceDoesNotCollide) {
    SingleInstance mine(nullptr, name_);
    Counter activated(mine);
    ASSERT_TRUE(mine.acquire());

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    ::chmod(QFile::encodeName(other.path()).constData(), 0700);
    // Same server name, different runtime folder: the folder alone keeps the two logins apart.
    EXPECT_EQ(start_helper("start", other.path()), 10) << "the other login's start is its own first";
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count, 0);
}

TEST_F(SingleInstanceTest, ASharedRuntimeFolderIsNotUsed) {
    ::chmod(QFile::encodeName(runtime_.path()).constData(), 0755);
    // Mode 0755 lets others in, so the variable is passed over for a folder named after the user
    // id, such as /tmp/wobblet-1000 for user 1000 when the temporary folder is /tmp. An unset
    // variable leads to the same place, as the end of the test checks.
    const QString dir = SingleInstance::runtime_dir();
    EXPECT_EQ(dir, QDir::tempPath() + QStringLiteral("/wobblet-%1").arg(::getuid()));
    EXPECT_TRUE(user_only(dir));

    SingleInstance guard(nullptr, name_);
    EXPECT_EQ(guard.server_path(), dir + "/" + name_);
    EXPECT_TRUE(guard.acquire());
    EXPECT_TRUE(guard.listening());

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::runtime_dir(), dir);
}

namespace {

// How a folder under our name in the temporary folder may have been made by someone else
// before any pet of ours started, or loosened after.
struct Taken {
    const char* what;
    // Gets the path the guard would use, a second path beside it and the other user. A failed
    // ASSERT inside only returns from this function, so the caller has to check HasFatalFailure.
    void (*make)(const QByteArray& ours, const QByteArray& elsewhere, const OtherUser& other);
};

void other_users_folder(const QByteArray& path, mode_t mode, const OtherUser& other) {
    ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
    // mkdir's mode is cut by the umask (0777 under 022 becomes 0755), so chmod sets it exactly.
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
    ASSERT_EQ(::chown(path.constData(), other.uid(), other.gid()), 0);
}

const Taken TAKEN[] = {
    {"another user's folder, closed to us",
     [](const QByteArray& ours, const QByteArray&, const OtherUser& other) {
         other_users_folder(ours, 0700, other);
     }},
    {"another user's folder, open to all",
     [](const QByteArray& ours, const QByteArray&, const OtherUser& other) {
         other_users_folder(ours, 0777, other);
     }},
    {"another user's link to their own folder",
     [](const QByteArray& ours, const QByteArray& elsewhere, const OtherUser& other) {
         other_users_folder(elsewhere, 0777, other);
         ASSERT_EQ(::symlink(elsewhere.constData(), ours.constData()), 0);
         // lchown gives away the link itself; chown would follow it and change the folder behind
         // it.
         ASSERT_EQ(::lchown(ours.constData(), other.uid(), other.gid()), 0);
     }},
    {"another user's link to a private folder of ours",
     [](const QByteArray& ours, const QByteArray& elsewhere, const OtherUser& other) {
         // The hardest case to tell: the folder behind the link is ours and 0700, so a check that
         // follows links would accept it. Only the link's own owner gives it away.
         ASSERT_EQ(::mkdir(elsewhere.constData(), 0700), 0);
         ASSERT_EQ(::symlink(elsewhere.constData(), ours.constData()), 0);
         ASSERT_EQ(::lchown(ours.constData(), other.uid(), other.gid()), 0);
     }},
    {"our folder, opened to all",
     [](const QByteArray& ours, const QByteArray&, const OtherUser&) {
         ASSERT_EQ(::mkdir(ours.constData(), 0700), 0);
         ASSERT_EQ(::chmod(ours.constData(), 01777), 0);
     }},
    {"our folder, opened to our group",
     [](const QByteArray& ours, const QByteArray&, const OtherUser&) {
         ASSERT_EQ(::mkdir(ours.constData(), 0700), 0);
         ASSERT_EQ(::chmod(ours.constData(), 0750), 0);
     }},
};

// What a path is: its owner, its mode and kind, and what a folder holds.
struct Shape {
    uid_t uid = 0;
    mode_t mode = 0;
    QStringList entries;
    // A missing path keeps the default zeros, so a path missing both before and after compares
    // equal; cases that make no second folder rely on this.
    bool operator==(const Shape&) const = default;
};

Shape shape_of(const QByteArray& path) {
    Shape s;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return s;
    s.uid = st.st_uid;
    s.mode = st.st_mode;
    // A link is not listed, since lstat reports the link; the folder behind it is compared through
    // its own path.
    if (S_ISDIR(st.st_mode))
        s.entries = QDir(QFile::decodeName(path))
                        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    return s;
}

// The session gives no runtime folder ($XDG_RUNTIME_DIR unset), as on a machine without a
// login manager; the temporary folder and the home are this test's own.
class GuardPlace : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"})
            saved_.push_back({name, testenv::get(name)});
        testenv::put("XDG_RUNTIME_DIR", std::nullopt);
        testenv::put("XDG_CACHE_HOME", std::nullopt);
        // Read before TMPDIR is changed. Otherwise the second fresh_places() would build its
        // folders inside the first one's, which is deleted as soon as tmp_ is replaced.
        base_ = QDir::tempPath();
        // Short: a socket's whole path has room for 107 bytes.
        name_ = QStringLiteral("Wobblet.t%1").arg(QCoreApplication::applicationPid());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            testenv::put(name, value);
    }

    // A fresh temporary folder and home, each 0700 and root's or ours; where our folder in
    // the former would go.
    QByteArray fresh_places() {
        tmp_ = std::make_unique<QTemporaryDir>(base_ + QStringLiteral("/guard-tmp-XXXXXX"));
        home_ = std::make_unique<QTemporaryDir>(base_ + QStringLiteral("/guard-home-XXXXXX"));
        EXPECT_TRUE(tmp_->isValid() && home_->isValid());
        testenv::put("TMPDIR", tmp_->path().toStdString());
        testenv::put("HOME", home_->path().toStdString());
        // Only names the path; creating it is left to the guard or to the case that takes the name
        // first.
        return QFile::encodeName(tmp_->path() + QStringLiteral("/wobblet-%1").arg(::getuid()));
    }
    QString cache_place() const { return home_->path() + QStringLiteral("/.cache/wobblet"); }

    // A second start of the program in this environment; its exit status.
    int start_helper() {
        QProcess p;
        // Read at the call, after fresh_places() has set TMPDIR and HOME, so the helper searches
        // the same folders as the guard in this process.
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.start(QStringLiteral(WOBBLET_SINGLE_INSTANCE_HELPER), {name_, QStringLiteral("start")});
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, WAIT_MS)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "helper did not end";
            return -1;
        }
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    QString base_;
    QString name_;
    std::unique_ptr<QTemporaryDir> tmp_, home_;
};

} // namespace

TEST_F(GuardPlace, WithoutARuntimeFolderOurOwnFolderInTheTemporaryFolderHoldsTheGuard) {
    const QByteArray ours = fresh_places();
    // Asking for the folder also creates it, which is why the next check already finds it before a
    // guard exists.
    EXPECT_EQ(SingleInstance::runtime_dir(), QFile::decodeName(ours));
    EXPECT_TRUE(user_only(QFile::decodeName(ours))) << "made for us alone";
    SingleInstance first(nullptr, name_);
    Counter activated(first);
    ASSERT_TRUE(first.acquire());
    EXPECT_EQ(first.server_path(), QFile::decodeName(ours) + "/" + name_);
    EXPECT_EQ(start_helper(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 1; }, WAIT_MS));
}

TEST_F(GuardPlace, OurNameTakenInTheTemporaryFolderMovesTheGuardToTheCacheFolderAndKeepsItWhole) {
    OtherUser other;
    if (!other.available())
        GTEST_SKIP() << OtherUser::skip_reason();
    for (const Taken& taken : TAKEN) {
        SCOPED_TRACE(taken.what);
        const QByteArray ours = fresh_places();
        const QByteArray elsewhere = QFile::encodeName(tmp_->path() + QStringLiteral("/elsewhere"));
        taken.make(ours, elsewhere, other);
        if (::testing::Test::HasFatalFailure())
            return;
        // Taken before the guard's first look, so that a changed owner, mode or entry, even a
        // socket left inside, shows up in the comparison at the end.
        const Shape before = shape_of(ours), inside_before = shape_of(elsewhere);

        EXPECT_EQ(SingleInstance::runtime_dir(), cache_place());
        EXPECT_TRUE(user_only(cache_place()));
        {
            SingleInstance first(nullptr, name_);
            Counter activated(first);
            EXPECT_EQ(first.server_path(), cache_place() + "/" + name_);
            ASSERT_TRUE(first.acquire());
            EXPECT_TRUE(first.listening());
            EXPECT_EQ(start_helper(), 0) << "a second start finds the first and ends";
            EXPECT_TRUE(QTest::qWaitFor([&] { return activated.count == 1; }, WAIT_MS));
            // The command line's path uses the program's default name, not this test's, so only
            // the folder is shared with the guard above.
            EXPECT_EQ(SingleInstance::program_server_path(), cache_place() + "/Wobblet.singleton.v1")
                << "the command line looks where the pet listens";
        }
        EXPECT_TRUE(shape_of(ours) == before) << "what someone else made is left as it was";
        EXPECT_TRUE(shape_of(elsewhere) == inside_before);
    }
}

TEST_F(GuardPlace, WithNoPrivatePlaceAtAllNoPetRuns) {
    OtherUser other;
    if (!other.available())
        GTEST_SKIP() << OtherUser::skip_reason();
    const QByteArray ours = fresh_places();
    // Closes the first choice; giving the home away next closes the cache folder, the only
    // fallback left. runtime_dir() then answers with an empty string, and the helper, set up the
    // same way, stops with 13 before it tries to acquire.
    other_users_folder(ours, 0777, other);
    // A home that is someone else's: whatever we made in it, they could move.
    ASSERT_EQ(::chown(QFile::encodeName(home_->path()).constData(), other.uid(), other.gid()), 0);

    EXPECT_EQ(SingleInstance::runtime_dir(), QString());
    SingleInstance guard(nullptr, name_);
    EXPECT_FALSE(guard.placed());
    EXPECT_FALSE(guard.acquire()) << "never a pet without a guard";
    EXPECT_EQ(start_helper(), 13);
}
