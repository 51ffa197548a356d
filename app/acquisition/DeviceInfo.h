// Identity and display tables of the connected or demo device, as its codec decoded the information packet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DeviceInfo
{
    // 1 first generation; 4, 5, 8 second generation.
    uint8_t productId = 0;
    // The last two are the analog and digital channel counts as the codec reports them.
    uint8_t identityBytes[7] = {};
    std::string versionText;
    std::string versionText2;
    uint8_t infoFlag = 0;
    uint8_t infoByte = 0;
    int32_t infoWord = 0;
    uint8_t packetsPerFrame = 1;
    int32_t samplesPerFrame = 240;
    // One roll-mode screen; roll buffers hold up to twice as many.
    int32_t rollDisplaySamples = 240;
    int32_t analogChannelCount = 1;
    uint8_t infoEnabled = 0;
    // Seconds of signal per sample packet in the demo clock and the data-log time stamps.
    float packetInterval = 0.1f;
    // Seconds per division for each timebase index, slowest first.
    std::vector<float> timePerDivisionTable;
    // Timebase indexes below it are in roll mode; negative: never.
    int32_t rollThresholdIndex = -1;
    // Time/div index that roll-mode decimation refers to; negative: no decimation.
    int32_t rollReferenceIndex = -1;
    // Timebase indexes at or above it show interpolated traces; negative: never.
    int32_t interpolationThresholdIndex = -1;
    // Index at which one frame fills the screen; negative: always the whole frame.
    int32_t fullFrameTimebaseIndex = -1;
    std::vector<float> voltsPerDivisionTable;
    // Per analog channel (A, then B where the device has it), for each range k the pair (smaller, larger) of
    // the volts that the lowest and the highest usable sample code convert to.
    std::vector<std::vector<float>> calibration;
};
