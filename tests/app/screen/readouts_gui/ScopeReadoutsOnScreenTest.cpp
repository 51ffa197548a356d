// The scope screen's markers, trigger bubble and delay icons drawn by the real director into the window, checked on
// the captured frame. One window per process: this folder is its own test program.
#include "app/acquisition/ScopeState.h"
#include "app/screen/GridLayer.h"
#include "app/screen/UIAndTouchLayer.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/scene/Scene.h"
#include "engine/text/Label.h"
#include "engine/ui/Scale9Sprite.h"

#include "engine/renderer/backend/metal/MetalBackendStage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>

using engine::Director;
using engine::GLViewImpl;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr float kAreaX = 2.0f;
constexpr float kAreaY = 77.0f;
constexpr float kAreaWidth = 956.0f;
constexpr float kAreaHeight = 561.0f;

GLViewImpl* applicationView()
{
    static GLViewImpl* view = [] {
        GLViewImpl* made = GLViewImpl::createWithRect("Qelt", engine::Rect(0, 0, kWidth, kHeight), 1.0f, false);
        if (made != nullptr) {
            made->retain();
        }
        return made;
    }();
    return view;
}

std::string bundleFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/";
}

int distance(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class ScopeReadouts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = applicationView();
        ASSERT_NE(view, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NoBorder);
        director = Director::getInstance();
        director->setOpenGLView(view);
        director->setClearColor(engine::Color4F(0, 0, 0, 1));
        engine::FileUtils::getInstance()->addSearchPath(bundleFolder());

        state = std::make_unique<ScopeState>();
        DeviceInfo& info = state->deviceInfo;
        info.samplesPerFrame = 1000;
        info.timePerDivisionTable = {1e-3f, 5e-4f, 1e-5f};
        info.voltsPerDivisionTable = {2.0f, 1.0f};
        state->screenLayout.store(3);
        CommonSettings& common = state->common;
        common.timebaseIndex = 2;
        common.rangeIndexA = 0;
        common.selectedChannel = 0;
        common.displayMode = 0;
        common.analogTrigger = 1;
        common.triggerSource = 0;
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
            state->digitalChannels[i].position = 210.375f - 70.125f * i;
        }
        state->mathChannel.enabled = 0;

        scene = engine::Scene::create();
        grid = GridLayer::create();
        grid->setPosition(Vec2(0.0f, 75.0f));
        grid->setContentSize(engine::Size(static_cast<float>(kWidth), 565.0f));
        grid->redraw();
        touch = UIAndTouchLayer::create(state.get(), [](bool, bool) {});
        ASSERT_NE(touch, nullptr);
        touch->setPosition(Vec2(kAreaX, kAreaY));
        touch->setContentSize(engine::Size(kAreaWidth, kAreaHeight));
        scene->addChild(grid);
        scene->addChild(touch);
        director->runWithScene(scene);
        director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW,
                                                               [this](engine::EventCustom*) { captureThisFrame(); });
    }

    void TearDown() override
    {
        // The font atlases the labels made stay cached until purged.
        engine::FontAtlasCache::purgeCachedData();
        if (director != nullptr) {
            director->end();
            director->mainLoop();
        }
    }

    void captureThisFrame()
    {
        auto promise = std::make_shared<std::promise<Capture>>();
        pending = promise->get_future();
        engine::backend::Device::getInstance()->setFrameBufferOnly(false);
        director->getRenderer()->getCommandBuffer()->captureScreen(
            [promise](const unsigned char* pixels, int width, int height) {
                Capture capture;
                if (pixels != nullptr) {
                    capture.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
                }
                capture.width = width;
                capture.height = height;
                promise->set_value(std::move(capture));
            });
    }

    Capture step()
    {
        director->mainLoop(1.0f / 60.0f);
        if (!pending.valid() || pending.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the capture never arrived";
            return {};
        }
        return pending.get();
    }

    static Pixel at(const Capture& capture, int x, int y) { return capture.at(x, kHeight - 1 - y); }

    // Writes the frame as a PNG into QELT_CAPTURE_DIR, when it names a folder, for a look by eye.
    static void savePng(const Capture& capture, const std::string& name)
    {
        const char* folder = std::getenv("QELT_CAPTURE_DIR");
        if (folder == nullptr || capture.pixels.empty()) {
            return;
        }
        auto* image = new engine::Image();
        if (image->initWithRawData(capture.pixels.data(), static_cast<int64_t>(capture.pixels.size()), capture.width,
                                   capture.height, 8, false)) {
            image->saveToFile(std::string(folder) + "/" + name + ".png", true);
        }
        image->release();
    }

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

    GLViewImpl* view = nullptr;
    Director* director = nullptr;
    std::unique_ptr<ScopeState> state;
    engine::Scene* scene = nullptr;
    GridLayer* grid = nullptr;
    UIAndTouchLayer* touch = nullptr;
    std::future<Capture> pending;
};

TEST_F(ScopeReadouts, MarkersBubbleAndDelayIconsStandWhereTheScreenPutsThem)
{
    step();
    const Capture capture = step();
    savePng(capture, "scope-readouts");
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
    EXPECT_EQ(count(capture, shifted(labelB), white, 10), 0);

    // The trigger bubble at the right edge at +1 V on channel A, in A's colour.
    const float levelY = kAreaY + 350.625f + kAreaHeight / 16.0f;
    EXPECT_TRUE(near(capture, kAreaX + kAreaWidth - 13, levelY, green));
    EXPECT_FALSE(near(capture, kAreaX + kAreaWidth - 13, levelY + 30, green, 1));

    // The centre delay mark hangs from the top centre, the delay-0 arrow just under it.
    EXPECT_TRUE(near(capture, 480, kAreaY + kAreaHeight - 4, cyan));
    EXPECT_TRUE(near(capture, 480, kAreaY + kAreaHeight - 16 - 4, cyan));
    EXPECT_FALSE(near(capture, 400, kAreaY + kAreaHeight - 4, cyan, 1));
}

} // namespace
