#include "engine/platform/GLViewImpl.h"

#include "compat/metal/MetalLayer.h"
#include "compat/metal/Texture.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

using engine::Director;
using engine::GLViewImpl;
using engine::Rect;
using engine::ResolutionPolicy;

namespace {

// The application's window: "Qelt", 960 × 640, zoom 1, resizable, attached to the director. One GL driver
// start-up per process: ending GLFW unloads the driver, which then cannot start cleanly again in the same process
// and leaves its start-up allocations looking leaked. So every view made here is kept, and GLFW never ends; a test
// that ends the window gets a fresh view next time.
GLViewImpl* applicationView()
{
    static std::vector<GLViewImpl*> views;
    if (views.empty() || !views.back()->isOpenGLReady()) {
        GLViewImpl* view = GLViewImpl::createWithRect("Qelt", Rect(0, 0, 960, 640), 1.0f, true);
        if (view == nullptr) {
            return nullptr;
        }
        view->retain();
        views.push_back(view);
        Director::getInstance()->setOpenGLView(view);
    }
    return views.back();
}

class GLViewImplWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = applicationView();
        ASSERT_NE(nullptr, view) << "needs an X display with OpenGL 4.5 core";
        director = Director::getInstance();
    }

    // X reports a resize by an event; poll until the frame follows, for a generous while.
    void resizeWindowTo(int width, int height)
    {
        glfwSetWindowSize(view->getWindow(), width, height);
        for (int round = 0; round < 200 && view->getFrameSize().width != static_cast<float>(width); ++round) {
            glfwWaitEventsTimeout(0.01);
        }
    }

    GLViewImpl* view = nullptr;
    Director* director = nullptr;
};

TEST_F(GLViewImplWindowTest, OpensTheApplicationWindowWithItsContextAndLayer)
{
    GLFWwindow* window = view->getWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(view->isOpenGLReady());
    EXPECT_FALSE(view->windowShouldClose());
    EXPECT_EQ("Qelt", view->getViewName());

    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    EXPECT_EQ(960, width);
    EXPECT_EQ(640, height);
    EXPECT_FLOAT_EQ(960.0f, view->getFrameSize().width);
    EXPECT_FLOAT_EQ(640.0f, view->getFrameSize().height);
    EXPECT_EQ(1, view->getRetinaFactor());

    EXPECT_EQ(GLFW_OPENGL_API, glfwGetWindowAttrib(window, GLFW_CLIENT_API));
    EXPECT_EQ(GLFW_OPENGL_CORE_PROFILE, glfwGetWindowAttrib(window, GLFW_OPENGL_PROFILE));
    EXPECT_EQ(4, glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR));
    EXPECT_GE(glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR), 5);
    EXPECT_NE(nullptr, view->getCocoaWindow());
    EXPECT_NE(nullptr, view->getNSGLContext());

    const auto& layer = view->getMetalLayer();
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(compat::mtl::PixelFormat::BGRA8Unorm, layer->pixelFormat());
    EXPECT_TRUE(layer->framebufferOnly());
    EXPECT_EQ(960u, layer->drawableSize().width);
    EXPECT_EQ(640u, layer->drawableSize().height);
    EXPECT_NE(nullptr, layer->nextDrawable());
    // The backend's device draws into the view's layer.
    EXPECT_EQ(layer, engine::backend::DeviceMTL::getCAMetalLayer());
    EXPECT_NE(nullptr, engine::backend::DeviceMTL::getInstanceMTL());
}

TEST_F(GLViewImplWindowTest, ResizingKeepsTheDesignAndResizesTheDrawables)
{
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::NoBorder);
    int announcements = 0;
    auto* listener = director->getEventDispatcher()->addCustomEventListener(
        GLViewImpl::EVENT_WINDOW_RESIZED, [&announcements](engine::EventCustom*) { ++announcements; });

    // The device holds the drawable of the frame being drawn; a resize makes it let go of it.
    const auto before = engine::backend::DeviceMTL::getCurrentDrawable();
    ASSERT_NE(nullptr, before);
    EXPECT_EQ(960u, before->texture()->width());

    resizeWindowTo(1200, 700);
    const auto after = engine::backend::DeviceMTL::getCurrentDrawable();
    ASSERT_NE(nullptr, after);
    EXPECT_NE(before, after);
    EXPECT_EQ(1200u, after->texture()->width());
    EXPECT_EQ(700u, after->texture()->height());
    // The layer learnt the window's new size from its events: frames go straight into the window again.
    EXPECT_TRUE(after->texture()->isWindowSurface());
    engine::backend::DeviceMTL::resetCurrentDrawable();
    EXPECT_FLOAT_EQ(700.0f, view->getFrameSize().height);
    EXPECT_FLOAT_EQ(960.0f, view->getDesignResolutionSize().width);
    EXPECT_FLOAT_EQ(640.0f, view->getDesignResolutionSize().height);
    EXPECT_FLOAT_EQ(-50.0f, view->getViewPortRect().origin.y);
    EXPECT_GE(announcements, 1);
    EXPECT_EQ(1200u, view->getMetalLayer()->drawableSize().width);
    EXPECT_EQ(700u, view->getMetalLayer()->drawableSize().height);

    director->getEventDispatcher()->removeEventListener(listener);
    resizeWindowTo(960, 640);
    const auto back = engine::backend::DeviceMTL::getCurrentDrawable();
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->texture()->isWindowSurface());
    EXPECT_EQ(960u, back->texture()->width());
    EXPECT_EQ(640u, back->texture()->height());
    engine::backend::DeviceMTL::resetCurrentDrawable();
}

TEST_F(GLViewImplWindowTest, ZoomResizesTheWindow)
{
    view->setFrameZoomFactor(0.5f);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(view->getWindow(), &width, &height);
    EXPECT_EQ(480, width);
    EXPECT_EQ(320, height);
    view->setFrameZoomFactor(1.0f);
}

TEST_F(GLViewImplWindowTest, ErrorsWithTheWindowReplaceTheLastOne)
{
    engine::GLFWEventHandler::onGLFWError(65544, "first");
    engine::GLFWEventHandler::onGLFWError(65545, "second");
    EXPECT_EQ("GLFWError #65545 Happen, second", view->getLastGLFWError());
}

TEST_F(GLViewImplWindowTest, EndAsksTheLoopToStop)
{
    view->retain();
    view->end();
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_FALSE(view->isOpenGLReady());
}

} // namespace
