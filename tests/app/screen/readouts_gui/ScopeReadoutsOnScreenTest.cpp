// The scope screen's markers, trigger bubble and delay icons drawn by the real director into the window, checked on
// the captured frame. One window per process: this folder is its own test program.
#include "app/acquisition/ScopeState.h"
#include "app/screen/GridLayer.h"
#include "app/screen/UIAndTouchLayer.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "engine/ui/Scale9Sprite.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

using engine::Director;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

// The touch layer's rectangle in window pixels: readout positions are given in layer coordinates
// and moved into the window by this origin.
constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;
constexpr float kAreaX = 2.0f;
constexpr float kAreaY = 77.0f;
constexpr float kAreaWidth = 956.0f;
constexpr float kAreaHeight = 561.0f;

// Takes the running executable's path, drops the file name and appends resources/, so /a/b/test
// gives /a/b/resources/. The path is not null-terminated, so only the returned length is used.
std::string bundleFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/";
}

int distance(const Pixel& a, const Pixel& b)
{
    return qelt::test::colourDistance(a, b);
}

class ScopeReadouts : public qelt::test::WindowStage
{
protected:
    ScopeReadouts() : WindowStage(engine::ResolutionPolicy::NoBorder) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Lets the engine find the screen's fonts and images beside the test binary.
        engine::FileUtils::getInstance()->addSearchPath(bundleFolder());

        state = std::make_unique<ScopeState>();
        DeviceInfo& info = state->deviceInfo;
        info.samplesPerFrame = 1000;
        info.timePerDivisionTable = {1e-3f, 5e-4f, 1e-5f};
        info.voltsPerDivisionTable = {2.0f, 1.0f};
        state->screenLayout.store(3);
        CommonSettings& common = state->common;
        // Index 2 selects 1e-5 s per division; range index 0 selects 2 V per division for channel
        // A.
        common.timebaseIndex = 2;
        common.rangeIndexA = 0;
        common.selectedChannel = 0;
        common.displayMode = 0;
        common.analogTrigger = 1;
        common.triggerSource = 0;
        // At 2 V per division, 1 V is half a division above channel A's zero line, which is where
        // the check below expects the bubble.
        common.analogTriggers[0].triggerLevel = 1.0f;
        common.triggerDelay = 0.0f;
        for (MeasurementSlot& slot : common.measurementSlots) {
            slot.kind = -1;
        }
        state->channelA.enabled = 1;
        state->channelB.enabled = 1;
        state->channelA.position = 350.625f;
        state->channelB.position = 280.5f;
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i].enabled = 1;
            // Places the four digital channels at 210.375, 140.25, 70.125 and 0.
            state->digitalChannels[i].position = 210.375f - 70.125f * i;
        }
        state->mathChannel.enabled = 0;

        scene = engine::Scene::create();
        grid = GridLayer::create();
        // The grid spans window rows 75 to 640, under the readout area.
        grid->setPosition(Vec2(0.0f, 75.0f));
        grid->setContentSize(engine::Size(static_cast<float>(kWidth), 565.0f));
        grid->redraw();
        // The callback's two flags are ignored here.
        touch = UIAndTouchLayer::create(state.get(), [](bool, bool) {});
        ASSERT_NE(touch, nullptr);
        touch->setPosition(Vec2(kAreaX, kAreaY));
        touch->setContentSize(engine::Size(kAreaWidth, kAreaHeight));
        scene->addChild(grid);
        scene->addChild(touch);
        runScene(scene);
    }

    void TearDown() override
    {
        // The font atlases the labels made stay cached until purged.
        engine::FontAtlasCache::purgeCachedData();
        WindowStage::TearDown();
    }

    Capture step() { return frame(); }

    static void savePng(const Capture& capture, const std::string& name) { saveIfAsked(capture, name); }

    // Whether the colour appears within `reach` pixels of a window point (y up).
    static bool near(const Capture& capture, float x, float y, const Pixel& colour, int reach = 2, int tolerance = 12)
    {
        const int cx = static_cast<int>(std::floor(x));
        const int cy = static_cast<int>(std::floor(y));
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const int px = cx + dx;
                const int py = cy + dy;
                if (px >= 0 && px < kWidth && py >= 0 && py < kHeight &&
                    distance(at(capture, px, py), colour) <= tolerance) {
                    return true;
                }
            }
        }
        return false;
    }

    // How many pixels of the colour lie in a window rectangle (y up).
    static int count(const Capture& capture, const engine::Rect& box, const Pixel& colour, int tolerance = 40)
    {
        int found = 0;
        for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
            for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
                if (x >= 0 && x < kWidth && y >= 0 && y < kHeight && distance(at(capture, x, y), colour) <= tolerance) {
                    ++found;
                }
            }
        }
        return found;
    }

    std::unique_ptr<ScopeState> state;
    engine::Scene* scene = nullptr;
    GridLayer* grid = nullptr;
    UIAndTouchLayer* touch = nullptr;
};

TEST_F(ScopeReadouts, MarkersBubbleAndDelayIconsStandWhereTheScreenPutsThem)
{
    step();
    const Capture capture = step();
    savePng(capture, "scope-readouts");
    // An empty capture means no frame was read back, and every check below would be meaningless.
    ASSERT_FALSE(capture.pixels.empty());

    const Pixel green{0, 255, 0, 255};
    const Pixel blue{63, 63, 213, 255};
    const Pixel cyan{0, 255, 255, 255};
    const Pixel white{255, 255, 255, 255};
    const Pixel grey{192, 192, 192, 255};
    const Pixel magenta{255, 0, 255, 255};

    // Each marker's body just above its zero line, at the left edge, in the channel's colour.
    struct Marker
    {
        const char* name;
        float position;
        Pixel colour;
    };
    const Marker markers[] = {
        {"A", 350.625f, green},
        {"B", 280.5f, blue},
        {"D1", 210.375f, magenta},
        {"D3", 70.125f, cyan},
    };
    for (const Marker& m : markers) {
        SCOPED_TRACE(m.name);
        // The body must show two pixels above the zero line and be absent four pixels below it
        // within a 3×3 window.
        EXPECT_TRUE(near(capture, kAreaX + 30, kAreaY + m.position + 2, m.colour));
        EXPECT_FALSE(near(capture, kAreaX + 30, kAreaY + m.position - 4, m.colour, 1));
    }
    // The selected channel's name in white, the others in grey, on their markers.
    const engine::Rect labelA = touch->getChannelLabel(0)->getBoundingBox();
    const engine::Rect labelB = touch->getChannelLabel(1)->getBoundingBox();
    const auto shifted = [](engine::Rect r) {
        r.origin += Vec2(kAreaX, kAreaY);
        return r;
    };
    EXPECT_GT(count(capture, shifted(labelA), white), 10);
    EXPECT_GT(count(capture, shifted(labelB), grey), 10);
    // A tighter tolerance here, so that not even a near-white pixel may appear in B's label.
    EXPECT_EQ(count(capture, shifted(labelB), white, 10), 0);

    // The trigger bubble at the right edge at +1 V on channel A, in A's colour.
    const float levelY = kAreaY + 350.625f + kAreaHeight / 16.0f;
    // x = 2 + 956 − 13 = 945, just inside the area's right edge.
    EXPECT_TRUE(near(capture, kAreaX + kAreaWidth - 13, levelY, green));
    EXPECT_FALSE(near(capture, kAreaX + kAreaWidth - 13, levelY + 30, green, 1));

    // The centre delay mark hangs from the top centre, the delay-0 arrow just under it.
    EXPECT_TRUE(near(capture, 480, kAreaY + kAreaHeight - 4, cyan));
    EXPECT_TRUE(near(capture, 480, kAreaY + kAreaHeight - 16 - 4, cyan));
    // Away from the centre, at x = 400, no cyan may appear at the same height.
    EXPECT_FALSE(near(capture, 400, kAreaY + kAreaHeight - 4, cyan, 1));
}

} // namespace
