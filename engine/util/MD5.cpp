/*
 * Computes MD5 digests incrementally. md5Start sets the counters and chaining words. md5Update
 * gathers bytes into the 64-byte buffer and hands each full block to md5ProcessBlock. md5Finish
 * pads the message through md5Update, then reads the chaining words out as the digest. All state
 * between calls lives in the Md5Context, so the calls must come in that order, and md5Finish does
 * not reset it, so a context needs md5Start again before it hashes another message.
 */
#include "engine/util/MD5.h"

#include <cstring>

namespace engine {
namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t rotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

uint32_t readLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeLittleEndian(uint32_t x, uint8_t* p)
{
    p[0] = uint8_t(x);
    p[1] = uint8_t(x >> 8);
    p[2] = uint8_t(x >> 16);
    p[3] = uint8_t(x >> 24);
}

} // namespace

void md5Start(Md5Context* context)
{
    context->bitCount[0] = 0;
    context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void md5Update(Md5Context* context, const uint8_t* bytes, int32_t length)
{
    if (length <= 0 || bytes == nullptr) {
        return;
    }
    // Bytes waiting in the buffer are the byte count modulo 64, and the low bit-count word alone
    // gives it: 70 bytes so far is 560 bits, 560 >> 3 = 70, 70 & 63 = 6.
    const uint32_t used = (context->bitCount[0] >> 3) & 63;
    const uint64_t bits = uint64_t(length) << 3;
    const uint32_t low = context->bitCount[0] + uint32_t(bits);
    // A carry out of the low word shows as the wrapped sum being smaller than before; it goes into
    // the high word together with the upper half of the added bits.
    context->bitCount[1] += uint32_t(bits >> 32) + (low < context->bitCount[0] ? 1 : 0);
    context->bitCount[0] = low;

    const uint32_t total = uint32_t(length);
    uint32_t offset = 0;
    // A partly filled buffer is topped up first; if the new bytes cannot complete it, they are
    // only appended.
    if (used > 0) {
        const uint32_t room = 64 - used;
        if (total < room) {
            memcpy(context->buffer + used, bytes, total);
            return;
        }
        memcpy(context->buffer + used, bytes, room);
        md5ProcessBlock(context, context->buffer);
        offset = room;
    }
    // Full blocks are compressed straight from the caller's bytes without copying, and the
    // remaining 0 to 63 bytes stay in the buffer for the next call.
    for (; total - offset >= 64; offset += 64) {
        md5ProcessBlock(context, bytes + offset);
    }
    memcpy(context->buffer, bytes + offset, total - offset);
}

void md5Finish(Md5Context* context, uint8_t digest[16])
{
    static const uint8_t padding[64] = {0x80};
    // The length is captured before padding because the md5Update calls below raise the bit count.
    uint8_t length[8];
    writeLittleEndian(context->bitCount[0], length);
    writeLittleEndian(context->bitCount[1], length + 4);

    const uint32_t used = (context->bitCount[0] >> 3) & 63;
    // Padding is 0x80 then zeros, sized so the buffer ends at byte 56 with room for the 8 length
    // bytes: 10 bytes used adds 46, while 60 used adds 60 and ends at byte 56 of the next block.
    md5Update(context, padding, int32_t(used < 56 ? 56 - used : 120 - used));
    md5Update(context, length, 8);

    for (int i = 0; i < 4; ++i) {
        writeLittleEndian(context->state[i], digest + 4 * i);
    }
}

void md5ProcessBlock(Md5Context* context, const uint8_t* block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = readLittleEndian(block + 4 * i);
    }

    uint32_t a = context->state[0];
    uint32_t b = context->state[1];
    uint32_t c = context->state[2];
    uint32_t d = context->state[3];
    // Each of the 64 steps mixes one message word, picked by index, with the round's function and
    // shift; the words then move one place (d to a, c to d, b to c) and the new value becomes b.
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int index;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            index = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            index = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            index = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            index = (7 * i) % 16;
            break;
        }
        const uint32_t next = b + rotateLeft(a + f + kSine[i] + words[index], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the previous chaining words rather than replacing them.
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
}

} // namespace engine
