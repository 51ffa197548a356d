/*
 * Tests the FastLZ decoder on hand-made blocks of both levels and on malformed blocks it must
 * refuse, and tests the encoder by round trips and a capacity limit. decode hands the decoder a
 * buffer with 16 guard bytes of 0xEE past maxout and fails if any of them changes, so every case
 * also checks for writes out of bounds. farMatchBlock builds one block whose meaning differs
 * between the two levels.
 */
#include "engine/physics/FastLZ.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using engine::fastlz_compress;
using engine::fastlz_decompress;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Decodes into a buffer of maxout bytes; an empty result when the decoder refuses the block.
Bytes decode(const Bytes& block, int maxout)
{
    // The decoder is told only maxout; the 16 bytes after it are guards that must stay 0xEE.
    Bytes out(static_cast<size_t>(maxout) + 16, 0xEE);
    const int size = fastlz_decompress(block.data(), static_cast<int>(block.size()), out.data(), maxout);
    // Nothing past maxout is touched, whatever the block says.
    for (size_t i = static_cast<size_t>(maxout); i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0xEE) << "byte " << i << " written past the output";
    }
    // A refused block returns 0, which leaves the result empty.
    out.resize(static_cast<size_t>(size));
    return out;
}

// A level-2 block whose far match reaches 8192 bytes back: literal runs of 8300 counting bytes, then a match of
// 3 bytes with the far-distance escape and a 16-bit distance of 1 (8191 + 1).
Bytes farMatchBlock(int level, Bytes* expected)
{
    Bytes block;
    expected->clear();
    // i steps by 32 up to 8288, so 260 runs of 32 literals (marker 31 means 32 bytes) give 8320
    // output bytes before the match.
    for (int i = 0; i < 8300; i += 32) {
        block.push_back(31);
        for (int j = 0; j < 32; ++j) {
            const auto value = static_cast<uint8_t>((i + j) * 7 + (i + j) / 251);
            block.push_back(value);
            expected->push_back(value);
        }
    }
    // The level sits in the top three bits of the first byte: 0 for level 1, 0x20 for level 2.
    block[0] |= static_cast<uint8_t>((level - 1) << 5);
    // 0x3F is length code 1 (3 bytes) with the high distance bits all set, and 0xFF is the low
    // byte, for 8191; at level 2 this is the far escape, and the 16-bit distance follows.
    block.insert(block.end(), {0x3F, 0xFF});
    if (level == 2) {
        block.insert(block.end(), {0x00, 0x01});
    }
    const size_t distance = level == 2 ? 8192 : 8191;
    // A match starts distance + 1 bytes back: at level 1, 8320 - 8192 = 128; at level 2, 8320 -
    // 8193 = 127.
    const size_t from = expected->size() - distance - 1;
    for (size_t i = 0; i < 3; ++i) {
        expected->push_back((*expected)[from + i]);
    }
    return block;
}

} // namespace

TEST(FastLZ, DecodesHandMadeBlocksOfBothLevels)
{
    struct Case
    {
        const char* name;
        Bytes block;
        Bytes expected;
    };
    // A match's length is its top three bits plus 2, and it starts distance + 1 back. For example,
    // 0xC0 copies 6 + 2 = 8 bytes of the one before it, and 0xE0 takes an extension byte, so 7 +
    // 10 + 2 = 19 at level 1.
    const Case cases[] = {
        {"a literal run", {0x02, 'a', 'b', 'c'}, bytesOf("abc")},
        {"a short match 3 bytes back", {0x02, 'a', 'b', 'c', 0x20, 0x02}, bytesOf("abcabc")},
        {"distance 0 repeats the last byte", {0x00, 'a', 0xC0, 0x00}, Bytes(9, 'a')},
        {"a level-1 length extension", {0x00, 'a', 0xE0, 0x0A, 0x00}, Bytes(20, 'a')},
        {"an overlapping match copies byte by byte", {0x01, 'a', 'b', 0x40, 0x01}, bytesOf("ababab")},
        {"a literal after a match", {0x00, 'x', 0x20, 0x00, 0x01, 'y', 'z'}, bytesOf("xxxxyz")},
        {"a level-2 literal run", {0x22, 'a', 'b', 'c'}, bytesOf("abc")},
        {"a level-2 short match", {0x22, 'a', 'b', 'c', 0x20, 0x02}, bytesOf("abcabc")},
        // 9 + 255 + 5 bytes of match after the literal.
        {"a level-2 extension through a 255 byte", {0x20, 'a', 0xE0, 0xFF, 0x05, 0x00}, Bytes(270, 'a')},
        {"a level-2 extension of exactly 254", {0x20, 'a', 0xE0, 0xFE, 0x00}, Bytes(264, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, decode(c.block, static_cast<int>(c.expected.size())));
    }
}

TEST(FastLZ, ALevelTwoFarMatchReachesBeyondTheLevelOneDistance)
{
    Bytes expected;
    const Bytes level2 = farMatchBlock(2, &expected);
    EXPECT_EQ(expected, decode(level2, static_cast<int>(expected.size())));
    // The same escape at level 1 is a plain match 8191 back: a different output, so the levels are told apart.
    Bytes level1Expected;
    Bytes level1 = farMatchBlock(1, &level1Expected);
    EXPECT_EQ(level1Expected, decode(level1, static_cast<int>(level1Expected.size())));
    EXPECT_NE(expected.back(), level1Expected.back());
}

TEST(FastLZ, RefusesMalformedBlocks)
{
    struct Case
    {
        const char* name;
        Bytes block;
        int maxout;
    };
    // Each case fails for one reason: a distance pointing before the first byte (1 + 1 back from
    // one byte of output), a code needing bytes the block lacks, or output past maxout, such as 1
    // + 8 = 9 bytes into 8.
    const Case cases[] = {
        {"an empty block", {}, 64},
        {"an unknown level", {0x42, 'a', 'b', 'c'}, 64},
        {"a literal run cut short", {0x02, 'a', 'b'}, 64},
        {"a match before the start of the output", {0x00, 'a', 0x20, 0x01}, 64},
        {"a far match before the start of the output", {0x20, 'a', 0x3F, 0xFF, 0x00, 0x00}, 64},
        {"a match without its distance byte", {0x00, 'a', 0x20}, 64},
        {"a level-1 extension missing", {0x00, 'a', 0xE0}, 64},
        {"a level-2 extension that runs off the end", {0x20, 'a', 0xE0, 0xFF}, 1024},
        {"a level-2 far distance cut short", {0x20, 'a', 0x3F, 0xFF, 0x00}, 64},
        {"a literal run past the output", {0x03, 'a', 'b', 'c', 'd'}, 3},
        {"a match past the output", {0x00, 'a', 0xC0, 0x00}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(decode(c.block, c.maxout).empty());
    }
    // A null input also gives 0.
    EXPECT_EQ(0, fastlz_decompress(nullptr, 4, nullptr, 4));
    // The last case with one byte more room.
    EXPECT_EQ(Bytes(9, 'a'), decode({0x00, 'a', 0xC0, 0x00}, 9));
}

TEST(FastLZ, RoundTripsRandomAndRepetitiveBuffers)
{
    // A fixed seed gives the same inputs on every run.
    std::mt19937 random(61);
    std::vector<Bytes> inputs;
    for (int size : {1, 2, 3, 4, 31, 32, 33, 100, 1000, 5000, 70000}) {
        Bytes noise(static_cast<size_t>(size));
        for (auto& byte : noise) {
            byte = static_cast<uint8_t>(random());
        }
        inputs.push_back(noise);
        inputs.push_back(Bytes(static_cast<size_t>(size), 0x5A));
        Bytes pattern(static_cast<size_t>(size));
        for (size_t i = 0; i < pattern.size(); ++i) {
            // Short repeats mixed with noise: matches of every length and distance class.
            pattern[i] = (i / 97) % 3 == 0 ? static_cast<uint8_t>(random() & 3) : static_cast<uint8_t>(i % 13);
        }
        inputs.push_back(pattern);
    }
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        // Room for the input plus a thirty-second of it plus one, so 72188 bytes for 70000; random
        // bytes must still fit.
        const int capacity = static_cast<int>(input.size() + input.size() / 32 + 1);
        Bytes block(static_cast<size_t>(capacity));
        const int compressed = fastlz_compress(input.data(), static_cast<int>(input.size()), block.data(), capacity);
        ASSERT_GT(compressed, 0);
        block.resize(static_cast<size_t>(compressed));
        EXPECT_EQ(0, block[0] >> 5) << "the encoder writes level 1";
        EXPECT_EQ(input, decode(block, static_cast<int>(input.size())));
    }
    // Repetitive data shrinks.
    const Bytes zeros(70000, 0);
    Bytes block(zeros.size() * 2);
    // 70000 zero bytes must come to fewer than 1000.
    EXPECT_LT(fastlz_compress(zeros.data(), 70000, block.data(), static_cast<int>(block.size())), 1000);
}

TEST(FastLZ, CompressionStopsAtTheCapacity)
{
    const Bytes input = {9, 1, 7, 3, 5, 2, 8, 6, 4, 0};
    Bytes block(32, 0xEE);
    // Ten distinct bytes need one literal marker plus ten bytes, so 10 bytes of room fail with 0
    // and nothing past them is written, while 11 fit exactly; an empty input gives 0.
    EXPECT_EQ(0, fastlz_compress(input.data(), 10, block.data(), 10));
    for (size_t i = 10; i < block.size(); ++i) {
        EXPECT_EQ(0xEE, block[i]);
    }
    EXPECT_EQ(11, fastlz_compress(input.data(), 10, block.data(), 11));
    EXPECT_EQ(0, fastlz_compress(input.data(), 0, block.data(), 11));
}
