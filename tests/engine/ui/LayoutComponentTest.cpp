/*
 * Tests of LayoutComponent, which is bound to a node and places and sizes it relative to its
 * parent's content size. Before each test the fixture keeps a retained parent with one owner child
 * and binds a component to that owner. Tests set edges, fractions and margins, then resize the
 * parent and call refreshLayout, checking the owner's position and size. Several checks show
 * options that clear each other. The last test shows refresh reaching descendant components only
 * while Helper's layout system is active.
 */
#include "engine/ui/LayoutComponent.h"
#include "engine/scene/Node.h"
#include "engine/ui/Helper.h"

#include "engine/ui/UiExpect.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

using engine::Node;
using engine::Size;
using engine::Vec2;
using engine::ui::LayoutComponent;
using HEdge = engine::ui::LayoutComponent::HorizontalEdge;
using VEdge = engine::ui::LayoutComponent::VerticalEdge;

namespace {

class LayoutComponents : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        parent = Node::create();
        // The retain here is balanced by the release in TearDown; the owner and component live as
        // long as the parent holds them.
        parent->retain();
        owner = Node::create();
        parent->addChild(owner);
        // Binding can return nullptr, and the assert stops the test before any use of it.
        component = LayoutComponent::bindLayoutComponent(owner);
        ASSERT_NE(nullptr, component);
    }

    void TearDown() override
    {
        parent->release();
        DirectorStage::TearDown();
    }

    Node* parent = nullptr;
    Node* owner = nullptr;
    LayoutComponent* component = nullptr;
};

// A second bind returns the same component, stored under "__ui_layout". A null owner gives
// nullptr.
TEST_F(LayoutComponents, BindsOnceUnderItsName)
{
    EXPECT_EQ(component, owner->getComponent("__ui_layout"));
    EXPECT_EQ(component, LayoutComponent::bindLayoutComponent(owner));
    EXPECT_EQ(owner, component->getOwner());
    EXPECT_EQ(parent, component->getOwnerParent());
    EXPECT_EQ(nullptr, LayoutComponent::bindLayoutComponent(nullptr));
}

// Recorded values: fraction x = 50/400 = 0.125, left = 50 − 0.5·100 = 0, right = 400 − (0 + 100) =
// 300. Vertically, bottom = 100 − 0.5·40 = 80 and top = 200 − (80 + 40) = 80.
TEST_F(LayoutComponents, PositionRecordsFractionAndMarginsThatRefreshAppliesByEdge)
{
    // Owner 100 wide, anchor 0.5, at x 50 in a parent 400 wide; the parent then grows to 800.
    parent->setContentSize(Size(400, 200));
    owner->setContentSize(Size(100, 40));
    owner->setAnchorPoint(Vec2(0.5f, 0.5f));
    component->setPosition(Vec2(50, 100));
    EXPECT_FLOAT_EQ(0.125f, component->getPositionPercentX());
    EXPECT_FLOAT_EQ(0.5f, component->getPositionPercentY());
    EXPECT_FLOAT_EQ(0.0f, component->getLeftMargin());
    EXPECT_FLOAT_EQ(300.0f, component->getRightMargin());
    EXPECT_FLOAT_EQ(80.0f, component->getBottomMargin());
    EXPECT_FLOAT_EQ(80.0f, component->getTopMargin());

    struct Case
    {
        const char* name;
        HEdge edge;
        bool percentX;
        bool percentOnly;
        float x;
    };
    // After the parent grows to 800: the fraction gives 0.125·800 = 100; the left edge keeps
    // margin 0, so x stays 50. The right edge keeps margin 300, so the box ends at 500 and x =
    // 450. The centre edge uses the fraction, giving 100. With percent-only on, the right edge
    // leaves x at 50.
    const Case cases[] = {
        {"none, fraction on", HEdge::None, true, false, 100.0f},
        {"none, fraction off", HEdge::None, false, false, 50.0f},
        {"left", HEdge::Left, false, false, 50.0f},
        {"right", HEdge::Right, false, false, 800.0f - (300.0f + 50.0f)},
        {"centre", HEdge::Center, false, false, 100.0f},
        {"right, percent only", HEdge::Right, false, true, 50.0f},
        {"none, fraction on, percent only", HEdge::None, true, true, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from parent width 400 and x 50 before its options are set and the
        // parent grows to 800.
        parent->setContentSize(Size(400, 200));
        owner->setPosition(Vec2(50, 100));
        component->setHorizontalEdge(c.edge);
        component->setPositionPercentXEnabled(c.percentX);
        component->setPercentOnlyEnabled(c.percentOnly);
        parent->setContentSize(Size(800, 200));
        component->refreshLayout();
        EXPECT_FLOAT_EQ(c.x, owner->getPositionX());
        EXPECT_FLOAT_EQ(100.0f, owner->getPositionY()) << "the vertical edge is none and no fraction is in use";
        EXPECT_FLOAT_EQ(100.0f, owner->getContentSize().width);
    }

    // Switching the fraction on clears the edge, and an edge clears the fraction.
    component->setHorizontalEdge(HEdge::Right);
    component->setPositionPercentXEnabled(true);
    EXPECT_EQ(HEdge::None, component->getHorizontalEdge());
    component->setVerticalEdge(VEdge::Top);
    component->setPositionPercentYEnabled(true);
    component->setVerticalEdge(VEdge::Bottom);
    EXPECT_FALSE(component->isPositionPercentYEnabled());
}

// Start: anchor 0.25, width 40, x 10, percent width 0.5. A percent or stretch width without a
// centre edge becomes 0.5·400 = 200. x is then left + 0.25·200 = 80, or 400 − 20 − 0.75·200 = 230
// on the right edge. A centred stretch is 400 − 10 − 30 = 360, so x = 10 + 0.25·360 = 100. In a
// parent of 15, margins of 10 + 10 clamp the width to 0.
TEST_F(LayoutComponents, SizeRulesOfPercentAndStretch)
{
    struct Case
    {
        const char* name;
        HEdge edge;
        bool percent, stretch;
        float left, right; // margins
        float parentWidth;
        float width, x; // expected after refresh, anchor 0.25
    };
    const Case cases[] = {
        {"none, percent", HEdge::None, true, false, 0, 0, 400, 200, 10},
        {"none, stretch takes the fraction and the left margin", HEdge::None, false, true, 30, 0, 400, 200, 30 + 50},
        {"left, percent", HEdge::Left, true, false, 30, 0, 400, 200, 30 + 50},
        {"right, stretch", HEdge::Right, false, true, 0, 20, 400, 200, 400 - (20 + 150)},
        {"centre, stretch between margins", HEdge::Center, false, true, 10, 30, 400, 360, 10 + 90},
        {"centre, stretch never negative", HEdge::Center, false, true, 10, 10, 15, 0, 10},
        {"centre, percent uses the position fraction", HEdge::Center, true, false, 0, 0, 400, 200, 400 * 0.025f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent->setContentSize(Size(200, 100));
        owner->setAnchorPoint(Vec2(0.25f, 0.0f));
        owner->setContentSize(Size(40, 20));
        owner->setPosition(Vec2(10, 0));
        component->setHorizontalEdge(HEdge::None);
        component->setPositionPercentXEnabled(false);
        component->setPositionPercentX(0.025f); // stored only: no fraction or centre edge in use yet
        component->setPercentWidthEnabled(false);
        component->setStretchWidthEnabled(false);
        component->setPercentWidth(0.5f);
        component->setHorizontalEdge(c.edge);
        component->setPercentWidthEnabled(c.percent);
        component->setStretchWidthEnabled(c.stretch);
        component->setLeftMargin(c.left);
        component->setRightMargin(c.right);
        parent->setContentSize(Size(c.parentWidth, 100));
        component->refreshLayout();
        EXPECT_FLOAT_EQ(c.width, owner->getContentSize().width);
        EXPECT_FLOAT_EQ(c.x, owner->getPositionX());
    }

    // Percent width and stretch width exclude each other.
    component->setStretchWidthEnabled(true);
    component->setPercentWidthEnabled(true);
    EXPECT_FALSE(component->isStretchWidthEnabled());
    component->setStretchWidthEnabled(true);
    EXPECT_FALSE(component->isPercentWidthEnabled());
    // Enabling percent content size leaves stretch height off.
    component->setUsingPercentContentSize(true);
    EXPECT_TRUE(component->getUsingPercentContentSize());
    EXPECT_FALSE(component->isStretchHeightEnabled());
}

// Fractions set while their mode is off are only stored. Once enabled, 0.25·400 = 100 wide and
// 0.5·200 = 100 tall, leaving right margin 300 and top margin 100.
TEST_F(LayoutComponents, FractionsApplyAtOnceWhenInUse)
{
    parent->setContentSize(Size(400, 200));
    owner->setContentSize(Size(100, 50));
    component->setPercentWidth(0.5f);
    EXPECT_FLOAT_EQ(100.0f, owner->getContentSize().width) << "stored only while percent width is off";
    component->setPercentContentSize(Vec2(0.25f, 0.5f));
    component->setUsingPercentContentSize(true);
    component->setPercentContentSize(Vec2(0.25f, 0.5f));
    EXPECT_SIZE(Size(100, 100), owner->getContentSize());
    EXPECT_FLOAT_EQ(300.0f, component->getRightMargin());
    EXPECT_FLOAT_EQ(100.0f, component->getTopMargin());

    // With the centre edge, the y fraction applies at once: 0.75·200 = 150.
    component->setVerticalEdge(VEdge::Center);
    component->setPositionPercentY(0.75f);
    EXPECT_FLOAT_EQ(150.0f, owner->getPositionY());

    // setSize records fractions: 200/400 = 0.5 and 20/200 = 0.1. Later single-axis sets give
    // 40/400 = 0.1 and 50/200 = 0.25.
    component->setSize(Size(200, 20));
    EXPECT_SIZE(Size(200, 20), owner->getContentSize());
    EXPECT_FLOAT_EQ(0.5f, component->getPercentWidth());
    EXPECT_FLOAT_EQ(0.1f, component->getPercentHeight());
    component->setSizeWidth(40);
    EXPECT_FLOAT_EQ(0.1f, component->getPercentWidth());
    component->setSizeHeight(50);
    EXPECT_FLOAT_EQ(0.25f, component->getPercentHeight());
}

// A zero-sized parent records fractions of 0 instead of dividing by it.
TEST_F(LayoutComponents, ParentOfZeroSizeRecordsZeroFractions)
{
    parent->setContentSize(Size(0, 0));
    owner->setContentSize(Size(10, 10));
    component->setPositionPercentXEnabled(true);
    component->setVerticalEdge(VEdge::Bottom);
    component->setPosition(Vec2(30, 40));
    EXPECT_FLOAT_EQ(0.0f, component->getPositionPercentX());
    EXPECT_FLOAT_EQ(0.0f, component->getPositionPercentY());
    // x is a fraction in use; y is pinned to an edge.
    EXPECT_VEC2(Vec2(0, 40), owner->getPosition());

    // Percent width and bottom-edge stretch height both yield 0 in a zero parent. A centre edge
    // keeps the requested height, 60.
    component->setPercentWidthEnabled(true);
    component->setStretchHeightEnabled(true);
    component->setSize(Size(50, 60));
    EXPECT_SIZE(Size(0, 0), owner->getContentSize());
    component->setVerticalEdge(VEdge::Center);
    component->setSize(Size(50, 60));
    // A centred stretch keeps its height.
    EXPECT_SIZE(Size(0, 60), owner->getContentSize());
}

// The anchor moves to 0.5, so the position shifts by half the 100×40 size, from (50, 60) to (100,
// 80), while the box's origin stays at (50, 60).
TEST_F(LayoutComponents, AnchorChangeKeepsTheBoxInPlace)
{
    parent->setContentSize(Size(400, 200));
    owner->setContentSize(Size(100, 40));
    owner->setPosition(Vec2(50, 60));
    component->setAnchorPosition(Vec2(0.5f, 0.5f));
    EXPECT_VEC2(Vec2(100, 80), owner->getPosition());
    EXPECT_VEC2(Vec2(50, 60), owner->getBoundingBox().origin);
    EXPECT_VEC2(Vec2(0.5f, 0.5f), component->getAnchorPosition());
}

// The first three checks show the widths already set at bind time: 0.5·400 = 200, then 100, then
// 50.
TEST_F(LayoutComponents, RefreshWalksDownTheTreeWhileTheLayoutSystemIsActive)
{
    // owner (percent width 0.5) > child (stretch, right edge) > grandchild (percent width 0.5).
    parent->setContentSize(Size(400, 100));
    component->setPercentWidthEnabled(true);
    component->setPercentWidth(0.5f);
    Node* child = Node::create();
    owner->addChild(child);
    LayoutComponent* childComponent = LayoutComponent::bindLayoutComponent(child);
    childComponent->setPercentWidthEnabled(true);
    childComponent->setPercentWidth(0.5f);
    Node* plain = Node::create(); // no component: it and its subtree are left alone
    owner->addChild(plain);
    Node* grandchild = Node::create();
    child->addChild(grandchild);
    LayoutComponent* grandchildComponent = LayoutComponent::bindLayoutComponent(grandchild);
    grandchildComponent->setPercentWidthEnabled(true);
    grandchildComponent->setPercentWidth(0.5f);
    EXPECT_FLOAT_EQ(200.0f, owner->getContentSize().width);
    EXPECT_FLOAT_EQ(100.0f, child->getContentSize().width);
    EXPECT_FLOAT_EQ(50.0f, grandchild->getContentSize().width);

    parent->setContentSize(Size(800, 100));
    // While the system is off, refresh resizes only the owner (to 400), and doLayout leaves the
    // child as well.
    engine::ui::Helper::changeLayoutSystemActiveState(false);
    component->refreshLayout();
    EXPECT_FLOAT_EQ(400.0f, owner->getContentSize().width);
    EXPECT_FLOAT_EQ(100.0f, child->getContentSize().width) << "children are left while the system is off";
    engine::ui::Helper::doLayout(owner);
    EXPECT_FLOAT_EQ(100.0f, child->getContentSize().width);

    // Once active, refresh cascades: child 0.5·400 = 200 and grandchild 0.5·200 = 100.
    engine::ui::Helper::changeLayoutSystemActiveState(true);
    component->refreshLayout();
    EXPECT_FLOAT_EQ(200.0f, child->getContentSize().width);
    EXPECT_FLOAT_EQ(100.0f, grandchild->getContentSize().width);

    // An inactive component changes nothing, and neither does one whose owner has no parent.
    component->setActiveEnabled(false);
    parent->setContentSize(Size(100, 100));
    component->refreshLayout();
    EXPECT_FLOAT_EQ(400.0f, owner->getContentSize().width);
    component->setActiveEnabled(true);
    // The retain keeps the owner alive after removeFromParent; the release at the end balances it.
    owner->retain();
    owner->removeFromParent();
    component->refreshLayout();
    EXPECT_FLOAT_EQ(400.0f, owner->getContentSize().width);
    owner->release();
}

} // namespace
