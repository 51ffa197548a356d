// The packet codec of the first accessory generation: one analog channel of 8-bit codes and four digital lines;
// each acquire request is answered by one frame of 240 samples in six interleaved 62-byte packets.
#pragma once

#include "app/acquisition/AccessoryProtocol.h"

#include <memory>

// Byte lengths of each packet kind; the config acknowledgement and the acquire request share one
// length of three bytes.
class AccessoryProtocolQelt : public AccessoryProtocol
{
public:
    static constexpr int32_t kInfoPacketSize = 104;
    static constexpr int32_t kSamplePacketSize = 62;
    static constexpr int32_t kConfigPacketSize = 32;
    static constexpr int32_t kAcquirePacketSize = 3;
    static constexpr int32_t kConfigAckSize = 3;
    // The frame length follows from these two: 40 samples × 6 packets = 240 samples. The frame
    // length is reported per frame through getPacketsPerFrame.
    static constexpr int32_t kSamplesPerPacket = 40;
    static constexpr int32_t kPacketsPerFrame = 6;
    static constexpr int kConversionCount = 8;
    static constexpr int kRangeCount = 6;
    // These counts size the two tables of DeviceRecord. kTimebaseCount (18) matches the entries of
    // codecTimeTable, and kRangeCount (6) matches the entries of codecRangeTable.
    static constexpr int kTimebaseCount = 18;

    // What the information packet tells about the device, with the codec's own tables.
    struct DeviceRecord
    {
        uint8_t productId = 0;
        uint8_t versionNumber = 0;
        uint8_t candidate = 0;
        uint8_t analogCount = 0;
        uint8_t digitalCount = 0;
        uint8_t megaSamplesPerSecond = 0;
        std::vector<float> slopes;
        std::vector<float> offsets;
        // Time per division in seconds, with index 0 the slowest at 1 s. Each decade steps through
        // 1, 0.4 and 0.2, down to 0.000002 s at index 17.
        float codecTimeTable[kTimebaseCount] = {1.0f,    0.4f,     0.2f,     0.1f,     0.04f,     0.02f,
                                                0.01f,   0.004f,   0.002f,   0.001f,   0.0004f,   0.0002f,
                                                0.0001f, 0.00004f, 0.00002f, 0.00001f, 0.000004f, 0.000002f};
        // Volts per division, with index 0 the widest at 2 V, falling in 2, 1, 0.5 steps to 0.05 V
        // at index 5.
        float codecRangeTable[kRangeCount] = {2.0f, 1.0f, 0.5f, 0.2f, 0.1f, 0.05f};
    };

    AccessoryProtocolQelt();
    ~AccessoryProtocolQelt() override;

    int32_t getPacketLength(const uint8_t* bytes, size_t available) const override;
    // Polled: each frame is asked for with an acquire request of kAcquirePacketSize bytes built by
    // buildAcquirePacket.
    bool isPolled() const override { return true; }
    int32_t getPacketsPerFrame() const override { return kPacketsPerFrame; }
    int32_t parseInfoPacket(const uint8_t* bytes, size_t length, DeviceInfo* info) override;
    int32_t parseConfigAck(const uint8_t* bytes, size_t length) const override;
    // Non-const, unlike the builders below, so it may change the codec's own record.
    int32_t buildConfigPacket(uint8_t* buffer, size_t capacity, const ScopeState* state) override;
    int32_t getConfigPacketSize() const override { return kConfigPacketSize; }
    bool expectsConfigAck() const override { return true; }
    int32_t parseSamplePacket(const uint8_t* bytes, size_t length, std::vector<std::vector<float>>* analog,
                              std::vector<std::vector<uint8_t>>* digital, uint8_t* frameIndex, int16_t* sequence,
                              uint8_t* triggered, int32_t rangeIndexA) const override;
    int32_t buildAcquirePacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getAcquirePacketSize() const override { return kAcquirePacketSize; }
    // The first generation has no stop, status or JTAG packets.
    int32_t parseStopAck(const uint8_t* bytes, size_t length) const override;
    int32_t buildStopPacket(uint8_t* buffer, size_t capacity) const override;
    // A zero-byte stop packet together with expectsStopAck returning false means there is nothing
    // to send or wait for when stopping.
    int32_t getStopPacketSize() const override { return 0; }
    bool expectsStopAck() const override { return false; }
    int32_t parseStatusReply(const uint8_t* bytes, size_t length) override;
    int32_t buildJtagTogglePacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getJtagTogglePacketSize() const override { return 0; }
    int32_t copyDemoInfoPacket(uint8_t* buffer, size_t capacity) const override;
    int32_t getDemoInfoPacketSize() const override { return kInfoPacketSize; }
    int32_t synthesizeDemoSamplePacket(uint8_t* buffer, size_t capacity, const ScopeState* state, uint8_t counter,
                                       double demoTime) const override;
    int32_t getDemoSamplePacketSize() const override { return kSamplePacketSize; }
    std::string getDeviceInfoText() const override;

private:
    // Device state owned by the codec and held on the heap; the destructor is declared out of line
    // above.
    std::unique_ptr<DeviceRecord> _record;
};
