/*
 * Tests AccessoryCommunicationDelegate through CtlHarness, which advances it tick by tick, feeds
 * it received bytes, connects or disconnects a simulated device, and collects what was sent along
 * with the tag each packet was queued under. Without a device, the demo device identifies and
 * streams without being sent anything. With a device, the tests walk the control states from
 * settle through identify, configure, start, streaming and stop, and check time-outs, resends and
 * how later requests combine with earlier ones. Further cases cover the USB device filter, JTAG,
 * trigger source correction, single shot, closing the data log on disconnect, and how still the
 * demo trigger holds the trace.
 */
#include "app/acquisition/AccessoryCommunicationDelegate.h"

#include "app/acquisition/DataLogFile.h"

#include "UsbSim.h"
#include "support/AcqTestPackets.h"
#include "support/CtlHarness.h"
#include "support/FileUtilsSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using acqtest::kDemo2A;
using acqtest::kDemo2B;
using acqtest::makeQelt2InfoPacket;
using ctltest::CtlHarness;
using ctltest::SentPacket;

namespace {

// Packets compared byte for byte. Byte 1 is the kind that kinds() reports, so the expectations
// below use 0x03 for identify, 0x02 for configuration, 0x01 for start, 0x05 for stop and 0x08 for
// JTAG.
const std::vector<uint8_t> identifyRequest = {0xAA, 0x03, 0x04, 0x00};
const std::vector<uint8_t> startRequest = {0xAA, 0x01, 0x04, 0x00};
const std::vector<uint8_t> stopRequest = {0xAA, 0x05, 0x04, 0x00};
const std::vector<uint8_t> jtagRequest = {0xAA, 0x08, 0x04, 0x00};
const std::vector<uint8_t> configAck = {0xAA, 0x02, 0x01, 0x00};
const std::vector<uint8_t> stopAck = {0xAA, 0x05, 0x00, 0x00};

// Command kinds, as byte 1 of what the device received, with the tag each was queued under.
std::vector<std::pair<int, int32_t>> kinds(const std::vector<SentPacket>& sent)
{
    std::vector<std::pair<int, int32_t>> result;
    for (const SentPacket& packet : sent) {
        // A packet shorter than 2 bytes shows as kind -1, so it still appears in comparisons.
        result.emplace_back(packet.bytes.size() > 1 ? packet.bytes[1] : -1, packet.tag);
    }
    return result;
}

// An information packet announcing the given product id. In these tests product 4 acknowledges
// neither configuration nor stop, while 5 and 8 acknowledge both.
std::vector<uint8_t> info(uint8_t product)
{
    return makeQelt2InfoPacket(product, kDemo2A, kDemo2B);
}

// A NaN value marks a measurement that was not made, so any other value shows that measurements
// ran.
bool anyMeasured(const MeasurementResults& results)
{
    for (float value : results.values) {
        if (!std::isnan(value)) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(AccessoryCommunicationDelegate, DemoDeviceIdentifiesWithinTwoTicksAndFillsTraces)
{
    struct Case
    {
        uint8_t generation;
        uint8_t product;
        size_t samplesPerFrame;
        bool hasB;
    };
    // Generation 0 is product 1 with 240 samples per frame and channel A only; generation 1 is
    // product 8 with 1000 samples and a channel B.
    const Case cases[] = {{0, 1, 240, false}, {1, 8, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.generation));
        CtlHarness h;
        h.state.demo.demoGeneration = c.generation;
        h.tick(2);
        EXPECT_EQ(h.state.deviceInfo.productId, c.product);
        // EXPECT_GE depends on the state enum's order: controlIdentified or any later state
        // passes.
        EXPECT_GE(h.delegate->getState(), controlIdentified);
        h.tick(20);
        EXPECT_EQ(h.delegate->getState(), controlAcquire);
        ASSERT_FALSE(h.state.traceA.frames.empty());
        EXPECT_EQ(h.state.traceA.frames.back().size(), c.samplesPerFrame);
        EXPECT_EQ(h.state.traceB.frames.empty(), !c.hasB);
        EXPECT_FALSE(h.state.traceDigital.frames.empty());
        EXPECT_TRUE(anyMeasured(h.state.measurementsA));
        EXPECT_TRUE(h.takeSent().empty()) << "the demo device is never sent anything";
    }
}

TEST(AccessoryCommunicationDelegate, ChangingDemoGenerationAndSetState3SwitchesCodec)
{
    CtlHarness h;
    h.state.demo.demoGeneration = 1;
    h.tick(5);
    ASSERT_EQ(h.state.deviceInfo.productId, 8);
    h.state.demo.demoGeneration = 0;
    // After the generation change, setState(controlIdentify) restarts identification, and two
    // ticks bring in the new demo device's information.
    h.delegate->setState(controlIdentify);
    h.tick(2);
    EXPECT_EQ(h.state.deviceInfo.productId, 1);
    EXPECT_EQ(h.state.deviceInfo.samplesPerFrame, 240);
}

TEST(AccessoryCommunicationDelegate, RequestsBeforeIdentificationAreIgnored)
{
    CtlHarness h;
    h.connect();
    h.delegate->requestReconfigure(true, true);
    h.delegate->startAcquisition(true, true);
    h.delegate->stopAcquisition();
    // Because the connected device is not yet identified, the three requests leave the delegate in
    // controlSettle.
    h.tick();
    EXPECT_EQ(h.delegate->getState(), controlSettle);
}

TEST(AccessoryCommunicationDelegate, SetState3RestartsIdentificationAtAnyTime)
{
    CtlHarness h;
    h.bringToStreaming(8, info(8));
    ASSERT_EQ(h.delegate->getState(), controlStreaming);
    h.delegate->setState(controlIdentify);
    // Requests made after it wait for the new identity.
    h.delegate->requestReconfigure(true, false);
    h.tick();
    EXPECT_EQ(h.delegate->getState(), controlWaitInformation);
    // Only the identify request goes out, with tag 1; the reconfigure is held back.
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x03, 1}}));
}

TEST(AccessoryCommunicationDelegate, AcceptsOnlyTheMakersProductWhileInTheForeground)
{
    struct Case
    {
        const char* name;
        int32_t acceptedVendor;
        uint16_t vendor;
        uint16_t product;
        bool background;
        bool accepted;
    };
    // acceptedVendor is the vendor id the harness builds the delegate with. An acceptedVendor of 0
    // rejects even a device that reports vendor 0.
    const Case cases[] = {
        {"the accessory", 0x1234, 0x1234, 0x0008, false, true},
        {"another product of the maker", 0x1234, 0x1234, 0x0007, false, false},
        {"another maker", 0x1234, 0x4321, 0x0008, false, false},
        {"the window is minimised", 0x1234, 0x1234, 0x0008, true, false},
        {"no vendor id was built in", 0, 0, 0x0008, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // usbsim keeps a global device list, so each case starts and ends with reset, and devices
        // is cleared before the final reset.
        usbsim::reset();
        usbsim::DeviceConfig config;
        config.vendorId = c.vendor;
        config.productId = c.product;
        usbsim::plug(config);
        QuorvaAccessoryDeviceList devices;
        ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(QuorvaAccessoryDevice::getContext(), &devices), 1);
        CtlHarness h(c.acceptedVendor);
        h.state.inBackground = c.background ? 1 : 0;
        EXPECT_EQ(h.delegate->shouldConnect(&h.comm, devices[0].get()), c.accepted);
        devices.clear();
        usbsim::reset();
    }
}

TEST(AccessoryCommunicationDelegate, ConnectedDeviceIsIdentifiedAfterTheSettleDelayAndAskedAgainEveryFiveSeconds)
{
    CtlHarness h;
    h.connect();
    EXPECT_EQ(h.state.connected.load(), 1);
    EXPECT_EQ(h.state.showConnectingPopover.load(), 1);
    // The settle delay: the first seven ticks after connecting send nothing, and the eighth sends
    // the identify request with tag 1.
    h.tick(7);
    EXPECT_TRUE(h.takeSent().empty());
    h.tick();
    std::vector<SentPacket> sent = h.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, identifyRequest);
    EXPECT_EQ(sent[0].tag, 1);
    // No answer: the demo device does not run while a device is held, and the request is repeated.
    h.tick(50);
    EXPECT_EQ(h.state.deviceInfo.productId, 0);
    EXPECT_TRUE(h.takeSent().empty());
    // The repeat comes on the 51st tick after the first request.
    h.tick();
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x03, 1}}));
    EXPECT_EQ(h.state.showConnectingPopover.load(), 1);
}

TEST(AccessoryCommunicationDelegate, ConfiguresWithOrWithoutAcknowledgementAndStartsStreaming)
{
    struct Case
    {
        uint8_t product;
        bool acknowledges;
    };
    // Product 4 starts without waiting; products 5 and 8 wait in controlWaitConfigAck until
    // configAck arrives.
    const Case cases[] = {{4, false}, {5, true}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.product));
        CtlHarness h;
        h.connect();
        h.tick(8);
        // Drops the identify request so that only the packets sent after it are counted.
        h.takeSent();
        h.feed(info(c.product));
        EXPECT_EQ(h.delegate->getState(), controlIdentified);
        EXPECT_EQ(h.state.deviceInfo.productId, c.product);
        h.tick(2);
        EXPECT_EQ(h.state.showConnectingPopover.load(), 0);
        std::vector<SentPacket> sent = h.takeSent();
        ASSERT_EQ(sent.size(), 1u);
        // The configuration is 28 bytes of kind 0x02 under tag 2; its contents are not checked
        // here.
        EXPECT_EQ(sent[0].bytes.size(), 28u);
        EXPECT_EQ(sent[0].bytes[1], 0x02);
        EXPECT_EQ(sent[0].tag, 2);
        EXPECT_EQ(h.delegate->getState(), c.acknowledges ? controlWaitConfigAck : controlStartAcquisition);
        if (c.acknowledges) {
            h.feed(configAck);
        }
        h.tick(2);
        sent = h.takeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, startRequest);
        EXPECT_EQ(sent[0].tag, 3);
        EXPECT_EQ(h.delegate->getState(), controlStreaming);
    }
}

TEST(AccessoryCommunicationDelegate, WithheldAcknowledgementResendsConfigurationAndALateOneStillStarts)
{
    CtlHarness h;
    h.connect();
    h.tick(8);
    h.takeSent();
    h.feed(info(8));
    h.tick(2);
    ASSERT_EQ(h.takeSent().size(), 1u);
    // No resend comes in the 49 ticks after the configuration; the resend comes within the next
    // two.
    h.tick(49);
    EXPECT_TRUE(h.takeSent().empty());
    h.tick(2);
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x02, 2}}));
    EXPECT_EQ(h.delegate->getState(), controlWaitConfigAck);
    // The acknowledgement of the first packet arrives after the resend.
    h.feed(configAck);
    h.tick(2);
    // Start follows with tag 3, and no further configuration is sent.
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x01, 3}}));
}

TEST(AccessoryCommunicationDelegate, ReconfigureStopsThenResendsOrResumes)
{
    struct Case
    {
        const char* name;
        uint8_t product;
        bool resend;
        // What the two ticks after controlStopped send: the configuration again when resend is
        // set, otherwise start.
        std::vector<std::pair<int, int32_t>> afterStop;
    };
    const Case cases[] = {
        {"resend, acknowledged stop", 8, true, {{0x02, 2}}},
        {"no resend, acknowledged stop", 8, false, {{0x01, 3}}},
        {"resend, unacknowledged stop", 4, true, {{0x02, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtlHarness h;
        h.bringToStreaming(c.product, info(c.product));
        h.delegate->requestReconfigure(c.resend, false);
        h.tick();
        EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x05, 3}}));
        // Product 4 does not acknowledge the stop, so the tick has already taken it to
        // controlStopped.
        if (c.product != 4) {
            EXPECT_EQ(h.delegate->getState(), controlWaitStopAck);
            h.tick(3);
            EXPECT_EQ(h.delegate->getState(), controlWaitStopAck) << "a stop acknowledgement has no time-out";
            h.feed(stopAck);
        }
        EXPECT_EQ(h.delegate->getState(), controlStopped);
        h.tick(2);
        EXPECT_EQ(kinds(h.takeSent()), c.afterStop);
    }
}

TEST(AccessoryCommunicationDelegate, ConfigurationChangeIsNeverLostToALaterRequest)
{
    struct Case
    {
        const char* name;
        std::function<void(AccessoryCommunicationDelegate&)> requests;
    };
    const Case cases[] = {
        {"reconfigure then stop, then start without configuration",
         [](AccessoryCommunicationDelegate& d) {
             d.requestReconfigure(true, false);
             d.stopAcquisition();
             d.startAcquisition(false, false);
         }},
        {"reconfigure with resend then without",
         [](AccessoryCommunicationDelegate& d) {
             d.requestReconfigure(true, false);
             d.requestReconfigure(false, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtlHarness h;
        h.bringToStreaming(8, info(8));
        // The requests are answered in the order a device would answer them: first the stop, then
        // the configuration. Whatever the later requests were, a configuration must be among what
        // was sent, and start must be the last packet.
        c.requests(*h.delegate);
        h.tick();
        h.feed(stopAck);
        h.tick(4);
        h.feed(configAck);
        h.tick(3);
        std::vector<std::pair<int, int32_t>> sent = kinds(h.takeSent());
        EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(0x02, 2)), sent.end());
        EXPECT_EQ(sent.back(), std::make_pair(0x01, 3));
    }
}

TEST(AccessoryCommunicationDelegate, LateConfigurationAcknowledgementDoesNotSkipANewerConfiguration)
{
    CtlHarness h;
    h.connect();
    h.tick(8);
    h.feed(info(8));
    h.tick(2);
    h.takeSent();
    h.delegate->requestReconfigure(true, false);
    h.tick();
    ASSERT_EQ(h.delegate->getState(), controlWaitStopAck);
    // The acknowledgement of the configuration that the request replaced.
    h.feed(configAck);
    // The old acknowledgement arrives in controlWaitStopAck and changes nothing.
    EXPECT_EQ(h.delegate->getState(), controlWaitStopAck);
    h.feed(stopAck);
    h.tick(2);
    // Stop goes out, then the new configuration; start does not come within these two ticks.
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x05, 3}, {0x02, 2}}));
}

TEST(AccessoryCommunicationDelegate, StopAcquisitionPassesThroughStopToStopped)
{
    CtlHarness h;
    h.bringToStreaming(5, info(5));
    h.state.runMode = 1;
    h.delegate->stopAcquisition();
    h.tick();
    h.feed(stopAck);
    h.tick(3);
    EXPECT_EQ(h.delegate->getState(), controlStopped);
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x05, 3}}));
}

TEST(AccessoryCommunicationDelegate, SingleShotEndsInRunMode3AndStopsTheDevice)
{
    CtlHarness h;
    h.bringToStreaming(8, info(8));
    h.state.runMode = 2;
    const std::vector<uint16_t> codes(1000, 512);
    const std::vector<uint8_t> lines(1000, 0);
    // After three sample packets with sequence numbers 0 to 2, exactly one frame is stored and
    // runMode reads 3; the next tick sends the stop.
    for (int16_t sequence = 0; sequence < 3; ++sequence) {
        h.feed(acqtest::makeQelt2SamplePacket(codes, codes, lines, sequence, 3));
    }
    EXPECT_EQ(h.state.runMode.load(), 3);
    EXPECT_EQ(h.state.traceA.frames.size(), 1u);
    h.tick();
    EXPECT_EQ(kinds(h.takeSent()), (std::vector<std::pair<int, int32_t>>{{0x05, 3}}));
}

TEST(AccessoryCommunicationDelegate, JtagToggleIsQueuedOnlyForAnIdentifiedDeviceAndItsReplyIsShown)
{
    CtlHarness h;
    // While only the demo device is present, JTAG toggles are dropped both during and after its
    // identification.
    h.delegate->sendJtagToggle();
    h.tick(3);
    h.delegate->sendJtagToggle();
    EXPECT_TRUE(h.takeSent().empty()) << "the demo device has no JTAG";

    h.bringToStreaming(8, info(8));
    h.delegate->sendJtagToggle();
    std::vector<SentPacket> sent = h.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, jtagRequest);
    // The toggle is sent at once, without a tick, under tag 2.
    EXPECT_EQ(sent[0].tag, 2);
    // Byte 2 of the reply appears as the JTAG status in the device information text.
    h.feed({0xAA, 0x08, 0x07, 0x00});
    EXPECT_NE(h.delegate->getDeviceInfoText().find("JTAG status: 7\n"), std::string::npos);
}

TEST(AccessoryCommunicationDelegate, TriggerSourceBecomesAOnAOneChannelDevice)
{
    CtlHarness h;
    h.state.demo.demoGeneration = 0;
    // The generation 0 demo device has no channel B, so identifying it sets a triggerSource of 1
    // back to 0.
    h.state.common.triggerSource = 1;
    h.tick(2);
    EXPECT_EQ(h.state.common.triggerSource, 0);
}

TEST(AccessoryCommunicationDelegate, LostDeviceReturnsToDemoWithinTwoTicks)
{
    CtlHarness h;
    h.state.demo.demoGeneration = 0;
    h.bringToStreaming(8, info(8));
    // Disconnecting clears the device and connected immediately; within two ticks the generation 0
    // demo device is identified again.
    h.disconnect();
    EXPECT_FALSE(h.delegate->hasDevice());
    EXPECT_EQ(h.state.connected.load(), 0);
    h.tick(2);
    EXPECT_EQ(h.state.deviceInfo.productId, 1);
    EXPECT_EQ(h.delegate->getState(), controlIdentified);
}

TEST(AccessoryCommunicationDelegate, FailedOpenLeavesTheDemoDeviceRunning)
{
    CtlHarness h;
    h.tick(5);
    ASSERT_EQ(h.delegate->getState(), controlAcquire);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Three failed opens with error -3 leave the demo device acquiring.
        h.delegate->openFailed(&h.comm, &h.device, -3);
        h.tick();
    }
    EXPECT_EQ(h.delegate->getState(), controlAcquire);
}

TEST(AccessoryCommunicationDelegate, BytesReceivedBeforeAConnectAreDropped)
{
    CtlHarness h;
    h.tick(5);
    // The first part of an information packet is waiting in the receive buffer when the device comes.
    const std::vector<uint8_t> stale = info(5);
    // Feeds the first 100 bytes of a product 5 information packet.
    h.feed(std::vector<uint8_t>(stale.begin(), stale.begin() + 100));
    h.connect();
    h.tick(8);
    // The remaining bytes alone are not taken as information, which shows the stale start was
    // dropped at connect; a whole product 4 packet then identifies the device.
    h.feed(std::vector<uint8_t>(stale.begin() + 100, stale.end()));
    EXPECT_EQ(h.delegate->getState(), controlWaitInformation);
    h.feed(info(4));
    EXPECT_EQ(h.state.deviceInfo.productId, 4);
}

namespace {

// Runs each test in a FileUtilsSandbox and closes the data log singleton afterwards, so a failing
// test does not leave a log open for the next one.
class AccessoryCommunicationDelegateDataLog : public qelt::test::FileUtilsSandbox
{
protected:
    void TearDown() override
    {
        DataLogFile::getInstance()->close();
        FileUtilsSandbox::TearDown();
    }
};

} // namespace

TEST_F(AccessoryCommunicationDelegateDataLog, LostDeviceClosesTheLogWithEveryRowWritten)
{
    CtlHarness h;
    h.bringToStreaming(8, info(8));
    // With dataLogState at 1, frames are written to the log; after the disconnect it must read 0
    // and the file must be closed.
    h.state.dataLogState = 1;
    const std::vector<uint16_t> codes(1000, 512);
    const std::vector<uint8_t> lines(1000, 5);
    // The first two frames after the start are dropped; three rows follow.
    for (int16_t sequence = 0; sequence < 5; ++sequence) {
        h.feed(acqtest::makeQelt2SamplePacket(codes, codes, lines, sequence, 3));
    }
    const std::string path = DataLogFile::getInstance()->getPath();
    ASSERT_FALSE(path.empty());
    h.disconnect();
    EXPECT_FALSE(DataLogFile::getInstance()->isOpen());
    EXPECT_EQ(h.state.dataLogState.load(), 0);
    std::ifstream file(path);
    size_t rows = 0;
    for (std::string line; std::getline(file, line);) {
        // Rows are counted by the digital value 0x5, which comes from lines filled with 5.
        rows += line.find("0x5,") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(rows, 3u);
}

TEST(AccessoryCommunicationDelegate, DemoTriggerHoldsTheTraceStill)
{
    // The default rising 1 V trigger on channel A's 3 V sine. Over 30 consecutive frames the crossing, placed
    // between the samples around it as the trace draws it across the 956-point trace area, stays within half a
    // point of where it lies on average, and inside the sample step that ends at the trigger moment.
    struct Case
    {
        const char* name;
        float frequency;
        int32_t timebaseIndex;
        // The stored frame's sample at the trigger moment: the middle of a whole frame; on the interpolated
        // 200 ns/div, sample 950 of the 2 µs/div frame, of which the screen keeps the last 101.
        size_t triggerSample;
    };
    const Case cases[] = {{"50 kHz at 10 us/div", 50000.0f, 18, 500}, {"1 MHz at 200 ns/div", 1e6f, 23, 51}};
    constexpr double width = 956.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CtlHarness h;
        h.state.demo.demoGeneration = 1;
        h.state.demo.generators[0].frequency = c.frequency;
        h.state.common.timebaseIndex = c.timebaseIndex;
        const float level = h.state.common.analogTriggers[0].triggerLevel;
        h.tick(20);
        ASSERT_EQ(h.delegate->getState(), controlAcquire);
        std::vector<double> crossings;
        double step = 0.0;
        for (int frame = 0; frame < 30; ++frame) {
            // Clearing the frames before each tick lets the check below count exactly one new
            // frame.
            h.state.traceA.frames.clear();
            h.tick();
            ASSERT_EQ(h.state.traceA.frames.size(), 1u) << "one demo frame a tick";
            const std::vector<float>& volts = h.state.traceA.frames.back();
            ASSERT_GT(volts.size(), c.triggerSample + 1);
            // Trace-area points per sample step. For example, a 101-sample frame gives 956 / 100 =
            // 9.56 points per step.
            step = width / static_cast<double>(volts.size() - 1);
            // The rising crossing nearest the trigger moment.
            double best = -1.0;
            for (size_t j = 1; j < volts.size(); ++j) {
                if (volts[j - 1] <= level && level < volts[j]) {
                    // Linear interpolation between the two samples: values of 0.8 and 1.2 around a
                    // 1 V level give at = j - 1 + 0.5.
                    const double at = static_cast<double>(j - 1) + (level - volts[j - 1]) / (volts[j] - volts[j - 1]);
                    // A frame may hold several rising crossings; the one nearest triggerSample is
                    // kept.
                    if (best < 0.0 || std::fabs(at - c.triggerSample) < std::fabs(best - c.triggerSample)) {
                        best = at;
                    }
                }
            }
            ASSERT_GE(best, 0.0) << "frame " << frame;
            crossings.push_back(best * step);
        }
        double mean = 0.0;
        for (double x : crossings) {
            mean += x / static_cast<double>(crossings.size());
        }
        const double trigger = static_cast<double>(c.triggerSample) * step;
        for (size_t frame = 0; frame < crossings.size(); ++frame) {
            EXPECT_NEAR(crossings[frame], mean, 0.5) << "frame " << frame;
            // The crossing must fall within (trigger - step, trigger], with 0.01 points of slack
            // for rounding.
            EXPECT_GT(crossings[frame], trigger - step - 0.01) << "frame " << frame;
            EXPECT_LE(crossings[frame], trigger + 0.01) << "frame " << frame;
        }
    }
}
