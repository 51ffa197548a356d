// The control object of the acquisition core: runs the device state machine on its own thread (identify,
// configure, acquire, stop, reconfigure), answers the accessory link's device callbacks, and takes the menus'
// requests. Without an accessory it identifies and feeds the demo device.
#pragma once

#include "app/acquisition/ControlRecord.h"
#include "app/acquisition/InboundPacketHandler.h"
#include "app/acquisition/QuorvaAccessoryDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AccessoryCommunication;
class ScopeState;

// Threads: requests come from the main thread, device callbacks and the inbound handler from the I/O thread, the
// tick runs on the control thread. The tick, the handler, the callbacks and every use of the codec hold the
// control lock, so the handler never runs on two threads at once and the device and codec are only swapped
// under it. Requests go to a mailbox that the next tick applies in order, so no tick overwrites them. The
// scope-state lock is only taken inside the control lock, never the other way round.
class AccessoryCommunicationDelegate
{
public:
    // Queues a command on the link and frees data after sending; false (data still owned by the caller) when
    // nothing was queued.
    using PacketSender = std::function<bool(AccessoryCommunication* comm, uint8_t* data, uint32_t length, int32_t tag)>;

    // What the control object works with; empty members take the application's own.
    struct Environment
    {
        // Null: ScopeState::getInstance().
        ScopeState* state = nullptr;
        // Empty: the system clock.
        MicrosecondClock clock;
        // Empty: AccessoryCommunication::sendPacket.
        PacketSender sender;
        // The maker's USB vendor id that shouldConnect accepts; 0 accepts no USB device.
        int32_t vendorId = accessoryVendorId;
        // The application starts the control thread at once; tests drive single ticks instead.
        bool startThread = true;
    };

    // Period of the control thread's tick.
    static constexpr int64_t tickMilliseconds = 100;

    // Uses the application's scope state and clock, and starts the control thread.
    AccessoryCommunicationDelegate();
    explicit AccessoryCommunicationDelegate(Environment environment);
    // Stops and joins the control thread.
    ~AccessoryCommunicationDelegate();
    AccessoryCommunicationDelegate(const AccessoryCommunicationDelegate&) = delete;
    AccessoryCommunicationDelegate& operator=(const AccessoryCommunicationDelegate&) = delete;

    // Requests, any thread. Each takes effect at the next tick, in the order made.
    // Sets the state unconditionally; a state of the identification (0-4) also ends the current identity, so that
    // the requests after it wait for the new one.
    void setState(int32_t state);
    void stopAcquisition();
    void startAcquisition(bool sendConfig, bool clear);
    // A configuration resend asked for stays due until a configuration is built, whatever comes in between.
    void requestReconfigure(bool resend, bool clear);
    // Queues the JTAG toggle at once when identified with a device. Never call it while holding the scope-state
    // lock.
    void sendJtagToggle();
    // The codec's device description; empty without a codec. Never call it while holding the scope-state lock.
    std::string getDeviceInfoText();

    // Device callbacks of the accessory link.
    // I/O thread
    bool shouldConnect(AccessoryCommunication* comm, QuorvaAccessoryDevice* device);
    // I/O thread
    void didConnect(AccessoryCommunication* comm, QuorvaAccessoryDevice* device);
    // A device that cannot be opened is only reported: the demo device keeps running and the data log stays open.
    // I/O thread
    void openFailed(AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t code);
    // I/O thread
    void didDisconnect(AccessoryCommunication* comm, QuorvaAccessoryDevice* device, int32_t code);
    // The inbound handler: I/O thread while a device is open, control thread in demo mode.
    void didReceiveData(AccessoryCommunication* comm, QuorvaAccessoryDevice* device, const uint8_t* bytes,
                        int32_t count);

    // Starts the control thread unless it runs; a failed creation is logged and leaves the object without it.
    void start();
    // Ends and joins the control thread when it runs.
    void stop();
    bool hasDevice() const;
    int32_t getState() const;
    void setConnected(bool connected);
    // Closes the data log and forgets its start time.
    void closeDataLog();
    void setCountdown(int32_t ticks);
    // Decrements a non-zero countdown when decrement is set; true when it is (or reaches) 0.
    bool stepCountdown(bool decrement);

    // One tick of the state machine, without the wait for the next one. The control thread runs it every 100 ms.
    // control thread
    void runStateMachine();

private:
    struct Request
    {
        enum Kind { SetState, Stop, Start, Reconfigure };
        Kind kind;
        int32_t value = 0;
        bool first = false;
        bool second = false;
    };

    // control thread
    void threadEntry();
    void postRequest(const Request& request);
    // control thread
    void applyRequests();
    // control thread
    void identify(bool deviceOpen);
    // control thread
    void identifyDemoDevice();
    // control thread
    void configure(bool deviceOpen);
    // control thread
    void startAcquiring();
    // control thread
    void acquire(bool deviceOpen);
    // control thread
    void synthesizeDemoPacket();
    // control thread
    void stopAcquiring(bool deviceOpen);
    // control thread
    void resumeAfterStop();
    // Queues a packet that builder fills; false when nothing was queued.
    bool queuePacket(int32_t size, int32_t tag, const std::function<int32_t(uint8_t*, size_t)>& builder);
    // Forgets the device and its partial data; I/O thread, under the control lock.
    void forgetDevice();
    int64_t nowMilliseconds() const;

    ScopeState& _state;
    MicrosecondClock _clock;
    PacketSender _sender;
    int32_t _vendorId;
    std::unique_ptr<ControlRecord> _record;
    std::unique_ptr<InboundPacketHandler> _handler;
    // Recursive: the demo device's packets reach didReceiveData from inside the tick.
    std::recursive_mutex _controlMutex;
    std::mutex _requestMutex;
    std::vector<Request> _requests;
    std::atomic<uint8_t> _deviceHeld{0};
    std::thread _thread;
    std::atomic<uint8_t> _running{0};
    std::atomic<uint8_t> _stopRequested{0};
};
