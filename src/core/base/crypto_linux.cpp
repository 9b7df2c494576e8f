// Nettle for the digest, the kernel for random bytes: no libcrypto in the process.
#include "core/base/crypto.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <nettle/sha1.h>
#include <sys/random.h>

namespace wobblet {

std::string sha1_hex(std::string_view bytes) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    unsigned char md[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof md, md);
    // The digest's 20 bytes become the 40 digits promised by the header.
    return hex_text(md);
}

void random_bytes(std::span<unsigned char> out) {
    std::size_t done = 0;
    // getrandom may give fewer bytes than asked for, so `done` marks where the next call goes on;
    // an empty span makes no call.
    while (done < out.size()) {
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            // A signal that interrupts the call is no failure: the same stretch is asked for
            // again.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace wobblet
