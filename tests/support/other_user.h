#pragma once
// Another user of this machine, for tests that need a file really owned by someone else.
// Only root can make one (a system user without a home or a login) or hand a file to it;
// for anyone else `available()` is false and the test says why it skips.

#include <cstdlib>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

class OtherUser {
public:
    static constexpr const char* NAME = "wobblet-test-other";

    OtherUser() {
        if (::geteuid() != 0)
            return;
        if (!lookup()) {
            // Two test processes may make it at once: whichever loses finds it made.
            std::system("useradd --system --no-create-home --home-dir /nonexistent "
                        "--shell /usr/sbin/nologin wobblet-test-other >/dev/null 2>&1");
            lookup();
        }
    }

    bool available() const { return uid_.has_value(); }
    uid_t uid() const { return *uid_; }
    gid_t gid() const { return gid_; }
    static const char* skip_reason() {
        return "a file owned by another user needs root (to make the user and hand it the file)";
    }

private:
    bool lookup() {
        if (const passwd* pw = ::getpwnam(NAME); pw && pw->pw_uid != ::getuid()) {
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            return true;
        }
        return false;
    }
    std::optional<uid_t> uid_;
    gid_t gid_ = 0;
};
