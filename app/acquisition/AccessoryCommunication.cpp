/*
 * Runs a USB accessory link on one background thread: threadMain loops until stop, scanning
 * through libusb when no device is held and the link is not paused, and servicing the held device
 * otherwise. Each service pass writes at most one queued packet, then does one timed read and
 * hands the bytes to didReceiveData. A failed read or a pause reports didDisconnect and then drops
 * the device. Other threads share only the packet queue, guarded by queueMutex, and the atomic
 * flags; the device, the failure map and the context retry time stay on the I/O thread.
 */
#include "app/acquisition/AccessoryCommunication.h"

#include "engine/base/Log.h"

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Monotonic milliseconds, so the retry deadlines below do not move when the wall clock is changed.
int64_t steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AccessoryCommunication::AccessoryCommunication() = default;

AccessoryCommunication::~AccessoryCommunication()
{
    // The thread is joined first, so no pass touches the queue during the flush; leftover packets
    // are reported with -1 and no device, because ioThreadId is cleared by then.
    stop();
    flushQueue(true);
}

void AccessoryCommunication::setDeviceCallbacks(ShouldConnectCallback shouldConnectCallback,
                                                DidConnectCallback didConnectCallback,
                                                OpenFailedCallback openFailedCallback,
                                                DidDisconnectCallback didDisconnectCallback)
{
    shouldConnect = std::move(shouldConnectCallback);
    didConnect = std::move(didConnectCallback);
    openFailed = std::move(openFailedCallback);
    didDisconnect = std::move(didDisconnectCallback);
}

void AccessoryCommunication::setDataCallbacks(DidReceiveDataCallback didReceiveDataCallback,
                                              DidWritePacketCallback didWritePacketCallback)
{
    didReceiveData = std::move(didReceiveDataCallback);
    didWritePacket = std::move(didWritePacketCallback);
}

void AccessoryCommunication::start()
{
    // A thread that has finished but not been joined still blocks a restart until stop has joined
    // it.
    if (running.load() != 0 || thread.joinable()) {
        return;
    }
    stopRequested.store(0);
    // Set before the thread exists, so a second start sees it; threadMain clears it as its last
    // step.
    running.store(1);
    try {
        thread = std::thread(&AccessoryCommunication::threadMain, this);
    } catch (const std::system_error& error) {
        running.store(0);
        engine::log("AccessoryCommunication::start: cannot create the I/O thread: %s", error.what());
    }
}

void AccessoryCommunication::stop()
{
    if (!thread.joinable()) {
        return;
    }
    // The loop checks this flag once per pass, so the join waits for the current pass to end,
    // including any read or write in progress.
    stopRequested.store(1);
    thread.join();
    stopRequested.store(0);
}

void AccessoryCommunication::setPaused(bool pause)
{
    // Relaxed ordering is enough, because the I/O thread only has to see the new value on some
    // later pass.
    paused.store(pause ? 1 : 0, std::memory_order_relaxed);
}

bool AccessoryCommunication::sendPacket(uint8_t* data, uint32_t length, int32_t tag, bool freeAfterSend)
{
    if (data == nullptr || length == 0) {
        return false;
    }
    lockQueue();
    // Only the pointer is queued. data must stay valid until didWritePacket or flushQueue reports
    // its tag, and with freeAfterSend it must come from malloc, because releasePacket frees it
    // with std::free.
    queue.push_back(OutgoingPacket{data, length, tag, static_cast<uint8_t>(freeAfterSend ? 1 : 0)});
    queueMutex.unlock();
    return true;
}

void AccessoryCommunication::flushQueue(bool notify)
{
    // The packets leave the queue under the lock and are reported after it, so that a callback may queue again.
    std::deque<OutgoingPacket> dropped;
    lockQueue();
    dropped.swap(queue);
    queueMutex.unlock();
    for (OutgoingPacket& packet : dropped) {
        if (notify && didWritePacket) {
            // currentDevice returns the device only on the I/O thread; a flush from any other
            // thread reports each packet with no device.
            didWritePacket(this, currentDevice(), packet.tag, -1);
        }
        releasePacket(packet);
    }
}

void AccessoryCommunication::notifyDidConnect()
{
    if (didConnect) {
        didConnect(this, currentDevice());
    }
}

void AccessoryCommunication::threadMain()
{
    // One read buffer for the thread's life; receivers copy what they keep.
    uint8_t readBuffer[QuorvaAccessoryDevice::readCapacity];
    // Recorded before any callback can run, so that currentDevice can tell calls on this thread
    // from calls made elsewhere.
    ioThreadId.store(std::this_thread::get_id());
    // Tries libusb initialisation once before the first pass; the result is ignored here, and a
    // failure sets the back-off that scanForDevice respects.
    contextReady();
    while (stopRequested.load(std::memory_order_relaxed) == 0) {
        if (device) {
            serviceDevice(readBuffer);
        } else if (paused.load(std::memory_order_relaxed) == 0) {
            scanForDevice();
        }
        // With a device the pause is 1 ms, so reads and writes follow each other closely; without
        // one it is idlePassIntervalMs (20 ms).
        std::this_thread::sleep_for(std::chrono::milliseconds(device ? 1 : idlePassIntervalMs));
    }
    // A device still held at stop is reported with code 0 and destroyed here, on the thread that
    // owns it.
    if (device) {
        if (didDisconnect) {
            didDisconnect(this, device.get(), 0);
        }
        dropDevice();
    }
    ioThreadId.store(std::thread::id());
    running.store(0);
}

void AccessoryCommunication::serviceDevice(uint8_t* readBuffer)
{
    // A pause drops the device instead of only idling it, so after the pause ends the device goes
    // through a fresh scan and didConnect.
    if (paused.load(std::memory_order_relaxed) != 0) {
        if (didDisconnect) {
            didDisconnect(this, device.get(), 0);
        }
        dropDevice();
        return;
    }
    // A held device that is not open is kept but neither written nor read.
    if (!device->isOpen()) {
        return;
    }
    // The write comes before the read, so a command queued since the last pass goes out first and
    // its reply can arrive in the read that follows.
    writeNextPacket();
    const int32_t count =
        device->read(readBuffer, QuorvaAccessoryDevice::readCapacity, QuorvaAccessoryDevice::readTimeoutMs);
    // With no receiver installed, the read result is discarded, errors included, and the device
    // stays held.
    if (!didReceiveData) {
        return;
    }
    if (count > 0) {
        didReceiveData(this, device.get(), readBuffer, count);
    } else if (count < 0) {
        engine::log("AccessoryCommunication: reading from the accessory failed (%s); the device is dropped",
                    libusb_error_name(count));
        if (didDisconnect) {
            didDisconnect(this, device.get(), 0);
        }
        dropDevice();
    }
}

void AccessoryCommunication::writeNextPacket()
{
    // The packet leaves the queue before the write, so that senders on other threads never wait for the device
    // (a stalled write lasts up to a second).
    lockQueue();
    if (queue.empty()) {
        queueMutex.unlock();
        return;
    }
    // The packet is copied out and popped while the lock is held, so the write below runs
    // unlocked.
    OutgoingPacket packet = queue.front();
    queue.pop_front();
    queueMutex.unlock();

    uint32_t written = 0;
    // A short write is continued from where it stopped. For example, a 64-byte packet written as
    // 40 and then 24 bytes ends with written 64 and outcome 0. A zero or negative result ends the
    // loop, and the remainder of the packet is dropped.
    while (written < packet.length) {
        const int32_t result = device->write(packet.data + written, static_cast<int32_t>(packet.length - written),
                                             QuorvaAccessoryDevice::writeTimeoutMs);
        if (result <= 0) {
            break;
        }
        written += static_cast<uint32_t>(result);
    }
    const int32_t outcome = written >= packet.length ? 0 : -1;
    if (outcome != 0) {
        engine::log("AccessoryCommunication: writing a packet of %u bytes (tag %d) failed after %u bytes; it is "
                    "dropped",
                    packet.length, packet.tag, written);
    }
    if (didWritePacket) {
        didWritePacket(this, device.get(), packet.tag, outcome);
    }
    // The buffer is released whether or not the write succeeded; a failed packet is never queued
    // again.
    releasePacket(packet);
}

void AccessoryCommunication::scanForDevice()
{
    libusb_context* context = contextReady();
    if (context == nullptr) {
        return;
    }
    QuorvaAccessoryDeviceList list;
    const int32_t count = QuorvaAccessoryDevice::getDeviceList(context, &list);
    // An enumeration error or a missing shouldConnect callback leaves the failure map as it is. An
    // empty bus clears the map, since every device is then gone.
    if (count <= 0 || !shouldConnect) {
        if (count == 0) {
            openFailures.clear();
        }
        QuorvaAccessoryDevice::freeDeviceList(context, &list, -1);
        return;
    }
    // A device that went away forgets its failures: plugged in again, it is tried at once.
    std::set<DeviceKey> present;
    for (const auto& candidate : list) {
        present.insert(DeviceKey{candidate->getBusNumber(), candidate->getDeviceAddress(), candidate->getVendorId(),
                                 candidate->getProductId()});
    }
    std::erase_if(openFailures, [&present](const auto& entry) { return present.count(entry.first) == 0; });

    const int64_t now = steadyMilliseconds();
    for (int32_t index = 0; index < count; ++index) {
        QuorvaAccessoryDevice* candidate = list[static_cast<size_t>(index)].get();
        const DeviceKey key{candidate->getBusNumber(), candidate->getDeviceAddress(), candidate->getVendorId(),
                            candidate->getProductId()};
        const auto failure = openFailures.find(key);
        // A device inside its back-off window is skipped before shouldConnect is even asked about
        // it.
        if (failure != openFailures.end() && now < failure->second.retryAtMs) {
            continue;
        }
        if (!shouldConnect(this, candidate)) {
            continue;
        }
        const int32_t code = candidate->open();
        if (code == 0) {
            // A successful open clears the failure entry, so a later failure counts as a first one
            // again and is reported.
            openFailures.erase(key);
            // The opened device is taken out of the list, and the rest of the list is freed by the
            // same call.
            device = QuorvaAccessoryDevice::freeDeviceList(context, &list, index);
            if (didConnect) {
                didConnect(this, device.get());
            }
            return;
        }
        // Only the first failure is reported: the control object falls back to the demo device once, and
        // later retries that fail again change nothing.
        if (noteOpenFailure(*candidate, code, now) && openFailed) {
            openFailed(this, candidate, code);
        }
    }
    // Nothing was opened: the whole list is freed, and the next idle pass scans again.
    QuorvaAccessoryDevice::freeDeviceList(context, &list, -1);
}

bool AccessoryCommunication::noteOpenFailure(const QuorvaAccessoryDevice& failed, int32_t code, int64_t nowMs)
{
    const DeviceKey key{failed.getBusNumber(), failed.getDeviceAddress(), failed.getVendorId(), failed.getProductId()};
    // try_emplace inserts only for a new key, and first is true only then. The retry time moves
    // forward on every failure; for example, a failure at 5000 ms sets retryAtMs to 6000.
    const auto [entry, first] = openFailures.try_emplace(key);
    entry->second.retryAtMs = nowMs + openRetryDelayMs;
    if (!first) {
        return false;
    }
    // The logged reason is the device's last recorded open error, which can differ from the code
    // that open returned; an access error gets its own hint.
    const int32_t reason = failed.getLastOpenError();
    if (reason == LIBUSB_ERROR_ACCESS) {
        engine::log("AccessoryCommunication: no permission to open USB device %04x:%04x (bus %d, address %d); "
                    "install the udev rule for it. Trying again every second.",
                    failed.getVendorId(), failed.getProductId(), failed.getBusNumber(), failed.getDeviceAddress());
    } else {
        engine::log("AccessoryCommunication: opening USB device %04x:%04x (bus %d, address %d) failed (%d, %s). "
                    "Trying again every second.",
                    failed.getVendorId(), failed.getProductId(), failed.getBusNumber(), failed.getDeviceAddress(), code,
                    libusb_error_name(reason));
    }
    return true;
}

void AccessoryCommunication::dropDevice()
{
    if (device) {
        device->destroy();
        device.reset();
    }
}

libusb_context* AccessoryCommunication::contextReady()
{
    const int64_t now = steadyMilliseconds();
    // Inside the back-off window no context is offered, so a scan does nothing. For example, after
    // a failure at 3000 ms, every call returns null until 4000 ms.
    if (now < contextRetryAtMs) {
        return nullptr;
    }
    libusb_context* context = QuorvaAccessoryDevice::getContext();
    if (context == nullptr) {
        // Initialisation fails on a machine without USB; trying it on every pass would only burn time.
        contextRetryAtMs = now + contextRetryDelayMs;
    }
    return context;
}

void AccessoryCommunication::lockQueue()
{
    // Every queue access takes the mutex here, by polling try_lock every 100 microseconds instead
    // of blocking in lock().
    while (!queueMutex.try_lock()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

QuorvaAccessoryDevice* AccessoryCommunication::currentDevice() const
{
    // Compares against the id stored by threadMain; once the thread has ended, that id is empty
    // and every caller gets null.
    return ioThreadId.load() == std::this_thread::get_id() ? device.get() : nullptr;
}

void AccessoryCommunication::releasePacket(OutgoingPacket& packet)
{
    if (packet.freeAfterSend != 0) {
        std::free(packet.data);
    }
    // Cleared in every case, so the packet no longer points at a buffer it may have freed.
    packet.data = nullptr;
}
