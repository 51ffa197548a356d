/*
 * Shared helpers of the packet codecs: the frame reorder and the per-packet placement that the
 * base AccessoryProtocol's four sample methods forward to, the header check the parsers begin
 * with, the product-generation tests, byte-order readers and writers, text formatting, and the
 * calibration and index clamps used when building commands. The reorder rearranges a whole frame
 * once all its packets have arrived. The placement writes one packet straight into its frame
 * positions. Both paths produce the same layout, and no helper keeps any state between calls.
 */
#include "app/acquisition/AccessoryProtocol.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Example: count 6 and order {1,0} give perPacket 3. Arrived [a0 a1 a2 b0 b1 b2] becomes [b0 a0 b1
// a1 b2 a2], because packet index 1 fills positions 1, 3, 5 and index 0 fills 0, 2, 4.
template <typename T> bool reorderFrame(T* samples, size_t count, const uint8_t* order, size_t orderCount)
{
    if (samples == nullptr || order == nullptr || count == 0 || orderCount == 0) {
        return false;
    }
    // With a single packet per frame, arrival order already is frame order, so nothing moves.
    if (orderCount == 1) {
        return true;
    }
    // Every index is checked before anything is written, so an index of orderCount or more leaves
    // the samples untouched.
    for (size_t i = 0; i < orderCount; ++i) {
        if (order[i] >= orderCount) {
            return false;
        }
    }
    // The packet with frame index k holds the frame's samples k, k + n, k + 2n, …
    const size_t perPacket = count / orderCount;
    // Only positions that no packet maps to need clearing: none when every packet index comes once and the
    // packets fill the frame exactly.
    std::bitset<256> seen;
    // A 256-bit set is enough because every order entry is a uint8_t.
    for (size_t i = 0; i < orderCount; ++i) {
        seen.set(order[i]);
    }
    // Clearing is needed for duplicates or a remainder. Order {0,0} marks only one index, so odd
    // positions would keep stale data. Count 7 with two packets writes only six positions, leaving
    // position 6 to be cleared.
    const bool filled = seen.count() == orderCount && perPacket * orderCount == count;
    // The scatter writes into samples while reading from a separate copy; reading samples in place
    // would pick up values it had already overwritten.
    auto scatter = [&](const T* arrived) {
        if (!filled) {
            std::fill(samples, samples + count, T{});
        }
        for (size_t i = 0; i < orderCount; ++i) {
            const T* from = arrived + perPacket * i;
            T* to = samples + order[i];
            for (size_t j = 0; j < perPacket; ++j) {
                to[j * orderCount] = from[j];
            }
        }
    };
    // The samples as they arrived are read from a copy, on the stack for a frame of the usual size: read one by
    // one straight from the list, freshly written by the frame's assembly, each read would wait for those writes.
    constexpr size_t stackSamples = 1024;
    // Frames larger than the stack buffer are copied to the heap instead.
    if (count > stackSamples) {
        const std::vector<T> arrived(samples, samples + count);
        scatter(arrived.data());
        return true;
    }
    // This is reached only when count is at most 1024, so the memcpy stays inside the buffer.
    T arrived[stackSamples];
    std::memcpy(arrived, samples, count * sizeof(T));
    scatter(arrived);
    return true;
}

// The packet with frame index k holds the frame's samples k, k + n, k + 2n, …
template <typename T>
bool placeSamples(T* frame, size_t packetsPerFrame, const T* samples, size_t count, uint8_t frameIndex)
{
    // Null lists are rejected only when there is something to copy, so an empty packet succeeds
    // and writes nothing. The frame must hold count × packetsPerFrame samples. Example: 4 packets
    // per frame, frameIndex 2 and count 3 write frame[2], frame[6] and frame[10].
    if (frameIndex >= packetsPerFrame || (count > 0 && (frame == nullptr || samples == nullptr))) {
        return false;
    }
    T* to = frame + frameIndex;
    const size_t stride = packetsPerFrame;
    size_t j = 0;
    // Each sample is stored on its own, but read several at a time: a load per sample of the packet's list,
    // freshly written by the decoder, costs as much as the store.
    if constexpr (std::is_same_v<T, float>) {
#if defined(__SSE2__)
        // Lane 0 is stored as loaded. Lanes 1 and 3 are broadcast into lane 0 by a shuffle, and
        // lane 2 by movehl, so each lane lands stride apart.
        for (; j + 4 <= count; j += 4) {
            const __m128 four = _mm_loadu_ps(samples + j);
            T* out = to + j * stride;
            _mm_store_ss(out, four);
            _mm_store_ss(out + stride, _mm_shuffle_ps(four, four, _MM_SHUFFLE(1, 1, 1, 1)));
            _mm_store_ss(out + 2 * stride, _mm_movehl_ps(four, four));
            _mm_store_ss(out + 3 * stride, _mm_shuffle_ps(four, four, _MM_SHUFFLE(3, 3, 3, 3)));
        }
#endif
    } else if constexpr (sizeof(T) == 1) {
        // Eight byte samples are copied out in one move, then stored one by one.
        for (; j + 8 <= count; j += 8) {
            T eight[8];
            std::memcpy(eight, samples + j, sizeof(eight));
            T* out = to + j * stride;
            for (size_t k = 0; k < 8; ++k) {
                out[k * stride] = eight[k];
            }
        }
    }
    // Finishes what the wide loops left: the remainder after the last group of 4 or 8, or every
    // sample for other types or without SSE2.
    for (; j < count; ++j) {
        to[j * stride] = samples[j];
    }
    return true;
}

} // namespace

// The checks run in a fixed order: null, length, sync, type. readType is therefore only called on
// at least minimumLength bytes and may read any byte below that.
int32_t checkPacketHeader(const uint8_t* bytes, size_t length, size_t minimumLength, uint8_t expectedType,
                          uint8_t (*readType)(const uint8_t* bytes))
{
    if (bytes == nullptr) {
        return kParseNoPacket;
    }
    if (length < minimumLength) {
        return kParseTooShort;
    }
    if (bytes[0] != kPacketSync) {
        return kParseBadSync;
    }
    if (readType(bytes) != expectedType) {
        return kParseOtherType;
    }
    return 0;
}

bool isFirstGenerationProduct(uint8_t productId)
{
    return productId == 1;
}

bool isSecondGenerationProduct(uint8_t productId)
{
    return productId == 4 || productId == 5 || productId == 8;
}

// The base class's reorder and placement forward to the templates, so float and byte frames share
// one algorithm.
bool AccessoryProtocol::reorderAnalogSamples(float* samples, size_t count, const uint8_t* order,
                                             size_t orderCount) const
{
    return reorderFrame(samples, count, order, orderCount);
}

bool AccessoryProtocol::reorderDigitalSamples(uint8_t* samples, size_t count, const uint8_t* order,
                                              size_t orderCount) const
{
    return reorderFrame(samples, count, order, orderCount);
}

bool AccessoryProtocol::placeAnalogSamples(float* frame, size_t packetsPerFrame, const float* samples, size_t count,
                                           uint8_t frameIndex) const
{
    return placeSamples(frame, packetsPerFrame, samples, count, frameIndex);
}

bool AccessoryProtocol::placeDigitalSamples(uint8_t* frame, size_t packetsPerFrame, const uint8_t* samples,
                                            size_t count, uint8_t frameIndex) const
{
    return placeSamples(frame, packetsPerFrame, samples, count, frameIndex);
}

uint16_t readUint16LE(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The value is assembled as unsigned so that shifting into bit 31 is defined, then reinterpreted
// as signed.
int32_t readInt32LE(const uint8_t* bytes)
{
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

// The bits are assembled big-endian and copied into the float with memcpy rather than through a
// pointer cast.
float readFloatBE(const uint8_t* bytes)
{
    const uint32_t bits = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
                          (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void writeUint16BE(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

void writeUint32BE(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// This is the inverse of readFloatBE: the float's bits are written most significant byte first.
void writeFloatBE(uint8_t* bytes, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    writeUint32BE(bytes, bits);
}

// Example: {0x0A, 0xF3} gives "0af3"; a count of 0 gives an empty string.
std::string hexBytes(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// to_chars ignores the locale, so the decimal point is always '.'; 0.5f gives "0.50000000". If the
// conversion fails, the result is an empty string.
std::string formatEightDecimals(float value)
{
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 8);
    if (result.ec != std::errc()) {
        return std::string();
    }
    return std::string(text, result.ptr);
}

// Both parts can be finite while the top code still overflows; for example, a slope of 1e38 makes
// slope × 1023 infinite.
bool isFiniteCalibration(float slope, float offset)
{
    // The largest code of either generation is 1023.
    return std::isfinite(slope) && std::isfinite(offset) && std::isfinite(slope * 1023.0f + offset);
}

// NaN fails the count > 0 test and gives 0. Counts at or above the limit saturate, and the rest
// are truncated, so 12.9 gives 12.
uint32_t clampSampleCount(float count)
{
    if (!(count > 0.0f)) {
        return 0;
    }
    if (count >= 4294967295.0f) {
        return 4294967295u;
    }
    return static_cast<uint32_t>(count);
}

// Example: level 1.01, slope 0.02 and offset -2.5 give a code of about 175.5. That becomes 176 on
// a rising edge and 175 on a falling one. A negative code gives 0, and one above 255 gives 255.
uint16_t triggerLevelCode(float level, float slope, float offset, bool rising)
{
    // A slope of 0 (an unused range) or a non-finite pair cannot convert volts to a code.
    if (slope == 0.0f || !std::isfinite(slope) || !std::isfinite(offset)) {
        return 0;
    }
    const float code = (level - offset) / slope;
    if (std::isnan(code) || code < 0.0f) {
        return 0;
    }
    if (code > 255.0f) {
        return 255;
    }
    return static_cast<uint16_t>(rising ? std::ceil(code) : std::floor(code));
}

void calibrationPairAt(const std::vector<float>& slopes, const std::vector<float>& offsets, size_t index, float* slope,
                       float* offset)
{
    // The pair needs an entry in both lists; if either list is too short, the result is (0, 0).
    if (index < slopes.size() && index < offsets.size()) {
        *slope = slopes[index];
        *offset = offsets[index];
    } else {
        *slope = 0.0f;
        *offset = 0.0f;
    }
}

// Examples with a count of 8: -1 gives 0, -5 gives 7, 9 gives 7, and 3 gives 3. A count of 0 gives
// 0 whatever the index.
size_t clampConfigIndex(int32_t index, size_t count)
{
    if (count == 0 || index == -1) {
        return 0;
    }
    if (index < 0 || static_cast<size_t>(index) >= count) {
        return count - 1;
    }
    return static_cast<size_t>(index);
}
