// MD5 message digests (RFC 1321) over bytes fed in pieces.
#pragma once

#include <cstdint>

namespace engine {

struct Md5Context
{
    uint32_t bitCount[2]; // message length in bits, low word first
    uint32_t state[4];
    uint8_t buffer[64];
};

void md5Start(Md5Context* context);
// A length of 0 or less does nothing.
void md5Update(Md5Context* context, const uint8_t* bytes, int32_t length);
// Appends the padding and the length, and writes the 16 digest bytes.
void md5Finish(Md5Context* context, uint8_t digest[16]);
// Compresses one 64-byte block into the chaining words; the block needs no particular alignment.
void md5ProcessBlock(Md5Context* context, const uint8_t* block);

} // namespace engine
