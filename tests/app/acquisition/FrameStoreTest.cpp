/*
 * Tests FrameStore, which takes decoded sample packets while the scope state is locked and turns
 * them into frames, roll samples, triggered records and data-log rows. Rig bundles a ScopeState, a
 * ControlRecord, a test clock and the store. It identifies a first- or second-generation codec
 * with its demo packet. Each store call goes lock, storeLocked, unlock, then writeDataLog outside
 * the lock. The cases cover six-packet frame assembly, checked against a gather-then-reorder
 * reference. They also cover dropped start frames, interpolated timebases, thinning while in the
 * background, roll decimation and its two-screen cap, analog and digital triggers, single-shot
 * completion, and the data log's rows, stop requests and creation failure.
 */
#include "app/acquisition/FrameStore.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DataLogFile.h"
#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"
#include "support/CtlHarness.h"
#include "support/FileUtilsSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A frame store over its own record and scope state, identified by a codec's demo device.
struct Rig
{
    ScopeState state;
    ControlRecord record;
    ctltest::CtlClock clock;
    // The store is declared after the members it is built from, so record, state and the clock
    // already exist when it is constructed.
    FrameStore store{record, state, clock.function()};

    explicit Rig(bool secondGeneration)
    {
        if (secondGeneration) {
            record.codec = std::make_unique<AccessoryProtocolQelt2>();
        } else {
            record.codec = std::make_unique<AccessoryProtocolQelt>();
        }
        // The codec and the state are set up from the codec's own demo packet before any samples
        // are stored.
        acqtest::identifyWithDemoPacket(*record.codec, state);
        // Past the frames a second-generation device sends with its old settings.
        record.framesSinceStart = 2;
    }

    // Stores a packet whose samples are values, with the display flags of the current settings.
    bool storePacket(std::vector<float> analogA, std::vector<uint8_t> digital, uint8_t frameIndex = 0,
                     int32_t sequence = -1, std::optional<std::vector<float>> analogB = std::nullopt)
    {
        // Roll, interpolation and auto-trigger flags are copied from the current settings, the way
        // a decoded packet carries them.
        DecodedSamplePacket packet;
        packet.analog.push_back(std::move(analogA));
        if (analogB) {
            packet.analog.push_back(std::move(*analogB));
        }
        packet.digital.push_back(std::move(digital));
        packet.frameIndex = frameIndex;
        packet.sequence = sequence;
        packet.roll = state.isDisplayedRollMode();
        packet.interpolated = state.isDisplayedInterpolated();
        packet.autoTrigger = state.common.triggerAuto != 0;
        // storeLocked runs with the state lock held. The data log is written after the lock is
        // released.
        state.lockState();
        const bool stored = store.storeLocked(packet);
        state.unlockState();
        store.writeDataLog();
        return stored;
    }

    // A second-generation packet of 1000 samples: A counts up from first (in volts), B and the lines are 0.
    bool storeRamp(float first)
    {
        std::vector<float> ramp(1000);
        for (size_t i = 0; i < ramp.size(); ++i) {
            ramp[i] = first + static_cast<float>(i);
        }
        // The default frame index 0 and sequence -1 are used. B and the digital lines are the same
        // length as A.
        return storePacket(std::move(ramp), std::vector<uint8_t>(1000, 0), 0, -1, std::vector<float>(1000, 0.0f));
    }
};

// Builds a sample list of count copies of value.
std::vector<float> constant(size_t count, float value)
{
    return std::vector<float>(count, value);
}

} // namespace

TEST(FrameStore, FirstGenerationFramesAreAssembledFromSixPacketsInArrivalOrder)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> arrivals;
        size_t frames;
    };
    // On this device a frame is 240 samples built from six 40-sample packets with indexes 0 to 5,
    // and index 0 starts a new frame. A repeated index stops the frame even after six arrivals.
    // Indexes past 5 are skipped. Packets 1 to 5 arriving without a 0 never make a frame.
    const Case cases[] = {
        {"out of order", {0, 2, 1, 3, 4, 5}, 1},
        {"five packets", {0, 1, 2, 3, 4}, 0},
        {"an index past the frame is ignored", {0, 1, 2, 3, 4, 7, 5}, 1},
        {"a packet twice and one lost", {0, 1, 1, 2, 3, 4}, 0},
        {"two frames", {0, 1, 2, 3, 4, 5, 0, 5, 4, 3, 2, 1}, 2},
        {"a lost first packet never completes the frame again", {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        rig.state.common.timebaseIndex = 10;
        for (uint8_t index : c.arrivals) {
            // Sample j of packet x belongs at x + 6j of the frame: store that position as its value.
            std::vector<float> values(40);
            for (size_t j = 0; j < values.size(); ++j) {
                values[j] = static_cast<float>(index + 6 * j);
            }
            // Every digital sample carries its packet's index, so frame position 7 (= 1 + 6·1)
            // must hold 1.
            rig.storePacket(std::move(values), std::vector<uint8_t>(40, index), index);
        }
        ASSERT_EQ(rig.state.traceA.frames.size(), c.frames);
        for (const std::vector<float>& frame : rig.state.traceA.frames) {
            ASSERT_EQ(frame.size(), 240u);
            for (size_t p = 0; p < frame.size(); ++p) {
                // After reordering, position p holds the value p that its packet stored for it.
                ASSERT_EQ(frame[p], static_cast<float>(p)) << p;
            }
        }
        if (c.frames > 0) {
            EXPECT_EQ(rig.state.traceDigital.frames.back()[7], 1) << "digital samples follow the same order";
        }
    }
}

// Packets put at their places as they arrive give the frames that gathering them in arrival order and reordering
// the complete frame gives, for any run of packets: repeated, lost and out-of-range indexes, packets without
// lists and packets of other lengths than the frame's first.
TEST(FrameStore, FramesPlacedAtArrivalAreThoseReorderedWhenComplete)
{
    struct Packet
    {
        uint8_t frameIndex;
        std::optional<std::vector<float>> analog;
        std::optional<std::vector<uint8_t>> digital;
    };
    // The frames gathering in arrival order and reordering makes.
    auto reference = [](const std::vector<Packet>& packets, std::vector<std::vector<float>>& analogFrames,
                        std::vector<std::vector<uint8_t>>& digitalFrames) {
        AccessoryProtocolQelt codec;
        std::vector<uint8_t> order;
        std::optional<std::vector<float>> analog;
        std::optional<std::vector<uint8_t>> digital;
        for (const Packet& p : packets) {
            if (p.frameIndex == 0) {
                order.clear();
                analog.reset();
                digital.reset();
            }
            if (p.frameIndex >= 6) {
                continue;
            }
            order.push_back(p.frameIndex);
            if (p.analog) {
                analog = analog.value_or(std::vector<float>{});
                analog->insert(analog->end(), p.analog->begin(), p.analog->end());
            }
            if (p.digital) {
                digital = digital.value_or(std::vector<uint8_t>{});
                digital->insert(digital->end(), p.digital->begin(), p.digital->end());
            }
            if (order.size() < 6) {
                continue;
            }
            const bool repeated = std::set<uint8_t>(order.begin(), order.end()).size() != order.size();
            if (!repeated && analog) {
                // Reordering gets the arrival order, so it places the concatenated samples at the
                // frame positions each packet covers.
                codec.reorderAnalogSamples(analog->data(), analog->size(), order.data(), order.size());
                if (!analog->empty()) {
                    analogFrames.push_back(*analog);
                }
                if (digital) {
                    codec.reorderDigitalSamples(digital->data(), digital->size(), order.data(), order.size());
                    if (!digital->empty()) {
                        digitalFrames.push_back(*digital);
                    }
                }
            }
            order.clear();
            analog.reset();
            digital.reset();
        }
    };
    // A fixed seed makes every test run see the same 200 packet sequences. The shift drops the
    // generator's low bits before taking the range.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    // Odd list lengths: none, one, one below and one above the usual 40, and 7.
    const size_t odd[] = {0, 1, 39, 41, 7};
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        std::vector<Packet> packets;
        uint8_t expected = 0;
        for (int k = 0; k < 60; ++k) {
            Packet p;
            // Mostly in order; now and then a packet out of order, repeated, lost or past the frame.
            const uint32_t roll = next(20);
            // A roll of 0 gives a random index from 0 to 7, so some land past the frame. A roll of
            // 1 makes the next expected index skip one, which is a lost packet. Indexes otherwise
            // run 0 to 5 in a cycle.
            p.frameIndex = roll == 0 ? static_cast<uint8_t>(next(8)) : expected;
            expected = static_cast<uint8_t>((p.frameIndex + 1 + (roll == 1 ? 1 : 0)) % 6);
            // Now and then (more often in some runs) a list missing or of another length.
            const bool unusual = next(run % 3 == 0 ? 4 : 40) == 0;
            const size_t analogCount = unusual && next(2) == 0 ? odd[next(5)] : 40;
            const size_t digitalCount = unusual && next(2) == 0 ? odd[next(5)] : 40;
            // An unusual packet drops each list with a chance of 1 in 4.
            if (!unusual || next(4) != 0) {
                p.analog = std::vector<float>(analogCount);
                for (size_t j = 0; j < analogCount; ++j) {
                    (*p.analog)[j] = static_cast<float>(k * 1000 + static_cast<int>(j));
                }
            }
            if (!unusual || next(4) != 0) {
                p.digital = std::vector<uint8_t>(digitalCount);
                for (size_t j = 0; j < digitalCount; ++j) {
                    (*p.digital)[j] = static_cast<uint8_t>(k * 7 + static_cast<int>(j));
                }
            }
            packets.push_back(std::move(p));
        }
        std::vector<std::vector<float>> analogFrames;
        std::vector<std::vector<uint8_t>> digitalFrames;
        reference(packets, analogFrames, digitalFrames);

        Rig rig(false);
        rig.state.common.timebaseIndex = 10;
        // The same packets go through the store without writing a data log. The frames must then
        // equal the reference exactly.
        for (const Packet& p : packets) {
            DecodedSamplePacket packet;
            if (p.analog) {
                packet.analog.push_back(*p.analog);
            }
            if (p.digital) {
                packet.digital.push_back(*p.digital);
            }
            packet.frameIndex = p.frameIndex;
            rig.state.lockState();
            rig.store.storeLocked(packet);
            rig.state.unlockState();
        }
        ASSERT_EQ(rig.state.traceA.frames, analogFrames);
        ASSERT_EQ(rig.state.traceDigital.frames, digitalFrames);
    }
}

TEST(FrameStore, SecondGenerationDropsTheFirstTwoFramesAfterAStartInAutoOrRoll)
{
    struct Case
    {
        const char* name;
        uint8_t triggerAuto;
        int32_t timebaseIndex;
        size_t framesKept;
    };
    // framesSinceStart is reset to 0. In auto mode or at timebase 6 (roll), the first two of three
    // frames are dropped, leaving 1. Normal trigger keeps all 3.
    const Case cases[] = {
        {"auto", 1, 12, 1},
        {"normal", 0, 12, 3},
        {"roll", 0, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.record.framesSinceStart = 0;
        rig.state.common.triggerAuto = c.triggerAuto;
        rig.state.common.timebaseIndex = c.timebaseIndex;
        size_t kept = 0;
        for (int frame = 0; frame < 3; ++frame) {
            kept += rig.storeRamp(0.0f) ? 1 : 0;
        }
        EXPECT_EQ(kept, c.framesKept);
    }
}

TEST(FrameStore, InterpolatedTimebaseKeepsTheLastPartOfTheFrame)
{
    struct Case
    {
        int32_t timebaseIndex;
        size_t samples;
    };
    // Timebases 20 to 23 keep the last 1000, 501, 201 and 101 samples. The kept part always ends
    // with 999, the ramp's last value, so the start is cut, not the end.
    const Case cases[] = {{20, 1000}, {21, 501}, {22, 201}, {23, 101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timebaseIndex);
        Rig rig(true);
        rig.state.common.timebaseIndex = c.timebaseIndex;
        rig.storeRamp(0.0f);
        ASSERT_EQ(rig.state.traceA.frames.size(), 1u);
        EXPECT_EQ(rig.state.traceA.frames[0].size(), c.samples);
        EXPECT_EQ(rig.state.traceA.frames[0].back(), 999.0f);
        EXPECT_EQ(rig.state.traceDigital.frames[0].size(), c.samples);
    }
}

TEST(FrameStore, WhileMinimisedOnlyTheNewestFrameIsKept)
{
    Rig rig(true);
    rig.state.common.timebaseIndex = 20;
    // While the state is in the background, storing keeps only the newest frame and clears its
    // drawn vertices, marks and lives along with the dropped frames.
    TraceBuffer<float>& a = rig.state.traceA;
    for (int frame = 0; frame < 3; ++frame) {
        rig.storeRamp(1000.0f * static_cast<float>(frame));
    }
    // The scope screen has drawn the first two.
    a.addFrameVertices(std::vector<float>(4, 0.0f));
    a.addFrameVertices(std::vector<float>(4, 0.0f));
    a.lives = {0.5f, 1.0f};
    ASSERT_EQ(3u, a.frames.size());

    rig.state.inBackground = 1;
    for (int frame = 3; frame < 200; ++frame) {
        rig.storeRamp(1000.0f * static_cast<float>(frame));
    }
    ASSERT_EQ(1u, a.frames.size()) << "nothing fades frames while nothing is drawn";
    EXPECT_EQ(199000.0f, a.frames.back().front()) << "the newest stays";
    EXPECT_TRUE(a.frameVertices.empty()) << "the lists of dropped frames go with them";
    EXPECT_TRUE(a.frameMarks.empty()) << "and their marks";
    EXPECT_TRUE(a.lives.empty());
    EXPECT_EQ(1u, rig.state.traceB.frames.size());
    EXPECT_EQ(1u, rig.state.traceDigital.frames.size());

    // Back on screen, frames pile up for the fading again.
    rig.state.inBackground = 0;
    rig.storeRamp(0.0f);
    rig.storeRamp(0.0f);
    // One frame survived from the background, and two new ones bring the count to 3.
    EXPECT_EQ(3u, a.frames.size());
}

TEST(FrameStore, RollModeKeepsEveryNthSampleOfTheStream)
{
    struct Case
    {
        const char* name;
        int32_t timebaseIndex;
        int32_t referenceIndex;
        size_t keptOfTwoPackets;
    };
    // The kept interval depends on the timebase and rollReferenceIndex. Two ramps of 1000 make
    // values 0 to 1999, so kept sample k must equal k·(2000/kept). For example, 80 kept gives a
    // step of 25. A reference of 0 or -1 keeps every sample.
    const Case cases[] = {
        {"100 ms/div keeps every second sample", 6, 9, 1000},
        {"1 s/div keeps every 25th", 3, 9, 80},
        {"10 s/div keeps every 250th", 0, 9, 8},
        {"a ratio below 1 keeps every sample", 6, 0, 2000},
        {"no reference keeps every sample", 6, -1, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.state.common.timebaseIndex = c.timebaseIndex;
        rig.state.deviceInfo.rollReferenceIndex = c.referenceIndex;
        rig.storeRamp(0.0f);
        rig.storeRamp(1000.0f);
        const std::vector<float>& roll = rig.state.traceA.rollSamples;
        ASSERT_EQ(roll.size(), c.keptOfTwoPackets);
        const float step = 2000.0f / static_cast<float>(c.keptOfTwoPackets);
        for (size_t k = 0; k < roll.size(); ++k) {
            ASSERT_EQ(roll[k], static_cast<float>(k) * step) << k;
        }
    }
}

// The decimation counts on sample by sample across packets of any length; a shorter list of B or of the lines
// keeps only the samples it has.
TEST(FrameStore, RollDecimationCountsOnAcrossPacketsOfAnyLength)
{
    // The reload is the number of samples skipped between kept ones. B is three samples shorter
    // than A and the lines are one shorter. The countdown still advances on A's samples past their
    // end.
    struct Case
    {
        const char* name;
        int32_t timebaseIndex;
        int32_t reload;
    };
    const Case cases[] = {{"every second", 6, 1}, {"every 25th", 3, 24}, {"every 250th", 0, 249}};
    const size_t lengths[] = {1, 7, 333, 24, 25, 26, 1000, 0, 2, 249, 250, 251, 999};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.state.common.timebaseIndex = c.timebaseIndex;
        rig.state.deviceInfo.rollReferenceIndex = 9;
        std::vector<float> expectedA;
        std::vector<float> expectedB;
        std::vector<uint8_t> expectedLines;
        // Reference countdown: a sample is kept when it reaches zero and the countdown is then
        // reloaded, otherwise it decreases. It carries across packets, including the empty one,
        // and must match record.decimationCountdown after each packet.
        int32_t countdown = 0;
        float next = 0.0f;
        for (size_t length : lengths) {
            std::vector<float> a(length);
            std::vector<float> b(length > 3 ? length - 3 : 0);
            std::vector<uint8_t> lines(length > 1 ? length - 1 : 0);
            for (size_t p = 0; p < length; ++p) {
                a[p] = next;
                next += 1.0f;
                if (p < b.size()) {
                    b[p] = -a[p];
                }
                if (p < lines.size()) {
                    lines[p] = static_cast<uint8_t>(p % 16);
                }
                if (countdown == 0) {
                    expectedA.push_back(a[p]);
                    if (p < b.size()) {
                        expectedB.push_back(b[p]);
                    }
                    if (p < lines.size()) {
                        expectedLines.push_back(lines[p]);
                    }
                    countdown = c.reload;
                } else {
                    countdown -= 1;
                }
            }
            rig.storePacket(a, lines, 0, -1, b);
            EXPECT_EQ(rig.record.decimationCountdown, countdown) << "after " << length;
        }
        EXPECT_EQ(rig.state.traceA.rollSamples, expectedA);
        EXPECT_EQ(rig.state.traceB.rollSamples, expectedB);
        EXPECT_EQ(rig.state.traceDigital.rollSamples, expectedLines);
    }
}

// Reference -1 keeps every sample. Ten packets of 1000 make 10000, but the record is cut to 8000,
// which is two 4000-sample screens. The oldest 2000 go, so it runs from 2000 to 9999.
TEST(FrameStore, RollRecordNeverHoldsMoreThanTwoScreens)
{
    Rig rig(true);
    rig.state.common.timebaseIndex = 6;
    rig.state.deviceInfo.rollReferenceIndex = -1;
    for (int packet = 0; packet < 10; ++packet) {
        rig.storeRamp(1000.0f * static_cast<float>(packet));
    }
    const std::vector<float>& roll = rig.state.traceA.rollSamples;
    ASSERT_EQ(roll.size(), 8000u);
    EXPECT_EQ(roll.front(), 2000.0f);
    EXPECT_EQ(roll.back(), 9999.0f);
    EXPECT_EQ(rig.state.traceDigital.rollSamples.size(), 8000u);
}

TEST(FrameStore, RisingAnalogTriggerTakesAScreenEndingTheDelayOrHoldoffAfterTheCrossing)
{
    struct Case
    {
        const char* name;
        float delay;
        float holdoff;
        float recordEnd;
    };
    // 4000 samples per screen of 1 s: the delay counts from the screen's middle, 2000 samples.
    const Case cases[] = {
        {"delay", 0.0f, 0.0f, 4500.0f},
        {"longer delay", 0.25f, 0.0f, 5500.0f},
        {"longer holdoff", 0.0f, 3.0f, 14500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.state.common.timebaseIndex = 6;
        // Every sample kept: each packet adds 1000 samples, valued by their index in thousandths of a volt.
        rig.state.deviceInfo.rollReferenceIndex = 0;
        rig.state.common.triggerDelay = c.delay;
        rig.state.common.triggerHoldoff = c.holdoff;
        rig.state.common.analogTriggers[0] = {2.5f, 1};
        for (int packet = 0; packet < 16; ++packet) {
            std::vector<float> ramp(1000);
            for (size_t i = 0; i < ramp.size(); ++i) {
                ramp[i] = static_cast<float>(packet * 1000 + static_cast<int>(i)) / 1000.0f;
            }
            rig.storePacket(std::move(ramp), std::vector<uint8_t>(1000, 0));
        }
        const std::vector<std::vector<float>>& records = rig.state.traceA.displayFrames;
        ASSERT_EQ(records.size(), 1u);
        ASSERT_EQ(records[0].size(), 4000u);
        EXPECT_EQ(records[0].back(), c.recordEnd / 1000.0f);
        EXPECT_EQ(rig.state.acquisitionStatus.load(), 0);
    }
}

TEST(FrameStore, DigitalTriggerFiresOnTheChosenCombination)
{
    struct Case
    {
        const char* name;
        uint8_t combination;
        uint8_t risingA;
        uint8_t risingB;
        std::vector<uint8_t> lines;
        int firesAt;
    };
    // Condition A watches D1 (bit 0), condition B watches D2 (bit 1).
    const Case cases[] = {
        {"A rising", 0, 1, 1, {0, 0, 1, 1}, 2},
        {"A falling", 0, 0, 1, {1, 1, 0, 0}, 2},
        {"A and B in one sample", 1, 1, 1, {0, 1, 0, 3, 3}, 3},
        {"A or B", 2, 1, 1, {0, 2, 2}, 1},
        {"A then B", 3, 1, 1, {2, 0, 1, 1, 0, 3}, 5},
        {"no edge", 0, 1, 1, {0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.state.common.timebaseIndex = 6;
        rig.state.deviceInfo.rollReferenceIndex = 0;
        // No delay and no holdoff: the record ends one sample after the trigger.
        rig.state.common.triggerDelay = -0.5f;
        rig.state.common.analogTrigger = 0;
        rig.state.common.digitalCombination = c.combination;
        rig.state.common.digitalLineA = 0;
        rig.state.common.digitalLineB = 1;
        rig.state.common.digitalRisingA = c.risingA;
        rig.state.common.digitalRisingB = c.risingB;
        // A full screen exists already, so the first firing takes a record.
        rig.state.traceA.rollSamples.assign(4000, -1.0f);
        std::vector<uint8_t> lines = c.lines;
        // The last line is repeated so that one sample exists after the firing position.
        lines.push_back(lines.back());
        std::vector<float> index(lines.size());
        for (size_t i = 0; i < index.size(); ++i) {
            index[i] = static_cast<float>(i);
        }
        rig.storePacket(std::move(index), std::move(lines));
        const std::vector<std::vector<float>>& records = rig.state.traceA.displayFrames;
        if (c.firesAt < 0) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].back(), static_cast<float>(c.firesAt + 1));
    }
}

TEST(FrameStore, SingleShotCompletesWhenTheCaptureIsWhole)
{
    struct Case
    {
        const char* name;
        bool roll;
        uint8_t triggerInRoll;
        uint8_t triggerAuto;
        size_t rollSamples;
        bool record;
        bool completes;
    };
    // A normal frame always completes. Roll without trigger needs a full 4000-sample screen, as
    // does roll with trigger in auto. Roll with trigger in normal mode needs a triggered record in
    // displayFrames, and a full screen alone is not enough.
    const Case cases[] = {
        {"a frame", false, 1, 0, 0, false, true},
        {"roll without trigger, short of a screen", true, 0, 0, 3999, false, false},
        {"roll without trigger, a screen", true, 0, 0, 4000, false, true},
        {"roll with trigger in auto, a screen", true, 1, 1, 4000, false, true},
        {"roll with trigger in normal, a screen", true, 1, 0, 4000, false, false},
        {"roll with trigger, a triggered record", true, 1, 0, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(true);
        rig.state.common.triggerInRoll = c.triggerInRoll;
        rig.state.common.triggerAuto = c.triggerAuto;
        rig.state.traceA.rollSamples.assign(c.rollSamples, 0.0f);
        if (c.record) {
            rig.state.traceA.displayFrames.emplace_back(4000, 0.0f);
        }
        EXPECT_EQ(rig.store.completesSingleShotLocked(c.roll), c.completes);
    }
}

namespace {

// Sandboxes FileUtils for each test. TearDown closes the process-wide DataLogFile first, so no log
// stays open into the next test.
class FrameStoreDataLog : public qelt::test::FileUtilsSandbox
{
protected:
    void TearDown() override
    {
        DataLogFile::getInstance()->close();
        FileUtilsSandbox::TearDown();
    }

    // The lines of the log that is open now, after closing it.
    static std::vector<std::string> closeAndRead()
    {
        // The path is read before closing the file.
        const std::string path = DataLogFile::getInstance()->getPath();
        DataLogFile::getInstance()->close();
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Splits on every comma. Cells are not unquoted.
    static std::vector<std::string> cells(const std::string& line)
    {
        std::vector<std::string> result;
        std::stringstream stream(line);
        for (std::string cell; std::getline(stream, cell, ',');) {
            result.push_back(cell);
        }
        return result;
    }
};

} // namespace

TEST_F(FrameStoreDataLog, RowsHoldAFramePerLineOrARollSamplePerLine)
{
    struct Case
    {
        const char* name;
        bool secondGeneration;
        int32_t timebaseIndex;
        size_t packets;
        size_t rows;
        std::vector<std::string> firstRowStart;
        size_t cellsPerRow;
    };
    // A second-generation frame row is a time cell followed by 1000 A, 1000 B and 1000 line cells.
    // A first-generation row has 240 analog and 240 digital cells. A roll row has one kept sample:
    // time, A, B and lines in hex.
    const Case cases[] = {
        {"second generation", true, 12, 2, 2, {"2024-03-06"}, 1 + 1000 + 1000 + 1000},
        {"first generation", false, 10, 6, 1, {"2024-03-06"}, 1 + 240 + 240},
        // 500 samples kept of each packet, 200 µs apart, the last at the packet's end.
        {"second generation roll", true, 6, 2, 1000, {"0.000200s", "0.000", "0.000", "0x0"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.secondGeneration);
        rig.state.common.timebaseIndex = c.timebaseIndex;
        // State 1 asks for a log to start. The test expects 2 once rows have been written.
        rig.state.dataLogState = 1;
        const size_t perPacket = c.secondGeneration ? 1000 : 40;
        // The stream's first packet arrived as the log started.
        rig.record.firstSequence = 0;
        // Sequence 0 is timed at the clock's current reading, divided by 1000, so the roll time
        // cells count from the first packet.
        rig.record.firstSequenceTime = rig.clock.now() / 1000;
        for (size_t packet = 0; packet < c.packets; ++packet) {
            if (c.secondGeneration) {
                rig.storePacket(constant(perPacket, 0.0f), std::vector<uint8_t>(perPacket, 0), 0,
                                static_cast<int32_t>(packet), constant(perPacket, 0.0f));
            } else {
                rig.storePacket(constant(perPacket, 0.0f), std::vector<uint8_t>(perPacket, 0),
                                static_cast<uint8_t>(packet));
            }
            // Packets arrive 100 ms apart on the test clock.
            rig.clock.advanceMilliseconds(100);
        }
        EXPECT_EQ(rig.state.dataLogState.load(), 2);
        const std::vector<std::string> lines = closeAndRead();
        // Two header lines come before the rows. The first one starts with "time:,".
        ASSERT_EQ(lines.size(), 2 + c.rows);
        EXPECT_EQ(lines[0].rfind("time:,", 0), 0u);
        for (size_t row = 2; row < lines.size(); ++row) {
            ASSERT_EQ(cells(lines[row]).size(), c.cellsPerRow) << row;
        }
        const std::vector<std::string> first = cells(lines[2]);
        for (size_t i = 0; i < c.firstRowStart.size(); ++i) {
            EXPECT_EQ(first[i].substr(0, c.firstRowStart[i].size()), c.firstRowStart[i]);
        }
    }
}

TEST_F(FrameStoreDataLog, StopRequestClosesTheLogAtTheNextStoredFrame)
{
    // Timebase 12 stores frames and 6 stores roll samples. State 3 asks for a stop, which the next
    // stored packet carries out: the file closes, the state returns to 0 and logStartMs is
    // cleared.
    for (int32_t timebaseIndex : {12, 6}) {
        SCOPED_TRACE(timebaseIndex);
        Rig rig(true);
        rig.state.common.timebaseIndex = timebaseIndex;
        rig.state.dataLogState = 1;
        rig.storeRamp(0.0f);
        ASSERT_TRUE(DataLogFile::getInstance()->isOpen());
        rig.state.dataLogState = 3;
        rig.storeRamp(0.0f);
        EXPECT_FALSE(DataLogFile::getInstance()->isOpen());
        EXPECT_EQ(rig.state.dataLogState.load(), 0);
        EXPECT_EQ(rig.record.logStartMs, 0);
    }
}

TEST_F(FrameStoreDataLog, LogThatCannotBeCreatedIsShownAsOff)
{
    Rig rig(true);
    rig.state.common.timebaseIndex = 12;
    // A file where the data-log folder belongs.
    std::string folder = getDataLogDirectory();
    // The directory path ends in a slash. Without it, rmdir removes the empty folder and a file of
    // the same name takes its place, so the log cannot be created there.
    folder.pop_back();
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    std::ofstream(folder) << "x";
    rig.state.dataLogState = 1;
    rig.storeRamp(0.0f);
    EXPECT_FALSE(DataLogFile::getInstance()->isOpen());
    // A log that fails to open sets the state back to 0 rather than leaving it pending.
    EXPECT_EQ(rig.state.dataLogState.load(), 0);
}
