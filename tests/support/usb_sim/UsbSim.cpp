/*
 * Replaces libusb with exported functions of the same names that talk to simulated devices on an
 * in-process bus. A single Bus holds the plugged devices, the counters and call log that tests
 * read, and one mutex and condition variable. Every SimDevice field is also read and written under
 * that mutex. A libusb_device is a counted wrapper over a shared SimDevice, and a handle points at
 * a wrapper, so the device's referenceCount adds up every wrapper reference. Bulk transfers on IN
 * endpoints go to readTransfer, which pumps the device model and waits. OUT endpoints go to
 * writeTransfer, which passes the bytes to the model.
 */
#include "UsbSim.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

// The libusb entry points keep default visibility so that the preloaded library takes their place.
#define USBSIM_EXPORT extern "C" __attribute__((visibility("default")))

// Callers never look inside this type; it only has to exist so that init can hand out a pointer
// and exit can delete it.
struct libusb_context
{
    int unused = 0;
};

// Each libusb_get_device_list call makes fresh wrappers, so two lists give two wrappers for the
// same SimDevice.
struct libusb_device
{
    std::shared_ptr<usbsim::SimDevice> device;
    // unref deletes the wrapper when this reaches 0. Opening adds one reference and closing takes
    // it back.
    int references = 1;
};

struct libusb_device_handle
{
    // The handle does not own the wrapper; closing drops the reference that open added to it.
    libusb_device* device = nullptr;
};

namespace usbsim {

using Clock = std::chrono::steady_clock;

struct Bus
{
    std::mutex mutex;
    // Notified on any change a blocked transfer may be waiting for: new bytes, scripted faults,
    // plugging, unplugging or released writes.
    std::condition_variable changed;
    std::vector<std::shared_ptr<SimDevice>> devices;
    // The number of upcoming libusb_init calls that will fail with LIBUSB_ERROR_OTHER.
    int initFailures = 0;
    int initCount = 0;
    int deviceListCount = 0;
    // Holds only the bus-level calls (init and exit); per-device calls go into each device's
    // callLog.
    std::vector<std::string> calls;

    static Bus& get()
    {
        // Never destroyed: the exit handler of the link's context may run after static destructors.
        static Bus* bus = new Bus();
        return *bus;
    }

    // The caller must already hold the mutex.
    static void log(SimDevice& device, const std::string& call) { device.callLog.push_back(call); }
};

namespace {

// Formats an endpoint for the call log, for example 0x81 or 0x02.
std::string hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%02x", value);
    return text;
}

// Drops one wrapper reference and the matching count on the SimDevice; the caller holds the mutex,
// and a null device is ignored.
void unref(libusb_device* device)
{
    if (device == nullptr) {
        return;
    }
    --device->device->referenceCount;
    if (--device->references == 0) {
        delete device;
    }
}

} // namespace

// Queues bytes as if the device had sent them and wakes any read waiting for data.
void SimDevice::pushIn(const std::vector<uint8_t>& bytes)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    deviceToHost.insert(deviceToHost.end(), bytes.begin(), bytes.end());
    bus.changed.notify_all();
}

void SimDevice::setMaxReadSize(size_t bytes)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    maxReadSize = bytes;
}

// Scripts a later read to pass at most bytesFirst queued bytes and then return error. Faults are
// used one per read, in the order they were added.
void SimDevice::failNextRead(int error, size_t bytesFirst)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    readFaults.push_back({error, bytesFirst});
    bus.changed.notify_all();
}

// Scripts a later write so that the device takes at most bytesAccepted bytes and the write reports
// error.
void SimDevice::failNextWrite(int error, size_t bytesAccepted)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    writeFaults.push_back({error, bytesAccepted});
}

void SimDevice::setMaxWriteSize(size_t bytes)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    maxWriteSize = bytes;
}

// While writes are held, they block inside writeTransfer; releasing them wakes them up.
void SimDevice::holdWrites(bool hold)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    writesHeld = hold;
    bus.changed.notify_all();
}

void SimDevice::setOpenError(int error)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    configuration.openError = error;
}

std::vector<std::vector<uint8_t>> SimDevice::writes() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return written;
}

std::vector<std::string> SimDevice::calls() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return callLog;
}

int SimDevice::references() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return referenceCount;
}

int SimDevice::openHandles() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return handleCount;
}

int SimDevice::openAttempts() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return openCount;
}

int SimDevice::heldWrites() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return heldWriteCount;
}

bool SimDevice::isUnplugged() const
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return unplugged;
}

// Marks every device unplugged so that blocked transfers end, then clears the bus counters and
// log. Devices that tests still hold keep their own counts.
void reset()
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    for (auto& device : bus.devices) {
        device->unplugged = true;
    }
    bus.devices.clear();
    bus.initFailures = 0;
    bus.initCount = 0;
    bus.deviceListCount = 0;
    bus.calls.clear();
    bus.changed.notify_all();
}

// The device appears in the next libusb_get_device_list; lists made earlier do not contain it.
std::shared_ptr<SimDevice> plug(const DeviceConfig& config, std::unique_ptr<DeviceModel> model)
{
    auto device = std::make_shared<SimDevice>();
    device->configuration = config;
    device->model = std::move(model);
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    bus.devices.push_back(device);
    bus.changed.notify_all();
    return device;
}

// After this, reads, writes, opens and the configuration calls fail with LIBUSB_ERROR_NO_DEVICE,
// and later lists leave the device out. Existing wrappers still point at it.
void unplug(const std::shared_ptr<SimDevice>& device)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    device->unplugged = true;
    std::erase(bus.devices, device);
    bus.changed.notify_all();
}

// For example, after failInit(2) the next two libusb_init calls fail and the third succeeds.
void failInit(int count)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    Bus::get().initFailures = count;
}

int initCalls()
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return Bus::get().initCount;
}

int deviceListCalls()
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return Bus::get().deviceListCount;
}

std::vector<std::string> busCalls()
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return Bus::get().calls;
}

// Polls every millisecond without holding the bus mutex, so the condition may call the locking
// getters. Returns false if the condition is still false at the deadline.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {

// An IN transfer: queued bytes as soon as there are any, a scripted fault, or a timeout.
int readTransfer(Bus& bus, std::unique_lock<std::mutex>& lock, SimDevice& device, unsigned char* data, int length,
                 int* transferred, unsigned int timeout)
{
    // A timeout of 0 waits without limit, as libusb does.
    const auto deadline = timeout == 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (device.unplugged) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        std::optional<Clock::time_point> next;
        // The model may queue sample packets here, and it reports when its next packet is due.
        if (device.model) {
            next = device.model->pump(Clock::now(), device.deviceToHost);
        }
        size_t limit = static_cast<size_t>(length);
        // A maxReadSize of 0 means no limit beyond the caller's length.
        if (device.maxReadSize > 0) {
            limit = std::min(limit, device.maxReadSize);
        }
        // A scripted fault ends the read even when nothing is queued; in that case 0 bytes are
        // transferred and the fault's error is returned.
        const bool faulted = !device.readFaults.empty();
        if (faulted || !device.deviceToHost.empty()) {
            int result = LIBUSB_SUCCESS;
            if (faulted) {
                // For example, a fault of 10 bytes on a 64-byte read with 100 bytes queued passes
                // 10 bytes and returns the fault's error.
                limit = std::min(limit, device.readFaults.front().bytes);
                result = device.readFaults.front().error;
                device.readFaults.pop_front();
            }
            const size_t count = std::min(limit, device.deviceToHost.size());
            std::copy_n(device.deviceToHost.begin(), count, data);
            device.deviceToHost.erase(device.deviceToHost.begin(), device.deviceToHost.begin() + count);
            *transferred = static_cast<int>(count);
            return result;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return LIBUSB_ERROR_TIMEOUT;
        }
        // Waits for a notify, the model's next packet time or the deadline, whichever comes first.
        // The mutex is released while waiting, and the loop checks everything again.
        bus.changed.wait_until(lock, next ? std::min(*next, deadline) : deadline);
    }
}

// An OUT transfer: the device takes the bytes (all, up to its limit, or as far as a scripted fault lets it).
int writeTransfer(Bus& bus, std::unique_lock<std::mutex>& lock, SimDevice& device, const unsigned char* data,
                  int length, int* transferred)
{
    // Counts the writers blocked by holdWrites, so that tests can see a write waiting.
    ++device.heldWriteCount;
    // Unplugging also releases a held write, which then fails.
    bus.changed.wait(lock, [&device] { return !device.writesHeld || device.unplugged; });
    --device.heldWriteCount;
    if (device.unplugged) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    size_t count = static_cast<size_t>(length);
    if (device.maxWriteSize > 0) {
        count = std::min(count, device.maxWriteSize);
    }
    int result = LIBUSB_SUCCESS;
    if (!device.writeFaults.empty()) {
        count = std::min(count, device.writeFaults.front().bytes);
        result = device.writeFaults.front().error;
        device.writeFaults.pop_front();
    }
    // A write that takes no bytes is neither recorded nor passed to the model.
    if (count > 0) {
        device.written.emplace_back(data, data + count);
        if (device.model) {
            device.model->hostWrote(data, count, device.deviceToHost);
            // Wakes readers that are waiting for the model's replies.
            bus.changed.notify_all();
        }
    }
    *transferred = static_cast<int>(count);
    return result;
}

} // namespace

} // namespace usbsim

using usbsim::Bus;

// Every call is counted and logged, including those that fail as scripted by failInit; context may
// be null.
USBSIM_EXPORT int libusb_init(libusb_context** context)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    ++bus.initCount;
    bus.calls.push_back("libusb_init");
    if (bus.initFailures > 0) {
        --bus.initFailures;
        return LIBUSB_ERROR_OTHER;
    }
    if (context != nullptr) {
        *context = new libusb_context();
    }
    return LIBUSB_SUCCESS;
}

USBSIM_EXPORT void libusb_exit(libusb_context* context)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    bus.calls.push_back("libusb_exit");
    delete context;
}

// Returns a null-terminated array of new wrappers, one per plugged device, each with one
// reference; the returned count does not include the terminator.
USBSIM_EXPORT ssize_t libusb_get_device_list(libusb_context* /*context*/, libusb_device*** list)
{
    Bus& bus = Bus::get();
    std::lock_guard<std::mutex> lock(bus.mutex);
    ++bus.deviceListCount;
    auto** devices = new libusb_device*[bus.devices.size() + 1];
    size_t count = 0;
    for (const auto& device : bus.devices) {
        devices[count++] = new libusb_device{device, 1};
        ++device->referenceCount;
    }
    devices[count] = nullptr;
    *list = devices;
    return static_cast<ssize_t>(count);
}

// With unrefDevices at 0 the caller keeps the wrappers. Otherwise each wrapper loses its list
// reference, and any not opened or referenced elsewhere is deleted.
USBSIM_EXPORT void libusb_free_device_list(libusb_device** list, int unrefDevices)
{
    if (list == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(Bus::get().mutex);
        for (libusb_device** device = list; unrefDevices != 0 && *device != nullptr; ++device) {
            usbsim::unref(*device);
        }
    }
    delete[] list;
}

// Adds to both the wrapper's count and the device's total.
USBSIM_EXPORT libusb_device* libusb_ref_device(libusb_device* device)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    ++device->references;
    ++device->device->referenceCount;
    return device;
}

USBSIM_EXPORT void libusb_unref_device(libusb_device* device)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    usbsim::unref(device);
}

// Fills in a USB 2.0 device descriptor with one configuration and string indexes 1, 2 and 3.
// libusb_get_string_descriptor_ascii maps those indexes to manufacturer, product and serial
// number.
USBSIM_EXPORT int libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    const usbsim::DeviceConfig& config = device->device->configuration;
    if (config.descriptorFails) {
        return LIBUSB_ERROR_IO;
    }
    *descriptor = libusb_device_descriptor{};
    descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
    descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
    descriptor->bcdUSB = 0x0200;
    descriptor->idVendor = config.vendorId;
    descriptor->idProduct = config.productId;
    descriptor->iManufacturer = 1;
    descriptor->iProduct = 2;
    descriptor->iSerialNumber = 3;
    descriptor->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

USBSIM_EXPORT uint8_t libusb_get_bus_number(libusb_device* device)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return device->device->configuration.busNumber;
}

USBSIM_EXPORT uint8_t libusb_get_device_address(libusb_device* device)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    return device->device->configuration.deviceAddress;
}

// Every attempt is counted and logged, failed ones included. A successful open adds a reference to
// the wrapper and to the device, plus one open handle.
USBSIM_EXPORT int libusb_open(libusb_device* device, libusb_device_handle** handle)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    usbsim::SimDevice& sim = *device->device;
    Bus::log(sim, "libusb_open");
    ++sim.openCount;
    if (sim.unplugged) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (sim.configuration.openError != 0) {
        return sim.configuration.openError;
    }
    ++device->references;
    ++sim.referenceCount;
    ++sim.handleCount;
    *handle = new libusb_device_handle{device};
    return LIBUSB_SUCCESS;
}

// Undoes open: one fewer handle and one fewer wrapper reference, which may delete the wrapper.
USBSIM_EXPORT void libusb_close(libusb_device_handle* handle)
{
    if (handle == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    usbsim::SimDevice& sim = *handle->device->device;
    Bus::log(sim, "libusb_close");
    --sim.handleCount;
    usbsim::unref(handle->device);
    delete handle;
}

USBSIM_EXPORT int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                                                     int length)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    usbsim::SimDevice& sim = *handle->device->device;
    Bus::log(sim, "libusb_get_string_descriptor_ascii(" + std::to_string(index) + ")");
    if (sim.configuration.stringError != 0) {
        return sim.configuration.stringError;
    }
    const std::string* text = index == 1   ? &sim.configuration.manufacturer
                              : index == 2 ? &sim.configuration.product
                              : index == 3 ? &sim.configuration.serialNumber
                                           : nullptr;
    // Any index other than 1, 2 or 3 fails.
    if (text == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // libusb writes a terminated text and returns its length without the terminator.
    const int count = std::min(static_cast<int>(text->size()), length - 1);
    std::memcpy(data, text->data(), static_cast<size_t>(count));
    data[count] = 0;
    return count;
}

namespace {

// The configuration and interface calls share this: they only log the call, and they fail once the
// device is unplugged.
int logged(libusb_device_handle* handle, const std::string& call)
{
    std::lock_guard<std::mutex> lock(Bus::get().mutex);
    usbsim::SimDevice& sim = *handle->device->device;
    Bus::log(sim, call);
    return sim.unplugged ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

} // namespace

USBSIM_EXPORT int libusb_set_configuration(libusb_device_handle* handle, int configuration)
{
    return logged(handle, "libusb_set_configuration(" + std::to_string(configuration) + ")");
}

USBSIM_EXPORT int libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber)
{
    return logged(handle, "libusb_claim_interface(" + std::to_string(interfaceNumber) + ")");
}

USBSIM_EXPORT int libusb_release_interface(libusb_device_handle* handle, int interfaceNumber)
{
    return logged(handle, "libusb_release_interface(" + std::to_string(interfaceNumber) + ")");
}

USBSIM_EXPORT int libusb_set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber,
                                                   int alternateSetting)
{
    return logged(handle, "libusb_set_interface_alt_setting(" + std::to_string(interfaceNumber) + ", " +
                              std::to_string(alternateSetting) + ")");
}

// The endpoint's direction bit picks the transfer. The unique_lock is passed on so that the
// transfer can wait on the bus.
USBSIM_EXPORT int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                                       int length, int* transferred, unsigned int timeout)
{
    Bus& bus = Bus::get();
    std::unique_lock<std::mutex> lock(bus.mutex);
    usbsim::SimDevice& sim = *handle->device->device;
    Bus::log(sim, "libusb_bulk_transfer(" + usbsim::hex(endpoint) + ", " + std::to_string(length) + ", " +
                      std::to_string(timeout) + ")");
    int ignored = 0;
    // transferred may be null; the count then goes to a local and is dropped.
    int* count = transferred != nullptr ? transferred : &ignored;
    *count = 0;
    if ((endpoint & LIBUSB_ENDPOINT_IN) != 0) {
        return usbsim::readTransfer(bus, lock, sim, data, length, count, timeout);
    }
    return usbsim::writeTransfer(bus, lock, sim, data, length, count);
}

USBSIM_EXPORT const char* libusb_error_name(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS:
        return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO:
        return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS:
        return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE:
        return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
        return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY:
        return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT:
        return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW:
        return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE:
        return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED:
        return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM:
        return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    // Codes not listed above, LIBUSB_ERROR_OTHER among them, fall through to this name.
    default:
        return "LIBUSB_ERROR_OTHER";
    }
}
