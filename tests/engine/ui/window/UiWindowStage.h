// A director drawing a running scene into the application's window, one window for the process, with each frame
// captured as drawn; frames are checked by pixel and can be saved as PNG files for a look by eye.
#pragma once

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/scene/Scene.h"

#include "engine/renderer/backend/metal/MetalBackendStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace uitest {

using qelt::test::Capture;
using qelt::test::Pixel;

constexpr int kWidth = 960;
constexpr int kHeight = 640;

// Ending GLFW unloads the GL driver, which cannot start cleanly again in one process: the view is kept for the
// process and handed to each test's director.
inline engine::GLViewImpl* applicationView()
{
    static engine::GLViewImpl* view = [] {
        engine::GLViewImpl* made =
            engine::GLViewImpl::createWithRect("Qelt", engine::Rect(0, 0, kWidth, kHeight), 1.0f, false);
        if (made != nullptr) {
            made->retain();
        }
        return made;
    }();
    return view;
}

inline int distance(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// One design point a pixel, 960 x 640, y up.
class UiWindowStage : public ::testing::Test
{
protected:
    static constexpr Pixel kClear{0, 0, 64, 255};

    void SetUp() override
    {
        view = applicationView();
        ASSERT_NE(view, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
        director = engine::Director::getInstance();
        director->setOpenGLView(view);
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::ShowAll);
        director->setClearColor(engine::Color4F(kClear.r / 255.0f, kClear.g / 255.0f, kClear.b / 255.0f, 1.0f));
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->getEventDispatcher()->addCustomEventListener(engine::Director::EVENT_AFTER_DRAW,
                                                               [this](engine::EventCustom*) { captureThisFrame(); });
    }

    void TearDown() override
    {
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

    Capture step(float seconds = 1.0f / 60.0f)
    {
        director->mainLoop(seconds);
        if (!pending.valid() || pending.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the capture never arrived";
            return {};
        }
        Capture capture = pending.get();
        EXPECT_EQ(kWidth, capture.width);
        EXPECT_EQ(kHeight, capture.height);
        return capture;
    }

    // The pixel at a design point (y up).
    static Pixel atPoint(const Capture& capture, int x, int y) { return capture.at(x, kHeight - 1 - y); }

    // Writes the frame as <QELT_CAPTURE_DIR>/<name>.png when that variable names a folder.
    static void saveIfAsked(const Capture& capture, const std::string& name)
    {
        const char* folder = std::getenv("QELT_CAPTURE_DIR");
        if (folder == nullptr || capture.pixels.empty()) {
            return;
        }
        engine::Image image;
        if (image.initWithRawData(capture.pixels.data(), static_cast<int64_t>(capture.pixels.size()), capture.width,
                                  capture.height, 8)) {
            image.saveToFile(std::string(folder) + "/" + name + ".png", true);
        }
    }

    struct PixelCase
    {
        const char* name;
        int x, y;
        Pixel expected;
    };

    static void expectPixels(const Capture& capture, const PixelCase* cases, size_t count, int tolerance = 2)
    {
        for (size_t i = 0; i < count; ++i) {
            const PixelCase& c = cases[i];
            SCOPED_TRACE(c.name);
            const Pixel got = atPoint(capture, c.x, c.y);
            EXPECT_LE(distance(got, c.expected), tolerance)
                << got << " instead of " << c.expected << " at (" << c.x << ", " << c.y << ")";
        }
    }

    engine::GLViewImpl* view = nullptr;
    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    std::future<Capture> pending;
};

} // namespace uitest
