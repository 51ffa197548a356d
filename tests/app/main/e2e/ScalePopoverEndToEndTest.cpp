// The arrow keys in the real program: a key steps the timebase, the scale popover comes up while the key is down
// and goes once it is let go, however soon the release follows the press (xdotool's "key" sends both at once).
// Checked in the window's pixels.
#include "QeltProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace e2e;

// The popover's step boxes under and left of the magnifying glass at the centre of the screen: the current step's
// box is cyan. Any trace of cyan, however faded, counts while the popover is still seen.
int popoverCyan(const Picture& p)
{
    return p.countIn(300, 660, 270, 380,
                     [](const Rgb& c) { return c.g > 80 && c.b > 80 && c.r < 80 && c.g - c.r > 40 && c.b - c.r > 40; });
}

bool popoverShown(const Picture& p)
{
    return p.countIn(300, 660, 270, 380, isCyan) > 40;
}

// How far channel A's sine travels up and down across the screen, in points: the sum of the steps between the
// centres of its green in neighbouring columns (the marker at the left edge and the level bubble at the right left
// out). A finer timebase shows fewer periods, so less travel.
double travelOfChannelA(const Picture& p)
{
    double travel = 0.0;
    double previous = -1.0;
    for (int x = 75; x <= 920; ++x) {
        int low = -1;
        int high = -1;
        for (int y = 300; y < 560; ++y) {
            if (isGreen(p.at(x, y))) {
                low = low < 0 ? y : low;
                high = y;
            }
        }
        if (low < 0) {
            continue;
        }
        const double centre = (low + high) / 2.0;
        if (previous >= 0.0) {
            travel += std::abs(centre - previous);
        }
        previous = centre;
    }
    return travel;
}

TEST_F(QeltTest, TheScalePopoverGoesWhenTheArrowKeyIsLetGoHoweverShortThePress)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const Picture alert = captureWhen([](const Picture& p) { return p.hasTextIn(460, 500, 266, 282); }, 60s);
    ASSERT_TRUE(alert.hasTextIn(460, 500, 266, 282)) << "no alert";
    ASSERT_TRUE(clickAt(480, 274)) << "xdotool failed";
    const auto undimmed = [](const Picture& p) {
        const Rgb tag = p.at(20, 442);
        return crosshairClear(p) && tag.r == 0 && tag.g == 255 && tag.b == 0;
    };
    ASSERT_TRUE(undimmed(captureWhen(undimmed, 30s))) << "the alert did not go";
    ASSERT_TRUE(focus()) << "xdotool failed";

    struct Case
    {
        const char* name;
        // Held until the popover is seen, or pressed and released in one go.
        bool held;
    };
    const Case cases[] = {
        {"press and release at once", false},
        {"held until the popover shows", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before =
            travelOfChannelA(captureWhen([](const Picture& p) { return travelOfChannelA(p) > 200.0; }));
        ASSERT_GT(before, 200.0) << "no sine of channel A to step";
        if (c.held) {
            ASSERT_TRUE(xdotool({"keydown", "Right"}));
            const Picture shown = captureWhen(popoverShown, 30s);
            shown.savePng("qelt-scale-popover-held.png");
            EXPECT_TRUE(popoverShown(shown)) << "no popover while the key is down";
            ASSERT_TRUE(xdotool({"keyup", "Right"}));
        } else {
            ASSERT_TRUE(xdotool({"key", "Right"}));
        }
        // The step took: the finer timebase shows fewer periods.
        const auto finer = [&](const Picture& p) { return travelOfChannelA(p) < 0.8 * before; };
        const Picture stepped = captureWhen(finer, 30s);
        EXPECT_TRUE(finer(stepped)) << "the key did not step the timebase: travel " << travelOfChannelA(stepped)
                                    << " against " << before;
        const Picture after = captureWhen([](const Picture& p) { return popoverCyan(p) == 0; }, 30s);
        after.savePng(std::string("qelt-scale-popover-") + (c.held ? "held" : "tapped") + "-after.png");
        EXPECT_EQ(0, popoverCyan(after)) << "the popover stayed";
    }
    EXPECT_EQ(0, closeAndWait());
}

} // namespace
