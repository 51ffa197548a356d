/*
 * Checks where the linear and relative layout managers put a layout's children after a forced
 * layout pass. Each test builds a layout through the fixture, which retains it until teardown,
 * adds widgets carrying linear or relative layout parameters, runs forceDoLayout and compares each
 * widget's position with a hand-computed one. Table-driven cases cover stacking order, gravity,
 * margins, scale and z order for the vertical and horizontal managers. Further cases cover
 * alignment against the parent or a named sibling, chains, cycles and missing names for the
 * relative manager.
 */
#include "engine/scene/Node.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include "engine/ui/UiExpect.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <vector>

using engine::Node;
using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;
using engine::ui::RelativeLayoutParameter;
using engine::ui::Widget;
using Gravity = engine::ui::LinearLayoutParameter::LinearGravity;
using Align = engine::ui::RelativeLayoutParameter::RelativeAlign;

namespace {

class LayoutManagers : public testsupport::DirectorStage
{
protected:
    // Releases every layout made by makeLayout before the base stage is torn down, balancing the
    // retain taken there.
    void TearDown() override
    {
        for (Layout* layout : layouts) {
            layout->release();
        }
        DirectorStage::TearDown();
    }

    // Creates a layout of the given type and size, retains it and records it in layouts so
    // TearDown can release it; the layout is never added to a scene, so this retain is what keeps
    // it for the whole test.
    Layout* makeLayout(Layout::Type type, Size size)
    {
        Layout* layout = Layout::create();
        layout->retain();
        layouts.push_back(layout);
        layout->setLayoutType(type);
        layout->setContentSize(size);
        return layout;
    }

    // Content adaptation is switched off before sizing, and the anchor defaults to the bottom-left
    // corner, so the expected positions below are the child's lower-left corner unless a case
    // picks another anchor.
    static Widget* makeWidget(Size size, Vec2 anchor = Vec2(0.0f, 0.0f))
    {
        Widget* widget = Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(size);
        widget->setAnchorPoint(anchor);
        return widget;
    }

    // Layouts retained by makeLayout, released in TearDown.
    std::vector<Layout*> layouts;
};

// One row of a linear case: the child's unscaled size, anchor, gravity, margin (left, top, right,
// bottom), uniform scale and expected position after layout.
struct LinearChild
{
    Size size;
    Vec2 anchor;
    Gravity gravity;
    Margin margin;
    float scale;
    Vec2 expected;
};

TEST_F(LayoutManagers, VerticalStacksFromTheTopWithGravityAcrossAndMargins)
{
    struct Case
    {
        const char* name;
        Size layoutSize;
        std::vector<LinearChild> children;
    };
    // Scaled by 2, the first 10 x 20 child counts as 20 x 40, so its middle anchor lands at (10,
    // 100 - 40 + 20 = 80) and the next edge is 60. In the 30-high layout nothing is clamped: 30 -
    // 20 = 10, then 10 - 20 = -10.
    const Vec2 bottomLeft(0.0f, 0.0f);
    // Middle-anchored 50 x 20 children in a 200-wide layout: centred gives x = 100, right gives
    // 200 - 50 + 25 = 175, and every other gravity, the vertical ones included, leaves x = 25. A
    // left margin of 3 still shifts a right-aligned child to 178. Each child sits 20 lower than
    // the last: 290, 270, down to 170.
    const Vec2 middle(0.5f, 0.5f);
    // First case traced: the top edge starts at the height 100, the 20-high child sits at 100 - 20
    // = 80 and the 30-high one at 80 - 30 = 50. A top margin 5 gives 80 - 5 - 30 = 45. A bottom
    // margin 4 lowers the next edge to 80 - 4 = 76, so a 10-high child follows at 66.
    const Case cases[] = {
        {"two children 20 and 30 high",
         {100, 100},
         {{{10, 20}, bottomLeft, Gravity::NONE, {}, 1, {0, 80}},
          {{10, 30}, bottomLeft, Gravity::NONE, {}, 1, {0, 50}}}},
        {"top margin on the second moves it and the next edge",
         {100, 100},
         {{{10, 20}, bottomLeft, Gravity::NONE, {}, 1, {0, 80}},
          {{10, 30}, bottomLeft, Gravity::NONE, {0, 5, 0, 0}, 1, {0, 45}},
          {{10, 10}, bottomLeft, Gravity::NONE, {}, 1, {0, 35}}}},
        {"bottom margin lowers the next edge; right margin unused",
         {100, 100},
         {{{10, 20}, bottomLeft, Gravity::NONE, {0, 0, 7, 4}, 1, {0, 80}},
          {{10, 10}, bottomLeft, Gravity::NONE, {}, 1, {0, 66}}}},
        {"gravities across a vertical layout",
         {200, 300},
         {{{50, 20}, middle, Gravity::CENTER_HORIZONTAL, {}, 1, {100, 290}},
          {{50, 20}, middle, Gravity::RIGHT, {}, 1, {175, 270}},
          {{50, 20}, middle, Gravity::NONE, {}, 1, {25, 250}},
          {{50, 20}, middle, Gravity::TOP, {}, 1, {25, 230}},
          {{50, 20}, middle, Gravity::BOTTOM, {}, 1, {25, 210}},
          {{50, 20}, middle, Gravity::CENTER_VERTICAL, {}, 1, {25, 190}},
          {{50, 20}, middle, Gravity::RIGHT, {3, 0, 0, 0}, 1, {178, 170}}}},
        {"scaled child uses its scaled size",
         {100, 100},
         {{{10, 20}, middle, Gravity::NONE, {}, 2, {10, 80}}, {{10, 10}, bottomLeft, Gravity::NONE, {}, 1, {0, 50}}}},
        {"children below the bottom edge keep going",
         {100, 30},
         {{{10, 20}, bottomLeft, Gravity::NONE, {}, 1, {0, 10}},
          {{10, 20}, bottomLeft, Gravity::NONE, {}, 1, {0, -10}}}},
    };
    // Each case gets a fresh layout; widgets are kept in insertion order so they line up with
    // c.children when checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* layout = makeLayout(Layout::Type::VERTICAL, c.layoutSize);
        std::vector<Widget*> widgets;
        for (const LinearChild& child : c.children) {
            Widget* widget = makeWidget(child.size, child.anchor);
            widget->setScale(child.scale);
            // Each child gets its own linear parameter carrying the case's gravity and margin.
            auto* parameter = LinearLayoutParameter::create();
            parameter->setGravity(child.gravity);
            parameter->setMargin(child.margin);
            widget->setLayoutParameter(parameter);
            layout->addChild(widget);
            widgets.push_back(widget);
        }
        // Layout runs once, after every child is in place, so each expectation reflects the whole
        // list.
        layout->forceDoLayout();
        for (size_t i = 0; i < widgets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_VEC2(c.children[i].expected, widgets[i]->getPosition());
        }
    }
}

TEST_F(LayoutManagers, HorizontalLinesUpFromTheLeftWithGravityAcrossAndMargins)
{
    struct Case
    {
        const char* name;
        Size layoutSize;
        std::vector<LinearChild> children;
    };
    // Scaled by 2, the first child counts as 40 x 20: x = 20, y = 40 - 20 + 10 = 30, and the next
    // child starts at x = 40.
    const Vec2 bottomLeft(0.0f, 0.0f);
    // Margin case with middle anchors: x = left 5 + half width 10 = 15 and y = 40 - top 2 - 10 + 5
    // = 33. The next edge is 5 + 20 + 7 = 32. The bottom-gravity child gets x = 32 + 1 + 10 = 43
    // and y = 0 - top 3 + 5 = 2. The last starts at 32 + 1 + 20 = 53, so x = 63, and y = 15 + 5 =
    // 20.
    const Vec2 middle(0.5f, 0.5f);
    // In the 40-high layout a bottom-left-anchored 10 x 10 child sits at the top, y = 40 - 10 =
    // 30, unless its gravity is bottom (y = 0) or vertical centre (y = (40 - 10) / 2 = 15). The
    // horizontal gravities act like none, and x advances by 10 per child.
    const Case cases[] = {
        {"gravities across a horizontal layout 40 high",
         {300, 40},
         {{{10, 10}, bottomLeft, Gravity::NONE, {}, 1, {0, 30}},
          {{10, 10}, bottomLeft, Gravity::BOTTOM, {}, 1, {10, 0}},
          {{10, 10}, bottomLeft, Gravity::CENTER_VERTICAL, {}, 1, {20, 15}},
          {{10, 10}, bottomLeft, Gravity::LEFT, {}, 1, {30, 30}},
          {{10, 10}, bottomLeft, Gravity::TOP, {}, 1, {40, 30}},
          {{10, 10}, bottomLeft, Gravity::CENTER_HORIZONTAL, {}, 1, {50, 30}}}},
        {"margins: left and right widen the gaps, top lowers whatever the gravity",
         {300, 40},
         {{{20, 10}, middle, Gravity::NONE, {5, 2, 7, 9}, 1, {15, 33}},
          {{20, 10}, middle, Gravity::BOTTOM, {1, 3, 0, 0}, 1, {43, 2}},
          {{20, 10}, middle, Gravity::CENTER_VERTICAL, {}, 1, {63, 20}}}},
        {"scaled child uses its scaled size",
         {300, 40},
         {{{20, 10}, middle, Gravity::NONE, {}, 2, {20, 30}}, {{10, 10}, bottomLeft, Gravity::NONE, {}, 1, {40, 30}}}},
    };
    // Same build-and-check loop as the vertical test, with a horizontal layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout* layout = makeLayout(Layout::Type::HORIZONTAL, c.layoutSize);
        std::vector<Widget*> widgets;
        for (const LinearChild& child : c.children) {
            Widget* widget = makeWidget(child.size, child.anchor);
            widget->setScale(child.scale);
            auto* parameter = LinearLayoutParameter::create();
            parameter->setGravity(child.gravity);
            parameter->setMargin(child.margin);
            widget->setLayoutParameter(parameter);
            layout->addChild(widget);
            widgets.push_back(widget);
        }
        layout->forceDoLayout();
        for (size_t i = 0; i < widgets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_VEC2(c.children[i].expected, widgets[i]->getPosition());
        }
    }
}

TEST_F(LayoutManagers, LinearLayoutsSkipPlainNodesAndPlaceInDrawingOrder)
{
    // Z orders 0, 1 and 5 are given against the add order, so the results show the z-0 widget
    // placed first. The plain node, 50 x 50 and between them in z, takes no space and keeps its
    // own position.
    for (Layout::Type type : {Layout::Type::VERTICAL, Layout::Type::HORIZONTAL}) {
        // The enum is cast to int so the trace can print it.
        SCOPED_TRACE(static_cast<int>(type));
        Layout* layout = makeLayout(type, Size(100, 100));
        Widget* last = makeWidget(Size(10, 10));
        Widget* first = makeWidget(Size(10, 10));
        Node* plain = Node::create();
        plain->setContentSize(Size(50, 50));
        plain->setPosition(Vec2(7, 7));
        layout->addChild(last, 5);
        layout->addChild(plain, 1);
        layout->addChild(first, 0);
        layout->forceDoLayout();
        EXPECT_VEC2(Vec2(7, 7), plain->getPosition());
        if (type == Layout::Type::VERTICAL) {
            // Vertical: first at 100 - 10 = 90, last directly below at 80.
            EXPECT_VEC2(Vec2(0, 90), first->getPosition());
            EXPECT_VEC2(Vec2(0, 80), last->getPosition());
        } else {
            // Horizontal: both at the top, y = 90, with last to the right of first at x = 10.
            EXPECT_VEC2(Vec2(0, 90), first->getPosition());
            EXPECT_VEC2(Vec2(10, 90), last->getPosition());
        }
    }
}

TEST_F(LayoutManagers, RelativePlacesAgainstTheParentOrASiblingInLaterPasses)
{
    // Layout 200 x 100. The sibling S (40 x 20, anchor 0) sits in the centre: left 80, right 120, bottom 40, top 60.
    // The child C (10 x 6, anchor 0.5, margins left 1, top 2, right 3, bottom 4) comes first in the list, so every
    // placement against S waits for the second pass.
    struct Case
    {
        int align;
        Vec2 expected;
    };
    // Worked entries: (6, 95) is x = left margin 1 + half width 5 and y = 100 - top margin 2 -
    // half height 3. (86, 67) lines up with S's left edge, 80 + 1 + 5, and sits above its top, 60
    // + bottom margin 4 + 3. (72, 55) lies left of S at 80 - right margin 3 - 5, level with its
    // top at 60 - 2 - 3.
    const Case cases[] = {
        {0, {6, 95}},    {1, {6, 95}},   {2, {100, 95}},  {3, {192, 95}},  {4, {6, 50}},    {5, {100, 50}},
        {6, {192, 50}},  {7, {6, 7}},    {8, {100, 7}},   {9, {192, 7}},   {10, {86, 67}},  {11, {100, 67}},
        {12, {112, 67}}, {13, {72, 55}}, {14, {72, 50}},  {15, {72, 47}},  {16, {126, 55}}, {17, {126, 50}},
        {18, {126, 47}}, {19, {86, 35}}, {20, {100, 35}}, {21, {112, 35}}, {22, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        Layout* layout = makeLayout(Layout::Type::RELATIVE, Size(200, 100));
        Widget* child = makeWidget(Size(10, 6), Vec2(0.5f, 0.5f));
        // Starts far outside the layout, so a position the manager never set would show as (-50,
        // -50).
        child->setPosition(Vec2(-50, -50));
        auto* childParameter = RelativeLayoutParameter::create();
        // The table's integers are cast straight to the alignment enum, so the rows follow the
        // enum's declaration order.
        childParameter->setAlign(static_cast<Align>(c.align));
        childParameter->setRelativeToWidgetName("S");
        childParameter->setMargin(Margin(1, 2, 3, 4));
        child->setLayoutParameter(childParameter);
        Widget* sibling = makeWidget(Size(40, 20));
        auto* siblingParameter = RelativeLayoutParameter::create();
        siblingParameter->setAlign(Align::CENTER_IN_PARENT);
        siblingParameter->setRelativeName("S");
        sibling->setLayoutParameter(siblingParameter);
        layout->addChild(child);
        layout->addChild(sibling);
        layout->forceDoLayout();
        // S ends centred whatever the child does: (200 - 40) / 2 = 80 and (100 - 20) / 2 = 40.
        EXPECT_VEC2(Vec2(80, 40), sibling->getPosition());
        EXPECT_VEC2(c.expected, child->getPosition());
    }
}

TEST_F(LayoutManagers, RelativeChainsCyclesAndMissingSiblings)
{
    Layout* layout = makeLayout(Layout::Type::RELATIVE, Size(200, 100));
    // Each widget starts at (-1, -1) and is added in call order, so any widget the manager leaves
    // alone keeps that telltale position.
    auto add = [&](const char* name, const char* relativeTo, Align align, Size size, Margin margin = Margin()) {
        Widget* widget = makeWidget(size);
        widget->setPosition(Vec2(-1, -1));
        auto* parameter = RelativeLayoutParameter::create();
        parameter->setAlign(align);
        parameter->setRelativeName(name);
        parameter->setRelativeToWidgetName(relativeTo);
        parameter->setMargin(margin);
        widget->setLayoutParameter(parameter);
        layout->addChild(widget);
        return widget;
    };
    // A chain listed against its order: c right of b, b right of a, a at the bottom left.
    Widget* c = add("c", "b", Align::LOCATION_RIGHT_OF_BOTTOMALIGN, Size(10, 10));
    Widget* b = add("b", "a", Align::LOCATION_RIGHT_OF_BOTTOMALIGN, Size(20, 10));
    Widget* a = add("a", "", Align::PARENT_LEFT_BOTTOM, Size(30, 10));
    // Two widgets placed against each other are never placed.
    Widget* x = add("x", "y", Align::LOCATION_ABOVE_CENTER, Size(5, 5));
    Widget* y = add("y", "x", Align::LOCATION_BELOW_CENTER, Size(5, 5));
    // Against a name nobody carries: the origin plus the bottom margin.
    Widget* lost = add("lost", "nobody", Align::LOCATION_ABOVE_CENTER, Size(8, 8), Margin(1, 2, 3, 4));
    // A plain node is not a widget: the manager never touches it.
    Node* plain = Node::create();
    plain->setPosition(Vec2(3, 3));
    layout->addChild(plain);

    layout->forceDoLayout();
    // Chain traced: a (30 wide) at the origin, b at 0 + 30 = 30 and c at 30 + 20 = 50, all
    // bottom-aligned at y = 0, although c was added first.
    EXPECT_VEC2(Vec2(0, 0), a->getPosition());
    EXPECT_VEC2(Vec2(30, 0), b->getPosition());
    EXPECT_VEC2(Vec2(50, 0), c->getPosition());
    // The cycle leaves both at their starting (-1, -1).
    EXPECT_VEC2(Vec2(-1, -1), x->getPosition());
    EXPECT_VEC2(Vec2(-1, -1), y->getPosition());
    EXPECT_VEC2(Vec2(0, 4), lost->getPosition());
    EXPECT_VEC2(Vec2(3, 3), plain->getPosition());

    // A second pass starts afresh: moving a moves the chain.
    auto* aParameter = dynamic_cast<RelativeLayoutParameter*>(a->getLayoutParameter());
    aParameter->setAlign(Align::PARENT_TOP_LEFT);
    layout->forceDoLayout();
    // a now sits at the top, 100 - 10 = 90, and b and c, bottom-aligned to their left neighbours,
    // follow it to y = 90.
    EXPECT_VEC2(Vec2(0, 90), a->getPosition());
    EXPECT_VEC2(Vec2(30, 90), b->getPosition());
    EXPECT_VEC2(Vec2(50, 90), c->getPosition());
}

} // namespace
