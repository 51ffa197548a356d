// Starts the real qelt binary in demo mode on an X server of its own, reads the window's pixels back through the
// X server and closes it the way a window manager's close button does.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace e2e;

constexpr int kWidth = windowWidth;
constexpr int kHeight = windowHeight;

// Rows of the green trace in column x, top row first in window y.
std::vector<int> greenRows(const Picture& picture, int x)
{
    std::vector<int> rows;
    for (int y = 77; y < 638; ++y) {
        if (isGreen(picture.at(x, y))) {
            rows.push_back(y);
        }
    }
    return rows;
}

// Where channel A's trace rises through the trigger level (y = 462.7) near the centre column, to a fraction of a
// pixel: the centre of the green rows interpolated between the two columns around the crossing. Negative when no
// crossing is found there.
double risingCrossingNearCentre(const Picture& picture)
{
    double previous = -1.0;
    for (int x = 460; x <= 500; ++x) {
        const std::vector<int> rows = greenRows(picture, x);
        if (rows.empty()) {
            previous = -1.0;
            continue;
        }
        const double centre = (rows.front() + rows.back()) / 2.0;
        if (previous >= 0.0 && previous < 462.7 && centre >= 462.7) {
            return (x - 1) + (462.7 - previous) / (centre - previous);
        }
        previous = centre;
    }
    return -1.0;
}

// Rows about the trigger point where channel A's green spans 3 or more columns. The persistence keeps the last
// frames in view, so a trace that lands elsewhere from frame to frame shows doubled there (about 3 columns a row); a
// still one is a single line (1 column a row, the trace being steep there).
int doubledRows(const Picture& picture)
{
    int doubled = 0;
    for (int y = 440; y <= 485; ++y) {
        int left = 1000;
        int right = -1;
        for (int x = 455; x <= 505; ++x) {
            if (isGreen(picture.at(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        doubled += right - left + 1 >= 3 ? 1 : 0;
    }
    return doubled;
}

TEST_F(QeltTest, DemoModeShowsTheScopeScreenAndClosingSavesTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Started without an accessory: about half a second later the disconnect alert dims the screen, its title at
    // the top of the dialog centred in the window and "OK" on the second row of buttons.
    // The dialog fades in: wait for its title and its buttons.
    const Picture alert = captureWhen(
        [](const Picture& p) {
            return crosshairDimmed(p) && p.hasTextIn(420, 540, 362, 382) && p.hasTextIn(460, 500, 266, 282);
        },
        60s);
    alert.savePng("qelt-demo-alert.png");
    ASSERT_TRUE(crosshairDimmed(alert)) << "no dimmed screen";
    EXPECT_TRUE(alert.hasTextIn(420, 540, 362, 382)) << "no alert title";
    EXPECT_TRUE(alert.hasTextIn(460, 500, 266, 282)) << "no OK button";

    // "OK" dismisses it; the screen clears after the fade-out.
    ASSERT_TRUE(clickAt(480, 274)) << "xdotool failed";
    // The screen has settled once the dimming is gone and the unselected channel's grey label is back at full
    // strength.
    const Picture picture = captureWhen(
        [](const Picture& p) {
            if (!crosshairClear(p) || greenRows(p, 480).empty() ||
                p.countIn(12, 56, 360, 375, [](const Rgb& c) { return isGrey(c, 170, 215); }) < 5) {
                return false;
            }
            for (int x = 10; x < 950; x += 5) {
                if (p.anyNear(x, 462.7, isBlue)) {
                    return true;
                }
            }
            return false;
        },
        60s);
    picture.savePng("qelt-demo-screen.png");
    ASSERT_EQ(kWidth, picture.width);
    ASSERT_EQ(kHeight, picture.height);

    // Black between grid lines; the menu bar's dark grey tiles along the bottom 75 points.
    for (auto [x, y] : {std::pair{150, 100.0}, {850, 100.0}, {50, 112.0}}) {
        SCOPED_TRACE(testing::Message() << "background at " << x << "," << y);
        EXPECT_TRUE(isBlack(picture.at(x, y)));
    }
    for (auto [x, y] : {std::pair{30, 30.0}, {930, 30.0}, {500, 70.0}}) {
        SCOPED_TRACE(testing::Message() << "menu bar at " << x << "," << y);
        EXPECT_TRUE(isGrey(picture.at(x, y), 25, 60));
    }
    // The crosshair: the vertical centre line, and the horizontal one at the middle of the trace area.
    bool crosshairX = false;
    for (int x = 478; x <= 481; ++x) {
        crosshairX = crosshairX || isGrey(picture.at(x, 110.0), 100, 160);
    }
    EXPECT_TRUE(crosshairX);
    EXPECT_TRUE(picture.anyNear(60, 357.5, [](const Rgb& p) { return isGrey(p, 100, 160); }));
    // A major grid line two divisions in, dimmer than the crosshair.
    bool majorGrid = false;
    for (int x = 192; x <= 194; ++x) {
        majorGrid = majorGrid || isGrey(picture.at(x, 112.0), 28, 70);
    }
    EXPECT_TRUE(majorGrid);

    // Channel A: a sine about y = 427.6 swinging 105 points, five periods across, crossing +1 V rising at the
    // centre (triggered, no delay).
    int top = 0;
    int bottom = kHeight;
    int risingCrossings = 0;
    int crossingNearCentre = 0;
    double previous = -1.0;
    for (int x = 4; x < 956; ++x) {
        const std::vector<int> rows = greenRows(picture, x);
        if (rows.empty()) {
            continue;
        }
        top = std::max(top, rows.back());
        bottom = std::min(bottom, rows.front());
        const double centre = (rows.front() + rows.back()) / 2.0;
        if (previous >= 0.0 && previous < 462.7 && centre >= 462.7) {
            ++risingCrossings;
            if (std::abs(x - 480) <= 8) {
                ++crossingNearCentre;
            }
        }
        previous = centre;
    }
    EXPECT_NEAR(427.6 + 105.2, top, 4);
    EXPECT_NEAR(427.6 - 105.2, bottom, 4);
    EXPECT_GE(risingCrossings, 4);
    EXPECT_LE(risingCrossings, 6);
    EXPECT_EQ(1, crossingNearCentre);

    // The trigger holds the trace still: frame after frame the crossing lands on the same spot, so the persistence
    // never shows the trace doubled.
    std::vector<double> crossings;
    for (int i = 0; i < 10; ++i) {
        const Picture shot = capture();
        EXPECT_LE(doubledRows(shot), 2) << "the trace shows as two lines at the trigger point (capture " << i << ")";
        const double at = risingCrossingNearCentre(shot);
        if (at >= 0.0) {
            crossings.push_back(at);
        }
        std::this_thread::sleep_for(70ms);
    }
    ASSERT_GE(crossings.size(), 8u) << "the crossing at the trigger point was lost";
    const auto [first, last] = std::minmax_element(crossings.begin(), crossings.end());
    EXPECT_LE(*last - *first, 0.3) << "the crossing moved between " << *first << " and " << *last;
    EXPECT_NEAR(480.0, (*first + *last) / 2.0, 3.0);

    // Channel B: a square between the centre line and +3 V.
    bool blueLow = false;
    bool blueHigh = false;
    for (int x = 10; x < 950; x += 3) {
        blueLow = blueLow || picture.anyNear(x, 357.5, isBlue);
        blueHigh = blueHigh || picture.anyNear(x, 462.7, isBlue);
    }
    EXPECT_TRUE(blueLow);
    EXPECT_TRUE(blueHigh);

    // The digital lines, flat at their zero lines. D4's zero line is the bottom edge of the trace area, where the
    // clipping cuts it.
    struct Line
    {
        const char* name;
        double y;
        bool (*colour)(const Rgb&);
    };
    const Line lines[] = {{"D1", 287.4, isMagenta}, {"D2", 217.25, isYellow}, {"D3", 147.1, isCyan}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        EXPECT_TRUE(picture.anyNear(900, line.y, line.colour));
    }

    // The markers at the left edge, each in its channel's colour just above its zero line, D4's over the bottom
    // edge; the selected channel's label "CH A" in white, "CH B" in grey.
    const Line markers[] = {{"CH A", 427.6, isGreen}, {"CH B", 357.5, isBlue}, {"D1", 287.4, isMagenta},
                            {"D2", 217.25, isYellow}, {"D3", 147.1, isCyan},   {"D4", 77.0, isOrange}};
    for (const Line& marker : markers) {
        SCOPED_TRACE(marker.name);
        EXPECT_GT(
            picture.countIn(12, 56, static_cast<int>(marker.y) + 2, static_cast<int>(marker.y) + 17, marker.colour),
            300);
    }
    EXPECT_GE(picture.countIn(12, 56, 430, 445, isWhite), 5) << "no CH A label";
    EXPECT_GE(picture.countIn(12, 56, 360, 375, [](const Rgb& c) { return isGrey(c, 170, 215); }), 5)
        << "no CH B label";
    // The trigger bubble at the right edge on the trigger level, in A's green; the delay icon at the top centre.
    EXPECT_TRUE(picture.anyIn(935, 955, 458, 467, isGreen)) << "no trigger bubble";
    EXPECT_TRUE(picture.anyIn(474, 486, 615, 635, isCyan)) << "no delay icon";
    // The menu bar, fully shown along the bottom: its dark background, the Analog button's icon, the Demo button and
    // the disconnected status icon.
    EXPECT_TRUE(isGrey(picture.at(600, 10), 25, 60)) << "no menu bar background";
    EXPECT_GT(picture.countIn(45, 95, 35, 70, [](const Rgb& c) { return isGrey(c, 150, 255); }), 100)
        << "no Analog button";
    EXPECT_TRUE(demoButtonShown(picture)) << "no Demo button";
    EXPECT_TRUE(statusIconShows(picture, isRed)) << "no disconnected icon";
    // The faint "DEMO" picture: the upright of its first letter.
    EXPECT_GT(picture.countIn(205, 225, 380, 420, [](const Rgb& c) { return isGrey(c, 40, 100); }), 100)
        << "no demo picture";

    // The screen spread the trace positions over the area; only a save on quit brings them to disk.
    const std::string beforeQuit = settingsText();
    closeWindow();
    EXPECT_EQ(0, waitForExit(30s));
    const std::string settings = settingsText();
    EXPECT_TRUE(beforeQuit != settings) << "the settings on disk did not change when the application quit";
    EXPECT_NE(std::string::npos, settings.find("commonappSettings"));
    EXPECT_NE(std::string::npos, settings.find("config0."));
}

} // namespace
