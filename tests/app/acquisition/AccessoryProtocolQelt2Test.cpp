/*
 * Tests AccessoryProtocolQelt2 against byte-exact packets: its stored 188-byte demo information
 * packet, the 4-byte commands and replies, the 28-byte configuration packet built from a
 * ScopeState, and 3008-byte sample packets decoded to volts. Most tests first feed an information
 * packet, which sets the product, the calibration and the device info text, and restarts the
 * configuration sequence; buildConfigPacket and parseSamplePacket depend on that. Rejected inputs
 * are checked to leave the outputs and the info text untouched. Helpers from AcqTestPackets build
 * information and sample packets from per-range slope and offset pairs and identify a codec
 * together with a ScopeState.
 */
#include "app/acquisition/AccessoryProtocolQelt2.h"

#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using acqtest::Calibration;
using acqtest::kDemo2A;
using acqtest::kDemo2B;

namespace {

// Copies the codec's stored demo information packet into a 188-byte vector; a failed length check
// is recorded, but the packet is still returned.
std::vector<uint8_t> demoInfoPacket(const AccessoryProtocolQelt2& codec)
{
    std::vector<uint8_t> packet(188);
    EXPECT_EQ(codec.copyDemoInfoPacket(packet.data(), packet.size()), 188);
    return packet;
}

// Splits on newlines with std::getline, so a trailing newline adds no empty last line and the line
// counts below are exact.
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

TEST(AccessoryProtocolQelt2, DemoInformationPacketIdentifiesTheDevice)
{
    AccessoryProtocolQelt2 codec;
    const std::vector<uint8_t> packet = demoInfoPacket(codec);
    // The stored packet, byte for byte where the protocol tables fix it.
    const std::vector<uint8_t> header = {0xAA, 0x03, 8,    0,    1,    83,   0,    0,    2,    4,    50,   0,
                                         0x00, 0x02, 0x00, 0x00, 0x34, 0x34, 0x47, 0x19, 0x38, 0x39, 0x35, 0x37,
                                         0x2B, 0x00, 0x2E, 0x00, 0x53, 0x53, 0x53, 0x53, 0x53, 1,    0};
    // The first 35 bytes, then bytes 52–55 and 184–187, are compared; the rest of the packet is
    // checked only through what the parser derives from it.
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.begin() + header.size()), header);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 52, packet.begin() + 56), (std::vector<uint8_t>{0, 4, 11, 0}));
    EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 184, packet.begin() + 188), (std::vector<uint8_t>{12, 0, 0, 0}));

    DeviceInfo info;
    ASSERT_EQ(codec.parseInfoPacket(packet.data(), packet.size(), &info), 0);
    EXPECT_EQ(info.productId, 8);
    const uint8_t identity[7] = {0, 1, 83, 0, 0, 2, 4};
    EXPECT_EQ(std::vector<uint8_t>(info.identityBytes, info.identityBytes + 7),
              std::vector<uint8_t>(identity, identity + 7));
    // The text is the lowercase hex of packet bytes 16 through 32, two characters per byte, giving
    // 34 characters for 17 bytes.
    EXPECT_EQ(info.versionText, "34344719383935372b002e005353535353");
    EXPECT_EQ(info.versionText2, "0000000000000000");
    EXPECT_EQ(info.infoByte, 50);
    EXPECT_EQ(info.packetsPerFrame, 1);
    // One packet per frame of 1000 samples matches the 3008-byte sample packet: an 8-byte header
    // plus 3 bytes per sample.
    EXPECT_EQ(info.samplesPerFrame, 1000);
    EXPECT_EQ(info.rollDisplaySamples, 4000);
    EXPECT_EQ(info.analogChannelCount, 2);
    EXPECT_EQ(info.infoEnabled, 1);
    EXPECT_FLOAT_EQ(info.packetInterval, 0.1f);
    // There are 24 entries, from 10 down to 2e-7, and the indexes below point into this list: 7 is
    // 0.04, 20 is 2e-6 and 21 is 1e-6.
    EXPECT_EQ(info.timePerDivisionTable,
              (std::vector<float>{10,    4,     2,     1,     0.4f,  0.2f,  0.1f,  0.04f, 0.02f, 0.01f, 4e-3f, 2e-3f,
                                  1e-3f, 4e-4f, 2e-4f, 1e-4f, 4e-5f, 2e-5f, 1e-5f, 4e-6f, 2e-6f, 1e-6f, 4e-7f, 2e-7f}));
    EXPECT_EQ(info.voltsPerDivisionTable, (std::vector<float>{2, 1, 0.5f, 0.2f, 0.1f, 0.05f}));
    EXPECT_EQ(info.rollThresholdIndex, 7);
    EXPECT_EQ(info.rollReferenceIndex, 9);
    EXPECT_EQ(info.interpolationThresholdIndex, 21);
    EXPECT_EQ(info.fullFrameTimebaseIndex, 20);
    // Each channel holds 12 values, a volts pair for each of its 6 ranges.
    ASSERT_EQ(info.calibration.size(), 2u);
    for (int channel = 0; channel < 2; ++channel) {
        const Calibration* ranges = channel == 0 ? kDemo2A : kDemo2B;
        ASSERT_EQ(info.calibration[channel].size(), 12u);
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " range " << k);
            // Volts at codes 0 and 255, smaller first.
            const double atZero = ranges[k].offset;
            const double atTop = 255.0 * ranges[k].slope + ranges[k].offset;
            // std::min and std::max keep each pair ordered whatever the sign of the slope.
            EXPECT_NEAR(info.calibration[channel][2 * k], std::min(atZero, atTop), 1e-5);
            EXPECT_NEAR(info.calibration[channel][2 * k + 1], std::max(atZero, atTop), 1e-5);
        }
    }
    EXPECT_TRUE(codec.expectsConfigAck());
    EXPECT_TRUE(codec.expectsStopAck());
}

TEST(AccessoryProtocolQelt2, DeviceInfoTextDescribesTheRecord)
{
    AccessoryProtocolQelt2 codec;
    const std::vector<std::string> before = linesOf(codec.getDeviceInfoText());
    // Before any information packet the text has 17 lines and product 0; after a parse it grows to
    // 29 with the conversion table.
    ASSERT_EQ(before.size(), 17u);
    EXPECT_EQ(before[0], "Product Id: 0");

    std::vector<uint8_t> packet = demoInfoPacket(codec);
    // Bytes 12–15 are read as a signed little-endian word, so 0xFFFFFFFE prints as -2.
    packet[12] = 0xFE; // error word -2, little-endian
    packet[13] = 0xFF;
    packet[14] = 0xFF;
    packet[15] = 0xFF;
    // Byte 36 opens the 8-byte trace ID, which shows as "ab" followed by zeros.
    packet[36] = 0xAB;
    // A null DeviceInfo is allowed; the codec still keeps the parsed record for its text.
    ASSERT_EQ(codec.parseInfoPacket(packet.data(), packet.size(), nullptr), 0);
    const uint8_t status[4] = {0xAA, 0x08, 0x07, 0x00};
    // A status reply of type 0x08 carries the JTAG status in byte 2, here 7.
    ASSERT_EQ(codec.parseStatusReply(status, sizeof(status)), 0);

    // Each conversion line prints slope m and offset b to 8 decimals, for ranges 0 to 5 of each
    // channel.
    const std::vector<std::string> expected = {
        "Product Id: 8",
        "Version No: 0",
        "Candidate: 1",
        "Tested: 83",
        "Test hardware: 1",
        "JTAG status: 7",
        "FPGA protocol#: 0",
        "FPGA version: 0",
        "Analog#: 2",
        "Digital#: 4",
        "MegaSamples per sec: 50",
        "Error: -2",
        "Silicon ID: 34344719383935372b002e005353535353",
        "FPGA Trace ID: ab00000000000000",
        "Conversion: (m,b)",
        "Channel A:",
        "0: (0.07305936,-7.08675766)",
        "1: (0.04005200,-3.88640523)",
        "2: (0.01933505,-1.87550008)",
        "3: (0.00769447,-0.74636382)",
        "4: (0.00381659,-0.37003350)",
        "5: (0.00189761,-0.23947041)",
        "Channel B:",
        "0: (0.07297938,-7.08177376)",
        "1: (0.03871647,-3.76533175)",
        "2: (0.01929389,-1.87698650)",
        "3: (0.00766582,-0.73591894)",
        "4: (0.00381594,-0.37406871)",
        "5: (0.00188322,-0.23621240)",
    };
    EXPECT_EQ(linesOf(codec.getDeviceInfoText()), expected);
}

TEST(AccessoryProtocolQelt2, InformationPacketsThatAreNotAcceptedChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        size_t length;
        int32_t result;
    };
    // Each damage gives its own code: -2 for 187 bytes, -1 for the sync byte, -4 for the packet
    // type in byte 1 and -99 for product 1 or 2 in byte 2.
    const Case cases[] = {
        {"too short", nullptr, 187, -2},
        {"bad sync", [](std::vector<uint8_t>& p) { p[0] = 0xAB; }, 188, -1},
        {"other type", [](std::vector<uint8_t>& p) { p[1] = 1; }, 188, -4},
        {"first-generation product", [](std::vector<uint8_t>& p) { p[2] = 1; }, 188, -99},
        {"unknown product", [](std::vector<uint8_t>& p) { p[2] = 2; }, 188, -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccessoryProtocolQelt2 codec;
        std::vector<uint8_t> packet = demoInfoPacket(codec);
        if (c.damage) {
            c.damage(packet);
        }
        const std::string textBefore = codec.getDeviceInfoText();
        DeviceInfo info;
        // The value 123 is a sentinel: if it survives, a rejected packet wrote nothing into the
        // record.
        info.samplesPerFrame = 123;
        EXPECT_EQ(codec.parseInfoPacket(packet.data(), c.length, &info), c.result);
        EXPECT_EQ(info.samplesPerFrame, 123);
        EXPECT_TRUE(info.timePerDivisionTable.empty());
        EXPECT_EQ(codec.getDeviceInfoText(), textBefore);
    }
    AccessoryProtocolQelt2 codec;
    // Null data returns -3 even when the length is valid.
    EXPECT_EQ(codec.parseInfoPacket(nullptr, 188, nullptr), -3);
}

TEST(AccessoryProtocolQelt2, ProductFourAcknowledgesNothing)
{
    struct Case
    {
        uint8_t product;
        bool acknowledges;
    };
    // Of the products tried, only 4 expects neither acknowledgement.
    const Case cases[] = {{4, false}, {5, true}, {8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.product));
        AccessoryProtocolQelt2 codec;
        const std::vector<uint8_t> packet = acqtest::makeQelt2InfoPacket(c.product, kDemo2A, kDemo2B);
        ASSERT_EQ(codec.parseInfoPacket(packet.data(), packet.size(), nullptr), 0);
        EXPECT_EQ(codec.expectsConfigAck(), c.acknowledges);
        EXPECT_EQ(codec.expectsStopAck(), c.acknowledges);
    }
}

TEST(AccessoryProtocolQelt2, CommandsAndRepliesAreFourBytes)
{
    const AccessoryProtocolQelt2 codec;
    struct Command
    {
        const char* name;
        int32_t (AccessoryProtocolQelt2::*build)(uint8_t*, size_t) const;
        std::vector<uint8_t> bytes;
    };
    const Command commands[] = {
        {"start", &AccessoryProtocolQelt2::buildAcquirePacket, {0xAA, 0x01, 0x04, 0x00}},
        {"stop", &AccessoryProtocolQelt2::buildStopPacket, {0xAA, 0x05, 0x04, 0x00}},
        {"jtag toggle", &AccessoryProtocolQelt2::buildJtagTogglePacket, {0xAA, 0x08, 0x04, 0x00}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(4, 0x77);
        // A buffer one byte short is refused with -1, and the 0x77 fill shows that nothing was
        // written.
        EXPECT_EQ((codec.*c.build)(buffer.data(), 3), -1);
        EXPECT_EQ(buffer, std::vector<uint8_t>(4, 0x77));
        EXPECT_EQ((codec.*c.build)(nullptr, 4), -1);
        // On success a builder returns the number of bytes written.
        EXPECT_EQ((codec.*c.build)(buffer.data(), buffer.size()), 4);
        EXPECT_EQ(buffer, c.bytes);
    }
    EXPECT_EQ(codec.getAcquirePacketSize(), 4);
    EXPECT_EQ(codec.getStopPacketSize(), 4);
    EXPECT_EQ(codec.getJtagTogglePacketSize(), 4);
    EXPECT_EQ(codec.getConfigPacketSize(), 28);
    EXPECT_FALSE(codec.isPolled());
    EXPECT_EQ(codec.getPacketsPerFrame(), 1);

    struct Reply
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t configAck;
        int32_t stopAck;
    };
    // Byte 1 selects the reply kind, 0x02 for configuration and 0x05 for stop; bytes 2 and 3 of an
    // ack are not checked, since 0x12, 0x34 is accepted.
    const Reply replies[] = {
        {"configuration ack", {0xAA, 0x02, 0x12, 0x34}, 0, -4},
        {"stop ack", {0xAA, 0x05, 0x00, 0x00}, -4, 0},
        {"three bytes", {0xAA, 0x02, 0x00}, -2, -2},
        {"bad sync", {0xAB, 0x02, 0x00, 0x00}, -1, -1},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(codec.parseConfigAck(r.bytes.data(), r.bytes.size()), r.configAck);
        EXPECT_EQ(codec.parseStopAck(r.bytes.data(), r.bytes.size()), r.stopAck);
    }
    EXPECT_EQ(codec.parseConfigAck(nullptr, 4), -3);
}

TEST(AccessoryProtocolQelt2, StatusReplyKeepsTheJtagStatus)
{
    AccessoryProtocolQelt2 codec;
    auto jtagLine = [&codec] { return linesOf(codec.getDeviceInfoText()).at(5); };
    const uint8_t notStatus[4] = {0xAA, 0x05, 0x09, 0x00};
    // A wrong reply type (-4) or a short reply (-2) leaves the stored status at 0.
    EXPECT_EQ(codec.parseStatusReply(notStatus, 4), -4);
    const uint8_t shortStatus[3] = {0xAA, 0x08, 0x09};
    EXPECT_EQ(codec.parseStatusReply(shortStatus, 3), -2);
    EXPECT_EQ(jtagLine(), "JTAG status: 0");
    const uint8_t status[4] = {0xAA, 0x08, 0x03, 0x00};
    EXPECT_EQ(codec.parseStatusReply(status, 4), 0);
    EXPECT_EQ(jtagLine(), "JTAG status: 3");
}

TEST(AccessoryProtocolQelt2, ConfigurationPacketFollowsTheScopeState)
{
    // In the bytes below, 6 and 7 both carry channel A's range index; the rangeIndexB of 4 in the
    // third case appears nowhere. Byte 12 is the timebase code, which is 0 from index 20 up, byte
    // 15 is the mode (1 auto, 0 normal, 2 roll), bytes 16–17 are the big-endian trigger level
    // code, byte 18 is the analog trigger source, and bytes 20–23 and 24–27 are two big-endian
    // 32-bit counts.
    struct Case
    {
        const char* name;
        std::function<void(ScopeState&)> setup;
        std::vector<uint8_t> bytes;
    };
    // Bytes 0-4 are the header and the sequence (1 for the first packet after an information packet).
    const Case cases[] = {
        {"defaults: 10 us/div, rising 1 V on A at range 0",
         [](ScopeState&) {},
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 111, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"roll",
         [](ScopeState& s) {
             // Index 3 is at or below the roll threshold index 7, so byte 15 becomes 2 and the
             // trigger level and both counts are zero.
             s.common.timebaseIndex = 3;
             s.common.triggerHoldoff = 1.0f;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"normal mode, falling on B at range 2, couplings, 1 kHz output",
         [](ScopeState& s) {
             s.common.rangeIndexA = 2;
             s.common.rangeIndexB = 4;
             s.common.triggerAuto = 0;
             s.common.triggerSource = 1;
             // The level is coded with channel B's calibration at channel A's range index 2: (0.5
             // + 1.87698650) / 0.01929389 is about 123.2, floored to 123 for the falling edge.
             s.common.analogTriggers[1] = {0.5f, 0, {}};
             s.common.output1kHz = 1;
             s.channelA.coupling[1] = 1;
             s.channelB.coupling[1] = 2;
             s.channelB.coupling[0] = 1;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 2, 2, 1, 0, 1, 0, 2, 0, 0, 0, 0, 123, 1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"level below the lowest code",
         [](ScopeState& s) { s.common.analogTriggers[0].triggerLevel = -7.5f; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"level above the highest code",
         [](ScopeState& s) { s.common.analogTriggers[0].triggerLevel = 12.0f; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"level at b of the range",
         [](ScopeState& s) { s.common.analogTriggers[0].triggerLevel = kDemo2A[0].offset; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"digital A or B",
         [](ScopeState& s) {
             s.common.analogTrigger = 0;
             s.common.digitalCombination = 2;
             s.common.digitalLineA = 3;
             s.common.digitalLineB = 2;
             s.common.digitalRisingA = 0;
             s.common.digitalRisingB = 5;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 1, 0, 0, 0x23, 2, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"digital combination out of range",
         [](ScopeState& s) {
             s.common.analogTrigger = 0;
             s.common.digitalCombination = 7;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 1, 0, 0, 0x10, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"delay and holdoff in samples",
         [](ScopeState& s) {
             s.common.triggerDelay = 2.034e-5f;
             s.common.triggerHoldoff = 3.076e-5f;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0,    0,    0, 0, 2,    0,
          0,    1,    0,    111,  0, 1, 0, 0, 0x01, 0x33, 0, 0, 0x02, 0xBF}},
        {"negative pre-trigger and huge holdoff clamp",
         [](ScopeState& s) {
             s.common.triggerDelay = -1.0f;
             s.common.triggerHoldoff = 1e6f;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0,    0,    0,    0,    0, 0, 2, 0,
          0,    1,    0,    111,  0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"fastest hardware timebase",
         [](ScopeState& s) { s.common.timebaseIndex = 20; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 111, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"interpolated: pre-trigger scaled into both counts",
         [](ScopeState& s) {
             // Index 22 is past the interpolation threshold 21, so the timebase code is 0 and both
             // counts hold 100.
             s.common.timebaseIndex = 22;
             s.common.triggerHoldoff = 1e-3f;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 111, 0, 1, 0, 0, 0, 100, 0, 0, 0, 100}},
        {"stored indexes past the ends clamp",
         [](ScopeState& s) {
             // Index 40 clamps like the last timebase entry, and range 99 clamps to 5, where 1 V
             // is about 653 codes and so clamps to 255.
             s.common.timebaseIndex = 40;
             s.common.rangeIndexA = 99;
         },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 5, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 255, 0, 1, 0, 0, 0, 50, 0, 0, 0, 50}},
        {"index -1 reads the first entry",
         [](ScopeState& s) { s.common.rangeIndexA = -1; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 111, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"other negative range index reads the last entry",
         [](ScopeState& s) { s.common.rangeIndexA = -4; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 5, 5, 0, 0, 0, 0, 2, 0, 0, 1, 0, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
        {"stored trigger source past B triggers on B",
         [](ScopeState& s) { s.common.triggerSource = 9; },
         {0xAA, 0x02, 0x1C, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 0, 111, 1, 1, 0, 0, 0, 0, 0, 0, 0x01, 0xF4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        AccessoryProtocolQelt2 codec;
        // Identifying first sets the device info and restarts the sequence, so byte 4 is 1 in
        // every case.
        acqtest::identifyWithDemoPacket(codec, *state);
        c.setup(*state);
        // The 0xEE fill makes any byte the builder skips show up against the expected bytes.
        std::vector<uint8_t> packet(28, 0xEE);
        ASSERT_EQ(codec.buildConfigPacket(packet.data(), packet.size(), state.get()), 28);
        EXPECT_EQ(packet, c.bytes);
    }
}

TEST(AccessoryProtocolQelt2, TriggerLevelCodeRoundsTowardTheEdge)
{
    // A level between two codes: up on a rising edge, down on a falling one, against an independent reference.
    struct Case
    {
        const char* name;
        int range;
        float level;
        uint8_t rising;
    };
    const Case cases[] = {
        {"rising at range 0", 0, 1.0f, 1},   {"falling at range 0", 0, 1.0f, 0}, {"rising at range 3", 3, 0.25f, 1},
        {"falling at range 3", 3, 0.25f, 0}, {"rising at range 5", 5, 0.1f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        AccessoryProtocolQelt2 codec;
        acqtest::identifyWithDemoPacket(codec, *state);
        state->common.rangeIndexA = c.range;
        state->common.analogTriggers[0] = {c.level, c.rising, {}};
        uint8_t packet[28];
        ASSERT_EQ(codec.buildConfigPacket(packet, sizeof(packet), state.get()), 28);
        // The reference recomputes the code in double from the demo calibration, independent of
        // the codec.
        const double exact = (static_cast<double>(c.level) - kDemo2A[c.range].offset) / kDemo2A[c.range].slope;
        const double expected = c.rising ? std::ceil(exact) : std::floor(exact);
        // The trigger level is read from bytes 16–17 as big-endian.
        EXPECT_EQ(packet[16] * 256 + packet[17], static_cast<int>(expected));
    }
}

TEST(AccessoryProtocolQelt2, ConfigurationSequenceCountsAndWraps)
{
    auto state = std::make_unique<ScopeState>();
    AccessoryProtocolQelt2 codec;
    acqtest::identifyWithDemoPacket(codec, *state);
    uint8_t packet[28];
    // The sequence is one byte, so the 256th build wraps to 0.
    for (int n = 1; n <= 256; ++n) {
        ASSERT_EQ(codec.buildConfigPacket(packet, sizeof(packet), state.get()), 28);
        ASSERT_EQ(packet[4], n % 256) << n;
    }
    // A refused build does not count; a new information packet restarts the count.
    EXPECT_EQ(codec.buildConfigPacket(packet, 27, state.get()), -1);
    EXPECT_EQ(codec.buildConfigPacket(packet, sizeof(packet), nullptr), -1);
    ASSERT_EQ(codec.buildConfigPacket(packet, sizeof(packet), state.get()), 28);
    // A 1 here is the 257th counted build, which shows the two refused builds did not advance the
    // count.
    EXPECT_EQ(packet[4], 1);
    acqtest::identifyWithDemoPacket(codec, *state);
    ASSERT_EQ(codec.buildConfigPacket(packet, sizeof(packet), state.get()), 28);
    // A count that carried on would give 2, so the 1 shows the new information packet restarted
    // it.
    EXPECT_EQ(packet[4], 1);
}

TEST(AccessoryProtocolQelt2, SamplePacketsDecodeToVoltsWithChannelARange)
{
    AccessoryProtocolQelt2 codec;
    const std::vector<uint8_t> info = demoInfoPacket(codec);
    ASSERT_EQ(codec.parseInfoPacket(info.data(), info.size(), nullptr), 0);

    std::vector<uint16_t> codesA(1000);
    std::vector<uint16_t> codesB(1000);
    std::vector<uint8_t> lines(1000);
    for (size_t i = 0; i < 1000; ++i) {
        // Codes cover the 10-bit range 0–1023, and lines the 4-bit range 0–15.
        codesA[i] = static_cast<uint16_t>((i * 7) % 1024);
        codesB[i] = static_cast<uint16_t>(1023 - (i * 3) % 1024);
        lines[i] = static_cast<uint8_t>(i % 16);
    }
    // The header carries sequence -2 and the flag byte 0x03, which the decoder reports as frame
    // index 0 and triggered 1.
    const std::vector<uint8_t> packet = acqtest::makeQelt2SamplePacket(codesA, codesB, lines, -2, 0x03);

    struct Case
    {
        const char* name;
        int32_t rangeIndexA;
        int usedRange;
    };
    // Range -1 decodes with range 0 and 99 with range 5.
    const Case cases[] = {{"range 0", 0, 0}, {"range 3", 3, 3}, {"negative", -1, 0}, {"past the end", 99, 5}};
    // Lists that already hold something are refilled whole.
    std::vector<std::vector<float>> volts = {{1.0f, 2.0f}, std::vector<float>(1500, 3.0f), {4.0f}};
    std::vector<std::vector<uint8_t>> lineLists = {std::vector<uint8_t>(1200, 0xFF), {1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t frameIndex = 9;
        int16_t sequence = 0;
        uint8_t triggered = 0;
        ASSERT_EQ(codec.parseSamplePacket(packet.data(), packet.size(), &volts, &lineLists, &frameIndex, &sequence,
                                          &triggered, c.rangeIndexA),
                  0);
        ASSERT_EQ(volts.size(), 2u);
        ASSERT_EQ(volts[0].size(), 1000u);
        ASSERT_EQ(volts[1].size(), 1000u);
        ASSERT_EQ(lineLists.size(), 1u);
        EXPECT_EQ(lineLists[0], lines);
        EXPECT_EQ(frameIndex, 0);
        EXPECT_EQ(sequence, -2);
        EXPECT_EQ(triggered, 1);
        const Calibration a = kDemo2A[c.usedRange];
        const Calibration b = kDemo2B[c.usedRange];
        // Every code is the single-precision multiply and add, bit for bit.
        for (size_t i = 0; i < 1000; ++i) {
            // Channel B uses its own calibration but at channel A's range index.
            ASSERT_EQ(volts[0][i], static_cast<float>(codesA[i]) * a.slope + a.offset) << i;
            ASSERT_EQ(volts[1][i], static_cast<float>(codesB[i]) * b.slope + b.offset) << i;
        }
    }

    // The example of the protocol: A code 97 (bytes 0x18, 0x40) is 0 V at range 0, code 255 is 11.5434 V.
    std::vector<uint16_t> example(1000, 97);
    example[1] = 255;
    const std::vector<uint8_t> examplePacket = acqtest::makeQelt2SamplePacket(example, example, lines, 0, 0x02);
    EXPECT_EQ(examplePacket[8], 0x18);
    EXPECT_EQ(examplePacket[9] & 0xC0, 0x40);
    std::vector<std::vector<float>> analog;
    // Null pointers are allowed for every output except the analog lists.
    ASSERT_EQ(codec.parseSamplePacket(examplePacket.data(), examplePacket.size(), &analog, nullptr, nullptr, nullptr,
                                      nullptr, 0),
              0);
    EXPECT_NEAR(analog[0][0], 0.0f, 1e-6);
    EXPECT_NEAR(analog[0][1], 11.5434f, 1e-4);
}

TEST(AccessoryProtocolQelt2, SamplePacketsThatCannotBeDecodedAppendNothing)
{
    AccessoryProtocolQelt2 codec;
    const std::vector<uint8_t> info = demoInfoPacket(codec);
    ASSERT_EQ(codec.parseInfoPacket(info.data(), info.size(), nullptr), 0);
    const std::vector<uint16_t> codes(1000, 100);
    const std::vector<uint8_t> lines(1000, 1);
    const std::vector<uint8_t> good = acqtest::makeQelt2SamplePacket(codes, codes, lines, 5, 0x03);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t length;
        int32_t result;
        uint8_t frameIndex;
        int16_t sequence;
    };
    auto with = [&good](size_t offset, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // Untouched outputs keep 77 / 77.
    const Case cases[] = {
        {"one byte", good, 1, -2, 77, 77},
        {"bad sync", with(0, 0x55), 3008, -1, 77, 77},
        {"two bytes", good, 2, -2, 77, 77},
        {"information type", with(1, 3), 3008, -4, 77, 77},
        {"truncated", good, 3007, -2, 77, 77},
        {"header only", good, 8, -2, 77, 77},
        {"triggered without samples", with(6, 0x01), 3008, 0, 255, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> analog;
        std::vector<std::vector<uint8_t>> digital;
        uint8_t frameIndex = 77;
        int16_t sequence = 77;
        uint8_t triggered = 77;
        // Copy into a buffer of exactly the given length, so reading past it is caught.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.length));
        EXPECT_EQ(codec.parseSamplePacket(bytes.data(), bytes.size(), &analog, &digital, &frameIndex, &sequence,
                                          &triggered, 0),
                  c.result);
        EXPECT_TRUE(analog.empty());
        EXPECT_TRUE(digital.empty());
        EXPECT_EQ(frameIndex, c.frameIndex);
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_EQ(triggered, 77);
    }
    // Null data returns -3 even when the length is valid.
    EXPECT_EQ(codec.parseSamplePacket(nullptr, 3008, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -3);
}

TEST(AccessoryProtocolQelt2, UnusableCalibrationNeverYieldsInfiniteVolts)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Calibration rangeZero;
        // What range 0 converts code 100 to, and the trigger code of 1 V.
        float volts;
        int levelCode;
    };
    // Each case gives range 0 of both channels an unusable slope or offset; only the zero slope
    // keeps a nonzero result, the offset of -1 V.
    const Case cases[] = {
        {"zero slope", {0.0f, -1.0f}, -1.0f, 0},
        {"infinite slope", {inf, 0.0f}, 0.0f, 0},
        {"NaN slope", {nan, 1.0f}, 0.0f, 0},
        {"infinite offset", {0.07f, -inf}, 0.0f, 0},
        {"slope too large for the top code", {3e38f, 0.0f}, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calibration a[6];
        Calibration b[6];
        std::copy(std::begin(kDemo2A), std::end(kDemo2A), a);
        std::copy(std::begin(kDemo2B), std::end(kDemo2B), b);
        a[0] = c.rangeZero;
        b[0] = c.rangeZero;
        const std::vector<uint8_t> info = acqtest::makeQelt2InfoPacket(8, a, b);
        AccessoryProtocolQelt2 codec;
        auto state = std::make_unique<ScopeState>();
        DeviceInfo deviceInfo;
        ASSERT_EQ(codec.parseInfoPacket(info.data(), info.size(), &deviceInfo), 0);
        state->deviceInfo = deviceInfo;
        // Even with unusable calibration, every volts pair the parser derives stays finite.
        for (const std::vector<float>& clip : deviceInfo.calibration) {
            for (float limit : clip) {
                EXPECT_TRUE(std::isfinite(limit));
            }
        }

        // Every sample uses the top 10-bit code, 1023, on both channels.
        const std::vector<uint16_t> codes(1000, 1023);
        const std::vector<uint8_t> lines(1000, 0);
        const std::vector<uint8_t> packet = acqtest::makeQelt2SamplePacket(codes, codes, lines, 0, 0x02);
        std::vector<std::vector<float>> analog;
        ASSERT_EQ(codec.parseSamplePacket(packet.data(), packet.size(), &analog, nullptr, nullptr, nullptr, nullptr, 0),
                  0);
        for (const std::vector<float>& channel : analog) {
            for (float v : channel) {
                ASSERT_TRUE(std::isfinite(v));
                ASSERT_EQ(v, c.volts);
            }
        }

        uint8_t config[28];
        ASSERT_EQ(codec.buildConfigPacket(config, sizeof(config), state.get()), 28);
        EXPECT_EQ(config[16] * 256 + config[17], c.levelCode);

        std::vector<uint8_t> demo(3008);
        // The synthesized demo packet is 3008 bytes, and with this calibration every byte after
        // the 8-byte header is zero.
        ASSERT_EQ(codec.synthesizeDemoSamplePacket(demo.data(), demo.size(), state.get(), 0, 0.0f), 3008);
        for (size_t i = 8; i < demo.size(); ++i) {
            ASSERT_EQ(demo[i], 0) << i;
        }
    }
}
