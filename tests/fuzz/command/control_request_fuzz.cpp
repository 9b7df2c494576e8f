// Arbitrary bytes as what a peer sends the pet's channel, and as what a command line reads
// back. Beyond "no crash": whatever is read as a request is sent again the same, framing
// never calls a message whole past the limit, and whatever is read as a reply is too.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/command/control_request.h"

#include "fuzz/fuzz_check.h"

using namespace wobblet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (bool ended : {false, true}) {
        const Framing framing = message_framing(bytes, ended);
        if (framing == Framing::Complete && looks_like_request(bytes)) {
            const std::size_t end = bytes.find('\n');
            check(end == std::string_view::npos ? ended && bytes.size() < REQUEST_LIMIT
                                                : end < REQUEST_LIMIT);
        }
        if (!ended && framing == Framing::More)
            check(bytes.size() <= REQUEST_LIMIT);
    }

    const auto request = read_request(bytes);
    if (const auto* args = std::get_if<std::vector<std::string>>(&request)) {
        check(!args->empty() && args->size() <= REQUEST_MAX_ARGS);
        check(bytes.size() <= REQUEST_LIMIT && bytes.back() == '\n');
        const auto again = read_request(encode_request(*args));
        check(std::holds_alternative<std::vector<std::string>>(again));
        check(std::get<std::vector<std::string>>(again) == *args);
    } else {
        check(!std::get<RequestError>(request).message.empty());
    }

    const auto reply = read_reply(bytes);
    if (const auto* r = std::get_if<Reply>(&reply)) {
        check(r->status >= 0 && r->status <= 255);
        const std::string encoded = encode_reply(*r);
        check(encoded.size() <= REPLY_LIMIT);
        const auto again = read_reply(encoded);
        check(std::holds_alternative<Reply>(again));
        if (encoded.size() < REPLY_LIMIT / 2)
            check(std::get<Reply>(again) == *r);
    }
    return 0;
}
