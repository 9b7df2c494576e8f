// CNG: the system's SHA-1 provider and its preferred random generator.
#include "core/base/crypto.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <windows.h>

#include <bcrypt.h>

namespace wobblet {

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, while warnings and errors
// have the top bit set and read as negative.
bool ok(NTSTATUS status) {
    return status >= 0;
}

[[noreturn]] void fail(const char* what, NTSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string(what) + " failed (NTSTATUS 0x" + code + ")");
}

} // namespace

std::string sha1_hex(std::string_view bytes) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (NTSTATUS s = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA1_ALGORITHM, nullptr, 0); !ok(s))
        fail("SHA-1 provider", s);
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char md[20];
    // From here on a failure stays in `s` and the later steps are skipped, so that both handles
    // are closed before fail() throws.
    NTSTATUS s = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    // BCryptHashData takes a ULONG count: feed large texts in pieces.
    std::size_t done = 0;
    while (ok(s) && done < bytes.size()) {
        // Pieces of at most 1 GiB: a text of 2.5 GiB goes in as 1, 1 and 0.5. An empty text skips
        // the loop and is still finished into a digest.
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        s = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), piece, 0);
        done += piece;
    }
    if (ok(s))
        s = BCryptFinishHash(hash, md, sizeof md, 0);
    if (hash)
        BCryptDestroyHash(hash);
    // The provider is closed after the hash that was made from it.
    BCryptCloseAlgorithmProvider(alg, 0);
    if (!ok(s))
        fail("SHA-1 digest", s);
    return hex_text(md);
}

void random_bytes(std::span<unsigned char> out) {
    // Nothing to fill counts as success, and the generator never sees an empty span's pointer,
    // which may be null.
    if (out.empty())
        return;
    NTSTATUS s =
        BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!ok(s))
        throw std::system_error(static_cast<int>(s), std::system_category(), "BCryptGenRandom");
}

} // namespace wobblet
