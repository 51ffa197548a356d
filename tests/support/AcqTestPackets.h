// Device packets written byte by byte from the protocol's field tables, independently of the codecs, and scope
// states identified by a codec's demo information packet.
#pragma once

#include "app/acquisition/AccessoryProtocol.h"
#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/ScopeState.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace acqtest {

inline void putFloatBE(std::vector<uint8_t>& packet, size_t offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    packet.at(offset) = static_cast<uint8_t>(bits >> 24);
    packet.at(offset + 1) = static_cast<uint8_t>(bits >> 16);
    packet.at(offset + 2) = static_cast<uint8_t>(bits >> 8);
    packet.at(offset + 3) = static_cast<uint8_t>(bits);
}

inline uint32_t getUint32BE(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

// The demo devices' calibration, as the protocol tables give it.
struct Calibration
{
    float slope;
    float offset;
};
inline const Calibration kDemo2A[6] = {{0.0730593577f, -7.08675766f},   {0.0400519967f, -3.88640523f},
                                       {0.019335052f, -1.87550008f},    {0.00769447209f, -0.746363819f},
                                       {0.00381658832f, -0.370033503f}, {0.001897607f, -0.239470407f}};
inline const Calibration kDemo2B[6] = {{0.0729793832f, -7.08177376f},   {0.0387164727f, -3.76533175f},
                                       {0.0192938875f, -1.8769865f},    {0.00766582228f, -0.735918939f},
                                       {0.00381593732f, -0.374068707f}, {0.00188322098f, -0.236212403f}};
inline const Calibration kDemo1[8] = {{0.0833333358f, -7.91633368f},
                                      {0.0416666679f, -3.9584167f},
                                      {0.0208105948f, -1.89380574f},
                                      {0.00830013305f, -0.794887125f},
                                      {0.0041612722f, -0.378667444f},
                                      {0.00214367383f, -0.180150062f},
                                      {0.0f, 0.0f},
                                      {0.0f, 0.0f}};

// A 188-byte second-generation information packet with the given calibration of both channels.
inline std::vector<uint8_t> makeQelt2InfoPacket(uint8_t product, const Calibration (&a)[6], const Calibration (&b)[6])
{
    std::vector<uint8_t> packet(188, 0);
    packet[0] = 0xAA;
    packet[1] = 3;
    packet[2] = product;
    for (size_t k = 0; k < 6; ++k) {
        putFloatBE(packet, 44 + 12 * k, a[k].slope);
        putFloatBE(packet, 48 + 12 * k, a[k].offset);
        putFloatBE(packet, 116 + 12 * k, b[k].slope);
        putFloatBE(packet, 120 + 12 * k, b[k].offset);
    }
    return packet;
}

// A 104-byte first-generation information packet with the given calibration of its eight ranges.
inline std::vector<uint8_t> makeQeltInfoPacket(const Calibration (&ranges)[8])
{
    std::vector<uint8_t> packet(104, 0);
    packet[0] = 0xAA;
    packet[1] = 0x60;
    packet[2] = 1;
    for (size_t k = 0; k < 8; ++k) {
        putFloatBE(packet, 8 + 12 * k, ranges[k].slope);
        putFloatBE(packet, 12 + 12 * k, ranges[k].offset);
    }
    return packet;
}

// A 3008-byte second-generation sample packet: 10-bit codes of A and B and four digital lines per sample.
inline std::vector<uint8_t> makeQelt2SamplePacket(const std::vector<uint16_t>& codesA,
                                                  const std::vector<uint16_t>& codesB,
                                                  const std::vector<uint8_t>& lines, int16_t sequence, uint8_t flags)
{
    std::vector<uint8_t> packet(3008, 0);
    packet[0] = 0xAA;
    packet[1] = 1;
    packet[4] = static_cast<uint8_t>(static_cast<uint16_t>(sequence) & 0xFF);
    packet[5] = static_cast<uint8_t>(static_cast<uint16_t>(sequence) >> 8);
    packet[6] = flags;
    for (size_t i = 0; i < 1000; ++i) {
        const uint16_t a = codesA.at(i);
        const uint16_t b = codesB.at(i);
        packet[8 + 3 * i] = static_cast<uint8_t>(a >> 2);
        packet[9 + 3 * i] = static_cast<uint8_t>(((a & 0x3) << 6) | (b >> 4));
        packet[10 + 3 * i] = static_cast<uint8_t>(((b & 0xF) << 4) | (lines.at(i) & 0xF));
    }
    return packet;
}

// A 62-byte first-generation sample packet.
inline std::vector<uint8_t> makeQeltSamplePacket(uint8_t frameIndex, bool triggered, const std::vector<uint8_t>& codes,
                                                 const std::vector<uint8_t>& lines)
{
    std::vector<uint8_t> packet(62, 0);
    packet[0] = 0xAA;
    packet[1] = static_cast<uint8_t>(0x20 | (triggered ? 0x10 : 0) | (frameIndex & 0x0F));
    for (size_t j = 0; j < 40; ++j) {
        packet[2 + j] = codes.at(j);
        packet[42 + j / 2] |= static_cast<uint8_t>((lines.at(j) & 0xF) << (j % 2 == 0 ? 0 : 4));
    }
    return packet;
}

// The codec identifies itself from its own demo information packet, and the state takes the device's tables.
inline void identifyWithDemoPacket(AccessoryProtocol& codec, ScopeState& state)
{
    std::vector<uint8_t> packet(static_cast<size_t>(codec.getDemoInfoPacketSize()));
    codec.copyDemoInfoPacket(packet.data(), packet.size());
    DeviceInfo info;
    codec.parseInfoPacket(packet.data(), packet.size(), &info);
    state.deviceInfo = info;
}

} // namespace acqtest
