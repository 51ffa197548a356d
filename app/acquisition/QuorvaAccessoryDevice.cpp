/*
 * Wraps libusb for the accessory's USB devices. One libusb context is created on first use and
 * shared by every call, with libusb_exit registered once for process exit. getDeviceList wraps
 * each enumerated device, each wrapper holding its own device reference so that the libusb list
 * can be freed at once; the free helpers keep the chosen wrappers and destroy the rest. A wrapper
 * is opened to claim the bulk interface, after which read and write move bytes synchronously;
 * close undoes the open but keeps the device reference, while destroy, also run by the destructor,
 * drops both.
 */
#include "app/acquisition/QuorvaAccessoryDevice.h"

#include "engine/base/Log.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Null until a libusb_init succeeds and again after exitContext; the compare_exchange in
// getContext keeps one context live.
std::atomic<libusb_context*> sharedContext{nullptr};
// Never cleared, so a context created after exitContext is still ended by the handler already
// registered.
std::atomic<bool> exitHandlerRegistered{false};
// A machine without USB fails every initialisation; one line says so until one succeeds.
std::atomic<bool> initFailureLogged{false};

// std::atexit needs a plain function, so this forwards to the static member.
void exitSharedContext()
{
    QuorvaAccessoryDevice::exitContext();
}

// Prints one string descriptor line, or the libusb code when it cannot be read.
void printStringDescriptor(libusb_device_handle* handle, uint8_t index, const char* label, const char* failure)
{
    // At most 100 bytes are read; %.*s prints only the length libusb returned.
    unsigned char text[100] = {};
    const int length = libusb_get_string_descriptor_ascii(handle, index, text, sizeof(text));
    if (length < 0) {
        std::printf("    %s: %d\n", failure, length);
    } else {
        std::printf("    %s: %.*s\n", label, length, reinterpret_cast<const char*>(text));
    }
}

} // namespace

libusb_context* QuorvaAccessoryDevice::getContext()
{
    if (libusb_context* context = sharedContext.load()) {
        return context;
    }
    libusb_context* created = nullptr;
    const int result = libusb_init(&created);
    if (result != LIBUSB_SUCCESS || created == nullptr) {
        // Only the first failure of a run logs; the store after a success arms the message again.
        if (!initFailureLogged.exchange(true)) {
            engine::log("QuorvaAccessoryDevice::getContext: libusb_init failed: %s", libusb_error_name(result));
        }
        return nullptr;
    }
    initFailureLogged.store(false);
    // Two threads may race to create the context; the loser gives its copy back.
    libusb_context* expected = nullptr;
    // On a lost race expected holds the winner's context, which is returned after this one is
    // exited.
    if (!sharedContext.compare_exchange_strong(expected, created)) {
        libusb_exit(created);
        return expected;
    }
    if (!exitHandlerRegistered.exchange(true)) {
        std::atexit(exitSharedContext);
    }
    return created;
}

void QuorvaAccessoryDevice::exitContext()
{
    if (libusb_context* context = sharedContext.exchange(nullptr)) {
        libusb_exit(context);
    }
}

int32_t QuorvaAccessoryDevice::getDeviceList(libusb_context* context, QuorvaAccessoryDeviceList* list)
{
    if (list == nullptr) {
        return -1;
    }
    // The list is emptied first, so every -1 below leaves it empty.
    list->clear();
    if (context == nullptr) {
        // A null context means the shared one.
        context = getContext();
        if (context == nullptr) {
            return -1;
        }
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    if (count < 0) {
        engine::log("QuorvaAccessoryDevice::getDeviceList: libusb_get_device_list failed: %s",
                    libusb_error_name(static_cast<int>(count)));
        return -1;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read gets a printed line and no wrapper.
        if (libusb_get_device_descriptor(devices[i], &descriptor) != LIBUSB_SUCCESS) {
            std::printf("Error getting USB descriptor.\n");
            continue;
        }
        list->push_back(std::make_unique<QuorvaAccessoryDevice>(devices[i]));
    }
    std::fflush(stdout);
    // Each wrapper took its own reference in its constructor, so freeing the list with unref set
    // leaves the wrapped devices alive.
    libusb_free_device_list(devices, 1);
    return static_cast<int32_t>(list->size());
}

std::unique_ptr<QuorvaAccessoryDevice>
QuorvaAccessoryDevice::freeDeviceList(libusb_context* /*context*/, QuorvaAccessoryDeviceList* list, int32_t keepIndex)
{
    std::unique_ptr<QuorvaAccessoryDevice> kept;
    if (list == nullptr) {
        return kept;
    }
    // A negative or out-of-range keepIndex keeps nothing; clearing the list destroys every
    // remaining wrapper through its destructor.
    if (keepIndex >= 0 && static_cast<size_t>(keepIndex) < list->size()) {
        kept = std::move((*list)[static_cast<size_t>(keepIndex)]);
    }
    list->clear();
    return kept;
}

QuorvaAccessoryDeviceList QuorvaAccessoryDevice::freeDeviceListExcept(libusb_context* /*context*/,
                                                                      QuorvaAccessoryDeviceList* list, int32_t count,
                                                                      const int32_t* keepIndexes, int32_t keepCount)
{
    QuorvaAccessoryDeviceList kept;
    if (list == nullptr) {
        return kept;
    }
    // Only the first count entries, at most the list's size, can be kept; the kept ones come out
    // in list order, not keepIndexes order, and an entry already null is skipped.
    const int32_t size = std::min(count, static_cast<int32_t>(list->size()));
    for (int32_t i = 0; i < size; ++i) {
        for (int32_t k = 0; keepIndexes != nullptr && k < keepCount; ++k) {
            if (keepIndexes[k] == i && (*list)[static_cast<size_t>(i)]) {
                kept.push_back(std::move((*list)[static_cast<size_t>(i)]));
                break;
            }
        }
    }
    list->clear();
    return kept;
}

// libusb_ref_device raises the device's reference count; destroy drops it again.
QuorvaAccessoryDevice::QuorvaAccessoryDevice(libusb_device* device)
    : libusbDevice(device != nullptr ? libusb_ref_device(device) : nullptr)
{
}

QuorvaAccessoryDevice::~QuorvaAccessoryDevice()
{
    destroy();
}

int32_t QuorvaAccessoryDevice::getVendorId() const
{
    if (libusbDevice == nullptr) {
        return -1;
    }
    libusb_device_descriptor descriptor{};
    const int result = libusb_get_device_descriptor(libusbDevice, &descriptor);
    // A failed read gives the negative libusb code, which lies outside the 0 to 65535 range of
    // ids.
    return result != LIBUSB_SUCCESS ? result : descriptor.idVendor;
}

int32_t QuorvaAccessoryDevice::getProductId() const
{
    if (libusbDevice == nullptr) {
        return -1;
    }
    libusb_device_descriptor descriptor{};
    const int result = libusb_get_device_descriptor(libusbDevice, &descriptor);
    return result != LIBUSB_SUCCESS ? result : descriptor.idProduct;
}

bool QuorvaAccessoryDevice::isAccessory() const
{
    return accessory != 0;
}

std::vector<std::string> QuorvaAccessoryDevice::getProtocolStrings() const
{
    return {};
}

int32_t QuorvaAccessoryDevice::open()
{
    // A second open returns 0 without touching the handle.
    if (opened != 0) {
        return 0;
    }
    if (libusbDevice == nullptr) {
        return -1;
    }
    libusb_device_handle* handle = nullptr;
    const int result = libusb_open(libusbDevice, &handle);
    // Success is judged by the handle: a null handle that comes with a success code records
    // LIBUSB_ERROR_OTHER, so lastOpenError is not 0 after a failed open.
    if (handle == nullptr) {
        lastOpenError = result != LIBUSB_SUCCESS ? result : LIBUSB_ERROR_OTHER;
        return -1;
    }
    lastOpenError = 0;
    libusbHandle = handle;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(libusbDevice, &descriptor) == LIBUSB_SUCCESS) {
        printStringDescriptor(handle, descriptor.iSerialNumber, "Serial Number", "Unable to get Serial Number");
        printStringDescriptor(handle, descriptor.iManufacturer, "Manufacturer", "Unable to get Manufacturer");
        printStringDescriptor(handle, descriptor.iProduct, "Product", "Unable to get Product Description");
        std::fflush(stdout);
    }
    opened = 1;
    // The endpoint fields are set only while open; read and write use them.
    interfaceNumber = interfaceNumberOpen;
    outEndpoint = outEndpointOpen;
    inEndpoint = inEndpointOpen;
    // The device answers even when one of these is refused (it may already be configured), so their results
    // do not decide the open.
    libusb_set_configuration(handle, 1);
    libusb_claim_interface(handle, interfaceNumber);
    libusb_set_interface_alt_setting(handle, interfaceNumber, 1);
    return 0;
}

bool QuorvaAccessoryDevice::isOpen() const
{
    return opened != 0;
}

int32_t QuorvaAccessoryDevice::getLastOpenError() const
{
    return lastOpenError;
}

int32_t QuorvaAccessoryDevice::read(uint8_t* buffer, int32_t capacity, int32_t timeoutMs)
{
    if (opened == 0 || buffer == nullptr || capacity <= 0) {
        return -1;
    }
    int transferred = 0;
    // OR-ing 0x80 sets the IN direction bit, so endpoint 4 becomes 0x84.
    const int result = libusb_bulk_transfer(libusbHandle, static_cast<unsigned char>(inEndpoint | 0x80), buffer,
                                            capacity, &transferred, static_cast<unsigned int>(timeoutMs));
    if (result == LIBUSB_ERROR_TIMEOUT) {
        // Bytes that arrived before the timeout are part of the stream; dropping them would break the framing.
        return transferred > 0 ? transferred : 0;
    }
    if (result != LIBUSB_SUCCESS) {
        return result;
    }
    return transferred;
}

int32_t QuorvaAccessoryDevice::write(const uint8_t* bytes, int32_t count, int32_t timeoutMs)
{
    if (opened == 0 || bytes == nullptr || count <= 0) {
        return -1;
    }
    int transferred = 0;
    // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
    const int result =
        libusb_bulk_transfer(libusbHandle, static_cast<unsigned char>(outEndpoint), const_cast<uint8_t*>(bytes), count,
                             &transferred, static_cast<unsigned int>(timeoutMs));
    if (result != LIBUSB_SUCCESS) {
        return result;
    }
    return transferred;
}

void QuorvaAccessoryDevice::close()
{
    if (opened == 0) {
        return;
    }
    // The interface is put back to alternate setting 0 and released while the handle is still
    // open; the device reference stays for a later open.
    libusb_set_interface_alt_setting(libusbHandle, interfaceNumber, 0);
    libusb_release_interface(libusbHandle, interfaceNumber);
    libusb_close(libusbHandle);
    libusbHandle = nullptr;
    opened = 0;
    interfaceNumber = 0;
    outEndpoint = 0;
    inEndpoint = 0;
}

void QuorvaAccessoryDevice::destroy()
{
    // Each step checks or resets its field, so a second call, such as the destructor after an
    // explicit destroy, does nothing.
    if (libusbHandle != nullptr) {
        libusb_close(libusbHandle);
        libusbHandle = nullptr;
    }
    opened = 0;
    interfaceNumber = 0;
    outEndpoint = 0;
    inEndpoint = 0;
    if (libusbDevice != nullptr) {
        libusb_unref_device(libusbDevice);
        libusbDevice = nullptr;
    }
}

bool QuorvaAccessoryDevice::isSameDevice(const QuorvaAccessoryDevice& other) const
{
    // Accessories never match, not even themselves.
    if (isAccessory() || other.isAccessory()) {
        return false;
    }
    // Bus number and address tell apart two devices with the same vendor and product.
    return getVendorId() == other.getVendorId() && getProductId() == other.getProductId() &&
           getBusNumber() == other.getBusNumber() && getDeviceAddress() == other.getDeviceAddress();
}

int32_t QuorvaAccessoryDevice::getBusNumber() const
{
    return libusbDevice != nullptr ? libusb_get_bus_number(libusbDevice) : -1;
}

int32_t QuorvaAccessoryDevice::getDeviceAddress() const
{
    return libusbDevice != nullptr ? libusb_get_device_address(libusbDevice) : -1;
}
