// The packet codec of one accessory generation: packet lengths, parsing of device packets, the host's commands,
// the demo device's packets and the device description. Every operation checks its inputs before it writes
// anything and answers with the result codes below; bytes from the device are never read past their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScopeState;
struct DeviceInfo;

// Byte 1 of a second-generation packet; bits 5-7 of byte 1 in the first generation.
enum class PacketType : uint8_t {
    Samples = 1,
    Configuration = 2,
    Information = 3,
    Stop = 5,
    Status = 8,
};

constexpr uint8_t kPacketSync = 0xAA;

// getPacketLength: wait for more bytes / unknown type / no sync byte.
constexpr int32_t kPacketIncomplete = -1;
constexpr int32_t kPacketUnknownType = -2;
constexpr int32_t kPacketNoSync = -3;
// Parsers.
constexpr int32_t kParseBadSync = -1;
constexpr int32_t kParseTooShort = -2;
constexpr int32_t kParseNoPacket = -3;
constexpr int32_t kParseOtherType = -4;
constexpr int32_t kParseUnsupported = -99;
// Builders and copies: no buffer, too small, or not in this generation.
constexpr int32_t kBuildFailed = -1;

// Checks a packet of at least minimumLength bytes that starts with the sync byte and whose type, read with
// readType once the length is known, is expectedType: 0, or the first kParse… code that applies.
int32_t checkPacketHeader(const uint8_t* bytes, size_t length, size_t minimumLength, uint8_t expectedType,
                          uint8_t (*readType)(const uint8_t* bytes));

bool isFirstGenerationProduct(uint8_t productId);
bool isSecondGenerationProduct(uint8_t productId);

// Threads: builders and demo operations run on the control thread, parsers on whichever thread delivers the
// bytes; one codec is used by one thread at a time. The scope state passed in is kept stable by the caller.
class AccessoryProtocol
{
public:
    virtual ~AccessoryProtocol() = default;

    // Length of the packet at bytes once all of it is available; kPacketIncomplete while it is not.
    virtual int32_t getPacketLength(const uint8_t* bytes, size_t available) const = 0;
    // True when each frame is requested with its own acquire packet and no stop command exists.
    virtual bool isPolled() const = 0;
    virtual int32_t getPacketsPerFrame() const = 0;
    // Refills the codec's record from an information packet and, when info is given, fills all of it.
    virtual int32_t parseInfoPacket(const uint8_t* bytes, size_t length, DeviceInfo* info) = 0;
    virtual int32_t parseConfigAck(const uint8_t* bytes, size_t length) const = 0;
    virtual int32_t buildConfigPacket(uint8_t* buffer, size_t capacity, const ScopeState* state) = 0;
    virtual int32_t getConfigPacketSize() const = 0;
    virtual bool expectsConfigAck() const = 0;
    // Fills one volt list per analog channel and one digital list (bit n = line D(n+1)), replacing what the
    // lists held and reusing their storage; any output may be absent. frameIndex 255 marks a packet without
    // samples, whose lists are left as they were. Nothing is changed on failure.
    virtual int32_t parseSamplePacket(const uint8_t* bytes, size_t length, std::vector<std::vector<float>>* analog,
                                      std::vector<std::vector<uint8_t>>* digital, uint8_t* frameIndex,
                                      int16_t* sequence, uint8_t* triggered, int32_t rangeIndexA) const = 0;
    virtual int32_t buildAcquirePacket(uint8_t* buffer, size_t capacity) const = 0;
    virtual int32_t getAcquirePacketSize() const = 0;
    virtual int32_t parseStopAck(const uint8_t* bytes, size_t length) const = 0;
    virtual int32_t buildStopPacket(uint8_t* buffer, size_t capacity) const = 0;
    virtual int32_t getStopPacketSize() const = 0;
    virtual bool expectsStopAck() const = 0;
    virtual int32_t parseStatusReply(const uint8_t* bytes, size_t length) = 0;
    virtual int32_t buildJtagTogglePacket(uint8_t* buffer, size_t capacity) const = 0;
    virtual int32_t getJtagTogglePacketSize() const = 0;
    virtual int32_t copyDemoInfoPacket(uint8_t* buffer, size_t capacity) const = 0;
    virtual int32_t getDemoInfoPacketSize() const = 0;
    // One sample packet of the demo device; counter is the packet's index within its frame, demoTime the demo
    // clock in seconds.
    virtual int32_t synthesizeDemoSamplePacket(uint8_t* buffer, size_t capacity, const ScopeState* state,
                                               uint8_t counter, double demoTime) const = 0;
    virtual int32_t getDemoSamplePacketSize() const = 0;
    // Undo the interleaving of a frame's packets: samples holds the packets' samples in arrival order, order the
    // packets' frame indexes in the same order. Positions no packet maps to are set to 0.
    virtual bool reorderAnalogSamples(float* samples, size_t count, const uint8_t* order, size_t orderCount) const;
    virtual bool reorderDigitalSamples(uint8_t* samples, size_t count, const uint8_t* order, size_t orderCount) const;
    // Puts one packet's count samples where the reorder above puts them in a frame of packetsPerFrame packets of
    // count samples each, the frame holding count × packetsPerFrame samples; false, writing nothing, for a frame
    // index outside the frame or a missing list.
    virtual bool placeAnalogSamples(float* frame, size_t packetsPerFrame, const float* samples, size_t count,
                                    uint8_t frameIndex) const;
    virtual bool placeDigitalSamples(uint8_t* frame, size_t packetsPerFrame, const uint8_t* samples, size_t count,
                                     uint8_t frameIndex) const;
    virtual std::string getDeviceInfoText() const = 0;
};

// Reading and writing the packets' multi-byte fields.
uint16_t readUint16LE(const uint8_t* bytes);
int32_t readInt32LE(const uint8_t* bytes);
float readFloatBE(const uint8_t* bytes);
void writeUint16BE(uint8_t* bytes, uint16_t value);
void writeUint32BE(uint8_t* bytes, uint32_t value);
void writeFloatBE(uint8_t* bytes, float value);

// Lowercase hexadecimal, two digits per byte.
std::string hexBytes(const uint8_t* bytes, size_t count);
// "%.8f" in the C locale.
std::string formatEightDecimals(float value);

// A calibration pair (volts = slope × code + offset) fit to convert every sample code to finite volts.
bool isFiniteCalibration(float slope, float offset);
// The pair at index of two conversion lists, or (0, 0), which converts every code to 0 V, when there is none.
void calibrationPairAt(const std::vector<float>& slopes, const std::vector<float>& offsets, size_t index, float* slope,
                       float* offset);
// A configuration index clamped into count entries: -1 gives 0; any other negative index, and any index past the
// end, gives the last one.
size_t clampConfigIndex(int32_t index, size_t count);
// Rounds a count of samples toward zero into 0 … 4294967295; NaN counts as 0.
uint32_t clampSampleCount(float count);
// The device code of an analog trigger level (clamped to 0 … 255, up on a rising edge, down on a falling one),
// or 0 when the pair cannot convert the level.
uint16_t triggerLevelCode(float level, float slope, float offset, bool rising);
