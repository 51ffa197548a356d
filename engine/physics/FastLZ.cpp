#include "engine/physics/FastLZ.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// A block is a sequence of instructions; the top 3 bits of the first byte give the level (0: level 1, 1: level 2)
// and the first instruction is always a literal run. An instruction's control byte is read as:
// - below 32: a literal run of control + 1 bytes that follow;
// - otherwise a match copying from earlier output: the top 3 bits n give a length of n + 2, where n = 7 takes an
//   extension (level 1: one byte added; level 2: bytes added while they are 255), and the low 5 bits are the high
//   part of the distance, whose low byte follows. Level 2 marks a far match with a low byte of 255 and high bits
//   31; a 16-bit big-endian distance then follows, counted beyond 8191.
// The byte copied first lies distance + 1 bytes back, so distance 0 repeats the last byte.
//
// Level-2 decoding is pinned only by vectors made by hand from this description; level-2 files written by other
// programs have not been tried.

namespace engine {

namespace {

constexpr int kMaxLiteralRun = 32;
constexpr int kMaxLevel1Distance = 8191;
constexpr int kMaxLevel1Length = 264;
constexpr int kMinMatch = 3;
constexpr int kHashBits = 13;

uint32_t hashAt(const uint8_t* p)
{
    const uint32_t value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16);
    return (value * 2654435761u) >> (32 - kHashBits);
}

} // namespace

int fastlz_compress(const void* input, int length, void* output, int capacity)
{
    if (input == nullptr || output == nullptr || length <= 0 || capacity <= 0) {
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    int op = 0;
    bool overflow = false;

    auto emitLiterals = [&](int from, int to) {
        while (from < to) {
            const int run = std::min(kMaxLiteralRun, to - from);
            if (op + 1 + run > capacity) {
                overflow = true;
                return;
            }
            out[op++] = static_cast<uint8_t>(run - 1);
            std::memcpy(out + op, in + from, static_cast<size_t>(run));
            op += run;
            from += run;
        }
    };

    std::vector<int> table(size_t{1} << kHashBits, -1);
    int literalStart = 0;
    int pos = 0;
    while (pos + kMinMatch <= length && !overflow) {
        const uint32_t hash = hashAt(in + pos);
        const int candidate = table[hash];
        table[hash] = pos;
        // Position 0 never matches, so the block opens with a literal run as the format needs.
        if (candidate < 0 || pos - candidate - 1 > kMaxLevel1Distance ||
            std::memcmp(in + candidate, in + pos, kMinMatch) != 0) {
            ++pos;
            continue;
        }
        int matched = kMinMatch;
        while (pos + matched < length && matched < kMaxLevel1Length && in[candidate + matched] == in[pos + matched]) {
            ++matched;
        }
        emitLiterals(literalStart, pos);
        const int distance = pos - candidate - 1;
        const int code = matched - 2;
        const int needed = code < 7 ? 2 : 3;
        if (overflow || op + needed > capacity) {
            overflow = true;
            break;
        }
        if (code < 7) {
            out[op++] = static_cast<uint8_t>((code << 5) + (distance >> 8));
        } else {
            out[op++] = static_cast<uint8_t>((7 << 5) + (distance >> 8));
            out[op++] = static_cast<uint8_t>(code - 7);
        }
        out[op++] = static_cast<uint8_t>(distance & 255);
        pos += matched;
        literalStart = pos;
    }
    if (!overflow) {
        emitLiterals(literalStart, length);
    }
    return overflow ? 0 : op;
}

int fastlz_decompress(const void* input, int length, void* output, int maxout)
{
    if (input == nullptr || output == nullptr || length <= 0 || maxout < 0) {
        return 0;
    }
    const auto* ip = static_cast<const uint8_t*>(input);
    const uint8_t* const ipEnd = ip + length;
    auto* out = static_cast<uint8_t*>(output);
    const int64_t limit = maxout;
    int64_t op = 0;

    const int level = (ip[0] >> 5) + 1;
    if (level != 1 && level != 2) {
        return 0;
    }
    uint32_t control = *ip++ & 31u;
    for (;;) {
        if (control < 32) {
            const int64_t run = control + 1;
            if (ipEnd - ip < run || op + run > limit) {
                return 0;
            }
            std::memcpy(out + op, ip, static_cast<size_t>(run));
            ip += run;
            op += run;
        } else {
            int64_t count = (control >> 5) + 2;
            int64_t distance = static_cast<int64_t>(control & 31u) << 8;
            if ((control >> 5) == 7) {
                if (level == 1) {
                    if (ip == ipEnd) {
                        return 0;
                    }
                    count += *ip++;
                } else {
                    uint8_t extra = 255;
                    while (extra == 255) {
                        if (ip == ipEnd) {
                            return 0;
                        }
                        extra = *ip++;
                        count += extra;
                    }
                }
            }
            if (ip == ipEnd) {
                return 0;
            }
            const uint8_t low = *ip++;
            distance += low;
            if (level == 2 && low == 255 && (control & 31u) == 31) {
                if (ipEnd - ip < 2) {
                    return 0;
                }
                distance = ((static_cast<int64_t>(ip[0]) << 8) | ip[1]) + kMaxLevel1Distance;
                ip += 2;
            }
            const int64_t from = op - distance - 1;
            if (from < 0 || op + count > limit) {
                return 0;
            }
            // Byte by byte: the source may overlap what this match writes.
            for (int64_t i = 0; i < count; ++i) {
                out[op + i] = out[from + i];
            }
            op += count;
        }
        if (ip == ipEnd) {
            break;
        }
        control = *ip++;
    }
    return static_cast<int>(op);
}

} // namespace engine
