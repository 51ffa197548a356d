// Plugs one simulated accessory into the bus when the library is preloaded into the application, so that the
// real program can be run end to end without USB hardware. The environment chooses the device:
//   QELT_USB_SIM_VENDOR_ID   vendor id (default: the vendor id the application was built with)
//   QELT_USB_SIM_PRODUCT     product byte of the information packet: 4, 5 or 8 (default 8); 1 plugs a
//                            first-generation device
//   QELT_USB_SIM_PERIOD_MS   milliseconds between sample packets while streaming (default 100)
//   QELT_USB_SIM_SIGNAL      what channel A carries: steady (default: the same triggered sine in every
//                            packet), free (a free-running sine whose trace changes with every packet) or noisy
//                            (the steady sine with noise on every sample)
//   QELT_USB_SIM_OPEN_ERROR  a libusb error code that every open fails with, e.g. -3 for no permission
//   QELT_USB_SIM_UNPLUG_FILE the accessory is unplugged once a file of this path exists (looked for every 50 ms),
//                            so that a test can pull the cable while the program runs
#include "SimulatedAccessory.h"
#include "UsbSim.h"

#include "app/acquisition/QuorvaAccessoryDevice.h"
#include "engine/base/Log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

// The codecs copied into this library log through the engine; the engine itself stays in the application.
void engine::log(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

namespace {

long environmentNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    return end != nullptr && *end == '\0' ? value : fallback;
}

// Unplugs device once the file at path exists. The thread is detached: it ends with the process.
void unplugWhenFileAppears(std::shared_ptr<usbsim::SimDevice> device, std::string path)
{
    std::thread([device = std::move(device), path = std::move(path)] {
        while (::access(path.c_str(), F_OK) != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        usbsim::unplug(device);
        engine::log("usb_sim: the simulated accessory was unplugged");
    }).detach();
}

__attribute__((constructor)) void plugSimulatedAccessory()
{
    usbsim::DeviceConfig config;
    config.vendorId = static_cast<uint16_t>(environmentNumber("QELT_USB_SIM_VENDOR_ID", accessoryVendorId));
    config.openError = static_cast<int>(environmentNumber("QELT_USB_SIM_OPEN_ERROR", 0));
    const long product = environmentNumber("QELT_USB_SIM_PRODUCT", 8);
    std::shared_ptr<usbsim::SimDevice> device;
    if (product == 1) {
        config.product = "Qelt-K1";
        device = usbsim::plug(config, std::make_unique<usbsim::SimulatedQelt>());
    } else {
        usbsim::SimulatedQelt2::Options options;
        options.productId = static_cast<uint8_t>(product);
        options.packetPeriod = std::chrono::milliseconds(environmentNumber("QELT_USB_SIM_PERIOD_MS", 100));
        const char* signal = std::getenv("QELT_USB_SIM_SIGNAL");
        const std::string chosen = signal != nullptr ? signal : "";
        if (chosen == "free") {
            options.signal = usbsim::SimulatedQelt2::Options::Signal::FreeRunning;
        } else if (chosen == "noisy") {
            options.signal = usbsim::SimulatedQelt2::Options::Signal::Noisy;
        } else if (!chosen.empty() && chosen != "steady") {
            engine::log("usb_sim: QELT_USB_SIM_SIGNAL=%s is none of steady, free, noisy; the steady sine is sent",
                        chosen.c_str());
        }
        device = usbsim::plug(config, std::make_unique<usbsim::SimulatedQelt2>(options));
    }
    const char* unplugFile = std::getenv("QELT_USB_SIM_UNPLUG_FILE");
    if (unplugFile != nullptr && *unplugFile != '\0') {
        unplugWhenFileAppears(std::move(device), unplugFile);
    }
}

} // namespace
