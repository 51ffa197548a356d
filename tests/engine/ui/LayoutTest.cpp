/*
 * Checks the Layout widget's own behaviour apart from where managers place children. Tests cover
 * its defaults, the parameter kind each child gets for the current layout type, and global z order
 * passed down. Others cover when a layout pass actually runs, the background colour renderers, the
 * clipping stencil's lifetime, and the clipping rectangle cut through nested clipping layouts.
 * ProbeLayout reads protected state the public interface hides. The Layouts fixture keeps a
 * retained root node, under which clipping layouts are built so their world rectangles can be
 * checked.
 */
#include "engine/ui/Layout.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include "engine/ui/UiExpect.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <new>

using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::LayoutParameter;
using engine::ui::Widget;

namespace {

// Shows what the layout keeps to itself.
class ProbeLayout : public Layout
{
public:
    // nothrow new, then init, then autorelease; if init fails the object is deleted and nullptr
    // returned.
    static ProbeLayout* create()
    {
        auto* layout = new (std::nothrow) ProbeLayout();
        if (layout != nullptr && layout->init()) {
            layout->autorelease();
            return layout;
        }
        delete layout;
        return nullptr;
    }
    // Null whenever no stencil node exists; the stencil test watches it come and go.
    engine::DrawNode* stencil() const { return _clippingStencil; }
    // Set by changes that need a new layout, cleared when doLayout runs.
    bool layoutDirty() const { return _doLayoutDirty; }
};

class Layouts : public testsupport::DirectorStage
{
protected:
    // The root is retained so it lasts the whole test and is released only in TearDown.
    void SetUp() override
    {
        DirectorStage::SetUp();
        root = Node::create();
        root->retain();
    }
    void TearDown() override
    {
        root->release();
        DirectorStage::TearDown();
    }

    // Scissor clipping is used so no stencil node is made. box gives the position and size in the
    // parent's space, and the new layout becomes a child of parent.
    static Layout* makeClipping(Node* parent, Rect box, bool clipping = true)
    {
        Layout* layout = Layout::create();
        layout->setClippingType(Layout::ClippingType::SCISSOR);
        layout->setClippingEnabled(clipping);
        layout->setPosition(box.origin);
        layout->setContentSize(box.size);
        parent->addChild(layout);
        return layout;
    }

    Node* root = nullptr;
};

TEST_F(Layouts, StartFixedSizedAtTheLowerLeftCorner)
{
    Layout* layout = Layout::create();
    ASSERT_NE(nullptr, layout);
    EXPECT_EQ("Layout", layout->getDescription());
    EXPECT_SIZE(Size(0, 0), layout->getContentSize());
    EXPECT_VEC2(Vec2(0, 0), layout->getAnchorPoint());
    EXPECT_FALSE(layout->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(Layout::Type::ABSOLUTE, layout->getLayoutType());
    EXPECT_EQ(Layout::ClippingType::STENCIL, layout->getClippingType());
    EXPECT_FALSE(layout->isClippingEnabled());
    EXPECT_EQ(Layout::BackGroundColorType::NONE, layout->getBackGroundColorType());
    EXPECT_VEC2(Vec2(0, -1), layout->getBackGroundColorVector());
}

TEST_F(Layouts, ChildrenGetTheParameterTheirLayoutTypeNeeds)
{
    Layout* layout = Layout::create();
    // Global z order is set before any child is added; the checks below show each child, widget or
    // plain node, takes it on when added.
    layout->setGlobalZOrder(3.0f);
    layout->setLayoutType(Layout::Type::HORIZONTAL);
    Widget* widget = Widget::create();
    Node* plain = Node::create();
    layout->addChild(widget);
    layout->addChild(plain);

    // Adding the widget to a horizontal layout is enough to give it a linear parameter with zero
    // margin and no gravity.
    auto* linear = dynamic_cast<engine::ui::LinearLayoutParameter*>(widget->getLayoutParameter());
    ASSERT_NE(nullptr, linear);
    EXPECT_EQ(engine::ui::Margin(), linear->getMargin());
    EXPECT_EQ(engine::ui::LinearLayoutParameter::LinearGravity::NONE, linear->getGravity());
    EXPECT_FLOAT_EQ(3.0f, plain->getGlobalZOrder());
    EXPECT_FLOAT_EQ(3.0f, widget->getGlobalZOrder());

    // A linear parameter is not a relative one.
    layout->setLayoutType(Layout::Type::RELATIVE);
    EXPECT_EQ(LayoutParameter::Type::RELATIVE, widget->getLayoutParameter()->getLayoutType());
    // Back to linear: the stored linear parameter is no longer current, so a fresh one is made.
    layout->setLayoutType(Layout::Type::VERTICAL);
    EXPECT_EQ(LayoutParameter::Type::LINEAR, widget->getLayoutParameter()->getLayoutType());

    // Changing the layout's global z order afterwards still reaches children already added.
    layout->setGlobalZOrder(5.0f);
    EXPECT_FLOAT_EQ(5.0f, plain->getGlobalZOrder());
}

TEST_F(Layouts, PlacesChildrenOnlyWhenDirty)
{
    // ProbeLayout exposes the dirty flag, so each step can be checked directly rather than only
    // through positions.
    ProbeLayout* layout = ProbeLayout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    layout->setContentSize(Size(100, 100));
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(10, 10));
    widget->setAnchorPoint(Vec2(0, 0));
    layout->addChild(widget);
    // addChild marks the layout dirty; doLayout clears it and places the 10-high child at 100 - 10
    // = 90.
    EXPECT_TRUE(layout->layoutDirty());
    layout->doLayout();
    EXPECT_FALSE(layout->layoutDirty());
    EXPECT_VEC2(Vec2(0, 90), widget->getPosition());

    // A child's size change does not make the layout dirty.
    widget->setContentSize(Size(10, 30));
    layout->doLayout();
    EXPECT_VEC2(Vec2(0, 90), widget->getPosition());
    // requestDoLayout marks it dirty by hand, and the next pass uses the new height: 100 - 30 =
    // 70.
    layout->requestDoLayout();
    layout->doLayout();
    EXPECT_VEC2(Vec2(0, 70), widget->getPosition());

    struct Case
    {
        const char* name;
        void (*change)(ProbeLayout*, Widget*);
    };
    const Case cases[] = {
        {"size change", [](ProbeLayout* l, Widget*) { l->setContentSize(Size(100, 120)); }},
        {"type change", [](ProbeLayout* l, Widget*) { l->setLayoutType(Layout::Type::HORIZONTAL); }},
        {"add", [](ProbeLayout* l, Widget*) { l->addChild(Node::create()); }},
        {"remove", [](ProbeLayout* l, Widget* w) { l->removeChild(w); }},
        {"remove all", [](ProbeLayout* l, Widget*) { l->removeAllChildren(); }},
    };
    // The cases share one layout and run in order, so each starts with doLayout and an assertion
    // that the flag is clear. The remove case takes the widget out, and remove all then empties
    // what the add case left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout->doLayout();
        ASSERT_FALSE(layout->layoutDirty());
        c.change(layout, widget);
        EXPECT_TRUE(layout->layoutDirty());
    }
}

TEST_F(Layouts, BackgroundColourRenderersFollowTheType)
{
    Layout* layout = Layout::create();
    layout->setContentSize(Size(30, 20));
    layout->setBackGroundColor(engine::Color3B(10, 20, 30));
    layout->setBackGroundColorOpacity(128);
    // Counts protected children of the probe's type; the probe is a typed null pointer used only
    // for decltype. The second condition keeps gradient layers out of the count unless the probe
    // itself is a LayerGradient pointer, so the solid count sees only non-gradient colour layers.
    auto count = [layout](auto* probe) {
        int n = 0;
        for (Node* child : layout->getProtectedChildren()) {
            if (dynamic_cast<decltype(probe)>(child) != nullptr &&
                (std::is_same_v<decltype(probe), engine::LayerGradient*> ||
                 dynamic_cast<engine::LayerGradient*>(child) == nullptr)) {
                ++n;
            }
        }
        return n;
    };
    engine::LayerColor* solidProbe = nullptr;
    engine::LayerGradient* gradientProbe = nullptr;
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(1, count(solidProbe));
    EXPECT_EQ(0, count(gradientProbe));
    // With only the solid renderer present it is the first protected child. It sits at local z -2
    // and copies the layout's size, opacity and colour.
    auto* solid = dynamic_cast<engine::LayerColor*>(layout->getProtectedChildren().at(0));
    ASSERT_NE(nullptr, solid);
    EXPECT_EQ(-2, solid->getLocalZOrder());
    EXPECT_SIZE(Size(30, 20), solid->getContentSize());
    EXPECT_EQ(128, solid->getOpacity());
    EXPECT_EQ(engine::Color3B(10, 20, 30), solid->getColor());

    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    EXPECT_EQ(0, count(solidProbe));
    EXPECT_EQ(1, count(gradientProbe));
    // Resizing the layout after the switch resizes the gradient renderer too.
    layout->setContentSize(Size(50, 60));
    EXPECT_SIZE(Size(50, 60), layout->getProtectedChildren().at(0)->getContentSize());

    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    // NONE removes the renderer rather than hiding it, leaving no protected children.
    EXPECT_EQ(0u, layout->getProtectedChildren().size());
}

TEST_F(Layouts, StencilNodeLivesExactlyWhileStencilClippingIsOn)
{
    ProbeLayout* layout = ProbeLayout::create();
    layout->setContentSize(Size(40, 30));
    // The default clipping type is stencil, yet no stencil node exists until clipping is enabled.
    EXPECT_EQ(nullptr, layout->stencil());
    layout->setClippingEnabled(true);
    ASSERT_NE(nullptr, layout->stencil());
    // Switching the type keeps clipping on and drops the stencil.
    layout->setClippingType(Layout::ClippingType::SCISSOR);
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(nullptr, layout->stencil());
    layout->setClippingType(Layout::ClippingType::STENCIL);
    EXPECT_NE(nullptr, layout->stencil());
    layout->setClippingEnabled(false);
    EXPECT_EQ(nullptr, layout->stencil());
}

TEST_F(Layouts, ClippingRectangleIsCutToTheClippingLayoutsAbove)
{
    struct Case
    {
        const char* name;
        Rect child; // position and size inside the middle node
        bool middleIsLayout;
        bool middleClips;
        Vec2 childAnchor;
        Rect expected;
    };
    // The outer layout clips to (100, 100, 200, 100); the middle node stands at its origin.
    const Case cases[] = {
        {"inside", {10, 10, 50, 50}, true, false, {0, 0}, {110, 110, 50, 50}},
        {"half out to the upper right", {150, 50, 100, 100}, true, false, {0, 0}, {250, 150, 50, 50}},
        {"half out to the lower left", {-50, -50, 100, 100}, true, false, {0, 0}, {100, 100, 50, 50}},
        {"wholly out to the right", {300, 0, 100, 50}, true, false, {0, 0}, {400, 100, 0, 50}},
        {"wholly out above", {0, 150, 50, 30}, true, false, {0, 0}, {100, 250, 50, 0}},
        {"a node that is not a layout ends the search",
         {150, 50, 100, 100},
         false,
         false,
         {0, 0},
         {250, 150, 100, 100}},
        {"the nearer clipping layout wins", {-20, -20, 100, 100}, true, true, {0, 0}, {100, 100, 60, 60}},
        {"the box is where the anchor puts it", {100, 50, 40, 20}, true, false, {0.5f, 0.5f}, {180, 140, 40, 20}},
    };
    // Outer covers x 100 to 300 and y 100 to 200 in the world. For the upper-right case the child
    // spans (250, 150) to (350, 250) and is cut to (250, 150, 50, 50). A child wholly to the right
    // keeps its origin x 400 but gets width 0. A clipping middle cuts first with its box (100,
    // 100) to (160, 160). With anchor 0.5 the 40 x 20 box at (100, 50) starts at (80, 40), which
    // is (180, 140) in the world.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* outer = makeClipping(root, Rect(100, 100, 200, 100));
        // The middle is either another scissor layout at the outer's origin, clipping only when
        // middleClips is set, or a plain node added by hand.
        Node* middle = c.middleIsLayout ? static_cast<Node*>(makeClipping(outer, Rect(0, 0, 60, 60), c.middleClips))
                                        : Node::create();
        if (!c.middleIsLayout) {
            outer->addChild(middle);
        }
        Layout* inner = makeClipping(middle, c.child);
        inner->setAnchorPoint(c.childAnchor);
        EXPECT_RECT(c.expected, inner->getClippingRect());
        // Clears the tree so each case starts from a fresh outer layout.
        root->removeAllChildren();
    }
}

TEST_F(Layouts, ClippingRectangleNeverUsesAParentThatLeftOrStoppedClipping)
{
    Layout* first = nullptr;
    Layout* inner = nullptr;
    {
        // Only the tree holds the first parent once this pool is drained.
        engine::AutoreleasePool pool;
        first = makeClipping(root, Rect(0, 0, 50, 50));
        // inner's extra retain keeps it alive while it is out of the tree below.
        inner = makeClipping(first, Rect(10, 10, 100, 100));
        inner->retain();
    }
    // first cuts inner's box (10, 10) to (110, 110) down to (10, 10) to (50, 50), a 40 x 40
    // rectangle.
    EXPECT_RECT(Rect(10, 10, 40, 40), inner->getClippingRect());

    // The parent stops clipping: the rectangle is no longer cut.
    first->setClippingEnabled(false);
    EXPECT_RECT(Rect(10, 10, 100, 100), inner->getClippingRect());
    first->setClippingEnabled(true);
    EXPECT_RECT(Rect(10, 10, 40, 40), inner->getClippingRect());

    // The inner layout moves to another parent, and the first parent is destroyed.
    inner->removeFromParent();
    // With the pool drained, root held the last reference to first, so this removal destroys it;
    // the check below then shows inner's rectangle comes from its new parent alone.
    root->removeChild(first);
    Layout* second = makeClipping(root, Rect(0, 0, 30, 200));
    second->addChild(inner);
    // Releasing after the re-add balances the earlier retain, leaving the new parent to hold
    // inner.
    inner->release();
    inner->setContentSize(Size(100, 90));
    // Inner now spans (10, 10) to (110, 100); second covers x 0 to 30 and y 0 to 200, leaving (10,
    // 10, 20, 90).
    EXPECT_RECT(Rect(10, 10, 20, 90), inner->getClippingRect());
}

} // namespace
