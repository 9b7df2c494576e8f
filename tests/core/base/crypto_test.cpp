/*
 * Checks SHA-1 digests against known answers, random filling of a buffer, and the writing of bytes
 * as hexadecimal text. The tests share no state, but the random one reads its draws through
 * hex_text, so a fault there can show up in both. Randomness is judged only by draws and byte
 * positions differing, since no exact value can be expected.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/base/crypto.h"

using namespace wobblet;

TEST(Crypto, Sha1MatchesTheStandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sha1_hex(c.input), c.digest) << c.input.substr(0, 20);
    EXPECT_NE(sha1_hex(std::string("\0", 1)), sha1_hex("")) << "a zero byte is hashed, not taken for the end";
}

TEST(Crypto, RandomBytesFillTheWholeBufferAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i) {
        std::array<unsigned char, 64> buf{};
        random_bytes(buf);
        seen.insert(hex_text(buf));
    }
    EXPECT_EQ(seen.size(), 32u);
    // Every position takes more than one value over the draws: nothing is left unfilled.
    for (std::size_t pos = 0; pos < 128; pos += 2) {
        // Each byte takes two digits, so pos 126 is byte 63, the last. The buffer starts zeroed,
        // so a byte never written would read 00 in all 32 draws and leave one entry here.
        std::set<std::string> at;
        for (const auto& s : seen)
            at.insert(s.substr(pos, 2));
        EXPECT_GT(at.size(), 1u) << "byte " << pos / 2;
    }
    random_bytes({}); // nothing asked, nothing fails
}

TEST(Crypto, HexText) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_text(bytes), "000fa0ff");
    EXPECT_EQ(hex_text({}), "");
}
