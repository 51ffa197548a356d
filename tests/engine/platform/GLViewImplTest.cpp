/*
 * Covers what the desktop view adds to the base view without a window: a frame zoom factor that
 * scales viewport and scissor into drawable pixels, tiny zoom changes being ignored, and the loop
 * reported as one that would stop.
 */
#include "engine/platform/GLViewImpl.h"
#include "engine/scene/Camera.h"

#include "engine/platform/ViewStage.h"

#include <gtest/gtest.h>

using engine::GLViewImpl;
using engine::ResolutionPolicy;
using engine::Camera;
using engine::Viewport;
using testsupport::ViewStage;

namespace {

// A desktop view without a window: its sizes and conversions, with a 1200 × 700 frame showing a 960 × 640 design
// with ShowAll (viewport origin (75, 0), scale 1.09375).
class GLViewImplTest : public ViewStage
{
protected:
    void SetUp() override
    {
        view = new GLViewImpl(false);
        attach(view);
        view->setFrameSize(1200, 700);
        view->setDesignResolutionSize(960, 640, ResolutionPolicy::ShowAll);
    }

    GLViewImpl* view = nullptr;
};

TEST_F(GLViewImplTest, ViewportAndScissorAreInDrawablePixels)
{
    // Values are frame units times the zoom, cut to integers: (10.5 × 1.09375 + 75) × 2 = 172.97
    // gives 172, and 50 × 1.09375 × 2 = 109.375 gives 109. Reading the scissor back undoes origin
    // 150 and scale 2.1875 from those integers.
    view->setFrameZoomFactor(2.0f);
    view->setViewPortInPoints(10.5f, 20, 100, 50);
    EXPECT_EQ((Viewport{172, 43, 218, 109}), Camera::getDefaultViewport());

    view->setScissorInPoints(10.5f, 20, 100, 50);
    const engine::Rect scissor = view->getScissorRect();
    EXPECT_FLOAT_EQ((172 - 150) / 2.1875f, scissor.origin.x);
    EXPECT_FLOAT_EQ(43 / 2.1875f, scissor.origin.y);
    EXPECT_FLOAT_EQ(218 / 2.1875f, scissor.size.width);
    EXPECT_FLOAT_EQ(109 / 2.1875f, scissor.size.height);
}

TEST_F(GLViewImplTest, ZoomWithinTheFloatEpsilonIsNoChange)
{
    view->setFrameZoomFactor(1.0f + 1e-8f);
    EXPECT_EQ(1.0f, view->getFrameZoomFactor());
    view->setFrameZoomFactor(1.5f);
    EXPECT_EQ(1.5f, view->getFrameZoomFactor());
}

TEST_F(GLViewImplTest, WithoutAWindowTheLoopWouldStop)
{
    EXPECT_EQ("engine", view->getViewName());
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_EQ(nullptr, view->getCocoaWindow());
}

} // namespace
