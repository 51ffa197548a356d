// A control object driven tick by tick: its own scope state, a clock that only moves when told, and the commands
// it queues captured instead of going to a link. A device "connects" through the callbacks without any USB.
#pragma once

#include "app/acquisition/AccessoryCommunication.h"
#include "app/acquisition/AccessoryCommunicationDelegate.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/QuorvaAccessoryDevice.h"
#include "app/acquisition/ScopeState.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace ctltest {

// Wednesday 6 March 2024, 12:00:00 UTC.
constexpr int64_t startMicroseconds = 1709726400000000;

// A clock that tests move by hand; readable from any thread.
class CtlClock
{
public:
    int64_t now() const { return _microseconds.load(); }
    void advanceMilliseconds(int64_t milliseconds) { _microseconds += milliseconds * 1000; }
    MicrosecondClock function()
    {
        return [this] { return now(); };
    }

private:
    std::atomic<int64_t> _microseconds{startMicroseconds};
};

struct SentPacket
{
    std::vector<uint8_t> bytes;
    int32_t tag;
};

class CtlHarness
{
public:
    explicit CtlHarness(int32_t vendorId = 0)
    {
        AccessoryCommunicationDelegate::Environment environment;
        environment.state = &state;
        environment.clock = clock.function();
        environment.sender = [this](AccessoryCommunication*, uint8_t* data, uint32_t length, int32_t tag) {
            std::lock_guard<std::mutex> lock(_sentMutex);
            _sent.push_back({std::vector<uint8_t>(data, data + length), tag});
            std::free(data);
            return true;
        };
        environment.vendorId = vendorId;
        environment.startThread = false;
        delegate = std::make_unique<AccessoryCommunicationDelegate>(environment);
    }

    // One tick, then the 100 ms until the next.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            delegate->runStateMachine();
            clock.advanceMilliseconds(AccessoryCommunicationDelegate::tickMilliseconds);
        }
    }

    void connect() { delegate->didConnect(&comm, &device); }
    void disconnect() { delegate->didDisconnect(&comm, &device, 0); }
    void feed(const std::vector<uint8_t>& bytes)
    {
        delegate->didReceiveData(&comm, &device, bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    // The commands queued so far, and forgets them.
    std::vector<SentPacket> takeSent()
    {
        std::lock_guard<std::mutex> lock(_sentMutex);
        std::vector<SentPacket> sent;
        sent.swap(_sent);
        return sent;
    }

    // Connects a second-generation device of the product and brings it through settle, identification and its
    // first configuration (acknowledged when the product acknowledges) to streaming; the commands are taken.
    void bringToStreaming(uint8_t product, const std::vector<uint8_t>& info)
    {
        connect();
        tick(8);
        feed(info);
        tick(2);
        if (product != 4) {
            feed({0xAA, 0x02, 0x01, 0x00});
        }
        tick(2);
        takeSent();
    }

    ScopeState state;
    CtlClock clock;
    AccessoryCommunication comm;
    QuorvaAccessoryDevice device{nullptr};
    std::unique_ptr<AccessoryCommunicationDelegate> delegate;

private:
    std::mutex _sentMutex;
    std::vector<SentPacket> _sent;
};

} // namespace ctltest
