/*
 * Fixes the format in which the command line and the running pet talk: a request is the line
 * "wobblet-cli 1 run " with a JSON array of strings, and a reply is "wobblet-cli 1 " with a JSON
 * object of status, out and err. Encoders and readers are tried as pairs, then the readers get
 * broken bytes and must answer with a RequestError. message_framing works on bytes still arriving,
 * and tells whether to wait for more, take the message as whole or give it up as too long.
 */
#include "core/command/control_request.h"

#include <gtest/gtest.h>

namespace wobblet {
namespace {

using Args = std::vector<std::string>;

// The rows hold what could be lost on the way: an empty argument, quotes, a final backslash, a
// line break, a control character and letters beyond ASCII.
TEST(ControlRequest, ArgumentsComeBackAsSent) {
    const Args cases[] = {
        {"list"},
        {"add", "mañana 9 llamar a Ana"},
        {"add", "--at", "2026-12-17 09:00", "--dias", "lun,jue", "Regar \"las\" plantas\\"},
        {"rm", ""},
        {"add", "línea\ncon\tcontroles\x01 y 🐌"},
    };
    for (const Args& args : cases) {
        const std::string bytes = encode_request(args);
        EXPECT_TRUE(bytes.starts_with("wobblet-cli 1 run [")) << bytes;
        // The line end closes the request, so one inside an argument has to travel escaped. The
        // first '\n' found must therefore be the last byte, which the "línea\ncon" row puts to the
        // test.
        EXPECT_EQ(bytes.find('\n'), bytes.size() - 1) << "one line: " << bytes;
        const auto read = read_request(bytes);
        ASSERT_TRUE(std::holds_alternative<Args>(read)) << bytes;
        EXPECT_EQ(std::get<Args>(read), args);
    }
}

// The reader is strict about the whole line: exact case and single spaces in the header, the known
// version and verb, then a non-empty flat array of strings with nothing after it but the line end.
TEST(ControlRequest, AnythingButAWholeRequestOfThisVersionIsRefused) {
    // The <= is meant: the list holds REQUEST_MAX_ARGS + 1 strings, one more than is allowed, and
    // is otherwise well formed.
    const std::string too_many = "wobblet-cli 1 run [" + [] {
        std::string list;
        for (std::size_t i = 0; i <= REQUEST_MAX_ARGS; ++i)
            list += std::string(i ? "," : "") + "\"x\"";
        return list;
    }() + "]\n";
    // The argument alone fills REQUEST_LIMIT, so the header and brackets around it push the line
    // over.
    const std::string too_long = "wobblet-cli 1 run [\"" + std::string(REQUEST_LIMIT, 'a') + "\"]\n";
    const std::string cases[] = {
        "",
        "show",
        "wobblet-cli 1 run [\"list\"]",         // no line end: half sent
        "wobblet-cli 1 run [\"list\"",          // cut short
        "wobblet-cli 1 run [\"list\"]\nmore\n", // a second line
        "wobblet-cli 2 run [\"list\"]\n",       // a version this pet does not know
        "wobblet-cli x run [\"list\"]\n",
        "wobblet-cli  1 run [\"list\"]\n",
        "wobblet-cli 1 borrar-todo [\"list\"]\n", // a verb this pet does not know
        "wobblet-cli 1 run {\"args\":[]}\n",
        "wobblet-cli 1 run []\n",
        "wobblet-cli 1 run [\"list\", 3]\n",
        "wobblet-cli 1 run [\"list\", null]\n",
        "wobblet-cli 1 run [[\"list\"]]\n",
        "wobblet-cli 1 run [\"\xff\xfe\"]\n", // not UTF-8
        "wobblet-cli 1 run [\"list\"] trailing\n",
        "WOBBLET-CLI 1 run [\"list\"]\n",
        "wobblet-cli1 run [\"list\"]\n",
        "wobblet-cli 1 run " + std::string(2000, '[') + "\n",
        too_many,
        too_long,
    };
    for (const std::string& bytes : cases) {
        const auto read = read_request(bytes);
        // The label is cut to 60 bytes because some rows are as long as the limit.
        ASSERT_TRUE(std::holds_alternative<RequestError>(read)) << bytes.substr(0, 60);
        EXPECT_FALSE(std::get<RequestError>(read).message.empty());
    }
}

// Only text that is, or may still become, a "wobblet-cli " request waits for a line end. "w" could
// grow into one and needs more, while "wobbly" departs from it at the sixth letter and is complete
// at once, as is "show". When the sender has ended, whatever came is complete, even half a
// request. The limit counts the line end: 12 header bytes, REQUEST_LIMIT - 13 and the '\n' make
// exactly REQUEST_LIMIT, and one byte more is too long even though the line is finished.
TEST(ControlRequest, ARequestEndsAtItsLineEndAndAnyOtherMessageIsWhatOneReadBrings) {
    const struct {
        std::string received;
        bool ended;
        Framing framing;
    } cases[] = {
        {"", false, Framing::More},
        {"", true, Framing::Complete},
        {"sh", false, Framing::Complete},
        {"show", false, Framing::Complete},
        {"show", true, Framing::Complete},
        {"show\nmore", false, Framing::Complete},
        {"w", false, Framing::More},
        {"wobblet", false, Framing::More},
        {"wobblet", true, Framing::Complete},
        {"wobbly", false, Framing::Complete},
        {"wobblet-cli 1 run [\"list\"]", false, Framing::More},
        {"wobblet-cli 1 run [\"list\"]", true, Framing::Complete},
        {"wobblet-cli 1 run [\"list\"]\n", false, Framing::Complete},
        {"wobblet-cli 1 run [\"list\"]\nmore", false, Framing::Complete},
        {std::string(REQUEST_LIMIT, 'x'), false, Framing::Complete},
        {std::string(REQUEST_LIMIT + 1, 'x'), false, Framing::TooLong},
        {"wobblet-cli " + std::string(REQUEST_LIMIT, 'x'), false, Framing::TooLong},
        {"wobblet-cli " + std::string(REQUEST_LIMIT - 13, 'x') + "\n", false, Framing::Complete},
        {"wobblet-cli " + std::string(REQUEST_LIMIT - 12, 'x') + "\n", false, Framing::TooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_framing(c.received, c.ended), c.framing)
            << c.received.substr(0, 40) << " ended " << c.ended << " size " << c.received.size();
}

TEST(ControlRequest, RepliesComeBackAsSentAndHugeOutputIsCutWithinTheLimit) {
    const Reply cases[] = {
        {0, "Añadido 1a2b3c4d: Mañana\n", ""},
        {1, "", "wobblet done: ningún recordatorio tiene el id «zz»\n"},
        {2, "", "uso\n\"comillas\"\t"},
    };
    for (const Reply& reply : cases) {
        const auto read = read_reply(encode_reply(reply));
        ASSERT_TRUE(std::holds_alternative<Reply>(read));
        EXPECT_EQ(std::get<Reply>(read), reply);
    }
    std::string huge;
    // Each "ñandú " is eight bytes with two letters of two bytes each, so a cut made by byte count
    // alone could split a letter.
    while (huge.size() < 3 * REPLY_LIMIT)
        huge += "ñandú ";
    const std::string bytes = encode_reply(Reply{0, huge, ""});
    EXPECT_LE(bytes.size(), REPLY_LIMIT);
    const auto read = read_reply(bytes);
    ASSERT_TRUE(std::holds_alternative<Reply>(read)) << "cut on a character boundary";
    // Only the first 1000 bytes are compared, which leaves open where exactly the output is cut.
    EXPECT_TRUE(huge.starts_with(std::get<Reply>(read).out.substr(0, 1000)));
}

// The status has to be a JSON number from 0 to 255, so "0" in quotes, 256 and -1 all fail. Both
// out and err have to be strings; a missing out is an error and is not read as empty output.
TEST(ControlRequest, BrokenRepliesAreRefused) {
    const std::string cases[] = {
        "",
        "wobblet-cli 1 {\"status\":0,\"out\":\"\",\"err\":\"\"}", // no line end
        "wobblet-cli 2 {\"status\":0,\"out\":\"\",\"err\":\"\"}\n",
        "wobblet-cli 1 {\"status\":\"0\",\"out\":\"\",\"err\":\"\"}\n",
        "wobblet-cli 1 {\"status\":256,\"out\":\"\",\"err\":\"\"}\n",
        "wobblet-cli 1 {\"status\":-1,\"out\":\"\",\"err\":\"\"}\n",
        "wobblet-cli 1 {\"status\":0,\"err\":\"\"}\n",
        "wobblet-cli 1 {\"status\":0,\"out\":1,\"err\":\"\"}\n",
        "wobblet-cli 1 [0]\n",
    };
    for (const std::string& bytes : cases)
        EXPECT_TRUE(std::holds_alternative<RequestError>(read_reply(bytes))) << bytes;
}

} // namespace
} // namespace wobblet
