// The one stage of the window (gui) tests: the application's window, one for the process, with the director drawing
// a running scene into it one design point a pixel (960 x 640) and every frame captured as drawn, for checks by pixel
// and a look by eye (QELT_CAPTURE_DIR). Fixtures derive from WindowStage, pass the resolution policy and clear colour
// they draw with, and start their scene with runScene (or runEmptyScene).
#pragma once

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace qelt::test {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 640;

// The application's window at 960 x 640. Ending GLFW unloads the GL driver, which cannot start cleanly again in one
// process, and a second window's context would not share the backend device's objects: the view is kept for the
// process and handed to each test's director, whose end lets it go and leaves it drawing into the same window.
inline engine::GLViewImpl* applicationView()
{
    static engine::GLViewImpl* view = [] {
        engine::GLViewImpl* made = engine::GLViewImpl::createWithRect(
            "Qelt", engine::Rect(0, 0, kWindowWidth, kWindowHeight), 1.0f, false);
        if (made != nullptr) {
            made->retain();
        }
        return made;
    }();
    return view;
}

// Writes the frame as <QELT_CAPTURE_DIR>/<name>.png when that variable names a folder.
inline void savePngIfAsked(const Capture& capture, const std::string& name)
{
    const char* folder = std::getenv("QELT_CAPTURE_DIR");
    if (folder == nullptr || capture.pixels.empty()) {
        return;
    }
    engine::Image image;
    if (image.initWithRawData(capture.pixels.data(), static_cast<int64_t>(capture.pixels.size()), capture.width,
                              capture.height, 8, false)) {
        image.saveToFile(std::string(folder) + "/" + name + ".png", true);
    }
}

class WindowStage : public ::testing::Test
{
protected:
    static constexpr int kWidth = kWindowWidth;
    static constexpr int kHeight = kWindowHeight;

    explicit WindowStage(engine::ResolutionPolicy policy = engine::ResolutionPolicy::ShowAll,
                         Pixel clear = Pixel{0, 0, 0, 255})
        : _policy(policy), _clear(clear)
    {
    }

    // The director on the window's view, its design size and clear colour set; no scene runs yet.
    void SetUp() override
    {
        view = applicationView();
        ASSERT_NE(view, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
        view->setDesignResolutionSize(kWidth, kHeight, _policy);
        director = engine::Director::getInstance();
        director->setOpenGLView(view);
        director->setClearColor(
            engine::Color4F(_clear.r / 255.0f, _clear.g / 255.0f, _clear.b / 255.0f, _clear.a / 255.0f));
    }

    void TearDown() override { endDirector(); }

    // Runs the scene and captures every frame drawn from now on.
    void runScene(engine::Scene* scene)
    {
        director->runWithScene(scene);
        captureListener = director->getEventDispatcher()->addCustomEventListener(
            engine::Director::EVENT_AFTER_DRAW, [this](engine::EventCustom*) { captureThisFrame(); });
    }

    // Runs an empty scene, for tests that add their nodes to it.
    engine::Scene* runEmptyScene()
    {
        engine::Scene* scene = engine::Scene::create();
        runScene(scene);
        return scene;
    }

    // Ends the director, which lets the view go; the listeners of the frames go with it.
    void endDirector()
    {
        if (director != nullptr) {
            director->end();
            director->mainLoop();
            director = nullptr;
        }
    }

    // One frame of dt seconds, as drawn.
    Capture frame(float dt = 1.0f / 60.0f)
    {
        director->mainLoop(dt);
        if (!_pending.valid() || _pending.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the capture never arrived";
            return {};
        }
        Capture capture = _pending.get();
        EXPECT_EQ(kWidth, capture.width);
        EXPECT_EQ(kHeight, capture.height);
        return capture;
    }

    // The last of count frames.
    Capture frames(int count, float dt = 1.0f / 60.0f)
    {
        Capture capture;
        for (int i = 0; i < count; ++i) {
            capture = frame(dt);
        }
        return capture;
    }

    // Frames of dt seconds until total seconds have passed, none of them read back.
    void runFor(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt) {
            director->mainLoop(dt);
        }
    }

    // The pixel at a design point (y up).
    static Pixel at(const Capture& capture, int x, int y) { return capture.at(x, kHeight - 1 - y); }

    static void saveIfAsked(const Capture& capture, const std::string& name) { savePngIfAsked(capture, name); }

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
    // The listener that captures each frame; a test may remove it to draw frames without read-back.
    engine::EventListenerCustom* captureListener = nullptr;

private:
    void captureThisFrame()
    {
        auto promise = std::make_shared<std::promise<Capture>>();
        _pending = promise->get_future();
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

    engine::ResolutionPolicy _policy;
    Pixel _clear;
    std::future<Capture> _pending;
};

} // namespace qelt::test
