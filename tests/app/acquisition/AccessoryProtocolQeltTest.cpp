/*
 * Exercises the first-generation codec AccessoryProtocolQelt from end to end. The codec produces
 * its own demo information packet and parses it into a DeviceInfo. It also builds acquire and
 * configuration packets from a ScopeState and decodes sample packets into volts and digital lines.
 * Parsing an information packet also changes the codec itself: its device text grows from seven
 * lines to fifteen, so most cases use a fresh codec. The configuration cases identify the scope
 * with the demo packet before building, because the expected bytes follow the parsed tables. Input
 * that is rejected is checked to leave every output untouched.
 */
#include "app/acquisition/AccessoryProtocolQelt.h"

#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using acqtest::Calibration;
using acqtest::kDemo1;

namespace {

// Returns the codec's built-in demo information packet. The size check only records a failure in
// the calling test, so a short copy still returns the whole 104-byte buffer, padded with the
// vector's zeros.
std::vector<uint8_t> demoInfoPacket(const AccessoryProtocolQelt& codec)
{
    std::vector<uint8_t> packet(104);
    EXPECT_EQ(codec.copyDemoInfoPacket(packet.data(), packet.size()), 104);
    return packet;
}

// Splits on newlines without keeping them. A final newline adds no empty last line, because
// getline fails at the end of the stream instead of yielding an empty string.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(AccessoryProtocolQelt, DemoInformationPacketIdentifiesTheDevice)
{
    AccessoryProtocolQelt codec;
    const std::vector<uint8_t> packet = demoInfoPacket(codec);
    // After the sync 0xAA and the type 0x61, bytes 2 to 7 hold the same six values, in the same
    // order, as the first six lines of the device text expected at the end.
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + 8),
              (std::vector<uint8_t>{0xAA, 0x61, 1, 1, 45, 1, 4, 12}));
    // Range 0: m, b big-endian, then the fourth word.
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 16, packet.begin() + 20),
              (std::vector<uint8_t>{0x3A, 0x00, 0x04, 0x00}));

    DeviceInfo info;
    // A zero return means the packet was accepted. The call fills info and also updates the codec,
    // whose device text below then lists the range conversions.
    ASSERT_EQ(codec.parseInfoPacket(packet.data(), packet.size(), &info), 0);
    EXPECT_EQ(info.productId, 1);
    const uint8_t identity[7] = {1, 45, 1, 0, 0, 1, 4};
    EXPECT_EQ(std::vector<uint8_t>(info.identityBytes, info.identityBytes + 7),
              std::vector<uint8_t>(identity, identity + 7));
    EXPECT_TRUE(info.versionText.empty());
    EXPECT_TRUE(info.versionText2.empty());
    EXPECT_EQ(info.infoByte, 12);
    // Six packets of 40 samples each (the count a sample packet carries in the decode test) give
    // the 240 samples per frame.
    EXPECT_EQ(info.packetsPerFrame, 6);
    EXPECT_EQ(info.samplesPerFrame, 240);
    EXPECT_EQ(info.rollDisplaySamples, 600);
    EXPECT_EQ(info.analogChannelCount, 1);
    EXPECT_EQ(info.infoEnabled, 1);
    // The second generation's table without its three slowest and three fastest entries.
    EXPECT_EQ(info.timePerDivisionTable,
              (std::vector<float>{1, 0.4f, 0.2f, 0.1f, 0.04f, 0.02f, 0.01f, 4e-3f, 2e-3f, 1e-3f, 4e-4f, 2e-4f, 1e-4f,
                                  4e-5f, 2e-5f, 1e-5f, 4e-6f, 2e-6f}));
    EXPECT_EQ(info.voltsPerDivisionTable, (std::vector<float>{2, 1, 0.5f, 0.2f, 0.1f, 0.05f}));
    EXPECT_EQ(info.rollThresholdIndex, 4);
    EXPECT_EQ(info.rollReferenceIndex, 4);
    EXPECT_EQ(info.interpolationThresholdIndex, -1);
    EXPECT_EQ(info.fullFrameTimebaseIndex, -1);
    // There is one calibration row per analog channel. Its 12 values are a low and high volt pair
    // for each of the six volts-per-division ranges.
    ASSERT_EQ(info.calibration.size(), 1u);
    ASSERT_EQ(info.calibration[0].size(), 12u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        // Volts at codes 3 and 252, smaller first.
        const double low = 3.0 * kDemo1[k].slope + kDemo1[k].offset;
        const double high = 252.0 * kDemo1[k].slope + kDemo1[k].offset;
        EXPECT_NEAR(info.calibration[0][2 * k], std::min(low, high), 1e-5);
        EXPECT_NEAR(info.calibration[0][2 * k + 1], std::max(low, high), 1e-5);
    }

    // Eight conversion lines appear although only six ranges are calibrated. Slots 6 and 7 print
    // as zeros, which matches the configuration case where stored ranges 6 and 7 cannot convert a
    // level.
    const std::vector<std::string> expected = {
        "Product Id: 1",
        "Version No: 1",
        "Candidate: 45",
        "Analog#: 1",
        "Digital#: 4",
        "msps: 12",
        "Conversion: (m,b)",
        "0: (0.08333334,-7.91633368)",
        "1: (0.04166667,-3.95841670)",
        "2: (0.02081059,-1.89380574)",
        "3: (0.00830013,-0.79488713)",
        "4: (0.00416127,-0.37866744)",
        "5: (0.00214367,-0.18015006)",
        "6: (0.00000000,0.00000000)",
        "7: (0.00000000,0.00000000)",
    };
    EXPECT_EQ(linesOf(codec.getDeviceInfoText()), expected);
}

TEST(AccessoryProtocolQelt, InformationPacketsThatAreNotAcceptedChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        size_t length;
        int32_t result;
    };
    // Each case starts from a fresh codec and a good demo packet, then either shortens the given
    // length or overwrites one byte. The return codes tell the failures apart: -2 too short, -1 no
    // sync, -4 a type byte of another packet kind, -99 a product of the other generation. A
    // rejected packet fills no table in info and leaves the codec's text at its seven header
    // lines.
    const Case cases[] = {
        {"too short", nullptr, 103, -2},
        {"bad sync", [](std::vector<uint8_t>& p) { p[0] = 0x00; }, 104, -1},
        {"second-generation type byte", [](std::vector<uint8_t>& p) { p[1] = 0x03; }, 104, -4},
        {"sample type", [](std::vector<uint8_t>& p) { p[1] = 0x21; }, 104, -4},
        {"second-generation product", [](std::vector<uint8_t>& p) { p[2] = 8; }, 104, -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccessoryProtocolQelt codec;
        std::vector<uint8_t> packet = demoInfoPacket(codec);
        if (c.damage) {
            c.damage(packet);
        }
        DeviceInfo info;
        EXPECT_EQ(codec.parseInfoPacket(packet.data(), c.length, &info), c.result);
        EXPECT_TRUE(info.timePerDivisionTable.empty());
        EXPECT_EQ(linesOf(codec.getDeviceInfoText()).size(), 7u);
    }
    AccessoryProtocolQelt codec;
    // Null data yields -3 even though the length is valid, and the info pointer may also be null.
    EXPECT_EQ(codec.parseInfoPacket(nullptr, 104, nullptr), -3);
    // Any low five bits of the type byte are accepted.
    std::vector<uint8_t> packet = demoInfoPacket(codec);
    // 0x7F shares its top three bits with 0x61, while the sample byte 0x21 and the
    // second-generation byte 0x03 do not. A null info pointer is allowed and the parse still
    // succeeds.
    packet[1] = 0x7F;
    EXPECT_EQ(codec.parseInfoPacket(packet.data(), packet.size(), nullptr), 0);
}

TEST(AccessoryProtocolQelt, CommandsTheGenerationHasAndLacks)
{
    AccessoryProtocolQelt codec;
    // The 0x77 fill shows which bytes each builder writes.
    std::vector<uint8_t> buffer(4, 0x77);
    // A capacity of 2 is below the acquire packet's 3 bytes, so the builder returns -1 before
    // writing anything.
    EXPECT_EQ(codec.buildAcquirePacket(buffer.data(), 2), -1);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0x77));
    EXPECT_EQ(codec.buildAcquirePacket(buffer.data(), buffer.size()), 3);
    // Three bytes are written and the fourth keeps the fill.
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0xAA, 0x03, 0x01, 0x77}));
    // This generation has no stop or JTAG toggle command: both builders return -1 without writing,
    // and both sizes read 0.
    EXPECT_EQ(codec.buildStopPacket(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(codec.buildJtagTogglePacket(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0xAA, 0x03, 0x01, 0x77}));
    EXPECT_EQ(codec.getStopPacketSize(), 0);
    EXPECT_EQ(codec.getJtagTogglePacketSize(), 0);
    EXPECT_EQ(codec.getAcquirePacketSize(), 3);
    EXPECT_EQ(codec.getConfigPacketSize(), 32);
    EXPECT_TRUE(codec.isPolled());
    EXPECT_EQ(codec.getPacketsPerFrame(), 6);
    EXPECT_TRUE(codec.expectsConfigAck());
    EXPECT_FALSE(codec.expectsStopAck());

    const uint8_t stop[4] = {0xAA, 0x05, 0x00, 0x00};
    // Neither a stop acknowledgement nor a status reply exists in this generation, so both parsers
    // return -99 whatever the bytes.
    EXPECT_EQ(codec.parseStopAck(stop, 4), -99);
    EXPECT_EQ(codec.parseStatusReply(stop, 4), -99);

    struct Reply
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
    };
    // A configuration acknowledgement needs three bytes and a type byte whose top three bits are
    // 010. So 0x40 through 0x5F pass whatever the low bits and the third byte hold, while 0x20
    // (samples) and 0x02 fail with -4.
    const Reply replies[] = {
        {"ack 0x40", {0xAA, 0x40, 0x00}, 0},     {"ack 0x5F", {0xAA, 0x5F, 0x12}, 0},
        {"sample type", {0xAA, 0x20, 0x00}, -4}, {"second-generation ack byte", {0xAA, 0x02, 0x00}, -4},
        {"two bytes", {0xAA, 0x40}, -2},         {"bad sync", {0x00, 0x40, 0x00}, -1},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(codec.parseConfigAck(r.bytes.data(), r.bytes.size()), r.result);
    }
}

TEST(AccessoryProtocolQelt, ConfigurationPacketFollowsTheScopeState)
{
    struct Case
    {
        const char* name;
        std::function<void(ScopeState&)> setup;
        std::vector<uint8_t> bytes;
    };
    // The default timebase index 18 lies past the first generation's 18 entries and clamps to 17 (2 µs/div).
    const Case cases[] = {
        {"defaults: rising 1 V at range 0", [](ScopeState&) {}, {0xAA, 0x20, 0x02, 0x53, 0, 107, 17, 0, 0, 1,  1,
                                                                 0,    0,    0,    0,    0, 0,   0,  0, 0, 0,  0,
                                                                 0,    0,    0,    0,    0, 120, 0,  0, 0, 120}},
        {"roll keeps one sample each",
         [](ScopeState& s) {
             // Index 2 puts the scope in roll mode. There the holdoff (bytes 26 and 27) and
             // pre-trigger (bytes 28 to 31) fields each go out as 1 instead of 120, and byte 5 is
             // 0.
             s.common.timebaseIndex = 2;
             s.common.output1kHz = 1;
             s.channelA.coupling[1] = 1;
         },
         {0xAA, 0x20, 0x02, 0x53, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"falling, normal mode, range 2, trigger source ignored",
         [](ScopeState& s) {
             // Byte 5 comes from the level of analogTriggers[0] and range 2's m and b in the
             // device text: (0.3 + 1.89380574) / 0.02081059 ≈ 105.4, sent as 105. Neither the
             // trigger source nor the second trigger enters. The same formula gives 107 for the
             // default 1 V at range 0.
             s.common.rangeIndexA = 2;
             s.common.triggerAuto = 0;
             s.common.triggerSource = 1;
             s.common.analogTriggers[0] = {0.3f, 0, {}};
             s.common.analogTriggers[1] = {-3.0f, 1, {}};
         },
         {0xAA, 0x20, 0x02, 0x53, 0, 105, 17, 0, 0, 0, 0, 0,   0, 0, 0, 2,
          0,    0,    0,    0,    0, 0,   0,  0, 0, 0, 0, 120, 0, 0, 0, 120}},
        {"digital A then B",
         [](ScopeState& s) {
             // With the analog trigger off, byte 5 carries no level, and bytes 9, 20 and 21 change
             // with the digital settings.
             s.common.analogTrigger = 0;
             s.common.digitalCombination = 3;
             s.common.digitalLineA = 0x12;
             s.common.digitalLineB = 3;
             s.common.digitalRisingA = 1;
             s.common.digitalRisingB = 1;
         },
         {0xAA, 0x20, 0x02, 0x53, 0, 0,    17, 0, 0, 3, 1, 0,   0, 0, 0, 0,
          0,    0,    0,    0,    4, 0x32, 0,  0, 0, 0, 0, 120, 0, 0, 0, 120}},
        {"holdoff of 302 samples against 120: hold minus pre",
         [](ScopeState& s) {
             // At index 9 (1 ms/div) the expected bytes fit 24 samples per division. 12.6 ms is
             // 12.6 divisions, or about 302 samples; subtracting the 120 pre-trigger samples sends
             // 182 in bytes 26 and 27.
             s.common.timebaseIndex = 9;
             s.common.triggerHoldoff = 0.0126f;
         },
         {0xAA, 0x20, 0x02, 0x53, 0, 107, 9, 0, 0, 1, 1, 0,   0, 0, 0, 0,
          0,    0,    0,    0,    0, 0,   0, 0, 0, 0, 0, 182, 0, 0, 0, 120}},
        {"holdoff of 482 samples",
         [](ScopeState& s) {
             // 20.1 divisions give about 482 samples. 482 − 120 = 362, which is 0x016A in
             // big-endian order.
             s.common.timebaseIndex = 9;
             s.common.triggerHoldoff = 0.0201f;
         },
         {0xAA, 0x20, 0x02, 0x53, 0, 107, 9, 0, 0, 1, 1,    0,    0, 0, 0, 0,
          0,    0,    0,    0,    0, 0,   0, 0, 0, 0, 0x01, 0x6A, 0, 0, 0, 120}},
        {"no pre-trigger and no holdoff sends a holdoff of 1",
         [](ScopeState& s) {
             // A delay of −5 ms is −5 divisions, or −120 samples, which cancels the default 120
             // pre-trigger samples. Bytes 28 to 31 therefore read 0, and the holdoff field goes
             // out as 1.
             s.common.timebaseIndex = 9;
             s.common.triggerDelay = -0.005f;
         },
         {0xAA, 0x20, 0x02, 0x53, 0, 107, 9, 0, 0, 1, 1, 0, 0, 0, 0, 0,
          0,    0,    0,    0,    0, 0,   0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"stored ranges 6 and 7 exist but cannot convert a level",
         [](ScopeState& s) { s.common.rangeIndexA = 7; },
         {0xAA, 0x20, 0x02, 0x53, 0, 0, 17, 0, 0, 1, 1, 0,   0, 0, 0, 7,
          0,    0,    0,    0,    0, 0, 0,  0, 0, 0, 0, 120, 0, 0, 0, 120}},
        {"range past the conversion list",
         [](ScopeState& s) { s.common.rangeIndexA = 30; },
         {0xAA, 0x20, 0x02, 0x53, 0, 0, 17, 0, 0, 1, 1, 0,   0, 0, 0, 7,
          0,    0,    0,    0,    0, 0, 0,  0, 0, 0, 0, 120, 0, 0, 0, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        AccessoryProtocolQelt codec;
        // Identification gives the builder the demo device's timebase table and range conversions,
        // which the expected bytes reflect.
        acqtest::identifyWithDemoPacket(codec, *state);
        c.setup(*state);
        // The 0xEE fill would show through in any byte the builder skipped.
        std::vector<uint8_t> packet(32, 0xEE);
        ASSERT_EQ(codec.buildConfigPacket(packet.data(), packet.size(), state.get()), 32);
        EXPECT_EQ(packet, c.bytes);
    }
    AccessoryProtocolQelt codec;
    auto state = std::make_unique<ScopeState>();
    std::vector<uint8_t> packet(31);
    // A 31-byte buffer is one byte short of the 32-byte packet and fails with -1, here without any
    // identification.
    EXPECT_EQ(codec.buildConfigPacket(packet.data(), packet.size(), state.get()), -1);
}

TEST(AccessoryProtocolQelt, SamplePacketsDecodeCodesNibblesAndFrameIndex)
{
    AccessoryProtocolQelt codec;
    const std::vector<uint8_t> info = demoInfoPacket(codec);
    // Parsing the demo packet with a null info pointer still loads the calibration that the
    // decoder converts codes with.
    ASSERT_EQ(codec.parseInfoPacket(info.data(), info.size(), nullptr), 0);
    std::vector<uint8_t> codes(40);
    std::vector<uint8_t> lines(40);
    for (size_t j = 0; j < 40; ++j) {
        // Codes 3, 9, …, 237 differ for every sample, and (j·5) mod 16 stays within a nibble, so
        // each decoded position can be traced to its input.
        codes[j] = static_cast<uint8_t>(j * 6 + 3);
        lines[j] = static_cast<uint8_t>((j * 5) % 16);
    }

    struct Case
    {
        const char* name;
        uint8_t frameIndex;
        bool triggered;
        int32_t rangeIndexA;
        int usedRange;
    };
    // usedRange is the calibration range the decoder should fall back to: range 0 for a negative
    // index and range 7 for an index past the list.
    const Case cases[] = {
        {"index 5, triggered", 5, true, 0, 0},
        {"index 0, range 4", 0, false, 4, 4},
        {"negative range", 3, false, -2, 0},
        {"range past the list", 2, true, 12, 7},
    };
    // Lists that already hold something are refilled whole.
    std::vector<std::vector<float>> analog = {std::vector<float>(90, 1.0f), {2.0f}};
    std::vector<std::vector<uint8_t>> digital = {{7}, std::vector<uint8_t>(50, 3)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> packet = acqtest::makeQeltSamplePacket(c.frameIndex, c.triggered, codes, lines);
        // The 99 sentinels show that each output is written.
        uint8_t frameIndex = 99;
        int16_t sequence = 99;
        uint8_t triggered = 99;
        ASSERT_EQ(codec.parseSamplePacket(packet.data(), packet.size(), &analog, &digital, &frameIndex, &sequence,
                                          &triggered, c.rangeIndexA),
                  0);
        EXPECT_EQ(frameIndex, c.frameIndex);
        // The sequence output is set to -1 for every packet here.
        EXPECT_EQ(sequence, -1);
        EXPECT_EQ(triggered, c.triggered ? 1 : 0);
        ASSERT_EQ(analog.size(), 1u);
        ASSERT_EQ(analog[0].size(), 40u);
        ASSERT_EQ(digital.size(), 1u);
        EXPECT_EQ(digital[0], lines);
        for (size_t j = 0; j < 40; ++j) {
            // Exact float equality holds because the expected value is the same float code times
            // slope plus offset for the range actually used.
            ASSERT_EQ(analog[0][j],
                      static_cast<float>(codes[j]) * kDemo1[c.usedRange].slope + kDemo1[c.usedRange].offset)
                << j;
        }
    }

    // The protocol's example: digital byte 0x21 is D1 high in sample 0 and D2 high in sample 1.
    std::vector<uint8_t> packet = acqtest::makeQeltSamplePacket(0, false, codes, std::vector<uint8_t>(40, 0));
    // Two header bytes and 40 codes fill bytes 0 to 41, so byte 42 is the first digital byte. Its
    // low nibble is sample 0 and its high nibble sample 1. 2 + 40 + 20 gives the 62-byte packet.
    packet[42] = 0x21;
    std::vector<std::vector<uint8_t>> exampleLines;
    // Null outputs are skipped, so only the digital lines are requested.
    ASSERT_EQ(
        codec.parseSamplePacket(packet.data(), packet.size(), nullptr, &exampleLines, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(exampleLines[0][0], 0x1);
    EXPECT_EQ(exampleLines[0][1], 0x2);
}

TEST(AccessoryProtocolQelt, SamplePacketsThatCannotBeDecodedAppendNothing)
{
    AccessoryProtocolQelt codec;
    const std::vector<uint8_t> good =
        acqtest::makeQeltSamplePacket(1, true, std::vector<uint8_t>(40, 9), std::vector<uint8_t>(40, 3));
    struct Case
    {
        const char* name;
        size_t length;
        uint8_t typeByte;
        int32_t result;
    };
    // Lengths below 62 fail with -2 whatever the type byte. At full length, a type byte outside
    // the sample kind fails with -4.
    const Case cases[] = {
        {"one byte", 1, 0x31, -2},
        {"two bytes", 2, 0x31, -2},
        {"truncated", 61, 0x31, -2},
        {"acknowledgement type", 62, 0x41, -4},
        {"second-generation sample byte", 62, 0x01, -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.length));
        // A one-byte packet has no type byte to overwrite.
        if (bytes.size() > 1) {
            bytes[1] = c.typeByte;
        }
        std::vector<std::vector<float>> analog;
        std::vector<std::vector<uint8_t>> digital;
        uint8_t frameIndex = 77;
        EXPECT_EQ(
            codec.parseSamplePacket(bytes.data(), bytes.size(), &analog, &digital, &frameIndex, nullptr, nullptr, 0),
            c.result);
        // Every failure leaves both lists empty and frameIndex at its sentinel.
        EXPECT_TRUE(analog.empty());
        EXPECT_TRUE(digital.empty());
        EXPECT_EQ(frameIndex, 77);
    }
}
