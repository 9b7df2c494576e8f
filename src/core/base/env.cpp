#include "core/base/env.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "core/base/wide_text.h"
#endif

namespace wobblet {

namespace {

#ifdef _WIN32
// The environment as Windows keeps it, in UTF-16. The C runtime's copy (_wgetenv) is made
// from the ANSI one in some runtimes, which alters what lies outside the ANSI code page.
std::optional<std::wstring> env_wide(const char* name) {
    const std::wstring wide_name = wide(name);
    std::wstring value;
    for (;;) {
        // With too small a buffer the answer is the size needed, its terminator included; an
        // empty value answers 0 like a missing one, told apart by the error.
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::wstring();
        }
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}
#endif

} // namespace

std::optional<std::string> env_text(const char* name) {
#ifdef _WIN32
    auto v = env_wide(name);
    return v ? std::optional<std::string>(utf8(*v)) : std::nullopt;
#else
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
#endif
}

std::optional<fs::path> env_path(const char* name) {
#ifdef _WIN32
    auto v = env_wide(name);
#else
    auto v = env_text(name);
#endif
    if (!v || v->empty())
        return std::nullopt;
    return fs::path(*v);
}

} // namespace wobblet
