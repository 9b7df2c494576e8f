#pragma once
// The core's two cryptographic needs, taken from the system: Nettle and the kernel's
// getrandom on Linux, CNG (bcrypt) on Windows.

#include <span>
#include <string>
#include <string_view>

namespace wobblet {

// SHA-1 of the bytes, as 40 lowercase hex digits. Throws std::runtime_error when the
// system's hash provider fails (Windows).
std::string sha1_hex(std::string_view bytes);

// Fills `out` from the system's cryptographic random source. Throws std::system_error when
// it gives none.
void random_bytes(std::span<unsigned char> out);

// Lowercase hex digits of the bytes.
std::string hex_text(std::span<const unsigned char> bytes);

} // namespace wobblet
