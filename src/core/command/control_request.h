#pragma once
// What a command line sends the running pet over the single-instance channel, and what the
// pet answers. A request is one line: the word "wobblet-cli", the protocol version, the verb
// "run" and the command's arguments as a JSON array of strings; the answer is one line too.
// A pet that only knows "show" ignores it (it is not that word), and a pet that does not know
// the version or the verb answers an error without acting.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wobblet {

inline constexpr std::string_view REQUEST_WORD = "wobblet-cli";
inline constexpr int REQUEST_VERSION = 1;
// Bytes of one request at most, its line end included; the reply's bound.
inline constexpr std::size_t REQUEST_LIMIT = 16 * 1024;
inline constexpr std::size_t REPLY_LIMIT = 64 * 1024;
inline constexpr std::size_t REQUEST_MAX_ARGS = 64;

// How far the bytes received on a connection go.
enum class Framing {
    More,     // not finished yet
    Complete, // a whole message: a request up to its line end, anything else as first read
    TooLong,  // more than a message can be
};
// `received`: everything read so far, read until nothing more was waiting; `ended`: the
// peer will send nothing more.
Framing message_framing(std::string_view received, bool ended);

// Whether these bytes are (the beginning of) a request rather than the word "show".
bool looks_like_request(std::string_view received);

std::string encode_request(const std::vector<std::string>& args);

struct RequestError {
    std::string message; // Spanish, for the command line's user
};
// The arguments of a whole request (line end included); an error for anything else.
std::variant<std::vector<std::string>, RequestError> read_request(std::string_view bytes);

struct Reply {
    int status = 0; // the command's exit status
    std::string out;
    std::string err;
    bool operator==(const Reply&) const = default;
};
// The output is cut so the reply stays within REPLY_LIMIT.
std::string encode_reply(const Reply& reply);
// The reply of a whole answer; an error for anything else.
std::variant<Reply, RequestError> read_reply(std::string_view bytes);

} // namespace wobblet
