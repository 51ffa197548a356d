/*
 * Turns decoded sample packets into the traces of the shared scope state and into data-log rows.
 * storeLocked handles each packet. assembleFrame first gathers frames that span several packets.
 * Then storeFrame appends a whole frame to each trace, or storeRollSamples decimates the samples,
 * runs the software roll trigger and extends the roll records, and stageDataLog prepares the log
 * text. The assembly, decimation, trigger and logging state lives in the ControlRecord, so each
 * packet continues where the previous one stopped. writeDataLog later formats and writes the
 * staged rows from copies, and completesSingleShotLocked tells whether the stored data ends a
 * single-shot acquisition.
 */
#include "app/acquisition/FrameStore.h"

#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DataLogFile.h"
#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// Float to integer toward zero, clamped into the 32-bit range; NaN gives 0.
int32_t truncToInt32(float value)
{
    // Casting a float outside the int32 range is undefined, so NaN and values at or beyond
    // ±2147483520 are handled before the cast; 3.9 gives 3 and -3.9 gives -3.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483520.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483520.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

template <typename T> void clearRollRecord(TraceBuffer<T>& trace)
{
    trace.rollSamples.clear();
    trace.rollVertices.clear();
    // The reset trace goes back to full intensity and is flagged for redraw.
    trace.intensity = 1.0f;
    trace.dirty = 1;
}

// Keeps samples first, first + step, ... below count.
template <typename T>
void keepEvery(const std::vector<T>& samples, size_t count, size_t first, size_t step, std::vector<T>& kept)
{
    kept.clear();
    // A start at or past the end keeps nothing, which is how a packet shorter than the decimation
    // countdown is skipped whole.
    if (first >= count) {
        return;
    }
    if (step == 1) {
        kept.assign(samples.begin() + static_cast<std::ptrdiff_t>(first),
                    samples.begin() + static_cast<std::ptrdiff_t>(count));
        return;
    }
    // One slot per kept index: count 10, first 2 and step 4 keep indexes 2 and 6, and (10 - 1 - 2)
    // / 4 + 1 is 2.
    kept.resize((count - 1 - first) / step + 1);
    T* out = kept.data();
    for (size_t p = first; p < count; p += step) {
        *out++ = samples[p];
    }
}

template <typename T> void appendFrame(TraceBuffer<T>& trace, std::vector<T>& frame)
{
    if (!frame.empty()) {
        // An empty list is not stored and leaves the trace's dirty flag as it was.
        trace.frames.push_back(std::move(frame));
        trace.dirty = 1;
    }
}

// Appends the kept samples to the roll record, takes the triggered record ending at recordEnd (when there is one)
// and keeps the last two screens.
template <typename T>
void appendRollSamples(TraceBuffer<T>& trace, const std::vector<T>& kept, int64_t recordEnd, size_t screen)
{
    const size_t before = trace.rollSamples.size();
    trace.rollSamples.insert(trace.rollSamples.end(), kept.begin(), kept.end());
    trace.dirty = 1;
    // The record is the screen-length run ending at the trigger's end sample, whose index in the
    // grown buffer is before + recordEnd, and it is taken only when that many samples exist:
    // screen 240, before 100 and recordEnd 139 copy samples 0 to 239.
    if (recordEnd >= 0 && screen > 0 && before + static_cast<size_t>(recordEnd) + 1 >= screen) {
        const auto last = trace.rollSamples.begin() + static_cast<std::ptrdiff_t>(before + recordEnd + 1);
        trace.displayFrames.emplace_back(last - static_cast<std::ptrdiff_t>(screen), last);
    }
    // The trim comes after the record is copied, so the copy can still reach samples the trim
    // removes; the buffer then holds at most two screens.
    if (trace.rollSamples.size() > 2 * screen) {
        trace.rollSamples.erase(trace.rollSamples.begin(),
                                trace.rollSamples.end() - static_cast<std::ptrdiff_t>(2 * screen));
    }
}

// While the window is minimised nothing is drawn, so nothing fades stored frames away: only the newest frame (and
// completed roll record) of a trace is kept, which bounds the lists and leaves the latest trace for the return.
// Vertex lists are made from the front in frame order, so the same count goes from the front of each; the lives are
// made anew, one per list, by the next draw.
template <typename T> void keepNewestFrameOnly(TraceBuffer<T>& trace)
{
    auto dropOldest = [](auto& frames, auto& vertices, auto& marks) {
        if (frames.size() <= 1) {
            return false;
        }
        const size_t drop = frames.size() - 1;
        const auto converted = static_cast<std::ptrdiff_t>(std::min(drop, vertices.size()));
        vertices.erase(vertices.begin(), vertices.begin() + converted);
        // There may be fewer marks than vertex lists, so their count is capped separately.
        marks.erase(marks.begin(), marks.begin() + std::min(converted, static_cast<std::ptrdiff_t>(marks.size())));
        frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(drop));
        return true;
    };
    const bool framesDropped = dropOldest(trace.frames, trace.frameVertices, trace.frameMarks);
    const bool recordsDropped = dropOldest(trace.displayFrames, trace.displayVertices, trace.displayMarks);
    if (framesDropped || recordsDropped) {
        trace.lives.clear();
    }
}

} // namespace

FrameStore::FrameStore(ControlRecord& record, ScopeState& state, MicrosecondClock clock)
    : _record(record), _state(state), _clock(std::move(clock))
{
}

bool FrameStore::storeLocked(DecodedSamplePacket& packet)
{
    // Roll records are cleared before the packet is stored, so the packet that asks for it starts
    // the new record with its own samples; the math trace is cleared too.
    if (packet.clearRoll) {
        clearRollRecord(_state.traceA);
        clearRollRecord(_state.traceB);
        clearRollRecord(_state.traceDigital);
        clearRollRecord(_state.traceMath);
    }
    // An incomplete frame returns here, before the clearing below, so its gathered packets wait
    // for the rest.
    if (_record.codec == nullptr || !assembleFrame(packet)) {
        return false;
    }
    bool stored = false;
    if (!_record.frameAnalog.empty()) {
        _record.framesSinceStart += 1;
        // The second generation's first two frames after a configuration or start still carry the old settings.
        const bool settling = (packet.autoTrigger || packet.roll) && _record.framesSinceStart <= 2 &&
                              dynamic_cast<const AccessoryProtocolQelt2*>(_record.codec.get()) != nullptr;
        if (!settling) {
            if (packet.roll) {
                storeRollSamples();
            } else {
                storeFrame(packet.interpolated);
            }
            // Measurements and the log row are taken after the traces hold the new frame.
            _state.computeFrameMeasurements();
            stageDataLog(packet.roll, packet.sequence);
            stored = true;
            // Only A, B and digital are thinned here; the math trace is left as it is.
            if (_state.inBackground.load(std::memory_order_relaxed) != 0) {
                keepNewestFrameOnly(_state.traceA);
                keepNewestFrameOnly(_state.traceB);
                keepNewestFrameOnly(_state.traceDigital);
            }
        }
    }
    // A complete frame is consumed whole: a later packet never completes it again.
    _record.frameIndexes.clear();
    _record.frameAnalog.clear();
    _record.frameDigital.clear();
    return stored;
}

bool FrameStore::assembleFrame(DecodedSamplePacket& packet)
{
    const int32_t packetsPerFrame = _record.codec->getPacketsPerFrame();
    // Roll packets and single-packet frames are complete as they arrive.
    if (packet.roll || packetsPerFrame <= 1) {
        // Swapped rather than moved: the packet keeps the emptied lists' storage for the next one.
        _record.frameIndexes.clear();
        std::swap(_record.frameAnalog, packet.analog);
        std::swap(_record.frameDigital, packet.digital);
        return true;
    }
    // Index 0 starts a new frame and discards any partial one, including one left behind by a lost
    // packet.
    if (packet.frameIndex == 0) {
        _record.frameIndexes.clear();
        _record.frameAnalog.clear();
        _record.frameDigital.clear();
    }
    // A packet whose index the frame cannot hold is dropped, and the partial frame stays.
    if (packet.frameIndex >= packetsPerFrame) {
        return false;
    }
    const size_t frameCapacity = static_cast<size_t>(packetsPerFrame);
    const bool hasAnalog = !packet.analog.empty();
    const bool hasDigital = !packet.digital.empty();
    const size_t analogCount = hasAnalog ? packet.analog[0].size() : 0;
    const size_t digitalCount = hasDigital ? packet.digital[0].size() : 0;
    if (_record.frameIndexes.empty()) {
        // The codec's packets all carry the same lists of the same lengths: each packet's samples go straight to
        // their places in the frame, which is then complete with its last packet, without a reorder.
        _record.framePlaced = _record.frameAnalog.empty() && _record.frameDigital.empty() ? 1 : 0;
        _record.framePacketHasAnalog = hasAnalog ? 1 : 0;
        _record.framePacketHasDigital = hasDigital ? 1 : 0;
        _record.framePacketAnalogCount = analogCount;
        _record.framePacketDigitalCount = digitalCount;
        if (_record.framePlaced != 0) {
            if (hasAnalog) {
                _record.frameAnalog.emplace_back(analogCount * frameCapacity);
            }
            if (hasDigital) {
                _record.frameDigital.emplace_back(digitalCount * frameCapacity);
            }
        }
    } else if (_record.framePlaced != 0 &&
               (hasAnalog != (_record.framePacketHasAnalog != 0) ||
                hasDigital != (_record.framePacketHasDigital != 0) || analogCount != _record.framePacketAnalogCount ||
                digitalCount != _record.framePacketDigitalCount)) {
        // A packet unlike the first: the frame is gathered in arrival order from here on and reordered whole.
        gatherInArrivalOrder();
    }
    _record.frameIndexes.push_back(packet.frameIndex);
    if (_record.framePlaced != 0) {
        if (hasAnalog) {
            _record.codec->placeAnalogSamples(_record.frameAnalog[0].data(), frameCapacity, packet.analog[0].data(),
                                              analogCount, packet.frameIndex);
        }
        if (hasDigital) {
            _record.codec->placeDigitalSamples(_record.frameDigital[0].data(), frameCapacity, packet.digital[0].data(),
                                               digitalCount, packet.frameIndex);
        }
    } else {
        // The frame's lists are sized for all its packets at once instead of growing packet by packet.
        if (hasAnalog) {
            if (_record.frameAnalog.empty()) {
                _record.frameAnalog.emplace_back().reserve(analogCount * frameCapacity);
            }
            _record.frameAnalog[0].insert(_record.frameAnalog[0].end(), packet.analog[0].begin(),
                                          packet.analog[0].end());
        }
        if (hasDigital) {
            if (_record.frameDigital.empty()) {
                _record.frameDigital.emplace_back().reserve(digitalCount * frameCapacity);
            }
            _record.frameDigital[0].insert(_record.frameDigital[0].end(), packet.digital[0].begin(),
                                           packet.digital[0].end());
        }
    }
    // Completion counts packets, not distinct indexes, so a repeated packet can fill the count;
    // the check below catches that.
    if (_record.frameIndexes.size() < frameCapacity) {
        return false;
    }
    // A frame with a repeated packet (and so a lost one) would interleave samples of two frames.
    std::bitset<256> seen;
    // Frame indexes are 8-bit, so 256 bits cover every value.
    for (uint8_t index : _record.frameIndexes) {
        if (seen.test(index)) {
            _record.frameIndexes.clear();
            _record.frameAnalog.clear();
            _record.frameDigital.clear();
            return false;
        }
        seen.set(index);
    }
    // Placed packets already sit at their final positions.
    if (_record.framePlaced != 0) {
        return true;
    }
    // The codec reorders each list by the arrival order of the frame's packets.
    const uint8_t* order = _record.frameIndexes.data();
    const size_t orderCount = _record.frameIndexes.size();
    for (std::vector<float>& list : _record.frameAnalog) {
        _record.codec->reorderAnalogSamples(list.data(), list.size(), order, orderCount);
    }
    for (std::vector<uint8_t>& list : _record.frameDigital) {
        _record.codec->reorderDigitalSamples(list.data(), list.size(), order, orderCount);
    }
    return true;
}

void FrameStore::gatherInArrivalOrder()
{
    _record.framePlaced = 0;
    const size_t packetsPerFrame = static_cast<size_t>(_record.codec->getPacketsPerFrame());
    const std::vector<uint8_t>& order = _record.frameIndexes;
    // A packet that came twice has overwritten its first copy; such a frame is dropped once complete, so what its
    // lists hold is never stored.
    auto gather = [&](auto& lists, size_t perPacket) {
        if (lists.empty()) {
            return;
        }
        auto& placed = lists[0];
        // A fresh list of the same type, sized for the packets received so far, takes them
        // contiguously in arrival order.
        std::remove_reference_t<decltype(placed)> arrived(order.size() * perPacket);
        for (size_t i = 0; i < order.size(); ++i) {
            for (size_t j = 0; j < perPacket; ++j) {
                // The placed layout interleaves packets: with 4 packets per frame, sample 3 of
                // packet 2 sits at 2 + 3 × 4 = 14 and moves to slot i × perPacket + 3, where i is
                // that packet's place in the arrival order.
                arrived[i * perPacket + j] = placed[order[i] + j * packetsPerFrame];
            }
        }
        // Later packets append after these, which matches the arrival-order layout.
        placed = std::move(arrived);
    };
    gather(_record.frameAnalog, _record.framePacketAnalogCount);
    gather(_record.frameDigital, _record.framePacketDigitalCount);
}

void FrameStore::storeFrame(bool interpolated)
{
    // On an interpolated timebase the screen spans only the last fraction of the frame.
    float fraction = 1.0f;
    // fraction is the displayed time per division over the full-frame one: 1 ms shown against 4 ms
    // gives 0.25.
    if (interpolated && _state.deviceInfo.fullFrameTimebaseIndex >= 0) {
        fraction = _state.getDisplayedTimePerDivision() /
                   readClampedTable(_state.deviceInfo.timePerDivisionTable, _state.deviceInfo.fullFrameTimebaseIndex);
    }
    auto trim = [&](auto& list) {
        // A non-finite fraction, such as one that comes from a zero full-frame time per division,
        // leaves the frame whole.
        if (!interpolated || !std::isfinite(fraction)) {
            return;
        }
        // One sample fewer than the hidden share is dropped: 240 samples at fraction 0.25 drop 179
        // and keep 61.
        const int32_t drop = truncToInt32(static_cast<float>(list.size()) * (1.0f - fraction) - 1.0f);
        if (drop > 0) {
            list.erase(list.begin(), list.begin() + std::min<std::ptrdiff_t>(drop, list.size()));
        }
    };
    std::vector<std::vector<float>>& analog = _record.frameAnalog;
    TraceBuffer<float>* traces[2] = {&_state.traceA, &_state.traceB};
    // Frame lists past channel B are ignored.
    for (size_t channel = 0; channel < 2 && channel < analog.size(); ++channel) {
        trim(analog[channel]);
        appendFrame(*traces[channel], analog[channel]);
    }
    if (!_record.frameDigital.empty()) {
        trim(_record.frameDigital[0]);
        appendFrame(_state.traceDigital, _record.frameDigital[0]);
    }
}

FrameStore::RollTriggerTest FrameStore::prepareTrigger(const std::vector<std::vector<float>>& analog,
                                                       const std::vector<std::vector<uint8_t>>& digital) const
{
    const CommonSettings& common = _state.common;
    RollTriggerTest test;
    test.analog = common.analogTrigger != 0;
    if (test.analog) {
        const size_t source = common.triggerSource;
        if (static_cast<int32_t>(source) >= _state.deviceInfo.analogChannelCount || source >= analog.size() ||
            source >= 2) {
            return test;
        }
        test.values = analog[source].data();
        test.count = analog[source].size();
        test.level = common.analogTriggers[source].triggerLevel;
        test.rising = common.analogTriggers[source].risingEdge != 0 ? 1 : 0;
        return test;
    }
    // A digital trigger needs the digital list; without it the test is returned before it is given
    // any lines.
    if (digital.empty()) {
        return test;
    }
    test.lines = digital[0].data();
    test.count = digital[0].size();
    // A stored line number past D4 would shift past the four lines a sample carries.
    test.shiftA = common.digitalLineA & 3;
    test.shiftB = common.digitalLineB & 3;
    test.risingA = common.digitalRisingA != 0 ? 1 : 0;
    test.risingB = common.digitalRisingB != 0 ? 1 : 0;
    test.combination = common.digitalCombination;
    return test;
}

// Inline: it runs for every kept sample while the trigger is armed.
inline bool FrameStore::evaluateTrigger(const RollTriggerTest& test, size_t k)
{
    if (k >= test.count) {
        return false;
    }
    if (test.analog) {
        const float value = test.values[k];
        // With rising 1 it fires when the previous sample was below the level and this one reaches
        // it, and with rising 0 the reverse; the previous-level flag is updated on every evaluated
        // sample, fired or not.
        const uint8_t below = value < test.level ? 1 : 0;
        const bool fires = _record.lastLevelAbove != test.rising && below != test.rising;
        _record.lastLevelAbove = value >= test.level ? 1 : 0;
        return fires;
    }
    const uint8_t sample = test.lines[k];
    // Each line's bit is taken at its shift, 0 to 3.
    const uint8_t a = (sample >> test.shiftA) & 1;
    const uint8_t b = (sample >> test.shiftB) & 1;
    // An edge is a change into the line's active level: for rising, last 0 and now 1.
    const bool edgeA = _record.lastDigitalA != test.risingA && a == test.risingA;
    const bool edgeB = _record.lastDigitalB != test.risingB && b == test.risingB;
    bool fires = false;
    // Combination 0 uses line A alone, 1 needs both edges on the same sample, 2 accepts either,
    // and 3 needs an A edge followed later by a B edge.
    switch (test.combination) {
    case 0:
        fires = edgeA;
        break;
    case 1:
        fires = edgeA && edgeB;
        break;
    case 2:
        fires = edgeA || edgeB;
        break;
    case 3:
        // The armed A edge is kept in the record across samples and packets until a B edge
        // completes the sequence.
        if (_record.sequenceArmed == 0) {
            if (edgeA) {
                _record.sequenceArmed = 1;
            }
        } else if (edgeB) {
            _record.sequenceArmed = 0;
            fires = true;
        }
        break;
    default:
        break;
    }
    _record.lastDigitalA = a;
    _record.lastDigitalB = b;
    return fires;
}

void FrameStore::storeRollSamples()
{
    const DeviceInfo& info = _state.deviceInfo;
    const CommonSettings& common = _state.common;
    // A negative screen length counts as zero.
    const int32_t screen = std::max(info.rollDisplaySamples, 0);

    int32_t reload = 0;
    // _logPeriod stays negative unless a sample period can be derived below.
    _logPeriod = -1.0f;
    if (info.rollReferenceIndex >= 0) {
        const float displayed = _state.getDisplayedTimePerDivision();
        float reference;
        float ratio;
        // First generation: two thirds of the displayed time over the last non-roll time per
        // division; second generation: a quarter of the displayed time over the reference. For
        // example, a second-generation device showing 2 s against a 0.1 s reference gives ratio 5,
        // divisor 5 and reload 4, so every fifth sample is kept.
        if (isFirstGenerationProduct(info.productId)) {
            reference = readClampedTable(info.timePerDivisionTable, std::max(info.rollThresholdIndex - 1, 0));
            ratio = displayed * 0.6666667f / reference;
        } else {
            reference = readClampedTable(info.timePerDivisionTable, info.rollReferenceIndex);
            ratio = displayed / reference * 0.25f;
        }
        const int32_t divisor = std::max(truncToInt32(ratio), 0);
        // A ratio under 1 gives divisor 0, and so no decimation.
        reload = divisor > 0 ? divisor - 1 : 0;
        const int32_t samplesPerPacket = info.packetsPerFrame > 0 ? info.samplesPerFrame / info.packetsPerFrame : 0;
        if (samplesPerPacket > 0) {
            // Seconds between kept samples: ten reference divisions spread over one packet's
            // samples, times the divisor.
            _logPeriod = reference * static_cast<float>(divisor) * 10.0f / static_cast<float>(samplesPerPacket);
        }
        const float tdiv = _state.getTimePerDivision();
        if (tdiv > 0.0f) {
            const float samples = static_cast<float>(screen);
            // With no delay the trigger point sits mid-screen, so screen 240 gives 120 samples
            // after it, and the delay shifts that by delay / (10 × time/div) screens; holdoff is
            // counted the same way in kept samples.
            _record.triggerDelaySamples = truncToInt32((5.0f * tdiv + common.triggerDelay) * samples / (10.0f * tdiv));
            _record.holdoffSamples = truncToInt32(samples * common.triggerHoldoff / (10.0f * tdiv));
        }
    }

    // Decimation: every (reload + 1)-th sample is kept, counting on across packets. The countdown reaches 0 first
    // at the sample it stands at, and again every step samples.
    const std::vector<std::vector<float>>& analog = _record.frameAnalog;
    const std::vector<std::vector<uint8_t>>& digital = _record.frameDigital;
    const size_t count = analog.empty() ? 0 : analog[0].size();
    const size_t step = static_cast<size_t>(reload) + 1;
    const int32_t countdown = _record.decimationCountdown;
    // A negative countdown keeps nothing in this packet.
    const size_t first = countdown >= 0 ? static_cast<size_t>(countdown) : count;
    _keptAnalog.resize(analog.size());
    _keptDigital.resize(digital.size());
    for (size_t list = 0; list < analog.size(); ++list) {
        keepEvery(analog[list], std::min(count, analog[list].size()), first, step, _keptAnalog[list]);
    }
    for (size_t list = 0; list < digital.size(); ++list) {
        keepEvery(digital[list], std::min(count, digital[list].size()), first, step, _keptDigital[list]);
    }
    if (first < count) {
        // last is the final kept index, and the countdown carries the remainder into the next
        // packet: count 10, first 2 and step 4 keep 2 and 6, and the countdown becomes 3 - 3 = 0,
        // so the next packet keeps its first sample, one step after index 6.
        const size_t last = first + (count - 1 - first) / step * step;
        _record.decimationCountdown = reload - static_cast<int32_t>(count - 1 - last);
    } else {
        // When nothing is kept, the countdown drops by the packet length, clamped so it cannot go
        // below the int32 minimum.
        _record.decimationCountdown = static_cast<int32_t>(
            std::max<int64_t>(int64_t{countdown} - static_cast<int64_t>(count), std::numeric_limits<int32_t>::min()));
    }
    const std::vector<std::vector<float>>& keptAnalog = _keptAnalog;
    const std::vector<std::vector<uint8_t>>& keptDigital = _keptDigital;
    _keptCount = keptAnalog.empty() ? 0 : keptAnalog[0].size();

    // Software trigger over the kept samples.
    int64_t recordEnd = -1;
    if (common.triggerInRoll == 0) {
        // With the roll trigger off the state is forced to idle, so turning it on again arms it
        // from scratch.
        _record.triggerState = rollTriggerIdle;
    } else {
        // The roll length before this packet lets the screen test count earlier samples.
        const int64_t rollBefore = static_cast<int64_t>(_state.traceA.rollSamples.size());
        const RollTriggerTest test = prepareTrigger(keptAnalog, keptDigital);
        for (size_t k = 0; k < _keptCount; ++k) {
            if (_record.triggerState == rollTriggerIdle) {
                // Arming loads the delay and holdoff counts computed above.
                _record.postTriggerCountdown = _record.triggerDelaySamples;
                _record.holdoffCountdown = _record.holdoffSamples;
                _record.triggerState = rollTriggerArmed;
            }
            if (_record.triggerState == rollTriggerArmed) {
                // Fires only when a whole screen of samples exists for the record.
                if (evaluateTrigger(test, k) &&
                    screen <= static_cast<int64_t>(k) + 1 + _record.triggerDelaySamples + rollBefore) {
                    // The firing condition counts the samples available once the delay has run:
                    // screen 240, delay 120 and 100 earlier samples accept an edge already at k =
                    // 19.
                    _record.triggerState = rollTriggerFired;
                }
            } else if (_record.triggerState == rollTriggerFired) {
                // After firing, both counts run down by one per kept sample, and the record closes
                // when both reach zero.
                _record.postTriggerCountdown = std::max(_record.postTriggerCountdown - 1, 0);
                _record.holdoffCountdown = std::max(_record.holdoffCountdown - 1, 0);
                if (_record.postTriggerCountdown == 0 && _record.holdoffCountdown == 0) {
                    _record.triggerState = rollTriggerIdle;
                    // The clock reads microseconds; the start time is kept in milliseconds.
                    _record.acquisitionStartMs = _clock() / 1000;
                    _state.acquisitionStatus.store(0, std::memory_order_relaxed);
                    // If several records close within one packet, only the last one's end is kept.
                    recordEnd = static_cast<int64_t>(k);
                }
            }
        }
    }

    // A packet with no kept samples adds nothing to the roll records.
    if (_keptCount == 0) {
        return;
    }
    const size_t screenSize = static_cast<size_t>(screen);
    // The same recordEnd is passed to every trace, so all of them take their records at the same
    // sample index.
    appendRollSamples(_state.traceA, keptAnalog[0], recordEnd, screenSize);
    if (keptAnalog.size() > 1) {
        appendRollSamples(_state.traceB, keptAnalog[1], recordEnd, screenSize);
    }
    if (!keptDigital.empty()) {
        appendRollSamples(_state.traceDigital, keptDigital[0], recordEnd, screenSize);
    }
}

void FrameStore::stageDataLog(bool roll, int32_t sequence)
{
    const int64_t now = _clock();
    std::string& text = _log.text;
    text.clear();
    _log.frameRow = false;
    bool wallClockFirst = false;
    // The states handled here are 1 (start logging), 2 (logging) and 3 (stop); any other value
    // stages nothing.
    int32_t logState = _state.dataLogState.load(std::memory_order_relaxed);
    switch (logState) {
    case 1:
        if (!startDataLog(_record.logStartMs, now)) {
            // Showing "logging" while every row is dropped would report a failure as success.
            engine::log("FrameStore::writeDataLog: cannot create a data log in %s", getDataLogDirectory().c_str());
            // The compare-exchange turns logging off only while the state is still 1, so a request
            // that came in meanwhile is kept.
            _state.dataLogState.compare_exchange_strong(logState, 0, std::memory_order_relaxed);
            return;
        }
        // A stop request that arrived meanwhile stays for the next frame.
        _state.dataLogState.compare_exchange_strong(logState, 2, std::memory_order_relaxed);
        // The header goes into this frame's text, and the first row of a new log is stamped with
        // the wall clock.
        text = buildDataLogHeader(_state, true);
        wallClockFirst = true;
        break;
    case 2:
        if (_record.logHeaderPending != 0) {
            // A pending header flag adds a scale line ahead of the row.
            text = buildScaleLine(_state);
        }
        break;
    case 3:
        // Stopping closes the file and resets the start time; no row is staged for this frame.
        DataLogFile::getInstance()->close();
        _record.logStartMs = 0;
        _state.dataLogState.compare_exchange_strong(logState, 0, std::memory_order_relaxed);
        return;
    default:
        return;
    }

    // Each frame row has samplesPerFrame columns; a negative count gives none.
    const size_t columns = static_cast<size_t>(std::max(_state.deviceInfo.samplesPerFrame, 0));
    if (!roll) {
        // The cells are formatted once the lock is released; the traces may change by then, so the frames are
        // copied.
        text += formatRowTime(_record.logStartMs, wallClockFirst, now);
        _log.frameRow = true;
        _log.columns = columns;
        _log.hasA = !_state.traceA.frames.empty();
        _log.hasB = !_state.traceB.frames.empty();
        _log.hasDigital = !_state.traceDigital.frames.empty();
        if (_log.hasA) {
            _log.a.assign(_state.traceA.frames.back().begin(), _state.traceA.frames.back().end());
        }
        if (_log.hasB) {
            _log.b.assign(_state.traceB.frames.back().begin(), _state.traceB.frames.back().end());
        }
        if (_log.hasDigital) {
            _log.digital.assign(_state.traceDigital.frames.back().begin(), _state.traceDigital.frames.back().end());
        }
    } else {
        // This packet's kept samples are the tail of each roll record.
        const std::vector<float>& rollA = _state.traceA.rollSamples;
        const std::vector<float>& rollB = _state.traceB.rollSamples;
        const std::vector<uint8_t>& rollDigital = _state.traceDigital.rollSamples;
        // Row j belongs to the j-th kept sample, and fromEnd counts that sample back from the end
        // of each roll record.
        const int64_t kept = static_cast<int64_t>(_keptCount);
        for (int64_t j = 0; j < kept; ++j) {
            const int64_t fromEnd = kept - j;
            // A kept sample that has already been trimmed out of trace A's buffer gets no row.
            if (fromEnd > static_cast<int64_t>(rollA.size())) {
                continue;
            }
            std::string time = rollRowTime(static_cast<size_t>(j), sequence, wallClockFirst, now);
            if (time.empty()) {
                // Rows dated before the log start are skipped.
                continue;
            }
            text += time;
            appendAnalogValues(text, &rollA[rollA.size() - fromEnd], 1, 3, 1);
            text += ',';
            if (!rollB.empty() && fromEnd <= static_cast<int64_t>(rollB.size())) {
                appendAnalogValues(text, &rollB[rollB.size() - fromEnd], 1, 3, 1);
                text += ',';
            }
            if (fromEnd <= static_cast<int64_t>(rollDigital.size())) {
                appendDigitalValues(text, &rollDigital[rollDigital.size() - fromEnd], 1, 1);
            } else {
                // A digital record shorter than fromEnd is passed with no samples.
                appendDigitalValues(text, nullptr, 0, 1);
            }
            text += ",\n";
        }
    }
    // The flag is cleared after staging, so the scale line is staged only once per pending
    // request.
    _record.logHeaderPending = 0;
}

void FrameStore::writeDataLog()
{
    std::string& text = _log.text;
    // A frame row's cells go after its staged time, and ",\n" closes the line.
    if (_log.frameRow) {
        _log.frameRow = false;
        if (_log.hasA) {
            appendAnalogValues(text, _log.a.data(), _log.a.size(), 3, _log.columns);
            text += ',';
        }
        if (_log.hasB) {
            appendAnalogValues(text, _log.b.data(), _log.b.size(), 3, _log.columns);
            text += ',';
        }
        appendDigitalValues(text, _log.hasDigital ? _log.digital.data() : nullptr,
                            _log.hasDigital ? _log.digital.size() : 0, _log.columns);
        text += ",\n";
    }
    if (!text.empty()) {
        // Each call writes what was staged and leaves the text empty for the next stage.
        DataLogFile::getInstance()->write(text);
        text.clear();
    }
}

std::string FrameStore::rollRowTime(size_t j, int32_t sequence, bool& wallClockFirst, int64_t nowMicroseconds)
{
    // A sequence-based time needs both a recorded first sequence and this packet's sequence;
    // otherwise the wall clock is used.
    if (_record.firstSequence >= 0 && sequence >= 0) {
        // The packet's place in the device's stream dates its samples; the last kept sample ends the packet.
        const double packetEndMs =
            (1.0 - _record.firstSequence + sequence) * static_cast<double>(_state.deviceInfo.packetInterval) * 1000.0 +
            static_cast<double>(_record.firstSequenceTime);
        // The offset is in microseconds from the log start; each kept sample before the last
        // subtracts one log period, converted from seconds.
        const double offset = (packetEndMs - static_cast<double>(_record.logStartMs)) * 1000.0 -
                              static_cast<double>(_keptCount - 1 - j) * static_cast<double>(_logPeriod) * 1000000.0;
        if (offset < 0.0) {
            return std::string();
        }
        return formatRelativeTime(static_cast<int64_t>(offset));
    }
    std::string time = formatRowTime(_record.logStartMs, wallClockFirst, nowMicroseconds);
    // The flag is cleared after its first use, so later rows of the same packet are formatted
    // without it.
    wallClockFirst = false;
    return time;
}

bool FrameStore::completesSingleShotLocked(bool roll) const
{
    // A frame from a triggered acquisition completes a single shot as soon as it is stored.
    if (!roll) {
        return true;
    }
    const size_t screen = static_cast<size_t>(std::max(_state.deviceInfo.rollDisplaySamples, 0));
    const bool fullScreen = _state.traceA.rollSamples.size() >= screen;
    if (_state.common.triggerInRoll == 0) {
        return fullScreen;
    }
    // With the roll trigger on, an auto trigger accepts a full screen; otherwise a completed
    // triggered record is needed.
    return (_state.common.triggerAuto != 0 && fullScreen) || !_state.traceA.displayFrames.empty();
}
