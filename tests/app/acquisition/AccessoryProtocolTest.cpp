/*
 * Checks behaviour that both codecs share through the AccessoryProtocol base. This covers
 * measuring the packet at the head of a byte stream, putting an interleaved frame's samples back
 * in order, placing one packet's samples as it arrives, and choosing the generation from a product
 * id. getPacketLength returns the full length once enough bytes are present, -1 while more are
 * needed, -2 for an unknown type and -3 without the sync byte. Reordering and placement are
 * checked to agree, so a frame comes out the same whether it is rebuilt at once or packet by
 * packet.
 */
#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace {

// Pads head with zeros up to total bytes. A total below the head's size keeps the head whole.
std::vector<uint8_t> bytesOf(std::initializer_list<uint8_t> head, size_t total)
{
    std::vector<uint8_t> bytes(head);
    bytes.resize(std::max(total, bytes.size()), 0);
    return bytes;
}

} // namespace

TEST(AccessoryProtocol, PacketLengthsOfBothGenerations)
{
    struct Case
    {
        const char* name;
        bool firstGeneration;
        std::vector<uint8_t> bytes;
        int32_t length;
    };
    // The second generation reads the type straight from byte 1 (1 samples, 2 and 5
    // acknowledgements, 3 information, 8 status reply). The first reads only the top three bits,
    // so 0x35 is the sample type, with the index and triggered flag in the low five bits. Bytes
    // beyond one packet are ignored.
    const Case cases[] = {
        {"2: nothing", false, {}, -1},
        {"2: sync alone", false, {0xAA}, -1},
        {"2: no sync", false, {0x55, 0x01}, -3},
        {"2: unknown type 7", false, {0xAA, 0x07}, -2},
        {"2: unknown type 0", false, {0xAA, 0x00}, -2},
        {"2: type 4", false, {0xAA, 0x04}, -2},
        {"2: samples", false, bytesOf({0xAA, 0x01}, 3008), 3008},
        {"2: samples one short", false, bytesOf({0xAA, 0x01}, 3007), -1},
        {"2: samples with more behind", false, bytesOf({0xAA, 0x01}, 5000), 3008},
        {"2: configuration ack", false, {0xAA, 0x02, 0x04, 0x00}, 4},
        {"2: stop ack", false, {0xAA, 0x05, 0x04, 0x00}, 4},
        {"2: status reply", false, {0xAA, 0x08, 0x01, 0x00}, 4},
        {"2: reply short", false, {0xAA, 0x08, 0x01}, -1},
        {"2: information", false, bytesOf({0xAA, 0x03}, 188), 188},
        {"2: information short", false, bytesOf({0xAA, 0x03}, 187), -1},
        {"2: first-generation info type", false, bytesOf({0xAA, 0x61}, 104), -2},
        {"1: nothing", true, {}, -1},
        {"1: sync alone", true, {0xAA}, -1},
        {"1: no sync", true, {0x55, 0x35}, -3},
        {"1: samples, index 5, triggered", true, bytesOf({0xAA, 0x35}, 62), 62},
        {"1: samples short", true, bytesOf({0xAA, 0x20}, 61), -1},
        {"1: configuration ack", true, {0xAA, 0x45, 0x00}, 3},
        {"1: information", true, bytesOf({0xAA, 0x61}, 104), 104},
        {"1: information short", true, bytesOf({0xAA, 0x7F}, 103), -1},
        {"1: type 4", true, {0xAA, 0x9F}, -2},
        {"1: type 0", true, {0xAA, 0x03}, -2},
        {"1: type 7", true, {0xAA, 0xE0}, -2},
    };
    const AccessoryProtocolQelt first;
    const AccessoryProtocolQelt2 second;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cast gives both branches of the conditional the base type.
        const AccessoryProtocol& codec = c.firstGeneration ? static_cast<const AccessoryProtocol&>(first) : second;
        // An empty case passes nullptr with length 0, which reads as needing more bytes.
        EXPECT_EQ(codec.getPacketLength(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.length);
    }
}

TEST(AccessoryProtocol, ReorderPutsInterleavedPacketsBackInFrameOrder)
{
    struct Case
    {
        const char* name;
        size_t count;
        std::vector<uint8_t> order;
        bool result;
    };
    const Case cases[] = {
        {"arrival 1 0 2 3 4 5", 240, {1, 0, 2, 3, 4, 5}, true},
        {"arrival 0 2 1 3 4 5", 240, {0, 2, 1, 3, 4, 5}, true},
        {"reversed", 240, {5, 4, 3, 2, 1, 0}, true},
        {"three packets", 30, {2, 0, 1}, true},
        {"a frame longer than the usual ones", 2400, {5, 4, 3, 2, 1, 0}, true},
        {"index equal to n", 240, {0, 1, 6, 3, 4, 5}, false},
        {"one packet leaves the samples", 40, {0}, true},
        {"no packets", 240, {}, false},
        {"no samples", 0, {0, 1}, false},
    };
    AccessoryProtocolQelt2 codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Input position per·i + j holds the frame sample order[i] + j·n, so a correct reorder yields 0, 1, 2, …
        const size_t n = c.order.size();
        std::vector<float> analog(c.count);
        std::vector<uint8_t> digital(c.count);
        // Each of the n packets carries per = count / n samples. With 240 samples over 6 packets,
        // the packet with order 1 fills input positions 0 to 39 with frame samples 1, 7, 13, …
        const size_t per = n == 0 ? 0 : c.count / n;
        // Cases expected to fail skip this fill and get a ramp below instead.
        for (size_t i = 0; i < n && c.result; ++i) {
            for (size_t j = 0; j < per; ++j) {
                analog[per * i + j] = static_cast<float>(c.order[i] + j * n);
                digital[per * i + j] = static_cast<uint8_t>(c.order[i] + j * n);
            }
        }
        // A single packet is already in frame order, and a rejected call must change nothing. Both
        // get a ramp starting at 1000 (7 for the bytes), so untouched contents can be compared
        // afterwards.
        if (!c.result || n == 1) {
            std::iota(analog.begin(), analog.end(), 1000.0f);
            std::iota(digital.begin(), digital.end(), 7);
        }
        const std::vector<float> analogBefore = analog;
        const std::vector<uint8_t> digitalBefore = digital;
        const uint8_t* order = n == 0 ? nullptr : c.order.data();
        // An index equal to the packet count, no packets, or no samples make both reorders return
        // false.
        EXPECT_EQ(codec.reorderAnalogSamples(analog.empty() ? nullptr : analog.data(), c.count, order, n), c.result);
        EXPECT_EQ(codec.reorderDigitalSamples(digital.empty() ? nullptr : digital.data(), c.count, order, n), c.result);
        if (!c.result || n == 1) {
            EXPECT_EQ(analog, analogBefore);
            EXPECT_EQ(digital, digitalBefore);
            continue;
        }
        for (size_t k = 0; k < c.count; ++k) {
            ASSERT_EQ(analog[k], static_cast<float>(k)) << k;
            ASSERT_EQ(digital[k], static_cast<uint8_t>(k)) << k;
        }
    }
}

TEST(AccessoryProtocol, ReorderOfAnIncompleteFrameZeroesUnmappedPositions)
{
    AccessoryProtocolQelt codec;
    // Packet 3 arrived twice and packet 2 never: positions 2, 8, 14, … receive nothing.
    const std::vector<uint8_t> order = {0, 1, 3, 3, 4, 5};
    std::vector<float> samples(240, 9.0f);
    // Duplicates and gaps do not make the reorder fail. It returns true and writes 0 wherever no
    // packet mapped, while duplicated slot 3 keeps the input's 9.0.
    ASSERT_TRUE(codec.reorderAnalogSamples(samples.data(), samples.size(), order.data(), order.size()));
    for (size_t k = 2; k < samples.size(); k += 6) {
        EXPECT_EQ(samples[k], 0.0f) << k;
    }
    EXPECT_EQ(samples[3], 9.0f);

    // A count that is not a multiple of n leaves its tail unmapped.
    std::vector<uint8_t> lines(13, 5);
    // 13 samples over 2 packets give 6 per packet, covering positions 0 to 11, so position 12 is
    // zeroed. The rest comes from the all-5 input.
    const std::vector<uint8_t> two = {1, 0};
    ASSERT_TRUE(codec.reorderDigitalSamples(lines.data(), lines.size(), two.data(), two.size()));
    EXPECT_EQ(lines[12], 0);
    EXPECT_EQ(lines[0], 5);
}

// A packet placed on arrival lands where the reorder of the whole frame puts it; an index outside the frame
// writes nothing.
TEST(AccessoryProtocol, PlacedPacketsMatchTheReorderedFrame)
{
    AccessoryProtocolQelt codec;
    const std::vector<uint8_t> order = {4, 0, 5, 2, 1, 3};
    const size_t per = 7;
    // Seven samples in each of six packets make a 42-sample frame. placed starts at −1 and 255 so
    // that any position left unwritten would stand out.
    std::vector<float> arrived(order.size() * per);
    std::vector<uint8_t> arrivedLines(arrived.size());
    std::vector<float> placed(arrived.size(), -1.0f);
    std::vector<uint8_t> placedLines(arrived.size(), 255);
    for (size_t i = 0; i < order.size(); ++i) {
        std::vector<float> packet(per);
        std::vector<uint8_t> lines(per);
        for (size_t j = 0; j < per; ++j) {
            packet[j] = static_cast<float>(100 * i + j);
            lines[j] = static_cast<uint8_t>(10 * i + j);
        }
        std::copy(packet.begin(), packet.end(), arrived.begin() + static_cast<std::ptrdiff_t>(i * per));
        std::copy(lines.begin(), lines.end(), arrivedLines.begin() + static_cast<std::ptrdiff_t>(i * per));
        // The second argument is the packet count, not the frame length. Sample j of the packet
        // with index order[i] goes to frame position order[i] + 6·j, so the first packet (index 4)
        // puts its sample 1 at position 10.
        ASSERT_TRUE(codec.placeAnalogSamples(placed.data(), order.size(), packet.data(), per, order[i]));
        ASSERT_TRUE(codec.placeDigitalSamples(placedLines.data(), order.size(), lines.data(), per, order[i]));
    }
    ASSERT_TRUE(codec.reorderAnalogSamples(arrived.data(), arrived.size(), order.data(), order.size()));
    ASSERT_TRUE(codec.reorderDigitalSamples(arrivedLines.data(), arrivedLines.size(), order.data(), order.size()));
    EXPECT_EQ(placed, arrived);
    EXPECT_EQ(placedLines, arrivedLines);

    const std::vector<float> before = placed;
    const float one = 5.0f;
    // Index 6 equals the packet count and is rejected, and a null frame with one sample is
    // rejected. Zero samples succeed even with both pointers null. None of the three calls touches
    // placed.
    EXPECT_FALSE(codec.placeAnalogSamples(placed.data(), 6, &one, 1, 6));
    EXPECT_FALSE(codec.placeAnalogSamples(nullptr, 6, &one, 1, 0));
    EXPECT_TRUE(codec.placeAnalogSamples(nullptr, 6, nullptr, 0, 0)) << "no samples to place";
    EXPECT_EQ(placed, before);
}

TEST(AccessoryProtocol, ProductIdsChooseTheGeneration)
{
    // Only product 1 is first generation and only 4, 5 and 8 are second. Every other id of the 256
    // is neither.
    for (int product = 0; product < 256; ++product) {
        SCOPED_TRACE(product);
        EXPECT_EQ(isFirstGenerationProduct(static_cast<uint8_t>(product)), product == 1);
        EXPECT_EQ(isSecondGenerationProduct(static_cast<uint8_t>(product)),
                  product == 4 || product == 5 || product == 8);
    }
}
