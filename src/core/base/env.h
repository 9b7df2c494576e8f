#pragma once
// The process's environment, read as UTF-8 text.

#include <filesystem>
#include <optional>
#include <string>

namespace wobblet {

namespace fs = std::filesystem;

// An environment variable's value as UTF-8 text; nullopt when unset. On Windows it is read
// from the UTF-16 environment itself, so any name or path comes back whole.
std::optional<std::string> env_text(const char* name);
// An environment variable naming a folder; unset or empty is nullopt.
std::optional<fs::path> env_path(const char* name);

} // namespace wobblet
