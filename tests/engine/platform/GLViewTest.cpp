/*
 * Checks the platform-independent view through PlainView, which has no window. It covers how each
 * resolution policy turns a frame and a 960 × 640 design into scales, a design size and a
 * viewport, and which part of the design stays visible. It also checks how points convert to frame
 * units for viewport and scissor, and how touches get slots and are dispatched. Events land in the
 * stage's journal, and the static context attributes are restored after being changed.
 */
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Camera.h"

#include "engine/platform/ViewStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using engine::GLView;
using engine::Rect;
using engine::ResolutionPolicy;
using engine::Size;
using engine::Vec2;
using engine::Camera;
using engine::Viewport;
using testsupport::ViewStage;

namespace {

// The base view with nothing of a platform window.
class PlainView : public GLView
{
public:
    PlainView() = default;
    // Ending the view only releases it, since there is no window to close and nothing to swap.
    void end() override { release(); }
    void swapBuffers() override {}
};

void expectRect(const Rect& expected, const Rect& actual)
{
    EXPECT_FLOAT_EQ(expected.origin.x, actual.origin.x);
    EXPECT_FLOAT_EQ(expected.origin.y, actual.origin.y);
    EXPECT_FLOAT_EQ(expected.size.width, actual.size.width);
    EXPECT_FLOAT_EQ(expected.size.height, actual.size.height);
}

class GLViewTest : public ViewStage
{
protected:
    void SetUp() override
    {
        view = new PlainView();
        attach(view);
    }

    // Touches of the given ids at the given frame positions.
    void begin(std::vector<intptr_t> ids, std::vector<float> xs, std::vector<float> ys)
    {
        view->handleTouchesBegin(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void move(std::vector<intptr_t> ids, std::vector<float> xs, std::vector<float> ys)
    {
        view->handleTouchesMove(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void end(std::vector<intptr_t> ids, std::vector<float> xs, std::vector<float> ys)
    {
        view->handleTouchesEnd(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    PlainView* view = nullptr;
};

TEST_F(GLViewTest, ResolutionPoliciesGiveScalesAndViewport)
{
    struct Case
    {
        const char* name;
        Size frame;
        ResolutionPolicy policy;
        float scaleX;
        float scaleY;
        Size design;
        Rect viewport;
    };
    // At 1200 × 700, ExactFit stretches by 1200 / 960 = 1.25 and 700 / 640 = 1.09375. NoBorder
    // takes the larger scale and centres the 800-high result at -50; ShowAll takes the smaller and
    // centres 1050 wide at 75. FixedHeight keeps 500 / 640 = 0.78125 and widens the design to 1000
    // / 0.78125 = 1280, while FixedWidth keeps 1.25 and cuts the height to 560. Unset behaves like
    // ExactFit.
    const Case cases[] = {
        {"ExactFit", {1200, 700}, ResolutionPolicy::ExactFit, 1.25f, 1.09375f, {960, 640}, {0, 0, 1200, 700}},
        {"NoBorder", {1200, 700}, ResolutionPolicy::NoBorder, 1.25f, 1.25f, {960, 640}, {0, -50, 1200, 800}},
        {"ShowAll", {1200, 700}, ResolutionPolicy::ShowAll, 1.09375f, 1.09375f, {960, 640}, {75, 0, 1050, 700}},
        {"FixedHeight", {1000, 500}, ResolutionPolicy::FixedHeight, 0.78125f, 0.78125f, {1280, 640}, {0, 0, 1000, 500}},
        {"FixedWidth", {1200, 700}, ResolutionPolicy::FixedWidth, 1.25f, 1.25f, {960, 560}, {0, 0, 1200, 700}},
        // The ceiling of a float quotient a hair above 480.
        {"FixedWidthCeiling",
         {1000, 500},
         ResolutionPolicy::FixedWidth,
         1.0416666f,
         1.0416666f,
         {960, 481},
         {0, -0.52083f, 1000, 501.04166f}},
        {"Unset", {1200, 700}, ResolutionPolicy::Unset, 1.25f, 1.09375f, {960, 640}, {0, 0, 1200, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setFrameSize(c.frame.width, c.frame.height);
        view->setDesignResolutionSize(960, 640, c.policy);
        EXPECT_FLOAT_EQ(c.scaleX, view->getScaleX());
        EXPECT_FLOAT_EQ(c.scaleY, view->getScaleY());
        EXPECT_FLOAT_EQ(c.design.width, view->getDesignResolutionSize().width);
        EXPECT_FLOAT_EQ(c.design.height, view->getDesignResolutionSize().height);
        const Rect& viewport = view->getViewPortRect();
        // A tolerance is used instead of float equality because the ceiling case carries rounding
        // into its viewport.
        EXPECT_NEAR(c.viewport.origin.x, viewport.origin.x, 1e-3);
        EXPECT_NEAR(c.viewport.origin.y, viewport.origin.y, 1e-3);
        EXPECT_NEAR(c.viewport.size.width, viewport.size.width, 1e-3);
        EXPECT_NEAR(c.viewport.size.height, viewport.size.height, 1e-3);
    }
}

TEST_F(GLViewTest, VisibleAreaIsCutOnlyWithNoBorder)
{
    view->setFrameSize(1200, 700);
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::NoBorder);
    // NoBorder at scale 1.25 shows 1200 / 1.25 = 960 by 700 / 1.25 = 560 design points, centred at
    // y (640 - 560) / 2 = 40. The safe area equals that rect.
    expectRect({0, 40, 960, 560}, view->getVisibleRect());
    expectRect(view->getVisibleRect(), view->getSafeAreaRect());

    for (ResolutionPolicy policy : {ResolutionPolicy::ExactFit, ResolutionPolicy::ShowAll}) {
        view->setDesignResolutionSize(960, 640, policy);
        expectRect({0, 0, 960, 640}, view->getVisibleRect());
    }
}

TEST_F(GLViewTest, ZeroDesignSizeChangesNothing)
{
    view->setFrameSize(1200, 700);
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::ShowAll);
    // A zero width or height is rejected whole: neither the policy nor the viewport changes.
    view->setDesignResolutionSize(0, 640, ResolutionPolicy::NoBorder);
    view->setDesignResolutionSize(960, 0, ResolutionPolicy::NoBorder);
    EXPECT_EQ(ResolutionPolicy::ShowAll, view->getResolutionPolicy());
    expectRect({75, 0, 1050, 700}, view->getViewPortRect());
}

TEST_F(GLViewTest, DesignResolutionHoldsOnlyWhenSetAfterTheFrame)
{
    // Before a frame size exists the policy is stored but nothing is computed, leaving the
    // viewport zero and the scale 1. Setting the frame afterwards makes the design size equal the
    // frame size.
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::NoBorder);
    EXPECT_EQ(ResolutionPolicy::NoBorder, view->getResolutionPolicy());
    expectRect(Rect::ZERO, view->getViewPortRect());
    EXPECT_FLOAT_EQ(1.0f, view->getScaleX());

    view->setFrameSize(1200, 700);
    EXPECT_FLOAT_EQ(1200.0f, view->getDesignResolutionSize().width);
    EXPECT_FLOAT_EQ(700.0f, view->getDesignResolutionSize().height);
}

TEST_F(GLViewTest, ViewportAndScissorInPointsLandInFrameUnits)
{
    view->setFrameSize(1200, 700);
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::ShowAll);

    // Points times 1.09375 plus the viewport origin, cut to integers: 10.5 gives 86, 20 gives 21,
    // 100 gives 109 and 50 gives 54.
    view->setViewPortInPoints(10.5f, 20, 100, 50);
    EXPECT_EQ((Viewport{86, 21, 109, 54}), Camera::getDefaultViewport());

    view->setScissorInPoints(10.5f, 20, 100, 50);
    expectRect({86, 21, 109, 54}, engine::Director::getInstance()->getRenderer()->getScissorRect());
    // getScissorRect converts the stored integers back to design points, so it is not exactly the
    // rect that was set.
    expectRect({(86 - 75) / 1.09375f, 21 / 1.09375f, 109 / 1.09375f, 54 / 1.09375f}, view->getScissorRect());
}

TEST_F(GLViewTest, TouchesBeginMoveAndEndInDesignPoints)
{
    view->setFrameSize(1200, 700);
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::ShowAll);

    // Frame (184.375, 218.75) is design (100, 200). The journal names the touch by its slot, 0,
    // not by the platform id 7.
    begin({7}, {75 + 109.375f}, {218.75f});
    move({7}, {75 + 218.75f}, {0});
    ASSERT_EQ(1u, view->getActiveTouches().size());
    const engine::Touch* touch = view->getActiveTouches()[0];
    // After one move, both the start and the previous location are the point of the begin.
    EXPECT_EQ("start(100,200)", point("start", touch->getStartLocationInView()));
    EXPECT_EQ("previous(100,200)", point("previous", touch->getPreviousLocationInView()));
    end({7}, {75}, {0});

    EXPECT_EQ((std::vector<std::string>{"touch:began 0(100,200)", "touch:moved 0(200,0)", "touch:ended 0(0,0)"}),
              journal);
    EXPECT_TRUE(view->getActiveTouches().empty());
}

TEST_F(GLViewTest, AnActiveIdCannotBeginAgain)
{
    // A begin with an id already active is dropped. The end releases the slot.
    begin({3}, {1}, {1});
    journal.clear();
    begin({3}, {2}, {2});
    EXPECT_TRUE(journal.empty());
    end({3}, {0}, {0});
}

TEST_F(GLViewTest, SixteenthTouchIsIgnoredForItsWholeLife)
{
    std::vector<intptr_t> ids;
    std::vector<float> zeros;
    // Fifteen touches fill every slot, so id 999 is refused and its move and end are ignored as
    // well.
    for (intptr_t id = 100; id < 115; ++id) {
        ids.push_back(id);
        zeros.push_back(0);
    }
    begin(ids, zeros, zeros);
    journal.clear();

    begin({999}, {1}, {1});
    move({999}, {2}, {2});
    end({999}, {3}, {3});
    EXPECT_TRUE(journal.empty());

    end(ids, zeros, zeros);
    // The journal gets one line per ended touch.
    EXPECT_EQ(15u, journal.size());
}

TEST_F(GLViewTest, EndingTwoTouchesSendsOneEventAndFreesBothSlots)
{
    begin({1, 2, 3}, {0, 0, 0}, {0, 0, 0});
    size_t events = 0;
    auto* counter = engine::EventListenerTouchAllAtOnce::create();
    // Ending two touches in one call reaches the all-at-once listener once, with both touches.
    counter->onTouchesEnded = [&events](const std::vector<engine::Touch*>& touches, engine::Event*) {
        ++events;
        EXPECT_EQ(2u, touches.size());
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(counter, 2);

    end({1, 2}, {0, 0}, {0, 0});
    EXPECT_EQ(1u, events);

    journal.clear();
    // Freed slots are reused lowest first, so id 4 becomes touch 0.
    begin({4}, {0}, {0});
    EXPECT_EQ((std::vector<std::string>{"touch:began 0(0,0)"}), journal);
    end({3, 4}, {0, 0}, {0, 0});
}

TEST_F(GLViewTest, ContextAttributesStartAsTheDefaultsAndAreKept)
{
    const engine::GLContextAttrs defaults = GLView::getGLContextAttrs();
    EXPECT_EQ((std::vector<int32_t>{8, 8, 8, 8, 24, 8, 0}),
              (std::vector<int32_t>{defaults.redBits, defaults.greenBits, defaults.blueBits, defaults.alphaBits,
                                    defaults.depthBits, defaults.stencilBits, defaults.multisamplingCount}));
    // The attributes are static, so the defaults are put back for the other tests.
    GLView::setGLContextAttrs({5, 6, 5, 0, 16, 0, 4});
    EXPECT_EQ(4, GLView::getGLContextAttrs().multisamplingCount);
    GLView::setGLContextAttrs(defaults);
}

} // namespace
