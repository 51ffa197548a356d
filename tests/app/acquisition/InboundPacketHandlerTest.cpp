/*
 * Tests the inbound packet handler by pushing byte streams through receive() on a Rig that owns
 * its ScopeState, ControlRecord and an adjustable clock, then checking stored traces, control
 * state, sequence counters and acquisition status. Packets come from the acqtest builders, and
 * most tests first call streamingQelt2, which feeds an information packet while the record waits
 * for information and then puts the record into streaming. Each table case builds a fresh Rig, so
 * no buffered bytes, traces or counters carry over between cases.
 */
#include "app/acquisition/InboundPacketHandler.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"
#include "support/CtlHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using acqtest::kDemo1;
using acqtest::kDemo2A;
using acqtest::kDemo2B;
using acqtest::makeQelt2InfoPacket;
using acqtest::makeQelt2SamplePacket;

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in the given order, so several packets and garbage bytes can be laid out as one
// stream.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A second-generation sample packet whose A codes are all code, with the data bit, triggered when asked.
Bytes samples(uint16_t code, int16_t sequence = 0, bool triggered = true)
{
    // Channel B codes and the third vector are all zero; the last argument is 3 for a triggered
    // packet and 2 otherwise, and a later test passes 1 for a packet without the data bit.
    return makeQelt2SamplePacket(std::vector<uint16_t>(1000, code), std::vector<uint16_t>(1000, 0),
                                 std::vector<uint8_t>(1000, 0), sequence, triggered ? 3 : 2);
}

float voltsA(uint16_t code)
{
    // Applies channel A's first calibration entry to a code; tests compare the first sample of
    // each stored frame with this value, so a frame is recognised by the code it was built from,
    // e.g. frames {100, 101} must read voltsA(100) then voltsA(101).
    return static_cast<float>(code) * kDemo2A[0].slope + kDemo2A[0].offset;
}

// A handler over its own record and scope state.
struct Rig
{
    ScopeState state;
    ControlRecord record;
    ctltest::CtlClock clock;
    // Declared after record, state and clock, so those members are already constructed when the
    // handler is given references to them.
    InboundPacketHandler handler{record, state, clock.function()};

    // Delivers the whole buffer in a single receive call.
    void feed(const Bytes& bytes) { handler.receive(bytes.data(), static_cast<int32_t>(bytes.size())); }

    // Identified by a second-generation device and streaming, past the frames discarded after a start.
    void streamingQelt2(uint8_t product = 8)
    {
        // The information packet is only acted on in this state, as the test of a late information
        // packet shows.
        record.state = controlWaitInformation;
        feed(makeQelt2InfoPacket(product, kDemo2A, kDemo2B));
        record.state = controlStreaming;
        record.framesSinceStart = 2;
        // clock.now() is divided by 1000 to give the millisecond start time, so later
        // advanceMilliseconds calls read as time elapsed since the start.
        record.acquisitionStartMs = clock.now() / 1000;
        // Status 2 is the starting value that the tests without a data bit expect to be left
        // unchanged.
        state.acquisitionStatus = 2;
    }
};

} // namespace

TEST(InboundPacketHandler, FindsEveryPacketWhateverTheReadsLookLike)
{
    struct Case
    {
        const char* name;
        Bytes stream;
        size_t chunk;
        std::vector<uint16_t> frames;
    };
    const Bytes garbage = {0x00, 0x13, 0x55, 0xFE};
    const Bytes one = samples(100);
    // Each sample packet is 3008 bytes: a 3008-byte chunk holds one whole packet, 9024 holds
    // three, 1500 splits one in half, the 8192-byte reads cut the 12032-byte stream mid-packet,
    // and 3000 bytes is eight bytes short of a complete packet.
    const Case cases[] = {
        {"whole packets", concat({samples(100), samples(101)}), 3008, {100, 101}},
        {"one byte per read", concat({samples(100), samples(101)}), 1, {100, 101}},
        {"a packet split over two reads", samples(100), 1500, {100}},
        {"three packets in one read", concat({samples(100), samples(101), samples(102)}), 9024, {100, 101, 102}},
        {"8192-byte reads",
         concat({samples(100), samples(101), samples(102), samples(103)}),
         8192,
         {100, 101, 102, 103}},
        {"garbage between packets", concat({garbage, samples(100), garbage, samples(101)}), 8192, {100, 101}},
        {"a stray sync byte before a packet", concat({{0xAA}, samples(100)}), 8192, {100}},
        {"a packet of an unknown type", concat({{0xAA, 0x07, 0x01}, samples(100)}), 8192, {100}},
        {"an incomplete packet waits", Bytes(one.begin(), one.begin() + 3000), 8192, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamingQelt2();
        // The final read is shorter whenever the stream length is not a multiple of the chunk
        // size.
        for (size_t pos = 0; pos < c.stream.size(); pos += c.chunk) {
            const size_t count = std::min(c.chunk, c.stream.size() - pos);
            rig.handler.receive(c.stream.data() + pos, static_cast<int32_t>(count));
        }
        // ASSERT stops the case before the loop below can index frames that do not exist.
        ASSERT_EQ(rig.state.traceA.frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_FLOAT_EQ(rig.state.traceA.frames[i][0], voltsA(c.frames[i]));
        }
    }
}

TEST(InboundPacketHandler, BufferWithoutSyncByteIsEmptied)
{
    Rig rig;
    rig.streamingQelt2();
    // With no sync byte anywhere, the handler empties the receive buffer rather than letting 5000
    // unusable bytes accumulate.
    rig.feed(Bytes(5000, 0x11));
    EXPECT_EQ(rig.record.rxLength, 0u);
}

TEST(InboundPacketHandler, InformationPacketChoosesTheCodecByProduct)
{
    struct Case
    {
        Bytes packet;
        uint8_t uartFraming;
        bool identified;
        int32_t samplesPerFrame;
    };
    const Case cases[] = {
        {makeQelt2InfoPacket(4, kDemo2A, kDemo2B), 0, true, 1000},
        {makeQelt2InfoPacket(5, kDemo2A, kDemo2B), 0, true, 1000},
        {makeQelt2InfoPacket(8, kDemo2A, kDemo2B), 0, true, 1000},
        {makeQelt2InfoPacket(2, kDemo2A, kDemo2B), 0, false, 240},
        // The first generation's type sits in the top bits of byte 1: only its simulated device is identified.
        {acqtest::makeQeltInfoPacket(kDemo1), 1, true, 240},
        {acqtest::makeQeltInfoPacket(kDemo1), 0, false, 240},
    };
    for (const Case& c : cases) {
        // The label combines byte 2 of the packet with the framing flag so each case can be told
        // apart in a failure.
        SCOPED_TRACE(static_cast<int>(c.packet[2]) * 10 + c.uartFraming);
        Rig rig;
        // Framing must be set before the feed: the same first-generation packet is identified with
        // framing 1 and ignored with framing 0.
        rig.record.uartFraming = c.uartFraming;
        rig.feed(c.packet);
        EXPECT_EQ(rig.record.identified.load() != 0, c.identified);
        EXPECT_EQ(rig.record.state.load(), c.identified ? controlIdentified : controlWaitInformation);
        // An unidentified packet leaves samplesPerFrame at 240, the same value that
        // first-generation identification gives.
        EXPECT_EQ(rig.state.deviceInfo.samplesPerFrame, c.samplesPerFrame);
        // The packet is consumed from the buffer whether or not the device is identified.
        EXPECT_EQ(rig.record.rxLength, 0u);
    }
}

TEST(InboundPacketHandler, InformationPacketOutsideTheWaitIsIgnored)
{
    Rig rig;
    rig.streamingQelt2(8);
    // A product 4 packet arriving while streaming leaves the product 8 identification and the
    // streaming state in place.
    rig.feed(makeQelt2InfoPacket(4, kDemo2A, kDemo2B));
    EXPECT_EQ(rig.state.deviceInfo.productId, 8);
    EXPECT_EQ(rig.record.state.load(), controlStreaming);
}

TEST(InboundPacketHandler, RepliesAdvanceTheMachineOnlyFromTheStatesThatAwaitThem)
{
    struct Case
    {
        const char* name;
        Bytes reply;
        int32_t before;
        int32_t after;
    };
    const Bytes configAck = {0xAA, 0x02, 0x05, 0x00};
    const Bytes stopAck = {0xAA, 0x05, 0x00, 0x00};
    const Case cases[] = {
        {"configuration acknowledged", configAck, controlWaitConfigAck, controlStartAcquisition},
        {"late configuration acknowledgement while stopping", configAck, controlWaitStopAck, controlWaitStopAck},
        {"configuration acknowledgement while streaming", configAck, controlStreaming, controlStreaming},
        {"stop acknowledged while stopping", stopAck, controlStop, controlStopped},
        {"stop acknowledged while waiting", stopAck, controlWaitStopAck, controlStopped},
        {"stop acknowledgement while streaming", stopAck, controlStreaming, controlStreaming},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamingQelt2();
        // Overrides the streaming state set by the rig, so only c.before decides how the reply is
        // handled.
        rig.record.state = c.before;
        rig.feed(c.reply);
        EXPECT_EQ(rig.record.state.load(), c.after);
    }
}

TEST(InboundPacketHandler, UartFramingReadsTheSamplePacketTypeFromTheTopBits)
{
    Rig rig;
    rig.record.uartFraming = 1;
    rig.feed(acqtest::makeQeltInfoPacket(kDemo1));
    // Samples are stored in the acquire state once the first-generation device is identified with
    // UART framing.
    rig.record.state = controlAcquire;
    rig.feed(acqtest::makeQeltSamplePacket(3, false, std::vector<uint8_t>(40, 9), std::vector<uint8_t>(40, 0)));
    // Index 3 appears only if the packet type was taken from the top bits under this framing.
    EXPECT_EQ(rig.record.frameIndexes, std::vector<uint8_t>{3});
}

TEST(InboundPacketHandler, SamplesAreStoredOnlyWhileRunningOrArmed)
{
    // Run modes 0 and 2 store the frame; 1 and 3 discard it.
    for (int32_t runMode : {0, 1, 2, 3}) {
        SCOPED_TRACE(runMode);
        Rig rig;
        rig.streamingQelt2();
        rig.state.runMode = runMode;
        rig.feed(samples(100));
        EXPECT_EQ(rig.state.traceA.frames.size(), runMode == 0 || runMode == 2 ? 1u : 0u);
    }
}

TEST(InboundPacketHandler, PacketWithoutDataChangesNeitherTracesNorStatus)
{
    Rig rig;
    rig.streamingQelt2();
    rig.state.common.triggerAuto = 0;
    // Twenty seconds without a trigger would normally change the status, so its staying at 2 shows
    // the packet without the data bit is ignored for status as well as traces.
    rig.clock.advanceMilliseconds(20000);
    rig.feed(makeQelt2SamplePacket(std::vector<uint16_t>(1000, 5), std::vector<uint16_t>(1000, 5),
                                   std::vector<uint8_t>(1000, 0), 7, 1));
    EXPECT_TRUE(rig.state.traceA.frames.empty());
    EXPECT_EQ(rig.state.acquisitionStatus.load(), 2);
}

TEST(InboundPacketHandler, NormalTriggerKeepsTriggeredFramesAndReportsWaitingThenTimedOut)
{
    struct Case
    {
        int64_t elapsedMs;
        bool triggered;
        int32_t status;
        size_t frames;
    };
    // Untriggered after 1 s the status stays 1, after 2.5 s it becomes 2, and after 10 s it
    // becomes 1; a triggered packet at 10 s sets 0 and keeps its frame.
    const Case cases[] = {
        {1000, false, 1, 0},
        {2500, false, 2, 0},
        {10000, false, 1, 0},
        {10000, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs * 10 + c.triggered);
        Rig rig;
        rig.streamingQelt2();
        rig.state.common.triggerAuto = 0;
        // A status the handler does not change before 2 s.
        rig.state.acquisitionStatus = 1;
        rig.clock.advanceMilliseconds(c.elapsedMs);
        rig.feed(samples(100, 0, c.triggered));
        EXPECT_EQ(rig.state.acquisitionStatus.load(), c.status);
        EXPECT_EQ(rig.state.traceA.frames.size(), c.frames);
    }
}

TEST(InboundPacketHandler, SequenceNumbersCountOnAcrossTheWrapAndRestartWhenTheyGoBack)
{
    struct Case
    {
        const char* name;
        std::vector<int16_t> sequences;
        int32_t first;
        int32_t last;
    };
    // A number lower than the last restarts both counters, and an equal number changes nothing.
    // Otherwise the count keeps rising past 16 bits: -32768 after 32767 counts as 32768, and -2 is
    // read as 65534, so 0 and 1 that follow become 65536 and 65537.
    const Case cases[] = {
        {"counting up", {5, 6, 8}, 5, 8},
        {"counter restarted", {40, 41, 3}, 3, 3},
        {"same number again", {7, 7}, 7, 7},
        {"through 32767", {32766, 32767, -32768}, 32766, 32768},
        {"through the 16-bit wrap", {-2, 0, 1}, 65534, 65537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamingQelt2();
        for (int16_t sequence : c.sequences) {
            rig.feed(samples(100, sequence));
        }
        EXPECT_EQ(rig.record.firstSequence, c.first);
        EXPECT_EQ(rig.record.lastSequence, c.last);
    }
}

TEST(InboundPacketHandler, RollRecordsRestartWhenTheTriggerStartsWaiting)
{
    struct Case
    {
        const char* name;
        int32_t statusBefore;
        uint8_t triggerInRoll;
        size_t rollSamples;
    };
    // 500 samples of the packet are kept at 100 ms/div.
    const Case cases[] = {
        {"triggered before", 0, 1, 500},
        {"already waiting", 2, 1, 600},
        {"trigger off in roll mode", 0, 0, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.streamingQelt2();
        // Index 6 selects the 100 ms/div timebase that keeps 500 samples of the packet.
        rig.state.common.timebaseIndex = 6;
        rig.state.common.triggerDelay = 1.0f;
        rig.state.common.triggerInRoll = c.triggerInRoll;
        rig.state.acquisitionStatus = c.statusBefore;
        rig.state.traceA.rollSamples.assign(100, 0.0f);
        // 2200 ms lies past the 2 s point at which an untriggered packet moves the status to
        // waiting.
        rig.clock.advanceMilliseconds(2200);
        rig.feed(samples(100, 0, false));
        EXPECT_EQ(rig.state.acquisitionStatus.load(), 2);
        // When the status moves from triggered to waiting with trigger in roll on, the 100 old
        // roll samples are dropped and only the new 500 remain; otherwise the new samples are
        // appended, giving 600.
        EXPECT_EQ(rig.state.traceA.rollSamples.size(), c.rollSamples);
    }
}
