/*
 * Reassembles the inbound byte stream into packets and acts on each one. receive appends bytes to
 * the control record's buffer and scans from each sync byte; until a device is identified it skips
 * everything but an information packet, whose product byte chooses the first- or second-generation
 * codec. The codec gives each packet's length, and dispatch then moves the control state on
 * acknowledgements, stores the device information or passes samples on. handleSamples decodes
 * under the scope-state lock, updates the trigger status and the extended sequence count and hands
 * the packet to the frame store; the data-log write and the end of a single shot follow once the
 * lock is released.
 */
#include "app/acquisition/InboundPacketHandler.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// Seconds without a trigger after which the status shows waiting.
constexpr double waitingAfterSeconds = 2.0;
// Seconds without a trigger after which a normal-mode frame counts as timed out.
constexpr double timedOutAfterSeconds = 10.0;

} // namespace

InboundPacketHandler::InboundPacketHandler(ControlRecord& record, ScopeState& state, MicrosecondClock clock)
    : _record(record), _state(state), _clock(clock), _frameStore(record, state, clock)
{
}

void InboundPacketHandler::receive(const uint8_t* bytes, int32_t count)
{
    if (bytes == nullptr || count <= 0) {
        return;
    }
    append(bytes, static_cast<size_t>(count));

    // The pointer is taken after append, which may resize rxBuffer and move its storage.
    uint8_t* buffer = _record.rxBuffer.data();
    size_t pos = 0;
    bool discardAll = false;
    while (pos < _record.rxLength) {
        const void* sync = std::memchr(buffer + pos, kPacketSync, _record.rxLength - pos);
        if (sync == nullptr) {
            // Without a sync byte nothing in the rest can start a packet, so moving pos to the end
            // lets the memmove below drop all of it.
            pos = _record.rxLength;
            break;
        }
        pos = static_cast<size_t>(static_cast<const uint8_t*>(sync) - buffer);
        const size_t remaining = _record.rxLength - pos;
        // The sync, type and following byte are read below, so a tail of fewer than 3 bytes stays
        // in the buffer for the next call.
        if (remaining < 3) {
            break;
        }
        // With UART framing the type is the top three bits of the second byte, e.g. 0x65 gives
        // type 3; otherwise the whole byte is the type.
        const uint8_t type = _record.uartFraming != 0 ? static_cast<uint8_t>(buffer[pos + 1] >> 5) : buffer[pos + 1];
        // Until identified, every sync byte not followed by an information packet is stepped over
        // one byte at a time, and each information packet seen in this state replaces the codec.
        if (_record.identified.load(std::memory_order_relaxed) == 0) {
            if (type != static_cast<uint8_t>(PacketType::Information)) {
                pos += 1;
                continue;
            }
            const uint8_t product = buffer[pos + 2];
            _record.codec.reset();
            if (isFirstGenerationProduct(product)) {
                _record.codec = std::make_unique<AccessoryProtocolQelt>();
            } else if (isSecondGenerationProduct(product)) {
                _record.codec = std::make_unique<AccessoryProtocolQelt2>();
            } else {
                // An unknown product makes the buffered bytes useless: the whole buffer is emptied
                // and receive returns.
                discardAll = true;
                break;
            }
        }
        // Without a codec no length can be computed, so only the sync byte is passed.
        if (_record.codec == nullptr) {
            pos += 1;
            continue;
        }
        // A positive result is the whole packet's length; the negative codes below choose how far
        // to skip, and any other value stops the scan and keeps the bytes from pos on for the next
        // call.
        const int32_t length = _record.codec->getPacketLength(buffer + pos, remaining);
        if (length > 0) {
            // dispatch may return less than length (1 for a stop packet that does not parse), so
            // pos does not always jump over the whole packet.
            pos += dispatch(type, buffer + pos, static_cast<size_t>(length));
        } else if (length == kPacketNoSync) {
            pos += 1;
        } else if (length == kPacketUnknownType) {
            // The type byte is skipped with the sync byte, unless it is itself the sync byte of the next packet.
            pos = std::min(pos + (buffer[pos + 1] == kPacketSync ? 1 : 2), _record.rxLength);
        } else if (length == kParseUnsupported) {
            // The bytes after this packet are dropped as well.
            discardAll = true;
            break;
        } else {
            break;
        }
    }
    if (discardAll) {
        _record.rxLength = 0;
        return;
    }
    // What is left from pos on (a partial packet or an unscanned tail) moves to the front for the
    // next receive.
    std::memmove(buffer, buffer + pos, _record.rxLength - pos);
    _record.rxLength -= pos;
}

void InboundPacketHandler::append(const uint8_t* bytes, size_t count)
{
    // A pending rxReset drops the old bytes before the new ones are added, and is then cleared.
    if (_record.rxReset != 0) {
        _record.rxLength = 0;
        _record.rxReset = 0;
    }
    // The buffer grows to 100 bytes more than needed, e.g. 8000 held plus 400 new in 8192 gives
    // 8500; it never shrinks here.
    if (_record.rxLength + count > _record.rxBuffer.size()) {
        _record.rxBuffer.resize(_record.rxLength + count + 100);
    }
    std::memcpy(_record.rxBuffer.data() + _record.rxLength, bytes, count);
    _record.rxLength += count;
}

size_t InboundPacketHandler::dispatch(uint8_t type, const uint8_t* packet, size_t length)
{
    switch (static_cast<PacketType>(type)) {
    case PacketType::Information:
        // An information packet counts only while the control machine waits for one; others are
        // consumed without effect.
        if (_record.state.load(std::memory_order_relaxed) == controlWaitInformation) {
            handleInformation(packet, length);
        }
        break;
    case PacketType::Configuration:
        // Only the acknowledgement awaited counts: a late one must not start acquiring with a configuration
        // that a newer request has already replaced.
        if (_record.codec->parseConfigAck(packet, length) == 0 &&
            _record.state.load(std::memory_order_relaxed) == controlWaitConfigAck) {
            _record.state.store(controlStartAcquisition, std::memory_order_relaxed);
        }
        break;
    case PacketType::Stop:
        // A stop packet that does not parse advances only one byte, so a sync byte inside it can
        // still start the next packet.
        if (_record.codec->parseStopAck(packet, length) != 0) {
            return 1;
        }
        if (const int32_t state = _record.state.load(std::memory_order_relaxed);
            state == controlStop || state == controlWaitStopAck) {
            _record.state.store(controlStopped, std::memory_order_relaxed);
        }
        break;
    case PacketType::Status:
        _record.codec->parseStatusReply(packet, length);
        break;
    case PacketType::Samples:
        handleSamples(packet, length);
        break;
    default:
        break;
    }
    return length;
}

void InboundPacketHandler::handleInformation(const uint8_t* packet, size_t length)
{
    DeviceInfo info;
    // A packet that does not parse leaves the device unidentified and the control state unchanged.
    if (_record.codec->parseInfoPacket(packet, length, &info) != 0) {
        return;
    }
    {
        // The scope screen reads the device tables every frame.
        PollingLockGuard lock(_state.stateMutex);
        _state.deviceInfo = std::move(info);
    }
    // The device tables are in place before the identified flag and the control state move on.
    _record.identified.store(1, std::memory_order_relaxed);
    _record.state.store(controlIdentified, std::memory_order_relaxed);
}

void InboundPacketHandler::handleSamples(const uint8_t* packet, size_t length)
{
    const int32_t runMode = _state.runMode.load(std::memory_order_relaxed);
    // Every run mode but 0 and 2 drops the packet undecoded; 2 is the armed single shot that the
    // swap below ends.
    if (runMode != 0 && runMode != 2) {
        return;
    }
    // Taken once, so the trigger timing and the sequence start time use the same instant.
    const int64_t nowMs = _clock() / 1000;
    bool stored = false;
    bool singleShotDone = false;
    {
        PollingLockGuard lock(_state.stateMutex);
        // The channel A range the codec scales with: the captured one while live settings are
        // captured, else the current common setting.
        const int32_t rangeIndexA = _state.liveSettingsCaptured.load(std::memory_order_relaxed) != 0
                                        ? _state.capturedRangeIndexA.load(std::memory_order_relaxed)
                                        : _state.common.rangeIndexA;
        DecodedSamplePacket& decoded = _decoded;
        // _decoded is reused, so these are reset; a frameIndex still 255 after parsing drops the
        // packet, though only after its sequence number has been tracked.
        decoded.frameIndex = 255;
        decoded.clearRoll = false;
        int16_t sequence = -1;
        uint8_t triggered = 0;
        if (_record.codec->parseSamplePacket(packet, length, &decoded.analog, &decoded.digital, &decoded.frameIndex,
                                             &sequence, &triggered, rangeIndexA) != 0) {
            return;
        }
        decoded.sequence = trackSequence(sequence, nowMs);
        decoded.roll = _state.isDisplayedRollMode();
        decoded.interpolated = _state.isDisplayedInterpolated();
        decoded.autoTrigger = _state.common.triggerAuto != 0;
        if (decoded.frameIndex == 255) {
            return;
        }

        if (triggered != 0) {
            _record.acquisitionStartMs = nowMs;
            _state.acquisitionStatus.store(0, std::memory_order_relaxed);
        } else {
            const double elapsed = static_cast<double>(nowMs - _record.acquisitionStartMs) / 1000.0;
            // In roll mode the limit is the trigger delay plus five divisions plus one second,
            // e.g. 0.5 s delay at 2 s/div gives 11.5 s; a limit of 2 s or less (0 s delay at 0.1
            // s/div gives 1.5 s) goes straight to timed out without waiting.
            const double limit =
                decoded.roll
                    ? static_cast<double>(_state.common.triggerDelay + 5.0f * _state.getTimePerDivision() + 1.0f)
                    : timedOutAfterSeconds;
            if (elapsed >= limit) {
                _state.acquisitionStatus.store(1, std::memory_order_relaxed);
            } else if (elapsed >= waitingAfterSeconds) {
                // exchange returns the previous status, so clearRoll is set only on the step into
                // waiting, not on every packet that follows while waiting.
                const int32_t previous = _state.acquisitionStatus.exchange(2, std::memory_order_relaxed);
                decoded.clearRoll = decoded.roll && _state.common.triggerInRoll != 0 && previous != 2;
            }
        }

        // Normal trigger mode keeps only triggered frames.
        if (triggered != 0 || decoded.autoTrigger || decoded.roll) {
            // roll is read before storeLocked, which gets the packet by non-const reference and
            // may take over its lists.
            const bool roll = decoded.roll;
            stored = _frameStore.storeLocked(decoded);
            singleShotDone = stored && runMode == 2 && _frameStore.completesSingleShotLocked(roll);
        }
    }
    // heldTraceCaptured is cleared only when something went into the traces.
    if (stored) {
        _frameStore.writeDataLog();
        _state.heldTraceCaptured.store(0, std::memory_order_relaxed);
    }
    if (singleShotDone) {
        int32_t armed = 2;
        // A run mode the user chose meanwhile is kept.
        if (_state.runMode.compare_exchange_strong(armed, 3, std::memory_order_relaxed) &&
            _record.identified.load(std::memory_order_relaxed) != 0) {
            _record.reconfigurePending = 0;
            _record.state.store(controlStop, std::memory_order_relaxed);
        }
    }
}

int32_t InboundPacketHandler::trackSequence(int16_t sequence, int64_t nowMs)
{
    // -1 is the codec's mark for a packet without a sequence number.
    if (sequence == -1) {
        return -1;
    }
    const uint16_t current = static_cast<uint16_t>(sequence);
    // The first packet, or one after either field was left negative, starts a new count at the raw
    // value.
    bool restart = _record.firstSequence < 0 || _record.lastSequence < 0;
    int32_t extended = current;
    if (!restart) {
        // The device's counter is 16 bits wide: a step forward of less than half its range is the next packet
        // (also across the wrap); anything else is a restarted counter.
        const uint16_t step = static_cast<uint16_t>(current - static_cast<uint16_t>(_record.lastSequence));
        // Example: last 65535 and current 2 give step 3 and count 65538; a repeated number (step
        // 0), or current 4000 after last 5000 (step 64536), restarts the count at the raw value.
        if (step == 0 || step >= 0x8000) {
            restart = true;
        } else {
            extended = _record.lastSequence + step;
        }
    }
    if (restart) {
        // A restart records the count's new origin and its time; lastSequence follows every
        // numbered packet.
        _record.firstSequence = extended;
        _record.firstSequenceTime = nowMs;
    }
    _record.lastSequence = extended;
    return extended;
}
