// Drives one packet codec with arbitrary device bytes and arbitrary stored settings. Every length the codec
// answers is trusted only as far as the bytes present; every decoded volt must be finite.
#pragma once

#include "app/acquisition/AccessoryProtocol.h"
#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/ScopeSettings.h"
#include "app/acquisition/ScopeState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace acqfuzz {

inline void requireFinite(const std::vector<std::vector<float>>& analog)
{
    for (const std::vector<float>& channel : analog) {
        for (float volts : channel) {
            if (!std::isfinite(volts)) {
                __builtin_trap();
            }
        }
    }
}

// Feeds the bytes through the codec the way the inbound handler frames them.
inline void frameStream(AccessoryProtocol& codec, const uint8_t* data, size_t size, ScopeState& state)
{
    size_t position = 0;
    while (position < size) {
        const uint8_t* packet = data + position;
        const size_t available = size - position;
        const int32_t length = codec.getPacketLength(packet, available);
        if (length == kPacketIncomplete) {
            break;
        }
        if (length < 0) {
            position += 1;
            continue;
        }
        if (static_cast<size_t>(length) > available) {
            __builtin_trap();
        }
        // Each parser sees exactly the packet, in a buffer of its own size, so any over-read is caught.
        const std::vector<uint8_t> exact(packet, packet + length);
        DeviceInfo info;
        if (codec.parseInfoPacket(exact.data(), exact.size(), &info) == 0) {
            state.deviceInfo = info;
        }
        codec.parseConfigAck(exact.data(), exact.size());
        codec.parseStopAck(exact.data(), exact.size());
        codec.parseStatusReply(exact.data(), exact.size());
        std::vector<std::vector<float>> analog;
        std::vector<std::vector<uint8_t>> digital;
        uint8_t frameIndex = 0;
        int16_t sequence = 0;
        uint8_t triggered = 0;
        const int32_t range = exact.size() > 2 ? static_cast<int8_t>(exact[2]) : 0;
        if (codec.parseSamplePacket(exact.data(), exact.size(), &analog, &digital, &frameIndex, &sequence, &triggered,
                                    range) == 0) {
            requireFinite(analog);
        }
        position += static_cast<size_t>(length);
    }
}

template <typename Codec> int fuzzAccessoryProtocol(const uint8_t* data, size_t size)
{
    Codec codec;
    auto state = std::make_unique<ScopeState>();

    // The input's head overwrites the stored settings the builders read, as a garbage stored image would.
    size_t used = 0;
    auto take = [&](auto& record) {
        if (size - used >= sizeof(record)) {
            loadRecordImage(record, data + used, sizeof(record));
            used += sizeof(record);
        }
    };
    take(state->common);
    take(state->demo);
    take(state->channelA);

    // Either the codec's own demo device or whatever the bytes claim to be.
    std::vector<uint8_t> demoInfo(static_cast<size_t>(codec.getDemoInfoPacketSize()));
    if (size > 0 && (data[0] & 1) != 0 && codec.copyDemoInfoPacket(demoInfo.data(), demoInfo.size()) > 0) {
        codec.parseInfoPacket(demoInfo.data(), demoInfo.size(), &state->deviceInfo);
    }
    frameStream(codec, data + used, size - used, *state);

    // Whole-input calls: parsers must refuse whatever they cannot hold.
    std::vector<uint8_t> whole(data, data + size);
    std::vector<std::vector<float>> analog;
    codec.parseSamplePacket(whole.data(), whole.size(), &analog, nullptr, nullptr, nullptr, nullptr, -1);
    requireFinite(analog);

    std::vector<uint8_t> config(static_cast<size_t>(codec.getConfigPacketSize()));
    codec.buildConfigPacket(config.data(), config.size(), state.get());
    std::vector<uint8_t> demo(static_cast<size_t>(codec.getDemoSamplePacketSize()));
    const uint8_t counter = size > 1 ? static_cast<uint8_t>(data[1] % 8) : 0;
    const float demoTime = size > 2 ? static_cast<float>(data[2]) * 0.1f : 0.0f;
    if (codec.synthesizeDemoSamplePacket(demo.data(), demo.size(), state.get(), counter, demoTime) > 0) {
        analog.clear();
        if (codec.parseSamplePacket(demo.data(), demo.size(), &analog, nullptr, nullptr, nullptr, nullptr,
                                    state->common.rangeIndexA) == 0) {
            requireFinite(analog);
        }
    }
    return 0;
}

} // namespace acqfuzz
