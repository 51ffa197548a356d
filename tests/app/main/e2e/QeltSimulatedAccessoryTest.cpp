// The real program with the simulated accessory preloaded in place of libusb: it connects, shows the accessory's
// live traces instead of the demo device's, and when the accessory is unplugged it tells the user and goes back to
// the demo device.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace e2e;

// Digital lines toggling: pixels of the line's colour well above its zero line (the demo device's lines are flat
// on it).
int pixelsAboveZeroLine(const Picture& p, double zeroLine, bool (*colour)(const Rgb&))
{
    return p.countIn(80, 950, static_cast<int>(zeroLine) + 2, static_cast<int>(zeroLine) + 6, colour);
}

// The accessory's ramp on B is a steep line through every height; the demo device's B is a square between the
// centre line and +3 V. Rows the ramp crosses away from both levels, the square's edges, the channel markers and
// the clipping notice.
bool rampOnB(const Picture& p)
{
    for (int y : {320, 480, 560}) {
        if (!p.anyIn(75, 950, y, y, isBlue)) {
            return false;
        }
    }
    return true;
}

bool greenInTraceArea(const Picture& p)
{
    return p.countIn(80, 920, 90, 560, isGreen) > 200;
}

// The dimmed "DEMO" picture in the middle of the screen: its left letter's upright.
bool demoPictureShown(const Picture& p)
{
    return p.countIn(205, 225, 380, 420, [](const Rgb& c) { return isGrey(c, 40, 100); }) > 100;
}

bool connectedScreen(const Picture& p)
{
    return p.width == windowWidth && crosshairClear(p) && pixelsAboveZeroLine(p, 147.1, isCyan) > 50 && rampOnB(p) &&
           greenInTraceArea(p) && !demoPictureShown(p);
}

bool disconnectAlert(const Picture& p)
{
    return p.width == windowWidth && crosshairDimmed(p) && p.hasTextIn(420, 540, 362, 382) &&
           p.hasTextIn(460, 500, 266, 282);
}

bool demoScreen(const Picture& p)
{
    return p.width == windowWidth && crosshairClear(p) && pixelsAboveZeroLine(p, 147.1, isCyan) == 0 && !rampOnB(p) &&
           greenInTraceArea(p) && demoPictureShown(p);
}

TEST_F(QeltTest, SimulatedAccessoryConnectsShowsLiveTracesAndUnpluggingFallsBackToDemo)
{
    const std::filesystem::path unplugFile = home / "unplug";
    LaunchOptions options;
    options.binary = QELT_SIMTEST_BINARY;
    options.preload = QELT_USB_SIM_LIBRARY;
    options.environment = {"QELT_USB_SIM_VENDOR_ID=" + std::to_string(QELT_SIMTEST_VENDOR_ID),
                           "QELT_USB_SIM_UNPLUG_FILE=" + unplugFile.string()};
    ASSERT_NO_FATAL_FAILURE(start(options));

    // Connected: the accessory's stream (a sine on A, a ramp on B, counting digital lines) replaces the demo
    // device's, the demo picture and the bar's Demo button are gone, the bar's status icon shows the connection,
    // and no disconnect alert dims the screen.
    const Picture connected = captureWhen(connectedScreen);
    connected.savePng("qelt-accessory-connected.png");
    ASSERT_TRUE(connectedScreen(connected)) << "no live traces from the accessory; the program's log:\n" << logText();
    EXPECT_NE(std::string::npos, logText().find("Product: Qelt-K2"));
    struct Line
    {
        const char* name;
        double zeroLine;
        bool (*colour)(const Rgb&);
    };
    const Line lines[] = {{"D1", 287.4, isMagenta}, {"D2", 217.25, isYellow}, {"D3", 147.1, isCyan}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        EXPECT_GT(pixelsAboveZeroLine(connected, line.zeroLine, line.colour), 50);
    }
    // Pulling the cable: the alert tells the user, "OK" dismisses it, and the demo device's screen is back.
    std::ofstream(unplugFile) << "unplug\n";
    const Picture alert = captureWhen(disconnectAlert);
    alert.savePng("qelt-accessory-unplugged.png");
    ASSERT_TRUE(disconnectAlert(alert)) << "no disconnect alert; the program's log:\n" << logText();
    EXPECT_NE(std::string::npos, logText().find("LIBUSB_ERROR_NO_DEVICE"));
    ASSERT_TRUE(clickAt(480, 274)) << "xdotool failed";
    const Picture demo = captureWhen(demoScreen);
    demo.savePng("qelt-accessory-demo.png");
    EXPECT_TRUE(demoScreen(demo)) << "the demo device's screen did not come back";

    EXPECT_EQ(0, closeAndWait());
}

} // namespace
