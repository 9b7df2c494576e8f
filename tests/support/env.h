#pragma once
// Setting and reading environment variables in tests, on both systems. Windows keeps the
// environment in UTF-16: values are passed as UTF-8 and stored wide there.

#include <cstdlib>
#include <optional>
#include <string>

#include "core/base/env.h"

#ifdef _WIN32
#include "core/base/wide_text.h"
#endif

namespace testenv {

inline std::optional<std::string> get(const char* name) {
    return wobblet::env_text(name);
}

// Sets (UTF-8) or, with nullopt, removes. An empty value is kept as empty where the system
// allows it (Windows' C runtime removes a variable set to "", which reads the same).
inline void put(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _wputenv_s(wobblet::wide(name).c_str(), value ? wobblet::wide(*value).c_str() : L"");
#else
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
#endif
}

} // namespace testenv
