// A simulated USB bus behind the subset of the libusb C API that the accessory link calls: devices with chosen
// descriptors, scripted or modelled traffic on the bulk pipes, a log of the calls, and fault injection. Tests
// link it instead of libusb; built as libqelt_usb_sim.so it is preloaded into the application in place of libusb.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbsim {

// Answers the host as a device would. Called with the bus locked, on the thread of the transfer.
class DeviceModel
{
public:
    virtual ~DeviceModel() = default;
    // Bytes the host wrote to the OUT endpoint; replies go to deviceToHost.
    virtual void hostWrote(const uint8_t* bytes, size_t count, std::deque<uint8_t>& deviceToHost) = 0;
    // Before an IN transfer looks for bytes, and again when it wakes: the model may add bytes and tells when it
    // will next have some (none: only after the host writes).
    virtual std::optional<std::chrono::steady_clock::time_point> pump(std::chrono::steady_clock::time_point now,
                                                                      std::deque<uint8_t>& deviceToHost)
    {
        (void)now;
        (void)deviceToHost;
        return std::nullopt;
    }
};

struct DeviceConfig
{
    uint16_t vendorId = 0;
    uint16_t productId = 0x0008;
    uint8_t busNumber = 1;
    uint8_t deviceAddress = 1;
    std::string serialNumber = "SIM-0001";
    std::string manufacturer = "Qelt";
    std::string product = "Qelt-K2";
    // libusb_get_device_descriptor fails for this device.
    bool descriptorFails = false;
    // libusb_get_string_descriptor_ascii fails with this code when not 0.
    int stringError = 0;
    // libusb_open fails with this code when not 0.
    int openError = 0;
};

// One simulated device. Every method may be called from any thread.
class SimDevice
{
public:
    // Queues bytes from the device to the host.
    void pushIn(const std::vector<uint8_t>& bytes);
    // IN transfers return at most this many bytes (0: no limit), to fragment packets over reads.
    void setMaxReadSize(size_t bytes);
    // The next IN transfer hands over up to bytesFirst queued bytes, then fails with error (a timeout with
    // bytesFirst > 0 is a transfer cut short by its timeout).
    void failNextRead(int error, size_t bytesFirst = 0);
    // The next OUT transfer accepts up to bytesAccepted bytes, then fails with error.
    void failNextWrite(int error, size_t bytesAccepted = 0);
    // OUT transfers accept at most this many bytes each (0: no limit).
    void setMaxWriteSize(size_t bytes);
    // While held, OUT transfers wait (past their timeout) until released or the device is unplugged.
    void holdWrites(bool hold);
    void setOpenError(int error);

    // The bytes of each OUT transfer, in order, as the device accepted them.
    std::vector<std::vector<uint8_t>> writes() const;
    // Every call that concerned this device, in order, as "name(arguments)".
    std::vector<std::string> calls() const;
    // Live libusb_device references and open handles.
    int references() const;
    int openHandles() const;
    int openAttempts() const;
    // OUT transfers waiting in holdWrites.
    int heldWrites() const;
    bool isUnplugged() const;

    const DeviceConfig& config() const { return configuration; }

    // The simulation's own state, used by the libusb stand-ins under the bus lock; tests use the methods above.
    DeviceConfig configuration;
    std::unique_ptr<DeviceModel> model;
    std::deque<uint8_t> deviceToHost;
    struct Fault
    {
        int error;
        size_t bytes;
    };
    std::deque<Fault> readFaults;
    std::deque<Fault> writeFaults;
    size_t maxReadSize = 0;
    size_t maxWriteSize = 0;
    bool writesHeld = false;
    bool unplugged = false;
    int referenceCount = 0;
    int handleCount = 0;
    int openCount = 0;
    int heldWriteCount = 0;
    std::vector<std::vector<uint8_t>> written;
    std::vector<std::string> callLog;
};

// Unplugs every device and clears the counters and the init faults. Only while no link runs.
void reset();
// Adds a device at the end of the enumeration order.
std::shared_ptr<SimDevice> plug(const DeviceConfig& config, std::unique_ptr<DeviceModel> model = nullptr);
// Removes the device from the bus: it leaves the device list, and its transfers fail with LIBUSB_ERROR_NO_DEVICE.
void unplug(const std::shared_ptr<SimDevice>& device);
// The next count libusb_init calls fail.
void failInit(int count);
// libusb_init and libusb_get_device_list calls since reset.
int initCalls();
int deviceListCalls();
// Context-level calls ("libusb_init", "libusb_exit", …) since reset.
std::vector<std::string> busCalls();

// Polls condition until it holds or timeout passes; true when it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace usbsim
