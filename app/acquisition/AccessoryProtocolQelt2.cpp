/*
 * Encodes and decodes the packets of the second accessory generation: two analog channels of
 * 10-bit codes plus four digital lines, with 40 samples per packet and one packet per frame.
 * parseInfoPacket fills the shared DeviceRecord with identity fields, per-range calibration and
 * acknowledgement flags, and resets the configuration sequence. buildConfigPacket,
 * parseSamplePacket and synthesizeDemoSamplePacket then take their calibration from that record,
 * so they use whatever the last parsed information packet left there. buildConfigPacket advances
 * the sequence number kept in the record. The demo path builds a fixed information packet and
 * sample packets in the same bit layout that parseSamplePacket decodes.
 */
#include "app/acquisition/AccessoryProtocolQelt2.h"

#include "app/acquisition/DemoSynthesis.h"
#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/ScopeState.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The second byte of every packet is its type.
uint8_t typeOf(const uint8_t* bytes)
{
    // Reads without a length check; it is handed to checkPacketHeader as the type reader.
    return bytes[1];
}

// Channel A's six calibration blocks start at byte 44 and channel B's at byte 116. Each block is
// kRangeStride (12) bytes: slope, offset and a fourth word. For example, range 2 of channel B
// starts at 116 + 2 × 12 = 140.
constexpr size_t kChannelBlockA = 44;
constexpr size_t kChannelBlockB = 116;
constexpr size_t kRangeStride = 12;
// Sample data follows an eight-byte header whose bytes 4 and 5 hold the sequence and byte 6 the
// flags.
constexpr size_t kFirstSampleByte = 8;

// Splits the three bytes of each sample (A's ten bits, B's ten bits, the four lines) into codes.
void unpackSampleCodes(const uint8_t* sample, int32_t* codesA, int32_t* codesB, uint8_t* lines)
{
    constexpr int count = AccessoryProtocolQelt2::kSamplesPerPacket;
    // i is shared by both loops: the vector loop leaves it at the first sample it did not handle,
    // and the scalar loop finishes from there.
    int i = 0;
#if defined(__SSE2__)
    // Four samples at a time: each 32-bit lane gathers one sample's three bytes, low byte first. A load of
    // sixteen bytes must stay within the packet, so the last samples are taken one by one.
    const __m128i low3 = _mm_set1_epi32(0x00FFFFFF);
    // Each mask keeps a single 32-bit lane, so each shifted copy of the load contributes only to
    // its own sample's lane.
    const __m128i lane0 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i lane1 = _mm_setr_epi32(0, -1, 0, 0);
    const __m128i lane2 = _mm_setr_epi32(0, 0, -1, 0);
    const __m128i lane3 = _mm_setr_epi32(0, 0, 0, -1);
    const __m128i mask3FC = _mm_set1_epi32(0x3FC);
    const __m128i mask3 = _mm_set1_epi32(0x3);
    const __m128i mask3F0 = _mm_set1_epi32(0x3F0);
    const __m128i maskF = _mm_set1_epi32(0xF);
    // A load at 3*i reads up to byte 3*i + 15; requiring i + 6 <= count keeps that below 3*count,
    // the end of the sample data. With 40 samples the loop runs for i = 0, 4, …, 32, and samples
    // 36 to 39 go to the scalar loop.
    for (; i + 6 <= count; i += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + 3 * i));
        // Shifting the register left by 1, 2 and 3 bytes moves the bytes at 3, 6 and 9 into lanes
        // 1, 2 and 3. After masking to 24 bits, each lane holds b0 | b1 << 8 | b2 << 16 of its
        // sample.
        const __m128i gathered = _mm_and_si128(
            _mm_or_si128(_mm_or_si128(_mm_and_si128(bytes, lane0), _mm_and_si128(_mm_slli_si128(bytes, 1), lane1)),
                         _mm_or_si128(_mm_and_si128(_mm_slli_si128(bytes, 2), lane2),
                                      _mm_and_si128(_mm_slli_si128(bytes, 3), lane3))),
            low3);
        // A is b0 shifted into bits 2 to 9 plus b1's top two bits (gathered bits 14 and 15). This
        // matches the scalar bytes[0] * 4 + (bytes[1] >> 6).
        const __m128i a = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(gathered, 2), mask3FC),
                                       _mm_and_si128(_mm_srli_epi32(gathered, 14), mask3));
        // B takes b1's low six bits (gathered bits 8 to 13) into bits 4 to 9, and b2's high nibble
        // (bits 20 to 23) into bits 0 to 3.
        const __m128i b = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(gathered, 4), mask3F0),
                                       _mm_and_si128(_mm_srli_epi32(gathered, 20), maskF));
        const __m128i line = _mm_and_si128(_mm_srli_epi32(gathered, 16), maskF);
        // These are aligned stores, so codesA and codesB must be 16-byte aligned. i stays a
        // multiple of 4, so each store lands on a 16-byte boundary.
        _mm_store_si128(reinterpret_cast<__m128i*>(codesA + i), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(codesB + i), b);
        // Narrows the four line values, each 0 to 15 so saturation never applies, to bytes. They
        // are written as one 32-bit value to lines[i] through lines[i + 3].
        const __m128i words = _mm_packs_epi32(line, line);
        const int four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(lines + i, &four, sizeof(four));
    }
#endif
    for (; i < count; ++i) {
        const uint8_t* bytes = sample + 3 * i;
        codesA[i] = bytes[0] * 4 + (bytes[1] >> 6);
        codesB[i] = ((bytes[1] & 0x3F) << 4) | (bytes[2] >> 4);
        lines[i] = bytes[2] & 0x0F;
    }
}

// Volts of each code, refilling the list.
void convertCodes(const int32_t* codes, float slope, float offset, std::vector<float>& volts)
{
    // Resizing rather than rebuilding keeps the list's storage when it already holds
    // kSamplesPerPacket values.
    volts.resize(AccessoryProtocolQelt2::kSamplesPerPacket);
    float* out = volts.data();
    for (int i = 0; i < AccessoryProtocolQelt2::kSamplesPerPacket; ++i) {
        out[i] = static_cast<float>(codes[i]) * slope + offset;
    }
}

// Calibration of the demo device, channel A then B, range 0 to 5; the fourth word of each range is not read.
struct DemoRange
{
    // Volts are code times slope plus offset. For range 0 of channel A, code 97 gives 97 ×
    // 0.0730593577 − 7.08675766 ≈ 0.0 V.
    float slopeA, offsetA, slopeB, offsetB;
    uint8_t fourthWord[4];
};
const DemoRange kDemoRanges[AccessoryProtocolQelt2::kRangeCount] = {
    {0.0730593577f, -7.08675766f, 0.0729793832f, -7.08177376f, {0x00, 0x04, 0x0B, 0x00}},
    {0.0400519967f, -3.88640523f, 0.0387164727f, -3.76533175f, {0x01, 0x82, 0x05, 0x00}},
    {0.019335052f, -1.87550008f, 0.0192938875f, -1.8769865f, {0x02, 0xC1, 0x02, 0x00}},
    {0.00769447209f, -0.746363819f, 0.00766582228f, -0.735918939f, {0x09, 0x18, 0x01, 0x00}},
    {0.00381658832f, -0.370033503f, 0.00381593732f, -0.374068707f, {0x0A, 0x8C, 0x00, 0x00}},
    {0.001897607f, -0.239470407f, 0.00188322098f, -0.236212403f, {0x0C, 0x00, 0x00, 0x00}},
};

std::array<uint8_t, AccessoryProtocolQelt2::kInfoPacketSize> makeDemoInfoPacket()
{
    std::array<uint8_t, AccessoryProtocolQelt2::kInfoPacketSize> packet{};
    // Bytes 2 to 15 are the fields parseInfoPacket reads from those offsets. Every byte not
    // written here stays zero from the value-initialized array.
    const uint8_t header[] = {0xAA, 0x03, 8, 0, 1, 83, 0, 0, 2, 4, 50, 0, 0x00, 0x02, 0x00, 0x00};
    std::memcpy(packet.data(), header, sizeof(header));
    const uint8_t siliconId[17] = {0x34, 0x34, 0x47, 0x19, 0x38, 0x39, 0x35, 0x37, 0x2B,
                                   0x00, 0x2E, 0x00, 0x53, 0x53, 0x53, 0x53, 0x53};
    std::memcpy(packet.data() + 16, siliconId, sizeof(siliconId));
    // Read back by parseInfoPacket as testHardware and jtagStatus.
    packet[33] = 1;
    packet[34] = 0;
    for (size_t k = 0; k < AccessoryProtocolQelt2::kRangeCount; ++k) {
        uint8_t* a = packet.data() + kChannelBlockA + kRangeStride * k;
        uint8_t* b = packet.data() + kChannelBlockB + kRangeStride * k;
        // Each range block gets a big-endian slope and offset, then the fourth word, for both
        // channels. These are the offsets parseInfoPacket reads back through readCalibration.
        writeFloatBE(a, kDemoRanges[k].slopeA);
        writeFloatBE(a + 4, kDemoRanges[k].offsetA);
        std::memcpy(a + 8, kDemoRanges[k].fourthWord, 4);
        writeFloatBE(b, kDemoRanges[k].slopeB);
        writeFloatBE(b + 4, kDemoRanges[k].offsetB);
        std::memcpy(b + 8, kDemoRanges[k].fourthWord, 4);
    }
    return packet;
}

// Reads m and b of one range; a pair that would turn codes into infinities or NaN is kept as (0, 0), which
// converts every code to 0 V.
void readCalibration(const uint8_t* block, int channelLetter, size_t range, std::vector<float>& slopes,
                     std::vector<float>& offsets)
{
    float slope = readFloatBE(block);
    float offset = readFloatBE(block + 4);
    if (!isFiniteCalibration(slope, offset)) {
        engine::log("AccessoryProtocolQelt2::parseInfoPacket: unusable calibration of channel %c range %zu",
                    channelLetter, range);
        slope = 0.0f;
        offset = 0.0f;
    }
    // Exactly one pair is appended per call, even for an unusable block, so each channel keeps one
    // entry per range index.
    slopes.push_back(slope);
    offsets.push_back(offset);
}

// Turns each range's calibration into the volts at codes 0 and 255, ordered low then high so that
// a negative slope still puts the minimum first. For the demo's range 0 of channel A this is about
// −7.087 V and 11.543 V. Only as many pairs as the shorter list holds are made.
std::vector<float> clipPairs(const std::vector<float>& slopes, const std::vector<float>& offsets)
{
    std::vector<float> pairs;
    for (size_t k = 0; k < slopes.size() && k < offsets.size(); ++k) {
        const float low = offsets[k];
        const float high = 255.0f * slopes[k] + offsets[k];
        pairs.push_back(std::min(low, high));
        pairs.push_back(std::max(low, high));
    }
    return pairs;
}

} // namespace

AccessoryProtocolQelt2::AccessoryProtocolQelt2() : _record(std::make_unique<DeviceRecord>()) {}

AccessoryProtocolQelt2::~AccessoryProtocolQelt2() = default;

int32_t AccessoryProtocolQelt2::getPacketLength(const uint8_t* bytes, size_t available) const
{
    // A null pointer or empty buffer is reported as incomplete, not as a sync error.
    if (bytes == nullptr || available == 0) {
        return kPacketIncomplete;
    }
    // Sync is checked on the first byte alone, before the type byte is needed.
    if (bytes[0] != kPacketSync) {
        return kPacketNoSync;
    }
    if (available < 2) {
        return kPacketIncomplete;
    }
    int32_t length;
    switch (static_cast<PacketType>(bytes[1])) {
    case PacketType::Samples:
        length = kSamplePacketSize;
        break;
    case PacketType::Configuration:
    case PacketType::Stop:
    case PacketType::Status:
        length = kCommandPacketSize;
        break;
    case PacketType::Information:
        length = kInfoPacketSize;
        break;
    default:
        return kPacketUnknownType;
    }
    // A known type yields its full length only once that many bytes are available.
    return available < static_cast<size_t>(length) ? kPacketIncomplete : length;
}

int32_t AccessoryProtocolQelt2::parseInfoPacket(const uint8_t* bytes, size_t length, DeviceInfo* info)
{
    const uint8_t information = static_cast<uint8_t>(PacketType::Information);
    // The header must carry kInfoPacketSize bytes and the Information type; any nonzero status
    // from checkPacketHeader is passed through.
    if (const int32_t status = checkPacketHeader(bytes, length, kInfoPacketSize, information, typeOf); status != 0) {
        return status;
    }
    // An unsupported product returns before anything is written, so the record keeps its previous
    // contents.
    if (!isSecondGenerationProduct(bytes[2])) {
        return kParseUnsupported;
    }

    DeviceRecord& record = *_record;
    // Resetting the sequence makes the next configuration packet carry 1.
    record.configSequence = 0;
    record.productId = bytes[2];
    record.versionNumber = bytes[3];
    record.candidate = bytes[4];
    record.tested = bytes[5];
    record.fpgaProtocol = bytes[6];
    record.fpgaVersion = bytes[7];
    record.analogCount = bytes[8];
    record.digitalCount = bytes[9];
    record.megaSamplesPerSecond = bytes[10];
    record.errorCode = readInt32LE(bytes + 12);
    std::memcpy(record.siliconId, bytes + 16, sizeof(record.siliconId));
    record.testHardware = bytes[33];
    record.jtagStatus = bytes[34];
    std::memcpy(record.fpgaTraceId, bytes + 36, sizeof(record.fpgaTraceId));
    // Clearing first keeps a repeated information packet from appending a second set of ranges.
    record.slopesA.clear();
    record.offsetsA.clear();
    record.slopesB.clear();
    record.offsetsB.clear();
    for (size_t k = 0; k < kRangeCount; ++k) {
        readCalibration(bytes + kChannelBlockA + kRangeStride * k, 'A', k, record.slopesA, record.offsetsA);
    }
    for (size_t k = 0; k < kRangeCount; ++k) {
        readCalibration(bytes + kChannelBlockB + kRangeStride * k, 'B', k, record.slopesB, record.offsetsB);
    }
    // Product 4 acknowledges neither configuration nor stop packets; every other product
    // acknowledges both, as expectsConfigAck and expectsStopAck report.
    const bool acknowledges = record.productId != 4;
    record.ackConfig = acknowledges ? 1 : 0;
    record.ackStop = acknowledges ? 1 : 0;
    record.rollThresholdIndex = 7;
    record.rollReferenceIndex = 9;
    // Gives interpolationThresholdIndex 21 and fullFrameTimebaseIndex 20 below. buildConfigPacket
    // clamps this value to the range 1 to kTimebaseCount.
    record.hardwareTimebaseCount = 21;

    // The record is filled even when no DeviceInfo is given.
    if (info == nullptr) {
        return 0;
    }
    info->productId = bytes[2];
    const uint8_t identity[7] = {bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], 2, 4};
    std::memcpy(info->identityBytes, identity, sizeof(identity));
    info->versionText = hexBytes(record.siliconId, sizeof(record.siliconId));
    info->versionText2 = hexBytes(record.fpgaTraceId, sizeof(record.fpgaTraceId));
    info->infoFlag = 0;
    info->infoByte = bytes[10];
    info->infoWord = 0;
    // One packet of kSamplesPerPacket samples makes a whole frame.
    info->packetsPerFrame = 1;
    info->samplesPerFrame = kSamplesPerPacket;
    info->rollDisplaySamples = 4000;
    info->analogChannelCount = 2;
    info->infoEnabled = 1;
    info->packetInterval = 0.1f;
    info->timePerDivisionTable.assign(record.codecTimeTable, record.codecTimeTable + kTimebaseCount);
    info->rollThresholdIndex = record.rollThresholdIndex;
    info->rollReferenceIndex = record.rollReferenceIndex;
    info->interpolationThresholdIndex = record.hardwareTimebaseCount;
    info->fullFrameTimebaseIndex = record.hardwareTimebaseCount - 1;
    info->voltsPerDivisionTable.assign(record.codecRangeTable, record.codecRangeTable + kRangeCount);
    // One list of low/high volt pairs per channel, A then B.
    info->calibration = {clipPairs(record.slopesA, record.offsetsA), clipPairs(record.slopesB, record.offsetsB)};
    return 0;
}

int32_t AccessoryProtocolQelt2::parseReply(const uint8_t* bytes, size_t length, PacketType type) const
{
    // All three replies use the command-packet length; only the expected type differs between
    // configuration, stop and status.
    return checkPacketHeader(bytes, length, kCommandPacketSize, static_cast<uint8_t>(type), typeOf);
}

int32_t AccessoryProtocolQelt2::parseConfigAck(const uint8_t* bytes, size_t length) const
{
    return parseReply(bytes, length, PacketType::Configuration);
}

int32_t AccessoryProtocolQelt2::buildConfigPacket(uint8_t* buffer, size_t capacity, const ScopeState* state)
{
    if (buffer == nullptr || capacity < static_cast<size_t>(kConfigPacketSize) || state == nullptr) {
        engine::log("AccessoryProtocolQelt2::buildConfigPacket: no state, or a buffer smaller than %d bytes",
                    kConfigPacketSize);
        return kBuildFailed;
    }
    const DeviceRecord& record = *_record;
    const CommonSettings& common = state->common;
    // The range is clamped against channel A's calibration count and the timebase against the
    // table size, since both are used below as indices.
    const size_t range = clampConfigIndex(common.rangeIndexA, record.slopesA.size());
    const size_t timebase = clampConfigIndex(common.timebaseIndex, kTimebaseCount);
    const bool roll = state->isRollMode();
    const bool analog = common.analogTrigger != 0;
    // Clamped so the fastest-timebase lookup codecTimeTable[hardwareCount - 1] stays inside the
    // table.
    const int hardwareCount = std::clamp(record.hardwareTimebaseCount, 1, kTimebaseCount);

    // Aggregate initialization zeroes every byte after the first four, so fields a mode does not
    // set are sent as 0.
    uint8_t packet[kConfigPacketSize] = {0xAA, 0x02, kConfigPacketSize, 0x00};
    // The next sequence number, kept in one byte, so 255 wraps to 0. It is stored back only after
    // the packet is copied out, so a rejected build does not advance it.
    packet[4] = static_cast<uint8_t>(record.configSequence + 1);
    packet[6] = static_cast<uint8_t>(range);
    // Channel B runs on channel A's range; rangeIndexB never reaches the device.
    packet[7] = static_cast<uint8_t>(range);
    packet[8] = state->channelA.coupling[1] == 1 ? 1 : 0;
    packet[9] = state->channelB.coupling[1] == 1 ? 1 : 0;
    packet[10] = common.output1kHz;
    if (roll) {
        // Roll mode sends a fixed hardware timebase derived from the reference index: 21 − 1 − 9 =
        // 11 with the values parseInfoPacket sets.
        packet[12] = static_cast<uint8_t>(record.hardwareTimebaseCount - 1 - record.rollReferenceIndex);
        packet[15] = 2;
    } else {
        // Timebase indices are reversed for the device: with 21 hardware timebases, table index 3
        // is sent as 17. An index at or past hardwareCount is sent as 0.
        packet[12] =
            static_cast<int>(timebase) < hardwareCount ? static_cast<uint8_t>(hardwareCount - 1 - timebase) : 0;
        packet[15] = common.triggerAuto;
        if (analog) {
            // A stored source past channel B triggers on channel B.
            const uint8_t source = common.triggerSource > 1 ? 1 : common.triggerSource;
            const AnalogTrigger& trigger = common.analogTriggers[source];
            float slope;
            float offset;
            if (source == 0) {
                calibrationPairAt(record.slopesA, record.offsetsA, range, &slope, &offset);
            } else {
                calibrationPairAt(record.slopesB, record.offsetsB, range, &slope, &offset);
            }
            // The level is turned into a code with the chosen source's calibration for the current
            // range.
            writeUint16BE(packet + 16, triggerLevelCode(trigger.triggerLevel, slope, offset, trigger.risingEdge != 0));
            packet[18] = source;
            packet[19] = trigger.risingEdge;
        } else {
            // Digital combinations 0 to 3 are sent as 1 to 4; any other value is sent as 1.
            packet[14] = common.digitalCombination < 4 ? static_cast<uint8_t>(common.digitalCombination + 1) : 1;
            packet[18] = static_cast<uint8_t>((common.digitalLineA & 0x0F) + common.digitalLineB * 16);
            packet[19] =
                static_cast<uint8_t>((common.digitalRisingA != 0 ? 1 : 0) | (common.digitalRisingB != 0 ? 2 : 0));
        }
        const float timePerDivision = record.codecTimeTable[timebase];
        // Samples per second with a frame spanning ten divisions. For example, 40 samples at 0.001
        // s per division give 4000 per second, so with no trigger delay the pre-trigger count is 5
        // × 0.001 × 4000 = 20, half the frame.
        const float rate = static_cast<float>(state->deviceInfo.samplesPerFrame) / (10.0f * timePerDivision);
        uint32_t preTrigger = clampSampleCount((5.0f * timePerDivision + common.triggerDelay) * rate);
        uint32_t holdoff = clampSampleCount(rate * common.triggerHoldoff);
        if (state->isInterpolatedTimebase()) {
            // The device runs its fastest timebase; the pre-trigger count is scaled down to the shown span.
            const float fastest = record.codecTimeTable[hardwareCount - 1];
            preTrigger = clampSampleCount(static_cast<float>(preTrigger) * (timePerDivision / fastest));
            // In this case the holdoff sent equals the scaled pre-trigger count, not the holdoff
            // computed above.
            holdoff = preTrigger;
        }
        writeUint32BE(packet + 20, holdoff);
        writeUint32BE(packet + 24, preTrigger);
    }
    std::memcpy(buffer, packet, sizeof(packet));
    _record->configSequence = packet[4];
    return kConfigPacketSize;
}

bool AccessoryProtocolQelt2::expectsConfigAck() const
{
    // Follows the flag parseInfoPacket sets from the product id.
    return _record->ackConfig != 0;
}

int32_t AccessoryProtocolQelt2::parseSamplePacket(const uint8_t* bytes, size_t length,
                                                  std::vector<std::vector<float>>* analog,
                                                  std::vector<std::vector<uint8_t>>* digital, uint8_t* frameIndex,
                                                  int16_t* sequence, uint8_t* triggered, int32_t rangeIndexA) const
{
    // The checks run in the order of the bytes they test: null pointer, then sync, then type, and
    // finally the full length.
    if (bytes == nullptr) {
        return kParseNoPacket;
    }
    if (length < 2) {
        return kParseTooShort;
    }
    if (bytes[0] != kPacketSync) {
        return kParseBadSync;
    }
    if (length < 3) {
        return kParseTooShort;
    }
    if (bytes[1] != static_cast<uint8_t>(PacketType::Samples)) {
        return kParseOtherType;
    }
    // A packet is only decoded whole: a shorter one would be read past its end.
    if (length < static_cast<size_t>(kSamplePacketSize)) {
        return kParseTooShort;
    }
    // Bit 1 of the flags marks a packet that carries samples and bit 0 a triggered one;
    // synthesizeDemoSamplePacket writes these bits as 2 or 3.
    const uint8_t flags = bytes[6];
    if ((flags & 0x02) == 0) {
        // Without samples, the markers 255 and −1 are set and the analog and digital lists are
        // left untouched; the call still returns 0.
        if (frameIndex != nullptr) {
            *frameIndex = 255;
        }
        if (sequence != nullptr) {
            *sequence = -1;
        }
        return 0;
    }
    const DeviceRecord& record = *_record;
    size_t range = 0;
    // A zero or negative index uses range 0. A larger one is capped at channel A's last range, or
    // at 0 when no ranges were parsed.
    if (rangeIndexA > 0) {
        range = std::min(static_cast<size_t>(rangeIndexA), record.slopesA.empty() ? 0 : record.slopesA.size() - 1);
    }
    float slopeA;
    float offsetA;
    float slopeB;
    float offsetB;
    calibrationPairAt(record.slopesA, record.offsetsA, range, &slopeA, &offsetA);
    // Channel B is converted with channel A's range index, matching buildConfigPacket, which sends
    // A's range for both.
    calibrationPairAt(record.slopesB, record.offsetsB, range, &slopeB, &offsetB);

    // The codes are unpacked first and converted in loops of their own, the same multiply and add per sample
    // in vector lanes. The lists given are refilled in place, keeping their storage.
    alignas(16) int32_t codesA[kSamplesPerPacket];
    // All three buffers are 16-byte aligned because the vector path of unpackSampleCodes uses
    // aligned stores into the code arrays.
    alignas(16) int32_t codesB[kSamplesPerPacket];
    alignas(16) uint8_t lines[kSamplesPerPacket];
    unpackSampleCodes(bytes + kFirstSampleByte, codesA, codesB, lines);
    if (analog != nullptr) {
        analog->resize(2);
        convertCodes(codesA, slopeA, offsetA, (*analog)[0]);
        convertCodes(codesB, slopeB, offsetB, (*analog)[1]);
    }
    if (digital != nullptr) {
        digital->resize(1);
        (*digital)[0].assign(lines, lines + kSamplesPerPacket);
    }
    // Every packet is a whole frame, so the frame index is 0.
    if (frameIndex != nullptr) {
        *frameIndex = 0;
    }
    if (sequence != nullptr) {
        *sequence = static_cast<int16_t>(readUint16LE(bytes + 4));
    }
    if (triggered != nullptr) {
        *triggered = flags & 0x01;
    }
    return 0;
}

int32_t AccessoryProtocolQelt2::buildCommand(uint8_t* buffer, size_t capacity, PacketType type,
                                             const char* operation) const
{
    // Only the four header bytes are written: sync, type, length and a zero. Any later bytes of
    // the buffer are left as they were.
    if (buffer == nullptr || capacity < static_cast<size_t>(kCommandPacketSize)) {
        engine::log("AccessoryProtocolQelt2::%s: no buffer of %d bytes", operation, kCommandPacketSize);
        return kBuildFailed;
    }
    buffer[0] = kPacketSync;
    buffer[1] = static_cast<uint8_t>(type);
    buffer[2] = static_cast<uint8_t>(kCommandPacketSize);
    buffer[3] = 0;
    return kCommandPacketSize;
}

int32_t AccessoryProtocolQelt2::buildAcquirePacket(uint8_t* buffer, size_t capacity) const
{
    // The acquire request is a command packet of the Samples type.
    return buildCommand(buffer, capacity, PacketType::Samples, "buildAcquirePacket");
}

int32_t AccessoryProtocolQelt2::parseStopAck(const uint8_t* bytes, size_t length) const
{
    return parseReply(bytes, length, PacketType::Stop);
}

int32_t AccessoryProtocolQelt2::buildStopPacket(uint8_t* buffer, size_t capacity) const
{
    return buildCommand(buffer, capacity, PacketType::Stop, "buildStopPacket");
}

bool AccessoryProtocolQelt2::expectsStopAck() const
{
    return _record->ackStop != 0;
}

int32_t AccessoryProtocolQelt2::parseStatusReply(const uint8_t* bytes, size_t length)
{
    const int32_t result = parseReply(bytes, length, PacketType::Status);
    if (result == 0) {
        // Only a valid reply updates the stored JTAG status, taken from byte 2.
        _record->jtagStatus = bytes[2];
    }
    return result;
}

int32_t AccessoryProtocolQelt2::buildJtagTogglePacket(uint8_t* buffer, size_t capacity) const
{
    // The JTAG toggle is a Status command; its reply is read by parseStatusReply.
    return buildCommand(buffer, capacity, PacketType::Status, "buildJtagTogglePacket");
}

int32_t AccessoryProtocolQelt2::copyDemoInfoPacket(uint8_t* buffer, size_t capacity) const
{
    // Built on the first call only; later calls copy the same bytes.
    static const std::array<uint8_t, kInfoPacketSize> packet = makeDemoInfoPacket();
    if (buffer == nullptr || capacity < packet.size()) {
        engine::log("AccessoryProtocolQelt2::copyDemoInfoPacket: no buffer of %d bytes", kInfoPacketSize);
        return kBuildFailed;
    }
    std::memcpy(buffer, packet.data(), packet.size());
    return kInfoPacketSize;
}

int32_t AccessoryProtocolQelt2::synthesizeDemoSamplePacket(uint8_t* buffer, size_t capacity, const ScopeState* state,
                                                           uint8_t /*counter*/, double demoTime) const
{
    if (buffer == nullptr || capacity < static_cast<size_t>(kSamplePacketSize) || state == nullptr) {
        engine::log("AccessoryProtocolQelt2::synthesizeDemoSamplePacket: no state, or no buffer of %d bytes",
                    kSamplePacketSize);
        return kBuildFailed;
    }
    const DeviceRecord& record = *_record;
    const DeviceInfo& info = state->deviceInfo;
    const CommonSettings& common = state->common;
    const DemoTiming timing = demoTiming(*state);
    const float tdiv = timing.timePerDivision;
    const float samplesPerFrame = static_cast<float>(info.samplesPerFrame);

    float interval;
    float start;
    // Roll mode samples at the reference timebase, starting at 0. For example, 0.01 s per division
    // and 40 samples give 10 × 0.01 / 40 = 0.0025 s per sample.
    if (timing.roll) {
        const float reference =
            info.rollReferenceIndex >= 0 ? readClampedTable(info.timePerDivisionTable, info.rollReferenceIndex) : tdiv;
        interval = 10.0f * reference / samplesPerFrame;
        start = 0.0f;
    } else if (state->isDisplayedInterpolated() && info.fullFrameTimebaseIndex >= 0) {
        const float fullFrame = readClampedTable(info.timePerDivisionTable, info.fullFrameTimebaseIndex);
        interval = 10.0f * fullFrame / samplesPerFrame;
        start = timing.delay + (1.0f - fullFrame / tdiv) * 5.0f * tdiv - 5.0f * fullFrame;
    } else {
        // Ten divisions are spread over the frame, starting five divisions before the delay. With
        // 0.001 s per division and 40 samples, the interval is 0.00025 s and the start is delay −
        // 0.005 s.
        interval = 10.0f * tdiv / samplesPerFrame;
        start = timing.delay - 5.0f * tdiv;
    }

    // Both channels use the one range index, as buildConfigPacket sends channel A's range for
    // both.
    const size_t range = static_cast<size_t>(demoRangeIndex(*state, record.slopesA.size()));
    float slopes[2];
    float offsets[2];
    calibrationPairAt(record.slopesA, record.offsetsA, range, &slopes[0], &offsets[0]);
    calibrationPairAt(record.slopesB, record.offsetsB, range, &slopes[1], &offsets[1]);

    double time = demoTime;
    bool found = false;
    // Only an analog trigger outside roll mode searches for a crossing. A source past B uses B, as
    // in buildConfigPacket.
    if (!timing.roll && common.analogTrigger != 0) {
        const int source = common.triggerSource > 1 ? 1 : common.triggerSource;
        double crossing = 0.0;
        found = searchDemoTrigger(state->demo.generators[source], common.analogTriggers[source], slopes[source],
                                  offsets[source], interval, demoTime, &crossing);
        // When a crossing is found, the samples are taken from start + crossing; otherwise they
        // start at demoTime and the packet is flagged untriggered.
        if (found) {
            time = start + crossing;
        }
    }

    uint8_t codes[2][kSamplesPerPacket];
    for (int channel = 0; channel < 2; ++channel) {
        synthesizeDemoChannel(codes[channel], kSamplesPerPacket, state->demo.generators[channel], slopes[channel],
                              offsets[channel], interval, time);
    }
    // Zeroing leaves the sequence bytes and the digital lines at 0.
    std::memset(buffer, 0, kSamplePacketSize);
    buffer[0] = kPacketSync;
    buffer[1] = static_cast<uint8_t>(PacketType::Samples);
    // 3 sets both the samples bit and the triggered bit; 2 sets only the samples bit.
    buffer[6] = found ? 3 : 2;
    uint8_t* sample = buffer + kFirstSampleByte;
    for (int i = 0; i < kSamplesPerPacket; ++i, sample += 3) {
        const uint8_t a = codes[0][i];
        const uint8_t b = codes[1][i];
        // This is the inverse of unpackSampleCodes: each 8-bit code fills the low eight bits of
        // its 10-bit field. With B at 0, code 181 (0xB5) is written as 0x2D and 0x40, which
        // decodes back to 45 × 4 + 1 = 181.
        sample[0] = static_cast<uint8_t>(a >> 2);
        sample[1] = static_cast<uint8_t>(((a & 3) << 6) | (b >> 4));
        sample[2] = static_cast<uint8_t>((b & 0x0F) << 4);
    }
    return kSamplePacketSize;
}

std::string AccessoryProtocolQelt2::getDeviceInfoText() const
{
    // Returns empty text when no record is held.
    if (!_record) {
        return std::string();
    }
    const DeviceRecord& record = *_record;
    std::string text;
    auto line = [&text](const std::string& content) { text += content + "\n"; };
    line("Product Id: " + std::to_string(record.productId));
    line("Version No: " + std::to_string(record.versionNumber));
    line("Candidate: " + std::to_string(record.candidate));
    line("Tested: " + std::to_string(record.tested));
    line("Test hardware: " + std::to_string(record.testHardware));
    line("JTAG status: " + std::to_string(record.jtagStatus));
    line("FPGA protocol#: " + std::to_string(record.fpgaProtocol));
    line("FPGA version: " + std::to_string(record.fpgaVersion));
    line("Analog#: " + std::to_string(record.analogCount));
    line("Digital#: " + std::to_string(record.digitalCount));
    line("MegaSamples per sec: " + std::to_string(record.megaSamplesPerSecond));
    line("Error: " + std::to_string(record.errorCode));
    line("Silicon ID: " + hexBytes(record.siliconId, sizeof(record.siliconId)));
    line("FPGA Trace ID: " + hexBytes(record.fpgaTraceId, sizeof(record.fpgaTraceId)));
    line("Conversion: (m,b)");
    // Lists each range as index: (slope, offset), stopping at the shorter of the two lists.
    auto channel = [&line](char letter, const std::vector<float>& slopes, const std::vector<float>& offsets) {
        line(std::string("Channel ") + letter + ":");
        for (size_t i = 0; i < slopes.size() && i < offsets.size(); ++i) {
            line(std::to_string(i) + ": (" + formatEightDecimals(slopes[i]) + "," + formatEightDecimals(offsets[i]) +
                 ")");
        }
    };
    channel('A', record.slopesA, record.offsetsA);
    channel('B', record.slopesB, record.offsetsB);
    return text;
}
