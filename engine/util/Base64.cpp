/*
 * Converts bytes to base64 text and back. The allocating pair sizes a malloc block from the input
 * length, refuses lengths that would not fit an int, and hands the work to the matching Into
 * function, which fills a buffer it is given. Decoding looks bytes up in a table built at compile
 * time, where -1 marks bytes outside the alphabet.
 */
#include "engine/util/Base64.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The table never changes, so it is built once at compile time rather than at every decode.
constexpr std::array<int8_t, 256> makeDecodingTable()
{
    std::array<int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        // The cast keeps the index within 0..255 whether char is signed or not.
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kDecodingTable = makeDecodingTable();

} // namespace

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    // At most three bytes come from four characters, plus one byte for a short padded tail: "AB="
    // decodes to 1 byte where 3 / 4 * 3 is 0. The sum is done in 64 bits so it cannot wrap.
    const uint64_t capacity = uint64_t(inLength) / 4 * 3 + 1;
    if (capacity - 1 > uint64_t(INT_MAX)) {
        return 0;
    }
    auto* block = static_cast<unsigned char*>(malloc(capacity));
    if (block == nullptr) {
        return 0;
    }
    unsigned int decoded = 0;
    if (base64DecodeInto(in, inLength, block, &decoded) > 0) {
        fputs("Base64Utils: error decoding", stdout);
        fflush(stdout);
        free(block);
        return 0;
    }
    *out = block;
    // Skipped bytes and an unpadded tail produce nothing, so the count can be below the block's
    // size; the block is not shrunk.
    return int(decoded);
}

int base64Encode(const unsigned char* in, unsigned int inLength, char** out)
{
    if (out == nullptr) {
        return 0;
    }
    *out = nullptr;
    // Each started group of three bytes becomes four characters: 4 bytes give 8.
    const uint64_t textLength = (uint64_t(inLength) + 2) / 3 * 4;
    if (textLength > uint64_t(INT_MAX)) {
        return 0;
    }
    auto* block = static_cast<char*>(malloc(textLength + 1));
    if (block != nullptr) {
        base64EncodeInto(in, inLength, block);
    }
    *out = block;
    return int(textLength);
}

int base64DecodeInto(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength)
{
    if (in == nullptr) {
        inLength = 0;
    }
    uint32_t bits = 0;
    int pending = 0;
    unsigned int written = 0;
    unsigned int i = 0;
    // Text after the first "=" is never read.
    for (; i < inLength && in[i] != '='; ++i) {
        const int value = kDecodingTable[in[i]];
        if (value < 0) {
            continue;
        }
        bits = (bits << 6) | uint32_t(value);
        if (++pending == 4) {
            out[written++] = uint8_t(bits >> 16);
            out[written++] = uint8_t(bits >> 8);
            out[written++] = uint8_t(bits);
            bits = 0;
            pending = 0;
        }
    }
    // Padding completes a started group; at the end without padding a started group is dropped.
    if (i < inLength) {
        // A single sextet holds 6 bits, too few for a byte.
        if (pending == 1) {
            fputs("base64Decode: encoding incomplete: at least 2 bits missing", stderr);
            if (outLength) {
                *outLength = 0;
            }
            return 1;
        }
        if (pending == 2) {
            // Two sextets are 12 bits and the byte is their top 8: sextets 19 and 16 make 1232,
            // and 1232 >> 4 is 77.
            out[written++] = uint8_t(bits >> 4);
        } else if (pending == 3) {
            // Three sextets are 18 bits: two bytes in the top 16, with the low 2 bits dropped.
            out[written++] = uint8_t(bits >> 10);
            out[written++] = uint8_t(bits >> 2);
        }
    }
    if (outLength) {
        *outLength = written;
    }
    return 0;
}

void base64EncodeInto(const unsigned char* in, unsigned int inLength, char* out)
{
    unsigned int o = 0;
    unsigned int i = 0;
    // The test is written as i + 3 <= inLength so that an input shorter than 2 bytes cannot make
    // an unsigned subtraction wrap.
    for (; i + 3 <= inLength; i += 3) {
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | uint32_t(in[i + 2]);
        out[o++] = kAlphabet[(group >> 18) & 63];
        out[o++] = kAlphabet[(group >> 12) & 63];
        out[o++] = kAlphabet[(group >> 6) & 63];
        out[o++] = kAlphabet[group & 63];
    }
    const unsigned int rest = inLength - i;
    if (rest > 0) {
        // Missing bytes count as zero: one byte 77 gives slices 19 and 16, then two "=".
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2) {
            group |= uint32_t(in[i + 1]) << 8;
        }
        out[o++] = kAlphabet[(group >> 18) & 63];
        out[o++] = kAlphabet[(group >> 12) & 63];
        out[o++] = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = '\0';
}

} // namespace engine
