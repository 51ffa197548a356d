/*
 * Implements the first-generation codec. It sizes packets by the three-bit type in byte 1 and
 * parses the information packet into the DeviceRecord held in _record. From that record it builds
 * configuration commands, converts sample codes to volts and writes the device text. Only
 * parseInfoPacket fills the record's conversion lists, so the information packet must be parsed
 * before configuration or samples use that calibration. The demo device's information packet is
 * built from a fixed table, and its sample packets are synthesized in the same layout that
 * parseSamplePacket reads. Stop, status and JTAG operations report unsupported or fail.
 */
#include "app/acquisition/AccessoryProtocolQelt.h"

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

// In the information packet, conversion ranges start at byte 8 and take 12 bytes each: a
// big-endian slope, a big-endian offset and a word that is not read.
constexpr size_t kFirstRangeByte = 8;
constexpr size_t kRangeStride = 12;
// In a sample packet, analog codes start at byte 2, one byte per sample, and digital lines start
// at byte 42, two samples per byte.
constexpr size_t kFirstAnalogByte = 2;
constexpr size_t kFirstDigitalByte = 42;

// Example: a byte 1 of 0x33 gives type 1 (Samples); its low nibble and bit 4 are read separately
// by parseSamplePacket.
uint8_t typeOf(const uint8_t* bytes)
{
    return static_cast<uint8_t>(bytes[1] >> 5);
}

// Calibration of the demo device, ranges 0 to 7; the fourth word of each range is not read.
struct DemoRange
{
    float slope, offset;
    uint8_t fourthWord[4];
};
// Each entry is written into the demo information packet as two big-endian floats and four raw
// bytes. An entry with both values zero converts every code to 0 V.
const DemoRange kDemoRanges[AccessoryProtocolQelt::kConversionCount] = {
    {0.0833333358f, -7.91633368f, {0x3A, 0x00, 0x04, 0x00}},
    {0.0416666679f, -3.9584167f, {0x1D, 0x01, 0x04, 0x00}},
    {0.0208105948f, -1.89380574f, {0x0E, 0x02, 0x04, 0x00}},
    {0.00830013305f, -0.794887125f, {0x17, 0x09, 0x00, 0x00}},
    {0.0041612722f, -0.378667444f, {0x0B, 0x0A, 0x00, 0x00}},
    {0.00214367383f, -0.180150062f, {0x05, 0x0C, 0x00, 0x00}},
    {0.0f, 0.0f, {0x00, 0x00, 0x00, 0x00}},
    {0.0f, 0.0f, {0x00, 0x00, 0x00, 0x00}},
};

// Bytes after the header and the ranges stay zero. copyDemoInfoPacket builds this packet only
// once.
std::array<uint8_t, AccessoryProtocolQelt::kInfoPacketSize> makeDemoInfoPacket()
{
    std::array<uint8_t, AccessoryProtocolQelt::kInfoPacketSize> packet{};
    const uint8_t header[] = {0xAA, 0x61, 1, 1, 45, 1, 4, 12};
    std::memcpy(packet.data(), header, sizeof(header));
    for (size_t k = 0; k < AccessoryProtocolQelt::kConversionCount; ++k) {
        uint8_t* range = packet.data() + kFirstRangeByte + kRangeStride * k;
        writeFloatBE(range, kDemoRanges[k].slope);
        writeFloatBE(range + 4, kDemoRanges[k].offset);
        std::memcpy(range + 8, kDemoRanges[k].fourthWord, 4);
    }
    return packet;
}

} // namespace

// The record is created here, so every parser and builder can dereference _record without a null
// check.
AccessoryProtocolQelt::AccessoryProtocolQelt() : _record(std::make_unique<DeviceRecord>()) {}

AccessoryProtocolQelt::~AccessoryProtocolQelt() = default;

// An empty or null buffer counts as incomplete rather than unsynchronized. Sync is judged from
// byte 0 alone, and the type needs byte 1. Only the sample, configuration-ack and information
// types have lengths here; every other type is unknown. The full length is returned only once that
// many bytes are available.
int32_t AccessoryProtocolQelt::getPacketLength(const uint8_t* bytes, size_t available) const
{
    if (bytes == nullptr || available == 0) {
        return kPacketIncomplete;
    }
    if (bytes[0] != kPacketSync) {
        return kPacketNoSync;
    }
    if (available < 2) {
        return kPacketIncomplete;
    }
    int32_t length;
    switch (static_cast<PacketType>(typeOf(bytes))) {
    case PacketType::Samples:
        length = kSamplePacketSize;
        break;
    case PacketType::Configuration:
        length = kConfigAckSize;
        break;
    case PacketType::Information:
        length = kInfoPacketSize;
        break;
    default:
        return kPacketUnknownType;
    }
    return available < static_cast<size_t>(length) ? kPacketIncomplete : length;
}

// On any failed check the record is left as it was. On success the record is refilled before info
// is touched, so the codec is updated even when info is null.
int32_t AccessoryProtocolQelt::parseInfoPacket(const uint8_t* bytes, size_t length, DeviceInfo* info)
{
    const uint8_t information = static_cast<uint8_t>(PacketType::Information);
    if (const int32_t status = checkPacketHeader(bytes, length, kInfoPacketSize, information, typeOf); status != 0) {
        return status;
    }
    if (!isFirstGenerationProduct(bytes[2])) {
        return kParseUnsupported;
    }

    DeviceRecord& record = *_record;
    record.productId = 1;
    record.versionNumber = bytes[3];
    record.candidate = bytes[4];
    record.analogCount = bytes[5];
    record.digitalCount = bytes[6];
    record.megaSamplesPerSecond = bytes[7];
    // Clearing first leaves exactly kConversionCount pairs after every parse instead of appending
    // to the previous ones.
    record.slopes.clear();
    record.offsets.clear();
    for (size_t k = 0; k < kConversionCount; ++k) {
        const uint8_t* range = bytes + kFirstRangeByte + kRangeStride * k;
        float slope = readFloatBE(range);
        float offset = readFloatBE(range + 4);
        // A pair that would turn codes into infinities or NaN converts every code to 0 V instead.
        if (!isFiniteCalibration(slope, offset)) {
            engine::log("AccessoryProtocolQelt::parseInfoPacket: unusable calibration of range %zu", k);
            slope = 0.0f;
            offset = 0.0f;
        }
        record.slopes.push_back(slope);
        record.offsets.push_back(offset);
    }

    if (info == nullptr) {
        return 0;
    }
    info->productId = bytes[2];
    const uint8_t identity[7] = {bytes[3], bytes[4], 1, 0, 0, 1, 4};
    std::memcpy(info->identityBytes, identity, sizeof(identity));
    info->versionText.clear();
    info->versionText2.clear();
    info->infoFlag = 0;
    info->infoByte = bytes[7];
    info->infoWord = 0;
    info->packetsPerFrame = kPacketsPerFrame;
    info->samplesPerFrame = kPacketsPerFrame * kSamplesPerPacket;
    info->rollDisplaySamples = 600;
    info->analogChannelCount = 1;
    info->infoEnabled = 1;
    info->packetInterval = 0.1f;
    // The time and range tables are copied from the record's own codec tables.
    info->timePerDivisionTable.assign(record.codecTimeTable, record.codecTimeTable + kTimebaseCount);
    info->rollThresholdIndex = 4;
    info->rollReferenceIndex = 4;
    info->interpolationThresholdIndex = -1;
    info->fullFrameTimebaseIndex = -1;
    info->voltsPerDivisionTable.assign(record.codecRangeTable, record.codecRangeTable + kRangeCount);
    // Codes 3 and 252 are the lowest and highest the converter uses.
    std::vector<float> clip;
    // Example: slope 0.02 and offset -2.5 give -2.44 V at code 3 and 2.54 V at code 252. Taking
    // min and max keeps the bounds ordered even for a negative slope.
    for (size_t k = 0; k < kRangeCount; ++k) {
        const float low = 3.0f * record.slopes[k] + record.offsets[k];
        const float high = 252.0f * record.slopes[k] + record.offsets[k];
        clip.push_back(std::min(low, high));
        clip.push_back(std::max(low, high));
    }
    // The calibration holds one list, with a low and high voltage per range in range order.
    info->calibration = {clip};
    return 0;
}

int32_t AccessoryProtocolQelt::parseConfigAck(const uint8_t* bytes, size_t length) const
{
    return checkPacketHeader(bytes, length, kConfigAckSize, static_cast<uint8_t>(PacketType::Configuration), typeOf);
}

int32_t AccessoryProtocolQelt::buildConfigPacket(uint8_t* buffer, size_t capacity, const ScopeState* state)
{
    // The packet is assembled locally and copied at the end, so a failure leaves the buffer
    // untouched.
    if (buffer == nullptr || capacity < static_cast<size_t>(kConfigPacketSize) || state == nullptr) {
        engine::log("AccessoryProtocolQelt::buildConfigPacket: no state, or a buffer smaller than %d bytes",
                    kConfigPacketSize);
        return kBuildFailed;
    }
    const DeviceRecord& record = *_record;
    const CommonSettings& common = state->common;
    // The range index is clamped against the number of parsed conversion pairs, and the timebase
    // against the codec table. Index -1 selects entry 0.
    const size_t range = clampConfigIndex(common.rangeIndexA, record.slopes.size());
    const size_t timebase = clampConfigIndex(common.timebaseIndex, kTimebaseCount);
    const bool roll = state->isRollMode();
    const bool analog = common.analogTrigger != 0;
    // The first generation always triggers on channel A.
    const AnalogTrigger& trigger = common.analogTriggers[0];

    // Every byte not set below is zero.
    uint8_t packet[kConfigPacketSize] = {0xAA, 0x20, 0x02, 0x53};
    packet[6] = static_cast<uint8_t>(timebase);
    packet[11] = common.output1kHz;
    packet[15] = static_cast<uint8_t>(range);
    // Only a coupling value of exactly 1 is sent as 1; anything else is sent as 0.
    packet[16] = state->channelA.coupling[1] == 1 ? 1 : 0;
    // Roll mode writes no trigger fields, and both sample counts are 1.
    if (roll) {
        packet[10] = 2;
        writeUint32BE(packet + 24, 1);
        writeUint32BE(packet + 28, 1);
    } else {
        packet[10] = common.triggerAuto;
        if (analog) {
            float slope;
            float offset;
            // The level is converted with the same range's pair that converts the samples, so a
            // range with slope 0 sends code 0.
            calibrationPairAt(record.slopes, record.offsets, range, &slope, &offset);
            writeUint16BE(packet + 4, triggerLevelCode(trigger.triggerLevel, slope, offset, trigger.risingEdge != 0));
            packet[9] = trigger.risingEdge;
        } else {
            // Bit 0 carries line A's edge and bit 1 carries line B's.
            packet[9] =
                static_cast<uint8_t>((common.digitalRisingA != 0 ? 1 : 0) | (common.digitalRisingB != 0 ? 2 : 0));
            // A combination below 4 is sent plus one; any other value is sent as 1.
            packet[20] = common.digitalCombination < 4 ? static_cast<uint8_t>(common.digitalCombination + 1) : 1;
            // Line A fills the low nibble, and line B is multiplied into the high one.
            packet[21] = static_cast<uint8_t>((common.digitalLineA & 0x0F) + common.digitalLineB * 16);
        }
        const float timePerDivision = record.codecTimeTable[timebase];
        // The rate is samples per second over ten divisions. Example: 1000 samples per frame at
        // 0.001 s/div give 100000/s, so with no delay preTrigger is about 500. A holdoff of 0.02 s
        // gives about 2000, which is sent as 1500. A hold below 500 is sent as 500, so holdoff is
        // never below preTrigger or 0.
        const float rate = static_cast<float>(state->deviceInfo.samplesPerFrame) / (10.0f * timePerDivision);
        const uint32_t preTrigger = clampSampleCount((5.0f * timePerDivision + common.triggerDelay) * rate);
        const uint32_t hold = clampSampleCount(rate * common.triggerHoldoff);
        uint32_t holdoff = hold >= preTrigger ? std::max(preTrigger, hold - preTrigger) : preTrigger;
        if (holdoff == 0) {
            holdoff = 1;
        }
        writeUint32BE(packet + 24, holdoff);
        writeUint32BE(packet + 28, preTrigger);
    }
    std::memcpy(buffer, packet, sizeof(packet));
    return kConfigPacketSize;
}

// Sync is checked once two bytes exist and the type once three exist, and decoding happens only
// for a whole packet. All outputs are written after every check passes, so a failure changes
// nothing.
int32_t AccessoryProtocolQelt::parseSamplePacket(const uint8_t* bytes, size_t length,
                                                 std::vector<std::vector<float>>* analog,
                                                 std::vector<std::vector<uint8_t>>* digital, uint8_t* frameIndex,
                                                 int16_t* sequence, uint8_t* triggered, int32_t rangeIndexA) const
{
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
    if (typeOf(bytes) != static_cast<uint8_t>(PacketType::Samples)) {
        return kParseOtherType;
    }
    // A packet is only decoded whole: a shorter one would be read past its end.
    if (length < static_cast<size_t>(kSamplePacketSize)) {
        return kParseTooShort;
    }
    if (analog != nullptr) {
        const DeviceRecord& record = *_record;
        size_t range = 0;
        // Any range index of 0 or below selects the first pair, unlike clampConfigIndex; larger
        // indexes clamp to the last pair.
        if (rangeIndexA > 0 && !record.slopes.empty()) {
            range = std::min(static_cast<size_t>(rangeIndexA), record.slopes.size() - 1);
        }
        float slope;
        float offset;
        calibrationPairAt(record.slopes, record.offsets, range, &slope, &offset);
        // The lists given are refilled in place, keeping their storage.
        analog->resize(1);
        std::vector<float>& volts = (*analog)[0];
        volts.resize(kSamplesPerPacket);
        for (int i = 0; i < kSamplesPerPacket; ++i) {
            // Example: code 128 with slope 0.02 and offset -2.5 gives 0.06 V.
            volts[i] = static_cast<float>(bytes[kFirstAnalogByte + i]) * slope + offset;
        }
    }
    if (digital != nullptr) {
        static_assert(kSamplesPerPacket % 2 == 0, "two lines samples share a byte");
        uint8_t lines[kSamplesPerPacket];
        int j = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: the low nibbles and the high ones, interleaved.
        static_assert(kFirstDigitalByte + 16 <= static_cast<size_t>(kSamplePacketSize), "read within the packet");
        // A 16-bit shift right by 4 followed by the mask yields each byte's high nibble, with the
        // bits from the neighbouring byte masked away. Unpacking then interleaves low and high
        // nibbles into 32 samples in order.
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + kFirstDigitalByte));
        const __m128i first = _mm_and_si128(pairs, nibble);
        const __m128i second = _mm_and_si128(_mm_srli_epi16(pairs, 4), nibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lines), _mm_unpacklo_epi8(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lines + 16), _mm_unpackhi_epi8(first, second));
        j = 32;
#endif
        // The scalar loop continues where the wide path stopped; for example, byte 0x5A gives line
        // values 0x0A, then 0x05.
        for (; j + 1 < kSamplesPerPacket; j += 2) {
            const uint8_t pair = bytes[kFirstDigitalByte + j / 2];
            lines[j] = pair & 0x0F;
            lines[j + 1] = pair >> 4;
        }
        digital->resize(1);
        (*digital)[0].assign(lines, lines + kSamplesPerPacket);
    }
    // Example: byte 1 of 0x33 gives frame index 3 and a triggered flag of 1.
    if (frameIndex != nullptr) {
        *frameIndex = bytes[1] & 0x0F;
    }
    // Packets of this generation carry no sequence number, so -1 is reported.
    if (sequence != nullptr) {
        *sequence = -1;
    }
    if (triggered != nullptr) {
        *triggered = (bytes[1] >> 4) & 0x01;
    }
    return 0;
}

int32_t AccessoryProtocolQelt::buildAcquirePacket(uint8_t* buffer, size_t capacity) const
{
    if (buffer == nullptr || capacity < static_cast<size_t>(kAcquirePacketSize)) {
        engine::log("AccessoryProtocolQelt::buildAcquirePacket: no buffer of %d bytes", kAcquirePacketSize);
        return kBuildFailed;
    }
    buffer[0] = kPacketSync;
    buffer[1] = 0x03;
    buffer[2] = 0x01;
    return kAcquirePacketSize;
}

// This generation has no stop acknowledgement or status reply, and no stop or JTAG command, so
// these operations always fail.
int32_t AccessoryProtocolQelt::parseStopAck(const uint8_t* /*bytes*/, size_t /*length*/) const
{
    return kParseUnsupported;
}

int32_t AccessoryProtocolQelt::buildStopPacket(uint8_t* /*buffer*/, size_t /*capacity*/) const
{
    engine::log("AccessoryProtocolQelt::buildStopPacket: the first generation has no stop command");
    return kBuildFailed;
}

int32_t AccessoryProtocolQelt::parseStatusReply(const uint8_t* /*bytes*/, size_t /*length*/)
{
    return kParseUnsupported;
}

int32_t AccessoryProtocolQelt::buildJtagTogglePacket(uint8_t* /*buffer*/, size_t /*capacity*/) const
{
    engine::log("AccessoryProtocolQelt::buildJtagTogglePacket: the first generation has no JTAG command");
    return kBuildFailed;
}

int32_t AccessoryProtocolQelt::copyDemoInfoPacket(uint8_t* buffer, size_t capacity) const
{
    // The packet is built on first use and then shared by every instance of the codec.
    static const std::array<uint8_t, kInfoPacketSize> packet = makeDemoInfoPacket();
    if (buffer == nullptr || capacity < packet.size()) {
        engine::log("AccessoryProtocolQelt::copyDemoInfoPacket: no buffer of %d bytes", kInfoPacketSize);
        return kBuildFailed;
    }
    std::memcpy(buffer, packet.data(), packet.size());
    return kInfoPacketSize;
}

int32_t AccessoryProtocolQelt::synthesizeDemoSamplePacket(uint8_t* buffer, size_t capacity, const ScopeState* state,
                                                          uint8_t counter, double demoTime) const
{
    if (buffer == nullptr || capacity < static_cast<size_t>(kSamplePacketSize) || state == nullptr) {
        engine::log("AccessoryProtocolQelt::synthesizeDemoSamplePacket: no state, or no buffer of %d bytes",
                    kSamplePacketSize);
        return kBuildFailed;
    }
    const DeviceRecord& record = *_record;
    const DeviceInfo& info = state->deviceInfo;
    const CommonSettings& common = state->common;
    const DemoTiming timing = demoTiming(*state);
    const float tdiv = timing.timePerDivision;
    const float samplesPerFrame = static_cast<float>(info.samplesPerFrame);

    int32_t packets;
    int32_t frameIndex;
    float interval;
    float start;
    // Roll mode sends one packet per frame at index 0, with its interval taken from the roll
    // threshold's timebase. Otherwise the counter selects the packet, and the frame starts half a
    // screen before the trigger delay. Example: 0.001 s/div with 1000 samples per frame gives 1e-5
    // s between samples.
    if (timing.roll) {
        packets = 1;
        frameIndex = 0;
        // The entry one below the roll threshold is used: threshold 4 reads entry 3, and 0 or less
        // reads entry 0.
        const int32_t reference = info.rollThresholdIndex < 1 ? 0 : info.rollThresholdIndex - 1;
        interval = 10.0f * readClampedTable(info.timePerDivisionTable, reference) / samplesPerFrame;
        start = 0.0f;
    } else {
        // A packet count of 0 is treated as 1 so that the frame has at least one packet.
        packets = info.packetsPerFrame == 0 ? 1 : info.packetsPerFrame;
        frameIndex = counter;
        interval = 10.0f * tdiv / samplesPerFrame;
        start = timing.delay - 5.0f * tdiv;
    }
    // A counter outside the frame fails before the buffer is written.
    if (frameIndex >= packets) {
        engine::log("AccessoryProtocolQelt::synthesizeDemoSamplePacket: packet %d of a frame of %d", frameIndex,
                    packets);
        return kBuildFailed;
    }

    const size_t range = static_cast<size_t>(demoRangeIndex(*state, record.slopes.size()));
    float slope;
    float offset;
    calibrationPairAt(record.slopes, record.offsets, range, &slope, &offset);

    const DemoGenerator& generator = state->demo.generators[0];
    double time = demoTime;
    bool found = false;
    // The trigger search runs only outside roll mode with an analog trigger set. A crossing moves
    // the frame's time and sets the triggered bit.
    if (!timing.roll && common.analogTrigger != 0) {
        double crossing = 0.0;
        found = searchDemoTrigger(generator, common.analogTriggers[0], slope, offset, interval, demoTime, &crossing);
        if (found) {
            time = start + crossing;
        }
    }

    // The frame's samples; this packet carries every packets-th of them, from its own index on.
    std::vector<uint8_t> codes(static_cast<size_t>(packets) * kSamplesPerPacket);
    synthesizeDemoChannel(codes.data(), static_cast<int32_t>(codes.size()), generator, slope, offset, interval, time);
    // Zeroing leaves every byte not written below, digital lines included, at 0.
    std::memset(buffer, 0, kSamplePacketSize);
    buffer[0] = kPacketSync;
    // Byte 1 carries type 1 in the top three bits, the frame index in the low nibble and the
    // triggered flag in bit 4, matching parseSamplePacket.
    buffer[1] = static_cast<uint8_t>(0x20 | (frameIndex & 0x0F) | (found ? 0x10 : 0x00));
    for (int i = 0; i < kSamplesPerPacket; ++i) {
        buffer[kFirstAnalogByte + i] = codes[static_cast<size_t>(frameIndex + i * packets)];
    }
    return kSamplePacketSize;
}

std::string AccessoryProtocolQelt::getDeviceInfoText() const
{
    if (!_record) {
        return std::string();
    }
    const DeviceRecord& record = *_record;
    std::string text;
    auto line = [&text](const std::string& content) { text += content + "\n"; };
    line("Product Id: " + std::to_string(record.productId));
    line("Version No: " + std::to_string(record.versionNumber));
    line("Candidate: " + std::to_string(record.candidate));
    line("Analog#: " + std::to_string(record.analogCount));
    line("Digital#: " + std::to_string(record.digitalCount));
    line("msps: " + std::to_string(record.megaSamplesPerSecond));
    line("Conversion: (m,b)");
    // One line is written per pair present in both lists, such as "0: (0.50000000,-1.00000000)".
    for (size_t i = 0; i < record.slopes.size() && i < record.offsets.size(); ++i) {
        line(std::to_string(i) + ": (" + formatEightDecimals(record.slopes[i]) + "," +
             formatEightDecimals(record.offsets[i]) + ")");
    }
    return text;
}
