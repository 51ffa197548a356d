/*
 * Tests the QuorvaAccessoryDevice libusb wrapper against the usbsim layer, which records each
 * libusb call, counts device references and open handles, and injects descriptor, open, read,
 * write and init failures. SetUp resets the simulator and obtains the shared context; each test
 * plugs simulated devices, scans them with getDeviceList, optionally keeps one wrapper through
 * freeDeviceList, and checks the calls and counts after open, read, write, close or destroy.
 * Standard output is captured around open because open prints the string descriptors.
 */
#include "app/acquisition/QuorvaAccessoryDevice.h"

#include "support/usb_sim/UsbSim.h"

#include <gtest/gtest.h>
#include <libusb-1.0/libusb.h>

#include <string>
#include <vector>

namespace {

// Default vendor for plugged devices; tests pass other vendors to tell list entries apart.
constexpr uint16_t kVendor = 0x1d50;

class QuorvaAccessoryDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        usbsim::reset();
        context = QuorvaAccessoryDevice::getContext();
        ASSERT_NE(context, nullptr);
    }

    void TearDown() override { usbsim::reset(); }

    static usbsim::DeviceConfig config(uint8_t address, uint16_t vendor = kVendor)
    {
        usbsim::DeviceConfig device;
        device.vendorId = vendor;
        device.deviceAddress = address;
        return device;
    }

    // The only device of a scan, opened.
    std::unique_ptr<QuorvaAccessoryDevice> openOnly()
    {
        QuorvaAccessoryDeviceList list;
        // Exactly one device is expected; freeDeviceList keeps index 0 and releases the rest of
        // the scan.
        EXPECT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &list), 1);
        auto device = QuorvaAccessoryDevice::freeDeviceList(context, &list, 0);
        // Open prints descriptor lines, captured here so they stay out of the test output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(device->open(), 0);
        testing::internal::GetCapturedStdout();
        return device;
    }

    libusb_context* context = nullptr;
};

TEST_F(QuorvaAccessoryDeviceTest, ListsDevicesInEnumerationOrderSkippingUnreadableDescriptors)
{
    usbsim::plug(config(1, 0x1111));
    usbsim::DeviceConfig broken = config(2);
    broken.descriptorFails = true;
    // The device whose descriptor cannot be read is left out of the count, and the other two keep
    // their plug order.
    auto unreadable = usbsim::plug(broken);
    usbsim::plug(config(3, 0x3333));

    QuorvaAccessoryDeviceList list;
    testing::internal::CaptureStdout();
    const int32_t count = QuorvaAccessoryDevice::getDeviceList(context, &list);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error getting USB descriptor.\n");

    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0]->getVendorId(), 0x1111);
    EXPECT_EQ(list[1]->getVendorId(), 0x3333);
    EXPECT_EQ(list[1]->getProductId(), 0x0008);
    // libusb's own list is released: only the wrappers hold references.
    EXPECT_EQ(unreadable->references(), 0);
}

TEST_F(QuorvaAccessoryDeviceTest, FreeingTheListReleasesAllButTheKeptWrapper)
{
    auto first = usbsim::plug(config(1));
    auto second = usbsim::plug(config(2));
    auto third = usbsim::plug(config(3));
    QuorvaAccessoryDeviceList list;
    ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &list), 3);

    // Keeping index 1 drops the first and third devices to zero references, while the kept wrapper
    // holds the only reference to the second until it is reset.
    auto kept = QuorvaAccessoryDevice::freeDeviceList(context, &list, 1);

    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(first->references(), 0);
    EXPECT_EQ(second->references(), 1);
    EXPECT_EQ(third->references(), 0);
    kept.reset();
    EXPECT_EQ(second->references(), 0);
}

TEST_F(QuorvaAccessoryDeviceTest, OpenSelectsConfigurationOneAndClaimsInterfaceOneAtAlternateSettingOne)
{
    auto sim = usbsim::plug(config(1));
    QuorvaAccessoryDeviceList list;
    ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &list), 1);
    auto device = QuorvaAccessoryDevice::freeDeviceList(context, &list, 0);

    testing::internal::CaptureStdout();
    ASSERT_EQ(device->open(), 0);
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(device->isOpen());
    // The three string descriptors are read in the order 3, 1, 2 before the configuration is set
    // and the interface is claimed.
    const std::vector<std::string> expected = {
        "libusb_open",
        "libusb_get_string_descriptor_ascii(3)",
        "libusb_get_string_descriptor_ascii(1)",
        "libusb_get_string_descriptor_ascii(2)",
        "libusb_set_configuration(1)",
        "libusb_claim_interface(1)",
        "libusb_set_interface_alt_setting(1, 1)",
    };
    EXPECT_EQ(sim->calls(), expected);
    EXPECT_EQ(device->open(), 0) << "a second open of an open device does nothing";
    // The second open makes no further libusb calls.
    EXPECT_EQ(sim->calls().size(), expected.size());
}

TEST_F(QuorvaAccessoryDeviceTest, OpenPrintsTheStringDescriptorsOrWhyTheyCannotBeRead)
{
    struct Case
    {
        const char* name;
        int stringError;
        const char* printed;
    };
    const Case cases[] = {
        {"readable", 0, "    Serial Number: SIM-0001\n    Manufacturer: Qelt\n    Product: Qelt-K2\n"},
        {"unreadable", LIBUSB_ERROR_PIPE,
         "    Unable to get Serial Number: -9\n    Unable to get Manufacturer: -9\n"
         "    Unable to get Product Description: -9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting inside the loop leaves exactly one simulated device for each case, while the
        // context from SetUp stays in use.
        usbsim::reset();
        usbsim::DeviceConfig device = config(1);
        device.stringError = c.stringError;
        usbsim::plug(device);
        QuorvaAccessoryDeviceList list;
        ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &list), 1);

        testing::internal::CaptureStdout();
        EXPECT_EQ(list[0]->open(), 0) << "descriptor failures do not stop the open";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST_F(QuorvaAccessoryDeviceTest, FailedOpenReturnsMinusOneAndKeepsTheLibusbCode)
{
    usbsim::DeviceConfig locked = config(1);
    locked.openError = LIBUSB_ERROR_ACCESS;
    auto sim = usbsim::plug(locked);
    QuorvaAccessoryDeviceList list;
    ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &list), 1);

    EXPECT_EQ(list[0]->open(), -1);
    EXPECT_FALSE(list[0]->isOpen());
    EXPECT_EQ(list[0]->getLastOpenError(), LIBUSB_ERROR_ACCESS);
    // A failed open leaves no handle open on the simulated device.
    EXPECT_EQ(sim->openHandles(), 0);
}

TEST_F(QuorvaAccessoryDeviceTest, ReadReportsBytesTimeoutsAndErrors)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> queued;
        int fault;
        size_t bytesBeforeFault;
        int32_t expected;
    };
    // A timeout returns 0, or the byte count if some bytes arrived first, e.g. 2 of 5; any other
    // failure returns the negative libusb code.
    const Case cases[] = {
        {"bytes", {1, 2, 3}, LIBUSB_SUCCESS, 0, 3},
        {"timeout without data", {}, LIBUSB_ERROR_TIMEOUT, 0, 0},
        {"timeout after some bytes keeps them", {1, 2, 3, 4, 5}, LIBUSB_ERROR_TIMEOUT, 2, 2},
        {"I/O error", {}, LIBUSB_ERROR_IO, 0, LIBUSB_ERROR_IO},
        {"overflow", {1}, LIBUSB_ERROR_OVERFLOW, 0, LIBUSB_ERROR_OVERFLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usbsim::reset();
        auto sim = usbsim::plug(config(1));
        auto device = openOnly();
        if (c.fault != LIBUSB_SUCCESS) {
            sim->failNextRead(c.fault, c.bytesBeforeFault);
        }
        sim->pushIn(c.queued);

        uint8_t buffer[16] = {};
        EXPECT_EQ(device->read(buffer, sizeof(buffer), 20), c.expected);
        // Runs only for positive results, so error cases check no bytes.
        for (int32_t i = 0; i < c.expected; ++i) {
            EXPECT_EQ(buffer[i], c.queued[static_cast<size_t>(i)]);
        }
        // The read uses endpoint 0x84, passes the full 16-byte buffer size and forwards the
        // timeout unchanged.
        EXPECT_EQ(sim->calls().back(), "libusb_bulk_transfer(0x84, 16, 20)");
    }
}

TEST_F(QuorvaAccessoryDeviceTest, WriteReportsBytesWrittenOrTheError)
{
    struct Case
    {
        const char* name;
        size_t maxWrite;
        int fault;
        int32_t expected;
    };
    // A maximum of 0 lets all six bytes through, and a maximum of 4 makes write report 4; errors
    // come back as the libusb code.
    const Case cases[] = {
        {"all bytes", 0, LIBUSB_SUCCESS, 6},
        {"part of the bytes", 4, LIBUSB_SUCCESS, 4},
        {"timeout", 0, LIBUSB_ERROR_TIMEOUT, LIBUSB_ERROR_TIMEOUT},
        {"stall", 0, LIBUSB_ERROR_PIPE, LIBUSB_ERROR_PIPE},
    };
    const uint8_t bytes[6] = {0xAA, 0x03, 0x04, 0x00, 0xAA, 0x01};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usbsim::reset();
        auto sim = usbsim::plug(config(1));
        auto device = openOnly();
        sim->setMaxWriteSize(c.maxWrite);
        if (c.fault != LIBUSB_SUCCESS) {
            sim->failNextWrite(c.fault);
        }

        EXPECT_EQ(device->write(bytes, sizeof(bytes), 1000), c.expected);
        // Writes go to endpoint 0x03 with the full length and timeout.
        EXPECT_EQ(sim->calls().back(), "libusb_bulk_transfer(0x03, 6, 1000)");
    }
}

TEST_F(QuorvaAccessoryDeviceTest, ReadAndWriteRefuseAClosedDevice)
{
    usbsim::plug(config(1));
    QuorvaAccessoryDeviceList list;
    ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &list), 1);
    uint8_t buffer[4] = {};
    // Without an open handle, both calls return -1.
    EXPECT_EQ(list[0]->read(buffer, sizeof(buffer), 10), -1);
    EXPECT_EQ(list[0]->write(buffer, sizeof(buffer), 10), -1);
}

TEST_F(QuorvaAccessoryDeviceTest, CloseReturnsToAlternateSettingZeroAndReleasesTheInterface)
{
    auto sim = usbsim::plug(config(1));
    auto device = openOnly();
    const size_t before = sim->calls().size();

    device->close();

    const std::vector<std::string> calls = sim->calls();
    // Keeps only the calls made by close.
    const std::vector<std::string> closing(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    const std::vector<std::string> expected = {"libusb_set_interface_alt_setting(1, 0)", "libusb_release_interface(1)",
                                               "libusb_close"};
    EXPECT_EQ(closing, expected);
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(sim->openHandles(), 0);
    // Close ends the handle but the wrapper still holds its device reference.
    EXPECT_EQ(sim->references(), 1) << "the wrapper keeps its device";
}

TEST_F(QuorvaAccessoryDeviceTest, DestroyClosesTheHandleAndDropsTheReference)
{
    auto sim = usbsim::plug(config(1));
    auto device = openOnly();

    device->destroy();

    EXPECT_EQ(sim->calls().back(), "libusb_close");
    EXPECT_EQ(sim->openHandles(), 0);
    EXPECT_EQ(sim->references(), 0);
    // After destroy, the wrapper reports vendor id -1.
    EXPECT_EQ(device->getVendorId(), -1);
}

TEST_F(QuorvaAccessoryDeviceTest, SameDeviceMeansSameIdsBusAndAddress)
{
    usbsim::plug(config(1));
    usbsim::plug(config(2));
    QuorvaAccessoryDeviceList first;
    QuorvaAccessoryDeviceList second;
    ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &first), 2);
    ASSERT_EQ(QuorvaAccessoryDevice::getDeviceList(context, &second), 2);

    // Wrappers from separate scans compare equal when they refer to the same simulated device, and
    // different when they refer to different ones.
    EXPECT_TRUE(first[0]->isSameDevice(*second[0]));
    EXPECT_FALSE(first[0]->isSameDevice(*second[1]));
    EXPECT_FALSE(first[0]->isAccessory());
    EXPECT_TRUE(first[0]->getProtocolStrings().empty());
}

TEST_F(QuorvaAccessoryDeviceTest, FailedInitialisationIsTriedAgainByTheNextCall)
{
    // Drops the current context so the next getContext has to initialise libusb again, and
    // failInit(1) makes that first initialisation fail.
    QuorvaAccessoryDevice::exitContext();
    usbsim::reset();
    usbsim::failInit(1);

    EXPECT_EQ(QuorvaAccessoryDevice::getContext(), nullptr);
    QuorvaAccessoryDeviceList list;
    // The scan returns 0 because the reset left no devices, and initCalls counts both the failed
    // and the repeated initialisation.
    EXPECT_EQ(QuorvaAccessoryDevice::getDeviceList(nullptr, &list), 0) << "the scan initialises libusb again";
    EXPECT_NE(QuorvaAccessoryDevice::getContext(), nullptr);
    EXPECT_EQ(usbsim::initCalls(), 2);
}

} // namespace
