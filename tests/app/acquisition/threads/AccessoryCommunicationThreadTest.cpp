// The I/O thread of the accessory link against the simulated USB bus.
#include "app/acquisition/AccessoryCommunication.h"

#include "support/usb_sim/UsbSim.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The accept callback in startLink admits only this vendor; a device with any other vendor is
// asked about and refused.
constexpr uint16_t kVendor = 0x1d50;

// One callback as it was recorded. The address is -1 when no device was passed, and what value
// holds depends on kind.
struct Event
{
    std::string kind;
    int32_t address = -1;
    int32_t value = 0;
    std::vector<uint8_t> bytes;
};

class AccessoryCommunicationThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        usbsim::reset();
        ASSERT_NE(QuorvaAccessoryDevice::getContext(), nullptr);
    }

    void TearDown() override
    {
        // The link is destroyed before the simulated bus it talks to is cleared.
        comm.reset();
        usbsim::reset();
    }

    static usbsim::DeviceConfig config(uint8_t address, uint16_t vendor = kVendor)
    {
        usbsim::DeviceConfig device;
        device.vendorId = vendor;
        device.deviceAddress = address;
        return device;
    }

    // A link whose callbacks record every event and accept the maker's product 0x0008.
    void startLink()
    {
        comm = std::make_unique<AccessoryCommunication>();
        comm->setDeviceCallbacks(
            [this](AccessoryCommunication*, QuorvaAccessoryDevice* device) {
                record("shouldConnect", device->getDeviceAddress());
                return device->getVendorId() == kVendor && device->getProductId() == 0x0008;
            },
            [this](AccessoryCommunication*, QuorvaAccessoryDevice* device) {
                record("didConnect", device->getDeviceAddress());
            },
            [this](AccessoryCommunication*, QuorvaAccessoryDevice* device, int32_t code) {
                record("openFailed", device->getDeviceAddress(), code);
            },
            [this](AccessoryCommunication*, QuorvaAccessoryDevice* device, int32_t code) {
                record("didDisconnect", device->getDeviceAddress(), code);
            });
        comm->setDataCallbacks(
            [this](AccessoryCommunication*, QuorvaAccessoryDevice* device, const uint8_t* bytes, int32_t count) {
                record("didReceiveData", device->getDeviceAddress(), count, std::vector<uint8_t>(bytes, bytes + count));
            },
            [this](AccessoryCommunication*, QuorvaAccessoryDevice* device, int32_t tag, int32_t result) {
                // Tag and result are packed as tag * 10 + result: tag 3 with result 0 gives 30,
                // and tag 2 with result -1 gives 19.
                record("didWritePacket", device != nullptr ? device->getDeviceAddress() : -1, tag * 10 + result);
            });
        comm->start();
    }

    void send(std::vector<uint8_t> bytes, int32_t tag)
    {
        // The packet is copied into a malloc'd buffer, which sendPacket receives together with the
        // length and tag.
        auto* data = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(data, bytes.data(), bytes.size());
        // An ASSERT inside a void helper ends only the helper, not the calling test.
        ASSERT_TRUE(comm->sendPacket(data, static_cast<uint32_t>(bytes.size()), tag, true));
    }

    void record(std::string kind, int32_t address, int32_t value = 0, std::vector<uint8_t> bytes = {})
    {
        // Callbacks run on the link's thread while the test thread reads the events, so every
        // access to events holds mutex.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(Event{std::move(kind), address, value, std::move(bytes)});
    }

    std::vector<Event> eventsOf(const std::string& kind)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> found;
        for (const Event& event : events) {
            if (event.kind == kind) {
                found.push_back(event);
            }
        }
        return found;
    }

    size_t count(const std::string& kind) { return eventsOf(kind).size(); }

    // Relies on waitUntil's default timeout and returns false if fewer than wanted events of that
    // kind have arrived by then.
    bool waitForCount(const std::string& kind, size_t wanted)
    {
        return usbsim::waitUntil([&] { return count(kind) >= wanted; });
    }

    std::vector<std::string> kinds()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> found;
        for (const Event& event : events) {
            found.push_back(event.kind);
        }
        return found;
    }

    std::unique_ptr<AccessoryCommunication> comm;
    std::mutex mutex;
    std::vector<Event> events;
};

// The link's own clock: the monotonic clock in whole milliseconds. Delays it counts between two such readings are
// at least as long counted between readings taken before and after them, which a span measured finer and then cut
// to whole milliseconds is not (a delay of 1000 on the link's readings may be 999.2 ms).
int64_t steadyMs()
{
    // Steady-clock time truncated to whole milliseconds, as described in the comment above.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t elapsedMs(int64_t sinceMs)
{
    return steadyMs() - sinceMs;
}

std::vector<std::string> bulkCalls(const usbsim::SimDevice& device)
{
    std::vector<std::string> found;
    for (const std::string& call : device.calls()) {
        // rfind with position 0 tests for a prefix, so only calls that start with
        // libusb_bulk_transfer are kept.
        if (call.rfind("libusb_bulk_transfer", 0) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

TEST_F(AccessoryCommunicationThreadTest, OpensTheFirstAcceptedDeviceInEnumerationOrder)
{
    // Address 1 has a foreign vendor and addresses 2 and 3 are acceptable. The scan asks 1
    // (refused), then 2 (accepted) and stops there, so 3 is never asked about and never opened.
    auto other = usbsim::plug(config(1, 0x1111));
    auto first = usbsim::plug(config(2));
    auto second = usbsim::plug(config(3));

    startLink();
    ASSERT_TRUE(waitForCount("didConnect", 1));

    const std::vector<Event> asked = eventsOf("shouldConnect");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].address, 1);
    EXPECT_EQ(asked[1].address, 2);
    EXPECT_EQ(eventsOf("didConnect")[0].address, 2);
    EXPECT_EQ(first->openHandles(), 1);
    EXPECT_EQ(second->openAttempts(), 0);
    EXPECT_EQ(second->references(), 0) << "the other devices are released with the list";
    EXPECT_EQ(other->references(), 0);
}

TEST_F(AccessoryCommunicationThreadTest, QueuedPacketsWaitForAnOpenDevice)
{
    startLink();
    send({0xAA, 0x03, 0x04, 0x00}, 1);
    send({0xAA, 0x01, 0x04, 0x00}, 3);
    // Five device-list calls show the link has scanned several times with no device present. No
    // write may happen in that span.
    ASSERT_TRUE(usbsim::waitUntil([] { return usbsim::deviceListCalls() >= 5; }));
    EXPECT_EQ(count("didWritePacket"), 0u);

    auto device = usbsim::plug(config(1));
    ASSERT_TRUE(waitForCount("didWritePacket", 2));

    const std::vector<std::vector<uint8_t>> expected = {{0xAA, 0x03, 0x04, 0x00}, {0xAA, 0x01, 0x04, 0x00}};
    // Once the device is opened, both queued packets reach it in the order they were sent.
    EXPECT_EQ(device->writes(), expected);
}

TEST_F(AccessoryCommunicationThreadTest, WritesOnePacketPerPassToEndpoint03AndReadsFromEndpoint84)
{
    // All three wait in the queue before the device appears, so that each pass finds one to write however the
    // threads are scheduled.
    startLink();
    send({0xAA, 0x03, 0x04, 0x00}, 1);
    send({0xAA, 0x02, 0x1C}, 2);
    send({0xAA, 0x01, 0x04, 0x00}, 3);
    auto device = usbsim::plug(config(1));
    ASSERT_TRUE(waitForCount("didWritePacket", 3));
    // Each pass writes one packet to 0x03 with a 1000 ms timeout, then reads up to 8192 bytes from
    // 0x84 with a 100 ms timeout, so three passes make six bulk calls.
    ASSERT_TRUE(usbsim::waitUntil([&] { return bulkCalls(*device).size() >= 6; }));

    const std::vector<std::string> calls = bulkCalls(*device);
    const std::vector<std::string> expected = {
        "libusb_bulk_transfer(0x03, 4, 1000)", "libusb_bulk_transfer(0x84, 8192, 100)",
        "libusb_bulk_transfer(0x03, 3, 1000)", "libusb_bulk_transfer(0x84, 8192, 100)",
        "libusb_bulk_transfer(0x03, 4, 1000)", "libusb_bulk_transfer(0x84, 8192, 100)",
    };
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6), expected);
    const std::vector<Event> written = eventsOf("didWritePacket");
    // The values 10, 20 and 30 are tags 1, 2 and 3 times ten with result 0: every write succeeded,
    // in queue order.
    EXPECT_EQ(written[0].value, 10);
    EXPECT_EQ(written[1].value, 20);
    EXPECT_EQ(written[2].value, 30);
}

TEST_F(AccessoryCommunicationThreadTest, ReportsEachWriteOutcomeAndKeepsTheDevice)
{
    struct Case
    {
        const char* name;
        size_t maxWrite;
        int fault;
        size_t acceptedBeforeFault;
        int32_t result;
        std::vector<size_t> transfers;
    };
    // "in pieces" sends 8 bytes capped at 3 per transfer as 3, 3 and 2, and reports 20. "stall
    // after a piece" accepts 2 bytes, then fails with a pipe error and reports 20 + -1 = 19.
    const Case cases[] = {
        {"whole", 0, LIBUSB_SUCCESS, 0, 0, {8}},
        {"in pieces", 3, LIBUSB_SUCCESS, 0, 0, {3, 3, 2}},
        {"timeout", 0, LIBUSB_ERROR_TIMEOUT, 0, -1, {}},
        {"stall after a piece", 0, LIBUSB_ERROR_PIPE, 2, -1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comm.reset();
        usbsim::reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.clear();
        }
        auto device = usbsim::plug(config(1));
        device->setMaxWriteSize(c.maxWrite);
        if (c.fault != LIBUSB_SUCCESS) {
            device->failNextWrite(c.fault, c.acceptedBeforeFault);
        }
        startLink();
        send({0xAA, 0x02, 0x1C, 0x00, 1, 2, 3, 4}, 2);
        ASSERT_TRUE(waitForCount("didWritePacket", 1));
        // With the cap removed, the second packet goes out as a single 4-byte transfer; pop_back
        // later drops it, so only the first packet's transfers are compared.
        device->setMaxWriteSize(0);
        send({0xAA, 0x01, 0x04, 0x00}, 3);
        ASSERT_TRUE(waitForCount("didWritePacket", 2));

        const std::vector<Event> written = eventsOf("didWritePacket");
        EXPECT_EQ(written[0].value, 20 + c.result);
        EXPECT_EQ(written[1].value, 30) << "the next packet goes out as usual";
        std::vector<size_t> transfers;
        for (const auto& transfer : device->writes()) {
            transfers.push_back(transfer.size());
        }
        transfers.pop_back();
        EXPECT_EQ(transfers, c.transfers);
        // None of the write outcomes, failures included, makes the link drop the device.
        EXPECT_EQ(count("didDisconnect"), 0u);
    }
}

TEST_F(AccessoryCommunicationThreadTest, WithoutADeviceTheLinkScansAtTheIdleIntervalAndStillFindsOnePluggedIn)
{
    startLink();
    ASSERT_TRUE(usbsim::waitUntil([] { return usbsim::deviceListCalls() >= 1; }));
    // Started before the count is read, so that every counted scan falls within the measured span.
    const int64_t started = steadyMs();
    const int before = usbsim::deviceListCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int scans = usbsim::deviceListCalls() - before;
    // A busy machine scans less often, never more: one scan per idle interval at most (one more for the edges).
    EXPECT_LE(scans, 2 + elapsedMs(started) / AccessoryCommunication::idlePassIntervalMs);
    EXPECT_GE(scans, 1) << "the idle link still scans";

    auto device = usbsim::plug(config(1));
    ASSERT_TRUE(waitForCount("didConnect", 1));
    EXPECT_EQ(device->openHandles(), 1);
}

TEST_F(AccessoryCommunicationThreadTest, PauseDropsTheDeviceAndStopsScanningUntilResumed)
{
    auto device = usbsim::plug(config(1));
    startLink();
    ASSERT_TRUE(waitForCount("didConnect", 1));

    // Pausing drops the held device and reports a disconnect with code 0.
    comm->setPaused(true);
    ASSERT_TRUE(waitForCount("didDisconnect", 1));
    EXPECT_EQ(eventsOf("didDisconnect")[0].value, 0);
    // The delegate hears of the disconnection while the device is still held; it is let go right after.
    EXPECT_TRUE(usbsim::waitUntil([&] { return device->openHandles() == 0 && device->references() == 0; }))
        << device->openHandles() << " handles and " << device->references() << " references left";
    const int scans = usbsim::deviceListCalls();
    // The wait is expected to run out after 200 ms without seeing another scan.
    EXPECT_FALSE(usbsim::waitUntil([&] { return usbsim::deviceListCalls() > scans; }, std::chrono::milliseconds(200)))
        << "a paused link does not scan";

    comm->setPaused(false);
    // After resuming, the link scans again and reopens the device that is still plugged in, which
    // gives a second didConnect.
    ASSERT_TRUE(waitForCount("didConnect", 2));
}

TEST_F(AccessoryCommunicationThreadTest, ReadErrorDropsTheDevice)
{
    struct Case
    {
        const char* name;
        bool unplug;
        int error;
        bool reopened;
    };
    // An I/O error leaves the device plugged in, so the next scan reopens it. After an unplug, the
    // test instead checks that every reference to the device is released.
    const Case cases[] = {
        {"I/O error", false, LIBUSB_ERROR_IO, true},
        {"unplugged", true, LIBUSB_SUCCESS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comm.reset();
        usbsim::reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.clear();
        }
        auto device = usbsim::plug(config(1));
        startLink();
        ASSERT_TRUE(waitForCount("didConnect", 1));

        if (c.unplug) {
            usbsim::unplug(device);
        } else {
            device->failNextRead(c.error);
        }
        ASSERT_TRUE(waitForCount("didDisconnect", 1));
        // Both kinds of read failure report the disconnect with code 0.
        EXPECT_EQ(eventsOf("didDisconnect")[0].value, 0);
        if (c.reopened) {
            // Still plugged in: the next scan opens it again.
            ASSERT_TRUE(waitForCount("didConnect", 2));
        } else {
            EXPECT_TRUE(usbsim::waitUntil([&] { return device->references() == 0; }));
        }
    }
}

TEST_F(AccessoryCommunicationThreadTest, ReadTimeoutKeepsTheDeviceAndTheBytesThatArrivedBeforeIt)
{
    // Both wait before the link runs: a read between them would take the fault without the bytes.
    auto device = usbsim::plug(config(1));
    // Twelve bytes are queued and the timeout is set to strike after 5 of them. The first read
    // returns 0xAA, 0x01, 2, 3, 4 and times out, and the next read returns the remaining 7 bytes.
    device->pushIn({0xAA, 0x01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    device->failNextRead(LIBUSB_ERROR_TIMEOUT, 5);
    startLink();
    ASSERT_TRUE(waitForCount("didReceiveData", 2));

    const std::vector<Event> received = eventsOf("didReceiveData");
    EXPECT_EQ(received[0].bytes, (std::vector<uint8_t>{0xAA, 0x01, 2, 3, 4}));
    EXPECT_EQ(received[1].bytes, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(count("didDisconnect"), 0u);
}

TEST_F(AccessoryCommunicationThreadTest, ReadsAtMost8192BytesPerPass)
{
    auto device = usbsim::plug(config(1));
    startLink();
    ASSERT_TRUE(waitForCount("didConnect", 1));

    device->pushIn(std::vector<uint8_t>(10000, 0x55));
    ASSERT_TRUE(waitForCount("didReceiveData", 2));

    const std::vector<Event> received = eventsOf("didReceiveData");
    // 10000 queued bytes arrive as one read of 8192 and one of 1808.
    EXPECT_EQ(received[0].value, 8192);
    EXPECT_EQ(received[1].value, 10000 - 8192);
}

TEST_F(AccessoryCommunicationThreadTest, DeviceThatCannotBeOpenedIsReportedOnceAndNotRetriedOnEveryPass)
{
    usbsim::DeviceConfig locked = config(1);
    locked.openError = LIBUSB_ERROR_ACCESS;
    auto device = usbsim::plug(locked);

    testing::internal::CaptureStdout();
    const int64_t started = steadyMs();
    startLink();
    // Twenty-five scans give the link many passes over the locked device in which it could retry
    // the open too often.
    ASSERT_TRUE(usbsim::waitUntil([] { return usbsim::deviceListCalls() >= 25; }));
    comm->stop();
    const std::string printed = testing::internal::GetCapturedStdout();

    // Twenty-five scans take about half the retry delay unless the machine is very busy; either way, no more
    // attempts than the delays that have passed allow.
    EXPECT_LE(device->openAttempts(), 1 + elapsedMs(started) / AccessoryCommunication::openRetryDelayMs);
    EXPECT_GE(device->openAttempts(), 1);
    ASSERT_EQ(count("openFailed"), 1u);
    // The access error is reported once with code -1, and "no permission" must appear exactly once
    // in the captured output.
    EXPECT_EQ(eventsOf("openFailed")[0].value, -1);
    const size_t first = printed.find("no permission");
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_EQ(printed.find("no permission", first + 1), std::string::npos) << "said once";
}

TEST_F(AccessoryCommunicationThreadTest, DeviceThatCannotBeOpenedIsTriedAgainAfterADelay)
{
    usbsim::DeviceConfig failing = config(1);
    failing.openError = LIBUSB_ERROR_BUSY;
    auto device = usbsim::plug(failing);
    const int64_t started = steadyMs();
    startLink();
    ASSERT_TRUE(waitForCount("openFailed", 1));

    // Clearing the open error lets the next retry succeed.
    device->setOpenError(0);
    ASSERT_TRUE(waitForCount("didConnect", 1));

    // A busy machine may let further failed attempts in before the error is cleared, one per delay at most.
    EXPECT_GE(elapsedMs(started), AccessoryCommunication::openRetryDelayMs);
    // At least two attempts are needed: the one that failed and the one that succeeded.
    EXPECT_GE(device->openAttempts(), 2);
    EXPECT_LE(device->openAttempts(), 1 + elapsedMs(started) / AccessoryCommunication::openRetryDelayMs);
    EXPECT_EQ(count("openFailed"), 1u) << "later failures are not reported again";
}

TEST_F(AccessoryCommunicationThreadTest, FailedLibusbInitialisationIsTriedAgainAfterADelay)
{
    // The context is torn down so the link must initialise libusb itself; failInit(1) makes that
    // first initialisation fail.
    QuorvaAccessoryDevice::exitContext();
    usbsim::reset();
    usbsim::failInit(1);
    usbsim::plug(config(1));

    startLink();
    ASSERT_TRUE(waitForCount("didConnect", 1));

    EXPECT_EQ(usbsim::initCalls(), 2) << "one failure, one retry a while later";
}

TEST_F(AccessoryCommunicationThreadTest, StoppingReportsTheHeldDeviceAsDisconnected)
{
    auto device = usbsim::plug(config(1));
    startLink();
    ASSERT_TRUE(waitForCount("didConnect", 1));

    comm->stop();

    // stop() has already reported the disconnect by the time it returns, so didDisconnect is the
    // last event and the device holds no references.
    EXPECT_EQ(kinds().back(), "didDisconnect");
    EXPECT_EQ(device->references(), 0);
}

TEST_F(AccessoryCommunicationThreadTest, SendingDoesNotWaitForAWriteInProgress)
{
    auto device = usbsim::plug(config(1));
    // Held writes stay in progress inside the device until holdWrites(false) releases them.
    device->holdWrites(true);
    startLink();
    send({0xAA, 0x03, 0x04, 0x00}, 1);
    ASSERT_TRUE(usbsim::waitUntil([&] { return device->heldWrites() == 1; }));

    // The second send runs on another thread while the first packet's write is held.
    auto sending = std::async(std::launch::async, [this] { send({0xAA, 0x08, 0x04, 0x00}, 2); });
    // Far longer than a send takes: only a send that waits for the held write runs into it.
    const bool returned = sending.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    device->holdWrites(false);
    // The held write is released first, so a send that was blocked on it can finish before the
    // future is waited on.
    sending.wait();

    EXPECT_TRUE(returned);
    ASSERT_TRUE(waitForCount("didWritePacket", 2));
}

} // namespace
