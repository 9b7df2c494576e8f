/*
 * Writes each byte as two digits, high half first, so 0x4F becomes "4f" and no bytes give an empty
 * string.
 */
#include "core/base/crypto.h"

namespace wobblet {

std::string hex_text(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

} // namespace wobblet
