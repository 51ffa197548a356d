/*
 * Checks the engine's MD5 routines, which run a start, update and finish sequence over one
 * Md5Context. md5Pieces hashes a message through that sequence in chunks of a chosen size and
 * renders the digest as hex. The tests compare against known digests and against one-shot hashing,
 * and check that empty or negative updates change nothing and that the bit count carries into its
 * high word.
 */
#include "engine/util/MD5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each snprintf writes two hex digits plus a terminating NUL, so 33 bytes hold all 16 pairs; the
// string then takes only the 32 digits.
std::string hex(const uint8_t digest[16])
{
    char text[33];
    for (int i = 0; i < 16; ++i) {
        snprintf(text + 2 * i, 3, "%02x", digest[i]);
    }
    return std::string(text, 32);
}

// Feeds the message from an odd address, so whole blocks are compressed straight from unaligned input.
std::string md5Pieces(const std::string& message, size_t piece)
{
    const std::string storage = "#" + message;
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage.data()) + 1;
    engine::Md5Context context;
    engine::md5Start(&context);
    // An empty message runs no update at all, so its digest comes from md5Start and md5Finish
    // alone.
    for (size_t offset = 0; offset < message.size(); offset += piece) {
        const size_t length = std::min(piece, message.size() - offset);
        engine::md5Update(&context, bytes + offset, static_cast<int32_t>(length));
    }
    uint8_t digest[16];
    engine::md5Finish(&context, digest);
    return hex(digest);
}

} // namespace

TEST(MD5, MatchesTheRfc1321TestSuite)
{
    struct Case
    {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // A piece one byte longer than the message sends the whole message in a single update.
        EXPECT_EQ(md5Pieces(c.message, c.message.size() + 1), c.digest);
    }
}

TEST(MD5, PiecewiseUpdatesMatchOneUpdate)
{
    // Lengths around the 56-byte padding boundary and the 64-byte block.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string message(length, '\0');
        for (size_t i = 0; i < message.size(); ++i) {
            message[i] = static_cast<char>(i * 31 + 7);
        }
        const std::string whole = md5Pieces(message, length);
        for (size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            SCOPED_TRACE(std::to_string(length) + " bytes in pieces of " + std::to_string(piece));
            EXPECT_EQ(md5Pieces(message, piece), whole);
        }
    }
}

TEST(MD5, EmptyOrNegativeUpdateLeavesTheContextAlone)
{
    engine::Md5Context context;
    // Filling every byte first gives a fixed value to any byte md5Start leaves unset, so the byte
    // comparison below is stable.
    memset(&context, 0xAB, sizeof(context));
    engine::md5Start(&context);
    engine::md5Update(&context, reinterpret_cast<const uint8_t*>("xyz"), 3);
    engine::Md5Context before;
    memcpy(&before, &context, sizeof(context));
    // The last length is INT32_MIN, written this way because 2147483648 does not fit in an int
    // literal.
    for (int32_t length : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(length);
        engine::md5Update(&context, reinterpret_cast<const uint8_t*>("abc"), length);
        EXPECT_EQ(memcmp(&context, &before, sizeof(context)), 0);
    }
}

TEST(MD5, BitCountCarriesIntoTheHighWord)
{
    engine::Md5Context context;
    engine::md5Start(&context);
    // Worked carry: 0xFFFFFFF8 plus 2 bytes, which is 16 bits, gives 0x100000008. The low word
    // wraps to 8 and 1 carries into bitCount[1], which the test expects to be 0 after md5Start.
    context.bitCount[0] = 0xFFFFFFF8u;
    engine::md5Update(&context, reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(context.bitCount[0], 8u);
    EXPECT_EQ(context.bitCount[1], 1u);
}
