// The demo generator menu of the real program: choosing another waveform for channel A in its picker changes the
// trace the demo device draws.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace e2e;

// Channel A's trace, also where its thin line is blended into the black screen.
bool isTraceGreen(const Rgb& p)
{
    return p.g > 100 && p.g > p.r + 50 && p.g > p.b + 50;
}

// The vertical extent of channel A's trace over the trace area, in window points; -1 when none shows.
int greenSpan(const Picture& p)
{
    int low = 1000;
    int high = -1;
    for (int x = 80; x < 920; x += 4) {
        for (int y = 80; y < 630; ++y) {
            if (isTraceGreen(p.at(x, y))) {
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
    }
    return high < 0 ? -1 : high - low;
}

// Places in window points (y up) of the demo menu and its picker over the menu bar's Demo button.
constexpr int demoButtonX = 744, demoButtonY = 40;
constexpr int waveformAX = 768, waveformAY = 494;
constexpr int pickerX = 744, bandY = 148, rowAboveBandY = 175;
constexpr int outsideX = 200, outsideY = 500;

bool menuShown(const Picture& p)
{
    // The bold white "HARDWARE:" label of the first row.
    return p.hasTextIn(605, 700, 532, 550);
}

// Nothing of the menu's labels left, not even fading.
bool menuGone(const Picture& p)
{
    return !p.anyIn(605, 700, 532, 550, [](const Rgb& c) { return c.r > 90 && c.g > 90 && c.b > 90; });
}

bool pickerShown(const Picture& p)
{
    return !menuShown(p) && p.hasTextIn(pickerX - 30, pickerX + 30, bandY - 7, bandY + 7);
}

TEST_F(QeltTest, DemoWaveformChosenInTheMenuChangesTheTrace)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // The disconnect alert comes first; "OK" dismisses it.
    captureWhen([](const Picture& p) { return p.hasTextIn(460, 500, 266, 282); }, 60s);
    ASSERT_TRUE(clickAt(480, 274));
    // The 50 kHz sine of channel A swings over most of the screen.
    const Picture sine = captureWhen([](const Picture& p) { return greenSpan(p) > 150; }, 60s);
    sine.savePng("qelt-demo-menu-sine.png");
    ASSERT_GT(greenSpan(sine), 150) << "no sine on channel A";
    // The alert's fade-out takes touches until it has gone.
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(clickAt(demoButtonX, demoButtonY));
    const Picture menu = captureWhen(menuShown, 15s);
    menu.savePng("qelt-demo-menu-open.png");
    ASSERT_TRUE(menuShown(menu)) << "the demo menu did not open";

    // Channel A's waveform button opens the waveform picker on SINE; the row above it is NONE.
    ASSERT_TRUE(clickAt(waveformAX, waveformAY));
    const Picture picker = captureWhen(pickerShown, 15s);
    picker.savePng("qelt-demo-menu-picker.png");
    ASSERT_TRUE(pickerShown(picker)) << "the waveform picker did not open";
    ASSERT_TRUE(picker.hasTextIn(pickerX - 40, pickerX + 40, rowAboveBandY - 7, rowAboveBandY + 7));

    // A tap on the row above the band turns the wheel to NONE, leaving nothing above the band.
    ASSERT_TRUE(clickAt(pickerX, rowAboveBandY));
    const Picture chosen = captureWhen(
        [](const Picture& p) {
            return pickerShown(p) && !p.hasTextIn(pickerX - 40, pickerX + 40, rowAboveBandY - 7, rowAboveBandY + 7);
        },
        15s);
    chosen.savePng("qelt-demo-menu-chosen.png");
    ASSERT_FALSE(chosen.hasTextIn(pickerX - 40, pickerX + 40, rowAboveBandY - 7, rowAboveBandY + 7));

    // A touch outside closes the picker, which stores the waveform; a second one closes the demo menu.
    ASSERT_TRUE(clickAt(outsideX, outsideY));
    const Picture back = captureWhen(menuShown, 15s);
    back.savePng("qelt-demo-menu-back.png");
    ASSERT_TRUE(menuShown(back));
    ASSERT_TRUE(clickAt(outsideX, outsideY));

    // Channel A now draws its ground level: one flat line instead of the sine.
    const Picture flat = captureWhen(
        [](const Picture& p) {
            const int span = greenSpan(p);
            return menuGone(p) && span >= 0 && span < 8;
        },
        30s);
    flat.savePng("qelt-demo-menu-flat.png");
    EXPECT_TRUE(menuGone(flat));
    EXPECT_GE(greenSpan(flat), 0) << "channel A's trace is gone";
    EXPECT_LT(greenSpan(flat), 8) << "channel A still swings";
    // Channel B's square wave is untouched.
    int blue = 0;
    for (int x = 80; x < 920; x += 4) {
        blue += flat.anyIn(x, x, 350, 470, isBlue) ? 1 : 0;
    }
    EXPECT_GT(blue, 20);

    EXPECT_EQ(0, closeAndWait());
}

} // namespace
