// The packet codec of the second accessory generation: two analog channels of 10-bit codes and four digital
// lines, 1000 samples per frame in one streamed 3008-byte packet.
#pragma once

#include "app/acquisition/AccessoryProtocol.h"

#include <memory>

// Owns its DeviceRecord through _record, so the implicit copy operations are deleted and a codec
// can only be moved or handed on by pointer.
class AccessoryProtocolQelt2 : public AccessoryProtocol
{
public:
    // Also the size of the demo information packet that copyDemoInfoPacket fills, per
    // getDemoInfoPacketSize.
    static constexpr int32_t kInfoPacketSize = 188;
    static constexpr int32_t kSamplePacketSize = 3008;
    static constexpr int32_t kConfigPacketSize = 28;
    // One size for the acquire, stop and JTAG-toggle packets, as the three get*PacketSize
    // overrides return it.
    static constexpr int32_t kCommandPacketSize = 4;
    // getPacketsPerFrame returns 1, so a single sample packet of this many samples per channel
    // makes a whole frame.
    static constexpr int32_t kSamplesPerPacket = 1000;
    static constexpr int kRangeCount = 6;
    static constexpr int kTimebaseCount = 24;

    // What the information packet tells about the device, with the codec's own tables.
    struct DeviceRecord
    {
        uint8_t productId = 0;
        uint8_t versionNumber = 0;
        uint8_t candidate = 0;
        uint8_t tested = 0;
        uint8_t fpgaProtocol = 0;
        uint8_t fpgaVersion = 0;
        uint8_t analogCount = 0;
        uint8_t digitalCount = 0;
        uint8_t megaSamplesPerSecond = 0;
        int32_t errorCode = 0;
        uint8_t siliconId[17] = {};
        uint8_t testHardware = 0;
        uint8_t jtagStatus = 0;
        uint8_t fpgaTraceId[8] = {};
        // The four calibration lists start empty; nothing in the record fixes their lengths.
        std::vector<float> slopesA;
        std::vector<float> slopesB;
        std::vector<float> offsetsA;
        std::vector<float> offsetsB;
        uint8_t configSequence = 0;
        uint8_t ackConfig = 1;
        uint8_t ackStop = 1;
        // Ordered from slowest to fastest in a 10, 4, 2, 1 pattern per decade, so a larger index
        // means a shorter time; kTimebaseCount entries.
        float codecTimeTable[kTimebaseCount] = {10.0f,    4.0f,      2.0f,      1.0f,      0.4f,       0.2f,
                                                0.1f,     0.04f,     0.02f,     0.01f,     0.004f,     0.002f,
                                                0.001f,   0.0004f,   0.0002f,   0.0001f,   0.00004f,   0.00002f,
                                                0.00001f, 0.000004f, 0.000002f, 0.000001f, 0.0000004f, 0.0000002f};
        // Index 0 is the widest range and each later entry is smaller, from 2.0 down to 0.05.
        float codecRangeTable[kRangeCount] = {2.0f, 1.0f, 0.5f, 0.2f, 0.1f, 0.05f};
        int32_t rollThresholdIndex = 0;
        int32_t rollReferenceIndex = 0;
        // Starts below kTimebaseCount (21 against 24); the record keeps both values.
        int32_t hardwareTimebaseCount = 21;
    };

    AccessoryProtocolQelt2();
    ~AccessoryProtocolQelt2() override;

    int32_t getPacketLength(const uint8_t* bytes, size_t available) const override;
    bool isPolled() const override { return false; }
    int32_t getPacketsPerFrame() const override { return 1; }
    int32_t parseInfoPacket(const uint8_t* bytes, size_t length, DeviceInfo* info) override;
    int32_t parseConfigAck(const uint8_t* bytes, size_t length) const override;
    int32_t buildConfigPacket(uint8_t* buffer, size_t capacity, const ScopeState* state) override;
    int32_t getConfigPacketSize() const override { return kConfigPacketSize; }
    bool expectsConfigAck() const override;
    // Takes only channel A's range index, so the conversion of every analog channel in the packet
    // is given that one range.
    int32_t parseSamplePacket(const uint8_t* bytes, size_t length, std::vector<std::vector<float>>* analog,
                              std::vector<std::vector<uint8_t>>* digital, uint8_t* frameIndex, int16_t* sequence,
                              uint8_t* triggered, int32_t rangeIndexA) const override;
    int32_t buildAcquirePacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getAcquirePacketSize() const override { return kCommandPacketSize; }
    int32_t parseStopAck(const uint8_t* bytes, size_t length) const override;
    int32_t buildStopPacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getStopPacketSize() const override { return kCommandPacketSize; }
    bool expectsStopAck() const override;
    int32_t parseStatusReply(const uint8_t* bytes, size_t length) override;
    int32_t buildJtagTogglePacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getJtagTogglePacketSize() const override { return kCommandPacketSize; }
    int32_t copyDemoInfoPacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getDemoInfoPacketSize() const override { return kInfoPacketSize; }
    int32_t synthesizeDemoSamplePacket(uint8_t* buffer, size_t capacity, const ScopeState* state, uint8_t counter,
                                       double demoTime) const override;
    int32_t getDemoSamplePacketSize() const override { return kSamplePacketSize; }
    std::string getDeviceInfoText() const override;

private:
    // Take the packet type as a parameter, so one routine can serve several kinds of reply or
    // command.
    int32_t parseReply(const uint8_t* bytes, size_t length, PacketType type) const;
    int32_t buildCommand(uint8_t* buffer, size_t capacity, PacketType type, const char* operation) const;

    std::unique_ptr<DeviceRecord> _record;
};
