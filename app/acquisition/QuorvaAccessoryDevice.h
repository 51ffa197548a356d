// One USB device of the accessory family over libusb 1.0: open and claim, synchronous bulk read and write,
// descriptor ids, close. Every call is synchronous and made on the I/O thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// The maker's USB vendor id and accessory protocol identifier are build settings (QELT_USB_VENDOR_ID,
// QELT_ACCESSORY_PROTOCOL_ID); 0 and "" mean none, so that no USB device is accepted.
#ifndef QELT_USB_VENDOR_ID
#define QELT_USB_VENDOR_ID 0
#endif
#ifndef QELT_ACCESSORY_PROTOCOL_ID
#define QELT_ACCESSORY_PROTOCOL_ID ""
#endif
constexpr int32_t accessoryVendorId = QELT_USB_VENDOR_ID;
constexpr int32_t accessoryProductId = 0x0008;
constexpr const char* accessoryProtocolIdentifier = QELT_ACCESSORY_PROTOCOL_ID;

class QuorvaAccessoryDevice;

// The wrappers of one scan, in enumeration order.
using QuorvaAccessoryDeviceList = std::vector<std::unique_ptr<QuorvaAccessoryDevice>>;

class QuorvaAccessoryDevice
{
public:
    // Endpoints and timeouts of the accessory's bulk pipes.
    static constexpr int32_t interfaceNumberOpen = 1;
    static constexpr int32_t outEndpointOpen = 0x03;
    static constexpr uint8_t inEndpointOpen = 0x04;
    static constexpr int32_t writeTimeoutMs = 1000;
    static constexpr int32_t readTimeoutMs = 100;
    static constexpr int32_t readCapacity = 8192;

    // The process-wide libusb context, created on first use; null while libusb_init fails (the next call tries
    // again). libusb_exit runs at process exit.
    static libusb_context* getContext();
    // The exit handler: ends the shared context; the next getContext initialises libusb again. Only while no
    // device of the context is in use.
    static void exitContext();

    // Wraps every device whose descriptor can be read (each wrapper holds a device reference) into list and
    // returns their number; -1 without a context or when libusb cannot list the devices.
    static int32_t getDeviceList(libusb_context* context, QuorvaAccessoryDeviceList* list);
    // Destroys every wrapper except the one at keepIndex (-1 keeps none), which is returned.
    static std::unique_ptr<QuorvaAccessoryDevice> freeDeviceList(libusb_context* context,
                                                                 QuorvaAccessoryDeviceList* list, int32_t keepIndex);
    // The same for several kept indexes; the kept wrappers are returned in list order.
    static QuorvaAccessoryDeviceList freeDeviceListExcept(libusb_context* context, QuorvaAccessoryDeviceList* list,
                                                          int32_t count, const int32_t* keepIndexes, int32_t keepCount);

    // Takes a reference to device.
    explicit QuorvaAccessoryDevice(libusb_device* device);
    // Destroys the wrapper (see destroy).
    ~QuorvaAccessoryDevice();
    QuorvaAccessoryDevice(const QuorvaAccessoryDevice&) = delete;
    QuorvaAccessoryDevice& operator=(const QuorvaAccessoryDevice&) = delete;

    // idVendor / idProduct of the device descriptor, the negative libusb code when it cannot be read, -1
    // without a device.
    int32_t getVendorId() const;
    int32_t getProductId() const;
    // 0 for every USB device.
    bool isAccessory() const;
    // Always empty for USB devices.
    std::vector<std::string> getProtocolStrings() const;

    // 0 on success (also when already open), -1 when libusb_open gives no handle. Prints the serial number,
    // manufacturer and product, then selects configuration 1, claims interface 1 and its alternate setting 1.
    int32_t open();
    bool isOpen() const;
    // The libusb code of the last failed libusb_open (0 when none failed), so that the caller can tell a
    // missing permission from other failures.
    int32_t getLastOpenError() const;

    // Bulk IN from endpoint 0x84. Bytes transferred (also those that arrived before a timeout), 0 when the
    // timeout passed without data, the negative libusb code on another error, -1 when not open.
    int32_t read(uint8_t* buffer, int32_t capacity, int32_t timeoutMs);
    // Bulk OUT to endpoint 0x03. Bytes transferred, the negative libusb code on any error (a timeout included),
    // -1 when not open.
    int32_t write(const uint8_t* bytes, int32_t count, int32_t timeoutMs);

    // Alternate setting 0, releases the interface and closes the handle; the wrapper stays usable for open.
    void close();
    // Closes the handle (without releasing the interface) and drops the device reference; the wrapper is
    // empty afterwards.
    void destroy();

    // Same vendor, product, bus number and device address; never for accessories.
    bool isSameDevice(const QuorvaAccessoryDevice& other) const;
    // Bus number and device address, for telling devices apart across scans; -1 without a device.
    int32_t getBusNumber() const;
    int32_t getDeviceAddress() const;

private:
    libusb_device* libusbDevice = nullptr;
    libusb_device_handle* libusbHandle = nullptr;
    uint8_t opened = 0;
    int32_t interfaceNumber = 0;
    int32_t outEndpoint = 0;
    uint8_t inEndpoint = 0;
    uint8_t accessory = 0;
    int32_t lastOpenError = 0;
};
