// The accessory link: owns the I/O thread that finds and opens the accessory, writes queued commands one per
// pass, reads incoming bytes and reports every event through its callbacks. It knows nothing of packet formats.
#pragma once

#include "app/acquisition/OutgoingPacket.h"
#include "app/acquisition/QuorvaAccessoryDevice.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

// Threads: the callbacks are installed before start and then run on the I/O thread only. sendPacket, setPaused
// and flushQueue may be called from any thread.
class AccessoryCommunication
{
public:
    // For each device of a scan, in enumeration order, until one is accepted and opened.
    using ShouldConnectCallback = std::function<bool(AccessoryCommunication* comm, QuorvaAccessoryDevice* device)>;
    // After a successful open.
    using DidConnectCallback = std::function<void(AccessoryCommunication* comm, QuorvaAccessoryDevice* device)>;
    // After a failed open, with the error code of QuorvaAccessoryDevice::open.
    using OpenFailedCallback =
        std::function<void(AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t code)>;
    // When the link drops the open device (read error, pause, thread end); code is 0.
    using DidDisconnectCallback =
        std::function<void(AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t code)>;
    // After every read that returned at least one byte; bytes are valid only during the call.
    using DidReceiveDataCallback = std::function<void(AccessoryCommunication* comm, QuorvaAccessoryDevice* device,
                                                      const uint8_t* bytes, int32_t count)>;
    // After each packet is written (result 0) or dropped (result -1).
    using DidWritePacketCallback =
        std::function<void(AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t tag, int32_t result)>;

    // A device whose open failed is tried again after this long, not on every pass.
    static constexpr int64_t openRetryDelayMs = 1000;
    // How long libusb_init waits before it is tried again after a failure.
    static constexpr int64_t contextRetryDelayMs = 1000;
    // Between passes without a device (none plugged in, or paused): a plugged-in accessory is still opened within
    // a blink, and an idle program (demo mode) does not wake a thousand times a second to find nothing.
    static constexpr int64_t idlePassIntervalMs = 20;

    // Does not start the thread.
    AccessoryCommunication();
    // stop, then flushQueue(true).
    ~AccessoryCommunication();
    AccessoryCommunication(const AccessoryCommunication&) = delete;
    AccessoryCommunication& operator=(const AccessoryCommunication&) = delete;

    // Replace the callbacks; called before start. Any of them may be empty.
    void setDeviceCallbacks(ShouldConnectCallback shouldConnect, DidConnectCallback didConnect,
                            OpenFailedCallback openFailed, DidDisconnectCallback didDisconnect);
    void setDataCallbacks(DidReceiveDataCallback didReceiveData, DidWritePacketCallback didWritePacket);

    // Starts the I/O thread unless it runs; a failed thread creation is logged and leaves the link idle.
    void start();
    // Ends and joins the I/O thread when it runs; a held device is reported to didDisconnect first.
    void stop();
    // While paused the link neither scans nor keeps a device (the held one is dropped on the next pass).
    void setPaused(bool paused);

    // Queues a command at the end of the queue. False, and nothing queued, for null data or length 0; the
    // caller then still owns data. Any thread.
    bool sendPacket(uint8_t* data, uint32_t length, int32_t tag, bool freeAfterSend);
    // Drops every queued packet in order; with notify, each is reported to didWritePacket with -1 (with the held
    // device when called on the I/O thread, else with none).
    void flushQueue(bool notify);

    // Calls didConnect with the held device when that callback is present; the I/O thread calls it itself.
    void notifyDidConnect();

private:
    // Identity of a device across scans (bus, address, vendor, product).
    using DeviceKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    struct OpenFailure
    {
        int64_t retryAtMs = 0;
    };

    // I/O thread
    void threadMain();
    // I/O thread
    void serviceDevice(uint8_t* readBuffer);
    // I/O thread
    void scanForDevice();
    // I/O thread
    void writeNextPacket();
    // I/O thread
    void dropDevice();
    // I/O thread
    libusb_context* contextReady();
    // I/O thread: records a failed open; true for the first failure since the device last opened or appeared.
    bool noteOpenFailure(const QuorvaAccessoryDevice& device, int32_t code, int64_t nowMs);
    void lockQueue();
    // The held device when called on the I/O thread, else none.
    QuorvaAccessoryDevice* currentDevice() const;
    static void releasePacket(OutgoingPacket& packet);

    std::thread thread;
    std::atomic<uint8_t> running{0};
    std::atomic<uint8_t> stopRequested{0};
    // Owned and used by the I/O thread only; other threads report packets without a device.
    std::unique_ptr<QuorvaAccessoryDevice> device;
    std::atomic<std::thread::id> ioThreadId{};
    ShouldConnectCallback shouldConnect;
    DidConnectCallback didConnect;
    OpenFailedCallback openFailed;
    DidDisconnectCallback didDisconnect;
    DidReceiveDataCallback didReceiveData;
    DidWritePacketCallback didWritePacket;
    std::deque<OutgoingPacket> queue;
    std::mutex queueMutex;
    std::atomic<uint8_t> paused{0};
    // I/O thread: devices that failed to open, until their retry time (they are not asked about before).
    std::map<DeviceKey, OpenFailure> openFailures;
    // I/O thread: when libusb_init may be tried again after a failure.
    int64_t contextRetryAtMs = 0;
};
