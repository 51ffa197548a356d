// The real qelt in demo mode: the analog, digital and measurement menus opened by mouse clicks on the menu bar,
// a channel switched off and on again by clicks, and the measurement kind picker with its between-the-cursors
// names, checked in the window's pixels.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

namespace {

using namespace e2e;

// The bar's menu buttons stand side by side from the analog one, one icon width apart (points, y up).
constexpr int barY = 40;
constexpr int analogX = 68;
constexpr int iconStep = 75;

// The pressed picture of a chosen button: a saturated blue.
bool isSelectedBlue(const Rgb& p)
{
    return p.b > 150 && p.r < 60 && p.g > 70 && p.g < 150;
}

// The normal picture of a button that is not chosen: a dark grey with a touch of blue.
bool isButtonGrey(const Rgb& p)
{
    return p.r >= 40 && p.r <= 75 && p.g >= 40 && p.g <= 75 && p.b >= p.r && p.b <= p.r + 12;
}

class InstrumentMenusEndToEnd : public QeltTest
{
protected:
    // Starts the program and dismisses the disconnect alert of a start without an accessory.
    void startAndDismissAlert()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        const Picture alert = captureWhen([](const Picture& p) { return p.hasTextIn(460, 500, 266, 282); }, 60s);
        ASSERT_TRUE(alert.hasTextIn(460, 500, 266, 282)) << "no alert";
        ASSERT_TRUE(clickAt(480, 274)) << "xdotool failed";
        ASSERT_NO_FATAL_FAILURE(waitUntilUndimmed());
    }

    // Waits until nothing dims the screen (channel A's green tag at the left edge at its full green), seen in two
    // pictures in a row: menus or an alert that are still fading out take the next click (menus that are closing
    // take a bar press as one more close), so it must wait until they have gone.
    void waitUntilUndimmed()
    {
        const auto undimmed = [](const Picture& p) {
            const Rgb tag = p.at(20, 442);
            return selectedPixels(p) < 200 && tag.r == 0 && tag.g == 255 && tag.b == 0;
        };
        ASSERT_TRUE(undimmed(captureWhen(undimmed, 30s))) << "the screen stayed dimmed";
        ASSERT_TRUE(undimmed(captureWhen(undimmed, 30s)));
    }

    // Blue pressed-button pixels in the left part of the window, where the menus open over the bar's buttons.
    static int selectedPixels(const Picture& p) { return p.countIn(0, 460, 80, 560, isSelectedBlue); }
    static int buttonGreyPixels(const Picture& p) { return p.countIn(0, 460, 80, 560, isButtonGrey); }

    // Clicks a bar button and returns the picture once the menu has faded in: it shows what opened and stays
    // the same in two pictures in a row.
    Picture openFromBar(int barX, const std::function<bool(const Picture&)>& opened)
    {
        if (!clickAt(barX, barY)) {
            ADD_FAILURE() << "xdotool failed";
            return {};
        }
        return settled(captureWhen(opened, 30s));
    }

    // The picture once the menus stand still: two pictures in a row with as many button pixels of each look (the
    // scope screen behind keeps moving).
    Picture settled(Picture picture)
    {
        const auto looks = [](const Picture& p) { return std::pair{selectedPixels(p), buttonGreyPixels(p)}; };
        for (int i = 0; i < 20; ++i) {
            // A few frames apart: the fades change the picture from frame to frame.
            std::this_thread::sleep_for(150ms);
            Picture next = capture();
            if (looks(next) == looks(picture)) {
                return next;
            }
            picture = std::move(next);
        }
        return picture;
    }

    // Closes the open menu with a second click on its bar button.
    void closeMenuWith(int barX)
    {
        ASSERT_TRUE(clickAt(barX, barY));
        const auto released = [barX](const Picture& p) { return !isSelectedBlue(p.at(barX - 28, 65)); };
        ASSERT_TRUE(released(captureWhen(released, 30s))) << "the menu stayed open";
        ASSERT_NO_FATAL_FAILURE(waitUntilUndimmed());
    }
};

TEST_F(InstrumentMenusEndToEnd, MenusOpenFromTheBarAndAnswerClicks)
{
    ASSERT_NO_FATAL_FAILURE(startAndDismissAlert());

    // Analog: channels A and B on, 1x, DC and math OFF shown chosen; the rest grey.
    const Picture analog = openFromBar(analogX, [](const Picture& p) { return selectedPixels(p) > 4000; });
    analog.savePng("qelt-menu-analog.png");
    ASSERT_GT(selectedPixels(analog), 4000) << "no analog menu";
    EXPECT_GT(buttonGreyPixels(analog), 4000);
    EXPECT_TRUE(analog.hasTextIn(0, 300, 80, 500)) << "no white titles";

    // Channel A's OFF button, left of its ON button in the first row: A goes off, the row's blue moves left.
    int rowY = 0;
    for (int y = 500; y > 300 && rowY == 0; --y) {
        if (isSelectedBlue(analog.at(228, y))) {
            rowY = y;
        }
    }
    ASSERT_GT(rowY, 0) << "no chosen ON button in the first row";
    // The pressed button shows blue too while the mouse is down: the picture is taken once the choice has moved.
    ASSERT_TRUE(clickAt(110, rowY));
    const Picture aOff = captureWhen(
        [&](const Picture& p) { return isSelectedBlue(p.at(110, rowY)) && !isSelectedBlue(p.at(228, rowY)); }, 30s);
    aOff.savePng("qelt-menu-analog-a-off.png");
    EXPECT_TRUE(isSelectedBlue(aOff.at(110, rowY)));
    EXPECT_FALSE(isSelectedBlue(aOff.at(228, rowY)));
    ASSERT_TRUE(clickAt(228, rowY));
    const Picture aOn = captureWhen(
        [&](const Picture& p) { return isSelectedBlue(p.at(228, rowY)) && !isSelectedBlue(p.at(110, rowY)); }, 30s);
    EXPECT_TRUE(isSelectedBlue(aOn.at(228, rowY)));
    EXPECT_FALSE(isSelectedBlue(aOn.at(110, rowY)));

    // A second click on the bar button closes the menu.
    ASSERT_NO_FATAL_FAILURE(closeMenuWith(analogX));

    // Digital: D1-D4 on.
    const Picture digital = openFromBar(analogX + iconStep, [](const Picture& p) { return selectedPixels(p) > 2000; });
    digital.savePng("qelt-menu-digital.png");
    ASSERT_GT(selectedPixels(digital), 2000) << "no digital menu";
    ASSERT_NO_FATAL_FAILURE(closeMenuWith(analogX + iconStep));

    // Measurement: six rows of unchosen buttons titled None and CH A.
    const Picture measure = openFromBar(analogX + 3 * iconStep, [](const Picture& p) {
        return buttonGreyPixels(p) > 8000 && isButtonGrey(p.at(150, 94));
    });
    measure.savePng("qelt-menu-measure.png");
    ASSERT_GT(buttonGreyPixels(measure), 8000) << "no measurement menu";
    EXPECT_LT(selectedPixels(measure), 200);

    // The last slot's kind button, at the bottom left of the panel just above the bar, opens the kind picker
    // with its blue band.
    const int kindY = 94;
    ASSERT_TRUE(isButtonGrey(measure.at(150, kindY))) << "no kind button at the bottom of the panel";
    ASSERT_TRUE(clickAt(235, kindY));
    // The band's translucent blue over the wheels (the dimmed cyan trace behind is as green as it is blue).
    const auto bandPixels = [](const Picture& p) {
        return p.countIn(0, 460, 80, 560,
                         [](const Rgb& c) { return c.r < 60 && c.g > 80 && c.b > c.g + 25 && c.b < 200; });
    };
    const Picture picker = settled(captureWhen([&](const Picture& p) { return bandPixels(p) > 1500; }, 30s));
    picker.savePng("qelt-menu-measure-kind-picker.png");
    EXPECT_GT(bandPixels(picker), 1500) << "no picker band";
    EXPECT_TRUE(picker.hasTextIn(0, 460, 80, 560)) << "no row titles";

    EXPECT_EQ(0, closeAndWait());
}

} // namespace
