// The help overlay: holes cut by shape code, bubbles kept and cleared, the first touch ends it and reaches nothing
// below, keys leave it up.
#include "app/shell/ToolTipLayer.h"
#include "engine/base/EventKeyboard.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"

#include "app/shell/ShellStage.h"

#include <algorithm>
#include <limits>

namespace {

using shelltest::Size;
using shelltest::Vec2;

// The extremes start inverted, so the first vertex sets all four. With no vertices they stay as
// they are.
struct Bounds {
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = std::numeric_limits<float>::lowest();
};

// The scan reads the first getTriangleCount() entries of the vertex list and never reads past its
// end.
Bounds boundsOf(const engine::DrawNode* node)
{
    Bounds b;
    const auto& vertices = node->getTriangleVertices();
    for (int i = 0; i < node->getTriangleCount() && i < static_cast<int>(vertices.size()); ++i) {
        b.minX = std::min(b.minX, vertices[i].position.x);
        b.minY = std::min(b.minY, vertices[i].position.y);
        b.maxX = std::max(b.maxX, vertices[i].position.x);
        b.maxY = std::max(b.maxY, vertices[i].position.y);
    }
    return b;
}

class ToolTips : public shelltest::ShellStage
{
protected:
    void SetUp() override
    {
        ShellStage::SetUp();
        // The 40 by 20 size of this picture is what the bubble test expects back.
        writePng("tooltip1.png", 40, 20, 200);
    }
};

TEST_F(ToolTips, DimsTheWholeWindowThroughAnInvertedClipper)
{
    ToolTipLayer* layer = ToolTipLayer::create();
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, layer->getClipper());
    // An inverted clipper shows the dim layer everywhere except the stencil shapes. The stencil
    // starts empty, so at first the whole 960 by 640 window is dimmed.
    EXPECT_TRUE(layer->getClipper()->isInverted());
    EXPECT_EQ(layer->getStencil(), layer->getClipper()->getStencil());
    EXPECT_EQ(layer->getClipper(), layer->getDimLayer()->getParent());
    EXPECT_EQ(engine::Color3B(25, 25, 25), layer->getDimLayer()->getColor());
    EXPECT_EQ(217, layer->getDimLayer()->getOpacity());
    EXPECT_TRUE(Size(960.0f, 640.0f).equals(layer->getDimLayer()->getContentSize()));
    EXPECT_TRUE(Size(960.0f, 640.0f).equals(layer->getClipper()->getContentSize()));
    EXPECT_EQ(0, layer->getStencil()->getTriangleCount());
}

TEST_F(ToolTips, CutsAHoleOfTheShapeTheCodeNames)
{
    struct Case {
        const char* name;
        int shape;
        engine::Rect rect;
        bool cut;
        Bounds expected;
    };
    // Code 1 is an ellipse and 2 a rectangle; other codes cut nothing. An ellipse of zero width
    // cuts nothing. A cut's vertex bounds match the given rectangle.
    const Case cases[] = {
        {"ellipse 100 x 40", 1, engine::Rect(200, 100, 100, 40), true, {200, 100, 300, 140}},
        {"rectangle", 2, engine::Rect(10, 20, 30, 50), true, {10, 20, 40, 70}},
        {"code 3 cuts nothing", 3, engine::Rect(10, 20, 30, 50), false, {}},
        {"code 0 cuts nothing", 0, engine::Rect(10, 20, 30, 50), false, {}},
        {"ellipse without width cuts nothing", 1, engine::Rect(10, 20, 0, 50), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolTipLayer* layer = ToolTipLayer::create();
        ASSERT_NE(nullptr, layer);
        // A null node still succeeds but adds no bubble.
        EXPECT_TRUE(layer->addTooltipNode(nullptr, c.shape, c.rect));
        EXPECT_TRUE(layer->getTooltips().empty());
        if (!c.cut) {
            EXPECT_EQ(0, layer->getStencil()->getTriangleCount());
            continue;
        }
        ASSERT_GT(layer->getStencil()->getTriangleCount(), 0);
        const Bounds b = boundsOf(layer->getStencil());
        EXPECT_NEAR(c.expected.minX, b.minX, 0.01f);
        EXPECT_NEAR(c.expected.minY, b.minY, 0.01f);
        EXPECT_NEAR(c.expected.maxX, b.maxX, 0.01f);
        EXPECT_NEAR(c.expected.maxY, b.maxY, 0.01f);
        for (int i = 0; i < layer->getStencil()->getTriangleCount(); ++i) {
            // Every stencil vertex is fully opaque.
            EXPECT_EQ(255, layer->getStencil()->getTriangleVertices()[i].color.a);
        }
    }
}

TEST_F(ToolTips, TheEllipseHugsTheRectangleAtItsMidpoints)
{
    ToolTipLayer* layer = ToolTipLayer::create();
    layer->addTooltipNode(nullptr, ToolTipLayer::kHoleEllipse, engine::Rect(200, 100, 100, 40));
    // Every rim point satisfies the ellipse equation of the inscribed ellipse.
    const auto& vertices = layer->getStencil()->getTriangleVertices();
    // The ellipse has centre (250, 120) and semi-axes 50 and 20. Points with r near 0 are taken as
    // the centre and skipped, and at least 100 points must lie on the rim.
    int onRim = 0;
    for (int i = 0; i < layer->getStencil()->getTriangleCount(); ++i) {
        const Vec2 p = vertices[i].position;
        const float dx = (p.x - 250.0f) / 50.0f;
        const float dy = (p.y - 120.0f) / 20.0f;
        const float r = dx * dx + dy * dy;
        if (r > 0.01f) {
            EXPECT_NEAR(1.0f, r, 0.001f);
            ++onRim;
        }
    }
    EXPECT_GE(onRim, 100);
}

TEST_F(ToolTips, BubblesArePlacedKeptAndClearedWithTheHoles)
{
    ToolTipLayer* layer = ToolTipLayer::create();
    scene->addChild(layer, 99);
    // The bubble is placed at (300, 200) with its anchor at the top middle.
    EXPECT_TRUE(layer->addTooltipImage("tooltip1.png", ToolTipLayer::kHoleRectangle, engine::Rect(10, 10, 20, 20),
                                       Vec2(300.0f, 200.0f), Vec2(0.5f, 1.0f)));
    auto* own = engine::ui::ImageView::create("tooltip1.png");
    EXPECT_TRUE(layer->addTooltipNode(own, ToolTipLayer::kHoleEllipse, engine::Rect(100, 100, 40, 40)));
    ASSERT_EQ(2u, layer->getTooltips().size());
    engine::Node* bubble = layer->getTooltips()[0];
    EXPECT_EQ(layer, bubble->getParent());
    EXPECT_TRUE(Vec2(300.0f, 200.0f).equals(bubble->getPosition()));
    EXPECT_TRUE(Vec2(0.5f, 1.0f).equals(bubble->getAnchorPoint()));
    EXPECT_TRUE(Size(40.0f, 20.0f).equals(bubble->getContentSize()));
    // A node passed in is used as given and kept in order of addition.
    EXPECT_EQ(own, layer->getTooltips()[1]);
    EXPECT_EQ(layer, own->getParent());
    EXPECT_GT(layer->getStencil()->getTriangleCount(), 0);

    // A picture that cannot be read shows nothing; its hole is cut all the same.
    const int before = layer->getStencil()->getTriangleCount();
    // The unreadable picture still adds stencil triangles.
    layer->addTooltipImage("no-such-tooltip.png", ToolTipLayer::kHoleRectangle, engine::Rect(0, 0, 5, 5), Vec2::ZERO,
                           Vec2::ZERO);
    EXPECT_GT(layer->getStencil()->getTriangleCount(), before);

    own->retain();
    // The extra reference keeps the node alive through the clear, so the count can be compared.
    const unsigned int held = own->getReferenceCount();
    layer->clearTooltips();
    EXPECT_TRUE(layer->getTooltips().empty());
    EXPECT_EQ(0, layer->getStencil()->getTriangleCount());
    EXPECT_EQ(nullptr, own->getParent());
    // Both the layer's child list and its bubble list let go of it.
    EXPECT_EQ(held - 2, own->getReferenceCount());
    own->release();
    // The clear leaves the clipper in place.
    EXPECT_EQ(layer, layer->getClipper()->getParent());
}

TEST_F(ToolTips, TheFirstTouchEndsTheOverlayAndReachesNothingBelow)
{
    // The button covers the whole window at z 70, below the layer at 99.
    auto* below = engine::ui::Button::create();
    below->ignoreContentAdaptWithSize(false);
    below->setContentSize(Size(960.0f, 640.0f));
    below->setAnchorPoint(Vec2::ZERO);
    int clicks = 0;
    below->addClickEventListener([&clicks](engine::Ref*) { ++clicks; });
    scene->addChild(below, 70);

    struct Case {
        const char* name;
        Vec2 point;
    };
    const Case cases[] = {{"inside the hole", {120.0f, 120.0f}}, {"outside every hole", {700.0f, 500.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolTipLayer* layer = ToolTipLayer::create();
        // The extra reference lets the layer be checked after the scene drops it.
        layer->retain();
        layer->addTooltipNode(nullptr, ToolTipLayer::kHoleRectangle, engine::Rect(100, 100, 40, 40));
        scene->addChild(layer, 99);
        director->mainLoop();

        // Keys do nothing to it.
        engine::EventKeyboard key(engine::EventKeyboard::KeyCode::KEY_ESCAPE, true);
        // The layer stays up after Escape.
        director->getEventDispatcher()->dispatchEvent(&key);
        EXPECT_EQ(scene, layer->getParent());

        // The layer stays through BEGAN and goes at ENDED. Neither a touch in the hole nor one
        // outside every hole reaches the button.
        touch(engine::EventTouch::EventCode::BEGAN, c.point);
        EXPECT_EQ(scene, layer->getParent());
        touch(engine::EventTouch::EventCode::ENDED, c.point);
        EXPECT_EQ(nullptr, layer->getParent());
        EXPECT_EQ(0, clicks);
        EXPECT_EQ(1u, layer->getReferenceCount());
        layer->release();
        // A frame runs after the layer is released.
        director->mainLoop();
    }
    // Gone, the screen answers again.
    tap(Vec2(480.0f, 320.0f));
    // With every layer gone, a tap at the centre reaches the button.
    EXPECT_EQ(1, clicks);
}

} // namespace
