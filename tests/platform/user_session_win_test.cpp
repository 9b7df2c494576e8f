// The guard's pipe name: this user's and this session's, and free while another user's pipe
// holds the plain name.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/user_session.h"
#include "platform/win32.h"
#include "win/win_test_support.h"

using namespace wobblet;

namespace {

HANDLE make_pipe(const std::string& name) {
    return CreateNamedPipeW(win32::wide("\\\\.\\pipe\\" + name).c_str(),
                            PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE, PIPE_TYPE_BYTE, 1, 0, 0, 0,
                            nullptr);
}

} // namespace

TEST(UserSessionName, NamesTheUserAndTheSession) {
    const std::string base = wintest::unique_name("Wobblet.singleton");
    const std::string name = user_session_name(base);
    wintest::answered("pipe name: " + name);
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    const std::string user_part = base + ".S-1-";
    ASSERT_EQ(name.compare(0, user_part.size(), user_part), 0) << name;
    const std::string session_part = "." + std::to_string(session);
    EXPECT_EQ(name.substr(name.size() - session_part.size()), session_part) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos) << "no backslash in a pipe's name";
    EXPECT_EQ(user_session_name(base), name) << "the same for every start";
}

TEST(UserSessionName, FreeWhileAnotherPetHoldsThePlainName) {
    const std::string base = wintest::unique_name("Wobblet.singleton");
    // Another user's pet listening under the plain name, as every pet once did.
    HANDLE other = make_pipe(base);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
    HANDLE ours = make_pipe(user_session_name(base));
    EXPECT_NE(ours, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (ours != INVALID_HANDLE_VALUE)
        CloseHandle(ours);
    CloseHandle(other);
}
