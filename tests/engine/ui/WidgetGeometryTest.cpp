// Sizes and positions relative to the parent, flips, layout parameters and clones of widgets.
#include "UiExpect.h"
#include "WidgetStage.h"

#include "engine/scene/Node.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/LayoutParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::LayoutParameter;
using engine::ui::LinearLayoutParameter;
using engine::ui::RelativeLayoutParameter;
using engine::ui::Widget;
using uitest::JournalWidget;

using WidgetGeometry = uitest::WidgetStage;

// A bare widget has no separate renderer, so getVirtualRenderer returns the widget itself.
TEST_F(WidgetGeometry, CreatedWidgetIgnoresItsSizeAndIsCentred)
{
    Widget* widget = Widget::create();
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ("Widget", widget->getDescription());
    EXPECT_TRUE(widget->isIgnoreContentAdaptWithSize());
    EXPECT_VEC2(Vec2(0.5f, 0.5f), widget->getAnchorPoint());
    EXPECT_EQ(Widget::BrightStyle::NORMAL, widget->getBrightStyle());
    EXPECT_FALSE(widget->isTouchEnabled());
    EXPECT_TRUE(widget->isFocusEnabled());
    EXPECT_TRUE(widget->isPropagateTouchEvents());
    EXPECT_EQ(widget, widget->getVirtualRenderer());
}

// 50.0f + 1e-7f rounds to exactly 50.0f, because float spacing near 50 is about 4e-6, so the first
// call sets an identical size and journals nothing; 60 journals one change and becomes the custom
// size.
TEST_F(WidgetGeometry, UnchangedSizeDoesNotCountAsAChange)
{
    JournalWidget* widget = JournalWidget::make(&events, "w", Size(100.0f, 50.0f));
    events.clear();
    widget->setContentSize(Size(100.0f, 50.0f + 1e-7f));
    EXPECT_TRUE(events.empty());
    widget->setContentSize(Size(100.0f, 60.0f));
    EXPECT_THAT(events, testing::ElementsAre("w: size changed"));
    EXPECT_SIZE(Size(100.0f, 60.0f), widget->getCustomSize());
}

// The parent is 400 × 200, the size fractions (0.5, 0.25) and the position fractions (0.5, 0.5),
// so entering gives 200 × 50 at (200, 100); at 800 × 400 the same fractions give 400 × 100 at
// (400, 200).
TEST_F(WidgetGeometry, PercentSizesAndPositionsFollowTheParent)
{
    JournalWidget* parent = JournalWidget::make(&events, "parent", Size(400.0f, 200.0f));
    JournalWidget* child = JournalWidget::make(&events, "child", Size(10.0f, 10.0f), Vec2(40.0f, 20.0f));
    parent->addChild(child);
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setPositionType(Widget::PositionType::PERCENT);

    // Before it runs: the percent size applies the custom size, the percent position is only stored.
    child->setSizePercent(Vec2(0.5f, 0.25f));
    child->setPositionPercent(Vec2(0.5f, 0.5f));
    EXPECT_SIZE(Size(10.0f, 10.0f), child->getContentSize());
    EXPECT_VEC2(Vec2(40.0f, 20.0f), child->getPosition());

    // Entering applies both.
    scene->addChild(parent);
    EXPECT_SIZE(Size(200.0f, 50.0f), child->getContentSize());
    EXPECT_VEC2(Vec2(200.0f, 100.0f), child->getPosition());

    // The parent grows: the child follows.
    parent->setContentSize(Size(800.0f, 400.0f));
    EXPECT_SIZE(Size(400.0f, 100.0f), child->getContentSize());
    EXPECT_VEC2(Vec2(400.0f, 200.0f), child->getPosition());

    // Absolute settings while running record the fractions.
    child->setPosition(Vec2(200.0f, 100.0f));
    // Against the 800 × 400 parent, (200, 100) is (0.25, 0.25) and a size of 80 × 40 is (0.1,
    // 0.1).
    EXPECT_VEC2(Vec2(0.25f, 0.25f), child->getPositionPercent());
    child->setContentSize(Size(80.0f, 40.0f));
    EXPECT_VEC2(Vec2(0.1f, 0.1f), child->getSizePercent());

    // A parent without area gives zero fractions, never a division by zero.
    child->setSizeType(Widget::SizeType::ABSOLUTE);
    // Both types go back to absolute first, so the child keeps 80 × 40 when the parent shrinks.
    child->setPositionType(Widget::PositionType::ABSOLUTE);
    parent->setContentSize(Size(0.0f, 400.0f));
    // At width 0 both position fractions become zero even though the height is 400, while the size
    // fraction is worked out per axis: 0 for the width and 40 / 400 = 0.1 for the height.
    EXPECT_VEC2(Vec2::ZERO, child->getPositionPercent());
    EXPECT_VEC2(Vec2(0.0f, 0.1f), child->getSizePercent());
    EXPECT_SIZE(Size(80.0f, 40.0f), child->getContentSize());
}

// With the layout component on, the fractions are held by the component found under "__ui_layout".
// Because the parent is already running, the 0.5 size fraction applies at once, so 400 × 200 gives
// 200 × 100. Changing the position or size type switches the matching component settings.
TEST_F(WidgetGeometry, PercentsGoThroughTheLayoutComponentWhenItIsInUse)
{
    JournalWidget* parent = JournalWidget::make(&events, "parent", Size(400.0f, 200.0f));
    scene->addChild(parent);
    JournalWidget* child = JournalWidget::make(&events, "child", Size(10.0f, 10.0f));
    parent->addChild(child);
    child->setLayoutComponentEnabled(true);
    child->setSizePercent(Vec2(0.5f, 0.5f));
    child->setPositionPercent(Vec2(0.25f, 0.75f));

    auto* component = dynamic_cast<engine::ui::LayoutComponent*>(child->getComponent("__ui_layout"));
    ASSERT_NE(nullptr, component);
    EXPECT_TRUE(component->getUsingPercentContentSize());
    EXPECT_SIZE(Size(200.0f, 100.0f), child->getContentSize());
    EXPECT_VEC2(Vec2(0.5f, 0.5f), child->getSizePercent());
    EXPECT_VEC2(Vec2(0.25f, 0.75f), child->getPositionPercent());

    child->setPositionType(Widget::PositionType::PERCENT);
    EXPECT_TRUE(component->isPositionPercentXEnabled());
    EXPECT_TRUE(component->isPositionPercentYEnabled());
    child->setSizeType(Widget::SizeType::ABSOLUTE);
    EXPECT_FALSE(component->getUsingPercentContentSize());
}

// getScaleX and getScale report the scale without the flip, while Node::getScaleX holds the signed
// value. Flipping an already flipped widget leaves -2, not +2, and a scale set while flipped is
// stored negated, so 4 becomes -4; unflipping restores 4 and 3.
TEST_F(WidgetGeometry, FlipsKeepTheScaleCallersSee)
{
    Widget* widget = Widget::create();
    widget->setScale(2.0f, 3.0f);
    widget->setFlippedX(true);
    EXPECT_FLOAT_EQ(2.0f, widget->getScaleX());
    EXPECT_FLOAT_EQ(-2.0f, widget->Node::getScaleX());
    widget->setFlippedX(true);
    EXPECT_FLOAT_EQ(-2.0f, widget->Node::getScaleX());
    widget->setScaleX(4.0f);
    EXPECT_FLOAT_EQ(-4.0f, widget->Node::getScaleX());
    EXPECT_FLOAT_EQ(4.0f, widget->getScale());

    widget->setFlippedY(true);
    EXPECT_FLOAT_EQ(3.0f, widget->getScaleY());
    EXPECT_FLOAT_EQ(-3.0f, widget->Node::getScaleY());
    widget->setFlippedX(false);
    widget->setFlippedY(false);
    EXPECT_FLOAT_EQ(4.0f, widget->Node::getScaleX());
    EXPECT_FLOAT_EQ(3.0f, widget->Node::getScaleY());
}

// Setting a parameter makes it the current one, and nullptr leaves the current one unchanged; a
// second linear parameter replaces the first, which the widget then lets go.
TEST_F(WidgetGeometry, LayoutParametersAreKeptOnePerKind)
{
    Widget* widget = Widget::create();
    EXPECT_EQ(nullptr, widget->getLayoutParameter());
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    RelativeLayoutParameter* relative = RelativeLayoutParameter::create();
    widget->setLayoutParameter(linear);
    widget->setLayoutParameter(relative);
    EXPECT_EQ(relative, widget->getLayoutParameter());
    widget->setLayoutParameter(nullptr);
    EXPECT_EQ(relative, widget->getLayoutParameter());
    LinearLayoutParameter* second = LinearLayoutParameter::create();
    widget->setLayoutParameter(second);
    EXPECT_EQ(second, widget->getLayoutParameter());
    EXPECT_EQ(1u, linear->getReferenceCount()); // only the pool holds it once it was replaced
}

TEST_F(WidgetGeometry, CloneCopiesEveryPropertyAndOnlyWidgetChildren)
{
    JournalWidget* model = JournalWidget::make(&events, "model", Size(120.0f, 80.0f), Vec2(30.0f, 40.0f));
    model->setEnabled(false);
    model->setVisible(false);
    model->setTouchEnabled(true);
    model->setLocalZOrder(7);
    model->setTag(42);
    model->setActionTag(9);
    model->setSizeType(Widget::SizeType::PERCENT);
    model->setSizePercent(Vec2(0.3f, 0.4f));
    model->setPositionType(Widget::PositionType::PERCENT);
    model->setPositionPercent(Vec2(0.6f, 0.7f));
    model->setAnchorPoint(Vec2(0.25f, 0.75f));
    model->setScale(2.0f, 3.0f);
    model->setRotation(15.0f);
    model->setRotationSkewX(20.0f);
    model->setRotationSkewY(25.0f);
    model->setFlippedX(true);
    model->setFlippedY(true);
    model->setColor(engine::Color3B(10, 20, 30));
    model->setOpacity(99);
    model->setCascadeColorEnabled(true);
    model->setCascadeOpacityEnabled(true);
    model->setFocusEnabled(false);
    model->setPropagateTouchEvents(false);
    int clicks = 0;
    int touches = 0;
    model->addClickEventListener([&clicks](engine::Ref*) { ++clicks; });
    model->addTouchEventListener([&touches](engine::Ref*, Widget::TouchEventType) { ++touches; });
    LinearLayoutParameter* linear = LinearLayoutParameter::create();
    linear->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
    model->setLayoutParameter(RelativeLayoutParameter::create());
    // Setting the linear parameter last makes it the current one that the clone is checked
    // against.
    model->setLayoutParameter(linear);
    model->addChild(JournalWidget::make(&events, "widget child"));
    // The plain Node child is not cloned, so the copy ends up with one child.
    model->addChild(engine::Node::create());

    Widget* copy = model->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(nullptr, dynamic_cast<JournalWidget*>(copy));
    EXPECT_FALSE(copy->isEnabled());
    // Disabling the model also makes it not bright, and the copy shows the same.
    EXPECT_FALSE(copy->isBright());
    EXPECT_FALSE(copy->isVisible());
    EXPECT_TRUE(copy->isTouchEnabled());
    EXPECT_TRUE(copy->isSwallowTouches());
    EXPECT_EQ(7, copy->getLocalZOrder());
    EXPECT_EQ(42, copy->getTag());
    EXPECT_EQ("model", copy->getName());
    EXPECT_EQ(9, copy->getActionTag());
    EXPECT_FALSE(copy->isIgnoreContentAdaptWithSize());
    EXPECT_SIZE(model->getContentSize(), copy->getContentSize());
    EXPECT_SIZE(model->getCustomSize(), copy->getCustomSize());
    EXPECT_EQ(Widget::SizeType::PERCENT, copy->getSizeType());
    EXPECT_VEC2(Vec2(0.3f, 0.4f), copy->getSizePercent());
    EXPECT_EQ(Widget::PositionType::PERCENT, copy->getPositionType());
    EXPECT_VEC2(Vec2(0.6f, 0.7f), copy->getPositionPercent());
    EXPECT_VEC2(model->getPosition(), copy->getPosition());
    EXPECT_VEC2(Vec2(0.25f, 0.75f), copy->getAnchorPoint());
    EXPECT_FLOAT_EQ(2.0f, copy->getScaleX());
    EXPECT_FLOAT_EQ(3.0f, copy->getScaleY());
    // The signed Node scale of -2 shows that the flip travels with the clone.
    EXPECT_FLOAT_EQ(-2.0f, copy->Node::getScaleX());
    EXPECT_FLOAT_EQ(20.0f, copy->getRotationSkewX());
    EXPECT_FLOAT_EQ(25.0f, copy->getRotationSkewY());
    EXPECT_TRUE(copy->isFlippedX());
    EXPECT_TRUE(copy->isFlippedY());
    EXPECT_EQ(engine::Color3B(10, 20, 30), copy->getColor());
    EXPECT_EQ(99, copy->getOpacity());
    EXPECT_TRUE(copy->isCascadeColorEnabled());
    EXPECT_TRUE(copy->isCascadeOpacityEnabled());
    EXPECT_FALSE(copy->isFocusEnabled());
    EXPECT_FALSE(copy->isPropagateTouchEvents());

    // The current parameter is a clone of the model's current one; the other kind is cloned too.
    auto* copiedLinear = dynamic_cast<LinearLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(nullptr, copiedLinear);
    EXPECT_NE(linear, copiedLinear);
    EXPECT_EQ(LinearLayoutParameter::LinearGravity::RIGHT, copiedLinear->getGravity());

    // Only the widget child is cloned.
    ASSERT_EQ(1u, copy->getChildrenCount());
    EXPECT_EQ("widget child", copy->getChildren().at(0)->getName());
    // The cloned child is a new object, not the model's child shared.
    EXPECT_NE(model->getChildren().at(0), copy->getChildren().at(0));

    // Touch and click callbacks come along, the widget-event callback does not: pressed, the copy calls the
    // model's callbacks.
    copy->setSizeType(Widget::SizeType::ABSOLUTE);
    // The copy is reset to an enabled, visible, unflipped 100 × 100 box with its corner at (100,
    // 100), so a press at (150, 150) lands inside it.
    copy->setPositionType(Widget::PositionType::ABSOLUTE);
    copy->setEnabled(true);
    copy->setVisible(true);
    copy->setPosition(Vec2(100.0f, 100.0f));
    copy->setAnchorPoint(Vec2::ZERO);
    copy->setScale(1.0f);
    copy->setRotation(0.0f);
    copy->setFlippedX(false);
    copy->setFlippedY(false);
    scene->addChild(copy);
    copy->setContentSize(Size(100.0f, 100.0f));
    press(Vec2(150.0f, 150.0f));
    release(Vec2(150.0f, 150.0f));
    // The counters live in the test and are captured by reference in the model's lambdas, so one
    // click and two touch events, for the press and the release, show that the copy calls the
    // model's callbacks.
    EXPECT_EQ(1, clicks);
    EXPECT_EQ(2, touches);
}

} // namespace
