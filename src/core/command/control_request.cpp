/*
 * Turns a command's arguments, and the answer to them, into one text line each and back again.
 * Both encoders start their line with header(), and both readers take it apart with split_line(),
 * so the word, the version and the line end are handled in one place. A receiver asks
 * message_framing() whether the bytes so far make a whole message before it hands them to
 * read_request(). Bad input comes back as a RequestError value, and nothing is kept between calls.
 */
#include "core/command/control_request.h"

#include <algorithm>
#include <charconv>

#include "core/files/json_file.h"

namespace wobblet {

namespace {

// Gives "wobblet-cli 1 ". The last blank matters: split_line() looks for it to find where the
// version ends.
std::string header() {
    return std::string(REQUEST_WORD) + ' ' + std::to_string(REQUEST_VERSION) + ' ';
}

// The version and the rest of a line that starts with REQUEST_WORD and a blank.
struct Line {
    int version = 0;
    // A view into the bytes given to split_line(), so it is valid only while they are.
    std::string_view rest;
};

// For "wobblet-cli 1 run []\n" the result is version 1 and rest "run []". The version is read but
// not judged here, so each reader can word its own refusal.
std::variant<Line, RequestError> split_line(std::string_view bytes, std::size_t limit) {
    if (bytes.size() > limit)
        return RequestError{"la petición es demasiado larga"};
    if (bytes.empty() || bytes.back() != '\n')
        return RequestError{"la petición está incompleta"};
    bytes.remove_suffix(1);
    if (bytes.find('\n') != std::string_view::npos)
        return RequestError{"la petición tiene más de una línea"};
    // The size test comes before the index, which would otherwise read past the end of a line
    // holding just the word.
    if (!bytes.starts_with(REQUEST_WORD) || bytes.size() == REQUEST_WORD.size() ||
        bytes[REQUEST_WORD.size()] != ' ')
        return RequestError{"no es una petición de wobblet"};
    bytes.remove_prefix(REQUEST_WORD.size() + 1);
    const std::size_t blank = bytes.find(' ');
    const std::string_view number = bytes.substr(0, blank);
    Line line;
    // The parse must stop exactly at the end of the number, so "1x" is refused. A line with no
    // blank after the version is refused too, before blank + 1 could wrap round to 0 and return
    // the whole line as the rest.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), line.version);
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() ||
        blank == std::string_view::npos)
        return RequestError{"la petición no dice su versión"};
    line.rest = bytes.substr(blank + 1);
    return line;
}

// Valid JSON text only: the parser refuses broken UTF-8 and deep nesting is refused first.
std::optional<Json> parse(std::string_view text) {
    if (!json_nesting_within_limit(text))
        return std::nullopt;
    // With exceptions turned off, bad text gives a discarded value, which becomes nullopt below.
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    return doc;
}

// Cuts `text` to at most `size` bytes without splitting a UTF-8 character.
void cut(std::string& text, std::size_t size) {
    if (text.size() <= size)
        return;
    // text[size] is the first byte to go. While it is a continuation byte (10xxxxxx) the cut moves
    // back to the character's lead byte: "a€" cut to 3 bytes steps from 3 to 1 and leaves "a".
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
        --size;
    text.resize(size);
}

} // namespace

bool looks_like_request(std::string_view received) {
    const std::string_view word = REQUEST_WORD;
    // Compares just the length both have, so a first read of "wob" already counts as a request and
    // more is waited for.
    const std::size_t n = std::min(received.size(), word.size());
    return received.substr(0, n) == word.substr(0, n) && !received.empty();
}

Framing message_framing(std::string_view received, bool ended) {
    if (received.empty())
        return ended ? Framing::Complete : Framing::More;
    if (!looks_like_request(received))
        // A word such as "show" is what one read brings, as it always was.
        return received.size() > REQUEST_LIMIT ? Framing::TooLong : Framing::Complete;
    // The line end counts towards the limit, hence end + 1.
    const std::size_t end = received.find('\n');
    if (end != std::string_view::npos)
        return end + 1 > REQUEST_LIMIT ? Framing::TooLong : Framing::Complete;
    // With the limit reached and no line end yet, even one more byte would be too many.
    if (received.size() >= REQUEST_LIMIT)
        return Framing::TooLong;
    // A request cut off by the peer is passed on as Complete, and split_line() then refuses it for
    // its missing line end.
    return ended ? Framing::Complete : Framing::More;
}

std::string encode_request(const std::vector<std::string>& args) {
    Json list = Json::array();
    for (const std::string& a : args)
        list.push_back(a);
    // An indent of -1 keeps the JSON on one line, and line ends inside arguments are escaped, so
    // the final one is the only raw one. Bytes that are not UTF-8 become the replacement character
    // instead of making dump() throw.
    return header() + "run " + list.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::variant<std::vector<std::string>, RequestError> read_request(std::string_view bytes) {
    auto split = split_line(bytes, REQUEST_LIMIT);
    if (auto* e = std::get_if<RequestError>(&split))
        return *e;
    const Line line = std::get<Line>(split);
    // Checked before the verb and the JSON, whose form may differ in another version.
    if (line.version != REQUEST_VERSION)
        return RequestError{"el slime en marcha no conoce la versión " + std::to_string(line.version) +
                            " de las peticiones"};
    constexpr std::string_view verb = "run ";
    if (!line.rest.starts_with(verb))
        return RequestError{"el slime en marcha no conoce esta petición"};
    auto doc = parse(line.rest.substr(verb.size()));
    if (!doc || !doc->is_array())
        return RequestError{"la petición está mal formada"};
    if (doc->size() > REQUEST_MAX_ARGS)
        return RequestError{"la petición tiene demasiados argumentos"};
    std::vector<std::string> args;
    args.reserve(doc->size());
    for (const Json& a : *doc) {
        if (!a.is_string())
            return RequestError{"la petición está mal formada"};
        args.push_back(a.get<std::string>());
    }
    if (args.empty())
        return RequestError{"la petición no nombra ninguna orden"};
    return args;
}

std::string encode_reply(const Reply& reply) {
    Json doc = Json::object();
    doc["status"] = reply.status;
    doc["out"] = reply.out;
    doc["err"] = reply.err;
    std::string line = header() + doc.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    if (line.size() <= REPLY_LIMIT)
        return line;
    // Too much to say: the end of the output goes, and the reply says so.
    Reply shorter = reply;
    // The excess plus 64 bytes of room for the mark added below. A line of 65636 bytes is 100
    // over, so 164 bytes leave the end of the output; an output no longer than that is emptied.
    const std::size_t over = line.size() - REPLY_LIMIT + 64;
    cut(shorter.out, shorter.out.size() > over ? shorter.out.size() - over : 0);
    cut(shorter.err, REPLY_LIMIT / 4);
    shorter.out += "…\n";
    doc["out"] = shorter.out;
    doc["err"] = shorter.err;
    return header() + doc.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::variant<Reply, RequestError> read_reply(std::string_view bytes) {
    auto split = split_line(bytes, REPLY_LIMIT);
    if (auto* e = std::get_if<RequestError>(&split))
        return *e;
    const Line line = std::get<Line>(split);
    if (line.version != REQUEST_VERSION)
        return RequestError{"el slime en marcha contesta en otra versión"};
    auto doc = parse(line.rest);
    if (!doc || !doc->is_object())
        return RequestError{"la respuesta está mal formada"};
    const auto status = doc->find("status");
    const auto out = doc->find("out");
    const auto err = doc->find("err");
    // The tests run left to right, so an iterator is compared with end() before it is
    // dereferenced.
    if (status == doc->end() || !status->is_number_integer() || out == doc->end() || !out->is_string() ||
        err == doc->end() || !err->is_string())
        return RequestError{"la respuesta está mal formada"};
    // Read as long long so that the range is checked before narrowing to int; 256 and -1 are both
    // refused.
    const auto code = status->get<long long>();
    if (code < 0 || code > 255)
        return RequestError{"la respuesta está mal formada"};
    return Reply{int(code), out->get<std::string>(), err->get<std::string>()};
}

} // namespace wobblet
