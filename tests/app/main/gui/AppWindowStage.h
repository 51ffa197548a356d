// The application's window for the tests of this folder, one for the process, with the director drawing a scene
// into it one point a pixel (960 x 640, no-border policy); each frame is captured as drawn, and taps go through the
// window's touch entry.
#pragma once

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/scene/Node.h"

#include "engine/renderer/backend/metal/MetalBackendStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

using qelt::test::Capture;
using qelt::test::Pixel;

constexpr int kWidth = 960;
constexpr int kHeight = 640;

// Ending GLFW unloads the GL driver, which cannot start cleanly again in one process: the view is kept.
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

inline int brightness(const Pixel& p)
{
    return std::max({p.r, p.g, p.b});
}

class AppWindowStage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = applicationView();
        ASSERT_NE(view, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
        view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NoBorder);
        director = engine::Director::getInstance();
        director->setOpenGLView(view);
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(QELT_SOURCE_DIR "/resources/res");
    }

    void TearDown() override
    {
        endDirector();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // Starts scene and captures every frame drawn from now on.
    void runScene(engine::Scene* scene)
    {
        director->runWithScene(scene);
        director->getEventDispatcher()->addCustomEventListener(engine::Director::EVENT_AFTER_DRAW,
                                                               [this](engine::EventCustom*) { captureThisFrame(); });
    }

    void endDirector()
    {
        if (director != nullptr) {
            director->end();
            director->mainLoop();
            director = nullptr;
        }
    }

    // Frames of dt seconds until total seconds have passed.
    void run(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt) {
            director->mainLoop(dt);
        }
    }

    // One frame of dt seconds, as drawn.
    Capture frame(float dt = 1.0f / 60.0f)
    {
        director->mainLoop(dt);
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
    static Pixel at(const Capture& capture, int x, int y) { return capture.at(x, kHeight - 1 - y); }

    // Writes the frame as <QELT_CAPTURE_DIR>/<name>.png when that variable names a folder.
    static void saveIfAsked(const Capture& capture, const std::string& name)
    {
        const char* folder = std::getenv("QELT_CAPTURE_DIR");
        if (folder == nullptr || capture.pixels.empty()) {
            return;
        }
        engine::Image image;
        if (image.initWithRawData(capture.pixels.data(), static_cast<int64_t>(capture.pixels.size()),
                                  capture.width, capture.height, 8)) {
            image.saveToFile(std::string(folder) + "/" + name + ".png", true);
        }
    }

    // A tap at a design point, through the window's touch entry (window pixels from the top left).
    void tap(engine::Vec2 point)
    {
        intptr_t id = 0;
        float xs[] = {point.x};
        float ys[] = {static_cast<float>(kHeight) - point.y};
        view->handleTouchesBegin(1, &id, xs, ys);
        view->handleTouchesEnd(1, &id, xs, ys);
    }

    // A node's bounding box in scene points.
    static engine::Rect onScreen(engine::Node* node)
    {
        const engine::Rect box = node->getBoundingBox();
        const engine::Vec2 origin = node->getParent()->convertToWorldSpace(box.origin);
        return engine::Rect(origin.x, origin.y, box.size.width, box.size.height);
    }

    engine::GLViewImpl* view = nullptr;
    engine::Director* director = nullptr;

private:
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

    std::future<Capture> pending;
    std::vector<std::string> savedSearchPaths;
};

} // namespace apptest
