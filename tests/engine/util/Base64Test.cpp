/*
 * Tests the engine's Base64 helpers, each in two forms. One form mallocs its result and returns
 * the length, and the caller releases the result with free; the Into form writes into a caller's
 * buffer. Decoding skips bytes outside the alphabet, drops an unpadded tail and stops at the first
 * pad, and both decoders must agree on every case. A lone character before a pad is an error,
 * reported differently by the two forms. Inputs whose result length cannot fit in an int are
 * refused.
 */
#include "engine/util/Base64.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Views the string's bytes as the unsigned buffer the Base64 functions take, without copying, so
// the string must outlive the pointer.
const unsigned char* bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

TEST(Base64, DecodesGroupsAndPadding)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"four characters", "QUJD", "ABC"},
        {"three and one pad", "QUI=", "AB"},
        {"two and two pads", "QQ==", "A"},
        {"RFC 4648 foobar", "Zm9vYmFy", "foobar"},
        {"RFC 4648 fooba", "Zm9vYmE=", "fooba"},
        {"line break and blank skipped", "Zm9v\r\nYm E=", "fooba"},
        {"other bytes and NUL skipped", std::string("Zm9v*Ym\0E=", 10), "fooba"},
        {"unpadded tail of two dropped", "QUJDQU", "ABC"},
        {"unpadded tail of three dropped", "QUJDQUJ", "ABC"},
        {"single unpadded character dropped", "Q", ""},
        {"stops at the first pad", "QQ==QUJD", "A"},
        {"pad right after a full group", "QUJD=", "ABC"},
        {"all alphabet values", "+/+/", "\xFB\xFF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = nullptr;
        const int length = engine::base64Decode(bytes(c.text), static_cast<unsigned int>(c.text.size()), &out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)), c.decoded);
        free(out);

        // 64 bytes is more than any case decodes to; the longest result is six bytes.
        unsigned char buffer[64];
        // Starting at 999 shows that base64DecodeInto writes the length, including 0 for the empty
        // input.
        unsigned int intoLength = 999;
        EXPECT_EQ(
            engine::base64DecodeInto(bytes(c.text), static_cast<unsigned int>(c.text.size()), buffer, &intoLength), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), intoLength), c.decoded);
    }
}

TEST(Base64, SingleCharacterBeforePadFailsWithBothMessages)
{
    const std::string text = "QUJDQ=";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Pointing out at itself gives a non-null value, so the later null check proves that the
    // failed decode cleared it.
    unsigned char* out = reinterpret_cast<unsigned char*>(&out);
    const int length = engine::base64Decode(bytes(text), static_cast<unsigned int>(text.size()), &out);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string stdOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(err, "base64Decode: encoding incomplete: at least 2 bits missing");
    EXPECT_EQ(stdOut, "Base64Utils: error decoding");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    unsigned char buffer[8];
    unsigned int intoLength = 999;
    // The Into form reports the failure as 1, prints nothing to standard output and still sets the
    // length to 0.
    EXPECT_EQ(engine::base64DecodeInto(bytes(text), static_cast<unsigned int>(text.size()), buffer, &intoLength), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "base64Decode: encoding incomplete: at least 2 bits missing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(intoLength, 0u);
}

TEST(Base64, EncodesWithPadding)
{
    struct Case
    {
        const char* name;
        std::string data;
        std::string text;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"one byte", "A", "QQ=="},
        {"two bytes", "AB", "QUI="},
        {"three bytes", "ABC", "QUJD"},
        {"RFC 4648 foob", "foob", "Zm9vYg=="},
        {"RFC 4648 foobar", "foobar", "Zm9vYmFy"},
        {"high bits and NUL", std::string("\xFB\xFF\xBF\0", 4), "+/+/AA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char* out = nullptr;
        const int length = engine::base64Encode(bytes(c.data), static_cast<unsigned int>(c.data.size()), &out);
        ASSERT_NE(out, nullptr);
        // Four characters for each started group of three bytes: the four bytes of "foob" give (4
        // + 2) / 3 * 4 = 8.
        EXPECT_EQ(length, static_cast<int>((c.data.size() + 2) / 3 * 4));
        // std::string(out) stops at the first NUL, so this also checks that the malloced text is
        // terminated.
        EXPECT_EQ(std::string(out), c.text);
        free(out);

        // One byte longer than the text and prefilled with '#', so the comparison proves that
        // base64EncodeInto writes the terminating NUL.
        std::string into(c.text.size() + 1, '#');
        engine::base64EncodeInto(bytes(c.data), static_cast<unsigned int>(c.data.size()), into.data());
        EXPECT_EQ(into, c.text + '\0');
    }
}

TEST(Base64, RoundTripsEveryByteValue)
{
    std::string data;
    // Because 7 is odd, i * 7 + 3 taken as a byte runs through all 256 values in every 256 steps.
    // 769 bytes therefore hold each value three times, plus one byte that forces a padded final
    // group.
    for (int i = 0; i < 256 * 3 + 1; ++i) {
        data += static_cast<char>(i * 7 + 3);
    }
    char* text = nullptr;
    const int textLength = engine::base64Encode(bytes(data), static_cast<unsigned int>(data.size()), &text);
    ASSERT_NE(text, nullptr);
    unsigned char* decoded = nullptr;
    const int length =
        engine::base64Decode(reinterpret_cast<unsigned char*>(text), static_cast<unsigned int>(textLength), &decoded);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), static_cast<size_t>(length)), data);
    free(text);
    free(decoded);
}

TEST(Base64, RefusesLengthsWhoseResultOverflowsTheCount)
{
    // Refused before any byte is read, so a one-byte input stands in for gigabytes.
    const unsigned char one = 'Q';
    // text points at itself so that the null check after the call shows the refusal cleared it.
    char* text = reinterpret_cast<char*>(&text);
    // UINT_MAX bytes would encode to 5726623060 characters and decode to about 3.2 billion bytes;
    // both are beyond the int that holds the count.
    EXPECT_EQ(engine::base64Encode(&one, UINT_MAX, &text), 0);
    EXPECT_EQ(text, nullptr);
    unsigned char* decoded = reinterpret_cast<unsigned char*>(&decoded);
    EXPECT_EQ(engine::base64Decode(&one, UINT_MAX, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);
}
