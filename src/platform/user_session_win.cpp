// The user from the process token, the session from the process id.
#include "platform/user_session.h"

#include <vector>

#include "platform/win32.h"

#include <sddl.h>

namespace wobblet {

namespace {

std::string user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::string text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // TOKEN_USER holds pointers: the buffer must be aligned as one.
    std::vector<void*> buffer(size / sizeof(void*) + 1);
    wchar_t* sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(static_cast<TOKEN_USER*>(static_cast<void*>(buffer.data()))->User.Sid, &sid)) {
        text = win32::utf8(sid);
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

} // namespace

// Appended piece by piece: "." + text draws -Wrestrict from GCC 12's own code at -O3.
std::string user_session_name(std::string_view base) {
    std::string name(base);
    if (const std::string sid = user_sid(); !sid.empty())
        name.append(".").append(sid);
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session))
        name.append(".").append(std::to_string(session));
    return name;
}

} // namespace wobblet
