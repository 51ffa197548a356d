// The real program's window resized through the X server: it tells the window manager its smallest size, and at
// that size and at a large one the channel markers keep their own places on the divisions of the trace area and
// every button of the menu bar stays in view.
#include "QeltProcess.h"

#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace e2e;

// The smallest window: as wide as a help page (672) with 2 points either side; the 75-point bar, 2-point insets
// and eight divisions of one 24-point channel marker each.
constexpr int kMinimumWidth = 676;
constexpr int kMinimumHeight = 271;

constexpr double kBar = 75.0;
// Each menu-bar picture is 96 pixels high and the bar 75 points, so a button is 75 points wide and the handle
// 31.25; the status icon is a quarter of the bar high, and the wide layout gives it one and a half of its widths.
constexpr double kScale = 75.0 / 96.0;
constexpr double kHandle = 40.0 * kScale;
constexpr double kButton = 96.0 * kScale;
constexpr double kStatusArea = 1.5 * 75.0 * 0.25;

bool isLightGrey(const Rgb& c)
{
    return isGrey(c, 150, 255);
}

// The enabled channels' markers at the left edge, spread one division apart from D4 on the bottom edge up to A.
struct Marker
{
    const char* name;
    int division;
    bool (*colour)(const Rgb&);
};
const Marker kMarkers[] = {{"CH A", 5, isGreen},   {"CH B", 4, isBlue}, {"D1", 3, isMagenta},
                           {"D2", 2, isYellow},   {"D3", 1, isCyan},   {"D4", 0, isOrange}};

double divisionHeight(int windowHeight)
{
    return (windowHeight - kBar - 4.0) / 8.0;
}

// Pixels of the marker's colour in the band just above its zero line, where no other marker may lie.
int markerPixels(const Picture& p, const Marker& marker)
{
    const int zero = static_cast<int>(kBar + 2.0 + marker.division * divisionHeight(p.height));
    return p.countIn(12, 56, zero + 2, zero + 17, marker.colour);
}

bool markersInPlace(const Picture& p)
{
    for (const Marker& marker : kMarkers) {
        if (markerPixels(p, marker) <= 300) {
            return false;
        }
    }
    return true;
}

// The menu bar in its wide layout, left to right: the handle, five menu buttons, the spacer filling what is left,
// Demo, Settings, Pause (run) and the status area with the connection icon, whose right edge is the window's.
void expectEveryBarButtonInView(const Picture& p)
{
    const double spacer = p.width - (kHandle + 8.0 * kButton + kStatusArea);
    ASSERT_GT(spacer, 0.0) << "the bar is not in its wide layout";
    EXPECT_GT(p.countIn(4, static_cast<int>(kHandle) - 4, 20, 55, isLightGrey), 20) << "no handle";
    const char* names[] = {"Analog", "Digital", "Cursors", "Measure", "Trigger", "Demo", "Settings", "Pause"};
    double left = kHandle;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        if (i == 5) {
            left += spacer;
        }
        // The pictogram in the upper two thirds of the button, its caption in the lowest quarter.
        const int x0 = static_cast<int>(left) + 8;
        const int x1 = static_cast<int>(left + kButton) - 8;
        EXPECT_GT(p.countIn(x0, x1, 30, 70, isLightGrey), 60) << "no pictogram at x = " << x0 << ".." << x1;
        EXPECT_GT(p.countIn(x0, x1, 8, 24, [](const Rgb& c) { return isGrey(c, 90, 160); }), 5)
            << "no caption at x = " << x0 << ".." << x1;
        left += kButton;
    }
    // The disconnected icon, red, in the middle of the status area at the right edge.
    const int centre = static_cast<int>(p.width - kStatusArea / 2.0);
    EXPECT_GT(p.countIn(centre - 9, centre + 9, 28, 46, isRed), 40) << "no status icon at x = " << centre;
}

class WindowSize : public QeltTest
{
protected:
    bool resizeTo(int width, int height)
    {
        return xdotool({"windowsize", "--sync", std::to_string(window), std::to_string(width),
                        std::to_string(height)});
    }

    // The next picture of that size with every marker in place; the last one taken when none came.
    Picture settledAt(int width, int height)
    {
        return captureWhen(
            [&](const Picture& p) { return p.width == width && p.height == height && markersInPlace(p); }, 30s);
    }

    void expectMarkersOnTheirDivisions(const Picture& p)
    {
        for (const Marker& marker : kMarkers) {
            SCOPED_TRACE(marker.name);
            EXPECT_GT(markerPixels(p, marker), 300);
        }
        // Above A's marker up to the top of the trace area no marker shows.
        const int aboveA = static_cast<int>(kBar + 2.0 + 5.0 * divisionHeight(p.height)) + 26;
        EXPECT_EQ(0, p.countIn(12, 56, aboveA, p.height - 4, [](const Rgb& c) {
            return isBlue(c) || isMagenta(c) || isYellow(c) || isCyan(c) || isOrange(c);
        })) << "a marker above channel A's";
    }
};

TEST_F(WindowSize, SmallestAndLargeWindowsKeepMarkersApartAndEveryBarButtonInView)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The disconnect alert first; "OK" dismisses it.
    captureWhen([](const Picture& p) { return p.hasTextIn(460, 500, 266, 282); }, 60s);
    ASSERT_TRUE(clickAt(480, 274));
    ASSERT_TRUE(markersInPlace(settledAt(windowWidth, windowHeight)));
    // The window manager has been told the smallest size (Xvfb alone has none to hold the window to it).
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(display, window, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) != 0) << "no smallest size";
    EXPECT_EQ(kMinimumWidth, hints.min_width);
    EXPECT_EQ(kMinimumHeight, hints.min_height);


    ASSERT_TRUE(resizeTo(kMinimumWidth, kMinimumHeight)) << "xdotool failed";
    const Picture smallest = settledAt(kMinimumWidth, kMinimumHeight);
    smallest.savePng("qelt-window-smallest.png");
    ASSERT_EQ(kMinimumWidth, smallest.width);
    ASSERT_EQ(kMinimumHeight, smallest.height);
    {
        SCOPED_TRACE("smallest window");
        expectMarkersOnTheirDivisions(smallest);
        expectEveryBarButtonInView(smallest);
    }

    ASSERT_TRUE(resizeTo(1280, 800)) << "xdotool failed";
    const Picture large = settledAt(1280, 800);
    large.savePng("qelt-window-large.png");
    ASSERT_EQ(1280, large.width);
    ASSERT_EQ(800, large.height);
    {
        SCOPED_TRACE("1280 x 800");
        expectMarkersOnTheirDivisions(large);
        expectEveryBarButtonInView(large);
    }
    EXPECT_EQ(0, closeAndWait());
}

} // namespace
