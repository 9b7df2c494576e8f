#pragma once
// Start-up environment of the program: debug flags and the boredom span override.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/time.h"

namespace wobblet {

// WOBBLET_DEBUG split at every ",", blanks trimmed, empty pieces dropped; case-sensitive.
std::set<std::string> parse_debug_flags(std::string_view value);

// The flags of this process, read once from WOBBLET_DEBUG.
const std::set<std::string>& DEBUG();
inline bool debug_flag(const char* name) {
    return DEBUG().count(name) > 0;
}

// WOBBLET_BORED_SECONDS as hours; nullopt when unset, empty, not a decimal number,
// negative or not finite (the default span then holds).
std::optional<double> parse_bored_seconds(const char* value);

// For end-to-end tests of minute-long steps: the system clock plus the number of seconds
// written in `file` (missing or not a number counts as 0).
Clock skewed_clock(std::filesystem::path file);

} // namespace wobblet
