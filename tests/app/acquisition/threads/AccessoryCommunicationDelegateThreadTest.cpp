/*
 * Exercises AccessoryCommunicationDelegate with real threads. The first test wires a link to the
 * delegate over the simulated USB bus and takes a simulated device through streaming,
 * reconfiguration, a JTAG toggle, data logging and an unplug that hands over to the demo device.
 * The second test calls the delegate's I/O callbacks from one thread while the main thread issues
 * control requests, then checks that the machine still settles into acquisition. Wiring builds and
 * tears down the link and delegate in the order their threads need. The helpers read the commands
 * the device received and, under the state lock, the number of stored frames.
 */
#include "app/acquisition/AccessoryCommunicationDelegate.h"

#include "SimulatedAccessory.h"
#include "UsbSim.h"
#include "app/acquisition/AccessoryCommunication.h"
#include "app/acquisition/AccessoryWiring.h"
#include "app/acquisition/DataLogFile.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"
#include "support/FileUtilsSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The same vendor id goes to the simulated device and to the delegate's environment, so the
// delegate takes the plugged device as its own.
constexpr int32_t simulatedVendor = 0x1234;

// The application's wiring: a link whose I/O thread reports to a control object with its own thread, over the
// simulated bus.
class Wiring
{
public:
    // The delegate exists before wireAccessoryLink runs, so the link's callbacks have a target by
    // the time link.start() sets the I/O thread going.
    explicit Wiring(ScopeState& state)
    {
        AccessoryCommunicationDelegate::Environment environment;
        environment.state = &state;
        environment.vendorId = simulatedVendor;
        delegate = std::make_unique<AccessoryCommunicationDelegate>(environment);
        wireAccessoryLink(link, *delegate);
        link.start();
    }

    ~Wiring()
    {
        // The I/O thread first: it calls into the control object.
        link.stop();
        // Stopping the delegate only after the link means no callback can arrive at a delegate
        // that has already stopped.
        delegate->stop();
    }

    // Members are destroyed in reverse order (delegate, then link), but the destructor body has
    // stopped both before that happens.
    AccessoryCommunication link;
    std::unique_ptr<AccessoryCommunicationDelegate> delegate;
};

// Byte 1 of each command the device received.
std::vector<int> commandKinds(const usbsim::SimDevice& device)
{
    std::vector<int> kinds;
    for (const std::vector<uint8_t>& write : device.writes()) {
        // A write shorter than two bytes is recorded as -1, a value no command byte can take.
        kinds.push_back(write.size() > 1 ? write[1] : -1);
    }
    return kinds;
}

size_t countOf(const std::vector<int>& kinds, int kind)
{
    return static_cast<size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

size_t storedFrames(ScopeState& state)
{
    // traceA is also written by the delegate's threads, so its size is read only while the state
    // lock is held.
    state.lockState();
    const size_t frames = state.traceA.frames.size();
    state.unlockState();
    return frames;
}

class AccessoryCommunicationDelegateThreads : public qelt::test::FileUtilsSandbox
{
protected:
    void SetUp() override
    {
        FileUtilsSandbox::SetUp();
        usbsim::reset();
    }
    void TearDown() override
    {
        // The log file is a single shared instance, so it is closed here to keep one test's open
        // log from reaching the next.
        DataLogFile::getInstance()->close();
        usbsim::reset();
        FileUtilsSandbox::TearDown();
    }
};

} // namespace

TEST_F(AccessoryCommunicationDelegateThreads, SimulatedAccessoryStreamsReconfiguresAndFallsBackToDemoWhenUnplugged)
{
    for (uint8_t product : {4, 5, 8}) {
        SCOPED_TRACE(static_cast<int>(product));
        // Each product gets a fresh bus and a fresh ScopeState, so no round sees the previous
        // round's device or frames.
        usbsim::reset();
        ScopeState state;
        state.demo.demoGeneration = 0;
        usbsim::DeviceConfig config;
        config.vendorId = simulatedVendor;
        usbsim::SimulatedQelt2::Options options;
        options.productId = product;
        options.packetPeriod = 20ms;
        const auto device = usbsim::plug(config, std::make_unique<usbsim::SimulatedQelt2>(options));
        // Sample packets arrive cut over several reads.
        device->setMaxReadSize(product == 5 ? 700 : 0);
        Wiring wiring(state);
        AccessoryCommunicationDelegate& control = *wiring.delegate;

        // Three stored frames show the device has been configured and is streaming.
        ASSERT_TRUE(usbsim::waitUntil([&] { return storedFrames(state) >= 3; }));
        EXPECT_EQ(state.connected.load(), 1);
        std::vector<int> kinds = commandKinds(*device);
        ASSERT_GE(kinds.size(), 3u);
        // At start-up the first three commands must be kinds 0x03, 0x02 and 0x01, in that order.
        EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + 3), (std::vector<int>{0x03, 0x02, 0x01}));

        // Every reconfigure request reaches the device as a new configuration, however the ticks fall.
        for (size_t round = 1; round <= 3; ++round) {
            control.requestReconfigure(true, false);
            ASSERT_TRUE(usbsim::waitUntil([&] {
                const std::vector<int> now = commandKinds(*device);
                // The start-up sequence already sent one 0x02 and one 0x01, so round n waits for n
                // + 1 of each (round 2 waits for 3) and for the delegate to be streaming again.
                return countOf(now, 0x02) >= 1 + round && countOf(now, 0x01) >= 1 + round &&
                       control.getState() == controlStreaming;
            }));
        }
        control.sendJtagToggle();
        ASSERT_TRUE(usbsim::waitUntil(
            [&] { return control.getDeviceInfoText().find("JTAG status: 0\n") != std::string::npos; }));

        // Turning logging on and then waiting for three more frames makes sure rows are written
        // before the unplug.
        state.dataLogState = 1;
        const size_t framesBefore = storedFrames(state);
        ASSERT_TRUE(usbsim::waitUntil([&] { return storedFrames(state) >= framesBefore + 3; }));
        std::string path;
        // The path is read under the state lock because the delegate's threads open and close the
        // log.
        state.lockState();
        path = DataLogFile::getInstance()->getPath();
        state.unlockState();
        ASSERT_FALSE(path.empty());

        usbsim::unplug(device);
        ASSERT_TRUE(usbsim::waitUntil([&] {
            state.lockState();
            const bool demo = state.deviceInfo.productId == 1;
            state.unlockState();
            return demo && state.connected.load() == 0;
        }));
        state.lockState();
        // Losing the device closes the log and clears dataLogState.
        EXPECT_FALSE(DataLogFile::getInstance()->isOpen());
        state.unlockState();
        EXPECT_EQ(state.dataLogState.load(), 0);
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        ASSERT_GE(lines.size(), 5u);
        // Lines from the third one on must end in a comma; a row cut off when the log closed would
        // not. The first two lines are not checked.
        for (size_t row = 2; row < lines.size(); ++row) {
            EXPECT_EQ(lines[row].back(), ',') << "row " << row << " is cut short";
        }
    }
}

TEST_F(AccessoryCommunicationDelegateThreads, RequestsCallbacksAndTicksOnThreeThreadsLeaveAWorkingMachine)
{
    ScopeState state;
    AccessoryCommunicationDelegate::Environment environment;
    environment.state = &state;
    // The sender frees every packet it is handed and reports success, so the delegate can send
    // without any device.
    environment.sender = [](AccessoryCommunication*, uint8_t* data, uint32_t, int32_t) {
        std::free(data);
        return true;
    };
    AccessoryCommunicationDelegate control(environment);
    AccessoryCommunication comm;
    QuorvaAccessoryDevice device(nullptr);

    // A device comes and goes while its bytes arrive, as the I/O thread would report it.
    std::atomic<bool> done{false};
    // Until done is set, the I/O thread connects, feeds 20 rounds of info, reply and sample
    // packets, disconnects and pauses 3 ms.
    std::thread io([&] {
        const std::vector<uint8_t> info = acqtest::makeQelt2InfoPacket(5, acqtest::kDemo2A, acqtest::kDemo2B);
        const std::vector<uint8_t> samples = acqtest::makeQelt2SamplePacket(
            std::vector<uint16_t>(1000, 400), std::vector<uint16_t>(1000, 600), std::vector<uint8_t>(1000, 3), 1, 3);
        const std::vector<uint8_t> replies = {0xAA, 0x02, 0x01, 0x00, 0xAA, 0x05, 0x00, 0x00, 0xAA, 0x08, 0x01, 0x00};
        while (!done.load()) {
            control.didConnect(&comm, &device);
            for (int round = 0; round < 20; ++round) {
                control.didReceiveData(&comm, &device, info.data(), static_cast<int32_t>(info.size()));
                control.didReceiveData(&comm, &device, replies.data(), static_cast<int32_t>(replies.size()));
                control.didReceiveData(&comm, &device, samples.data(), static_cast<int32_t>(samples.size()));
            }
            control.didDisconnect(&comm, &device, 0);
            std::this_thread::sleep_for(3ms);
        }
    });
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    // For 1.5 s the main thread cycles through the control requests, racing the callbacks above.
    while (std::chrono::steady_clock::now() < until) {
        control.requestReconfigure(true, true);
        control.startAcquisition(false, false);
        (void)control.getDeviceInfoText();
        control.sendJtagToggle();
        control.stopAcquisition();
        control.startAcquisition(true, false);
        (void)control.hasDevice();
        std::this_thread::sleep_for(1ms);
    }
    done = true;
    // The join comes before the final check, so no callback can arrive while the end state is
    // read.
    io.join();

    // Without a device the demo device takes over again and is acquired.
    ASSERT_TRUE(usbsim::waitUntil([&] { return control.getState() == controlAcquire; }));
    state.lockState();
    EXPECT_EQ(state.deviceInfo.productId, 8);
    state.unlockState();
}
