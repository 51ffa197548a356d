// Turns the byte stream of the accessory (or of the demo device) into events: buffers the bytes, finds packets at
// the sync byte, chooses the codec from the information packet, advances the control machine on
// acknowledgements and hands decoded samples to the frame store.
#pragma once

#include "app/acquisition/ControlRecord.h"
#include "app/acquisition/FrameStore.h"

#include <cstddef>
#include <cstdint>

class ScopeState;

// Threads: runs on the I/O thread while a device is open and on the control thread in demo mode; the control
// object's lock keeps it on one thread at a time.
class InboundPacketHandler
{
public:
    InboundPacketHandler(ControlRecord& record, ScopeState& state, MicrosecondClock clock);

    // Appends the bytes to the receive buffer and handles every whole packet in it; a partial packet waits for
    // its rest. Null bytes or a count below 1 are ignored.
    // I/O thread or control thread
    void receive(const uint8_t* bytes, int32_t count);

private:
    void append(const uint8_t* bytes, size_t count);
    // Handles the whole packet of length bytes at packet; returns how far parsing moves on.
    size_t dispatch(uint8_t type, const uint8_t* packet, size_t length);
    void handleInformation(const uint8_t* packet, size_t length);
    void handleSamples(const uint8_t* packet, size_t length);
    // The packet's sequence number as a count that goes on past the device counter's 16-bit wrap, or -1.
    int32_t trackSequence(int16_t sequence, int64_t nowMs);

    ControlRecord& _record;
    ScopeState& _state;
    MicrosecondClock _clock;
    FrameStore _frameStore;
    // The latest sample packet decoded; its lists keep their storage for the next packet.
    DecodedSamplePacket _decoded;
};
