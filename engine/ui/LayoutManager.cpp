/*
 * Positions a layout's children in one of three ways; each manager comes from a factory that
 * autoreleases it. The vertical pass stacks children downward from the top edge. The horizontal
 * pass stacks widgets rightward from the left edge. In both, each child starts at the previous
 * child's edge plus margin, and its cross-axis position comes from its gravity. The relative pass
 * collects the widgets and clears their placed flags, then repeats passes. In each pass, every
 * unplaced widget gets a base position from its align, against the parent or an already placed
 * named sibling, and then a margin shift. The current widget, the sibling's parameter and the
 * position being built are shared through members and cleared when the layout ends.
 */
#include "engine/ui/LayoutManager.h"

#include "engine/scene/Node.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include <new>

namespace engine::ui {

namespace {

// Calls autorelease on a successful allocation. A null result from a failed nothrow new passes
// through unchanged, so create() can return null.
template <class T> T* autoreleased(T* made)
{
    if (made != nullptr) {
        made->autorelease();
    }
    return made;
}

// Yields null for a node that does not implement the parameter protocol or whose parameter is not
// linear. The vertical pass skips such nodes, so they keep their position and take no space in the
// stack.
LinearLayoutParameter* linearParameterOf(Node* node)
{
    auto* protocol = dynamic_cast<LayoutParameterProtocol*>(node);
    return protocol != nullptr ? dynamic_cast<LinearLayoutParameter*>(protocol->getLayoutParameter()) : nullptr;
}

// The widget must be non-null. The result is null when the widget has no parameter or a
// non-relative one.
RelativeLayoutParameter* relativeParameterOf(Widget* widget)
{
    return dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
}

} // namespace

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create()
{
    return autoreleased(new (std::nothrow) LinearVerticalLayoutManager());
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Size layoutSize = layout->getLayoutContentSize();
    // Held for the pass: a position change may run code that changes the children.
    const Vector<Node*> elements = layout->getLayoutElements();
    // The boundary starts at the layout's top edge and moves down as each child is placed.
    float topBoundary = layoutSize.height;
    for (Node* child : elements) {
        LinearLayoutParameter* parameter = linearParameterOf(child);
        if (parameter == nullptr) {
            continue;
        }
        const Vec2 anchor = child->getAnchorPoint();
        const Size size = child->getBoundingBox().size;
        float x;
        // Gravity sets only the horizontal position; any value other than RIGHT or
        // CENTER_HORIZONTAL places the left edge at zero. For example, with layout width 200,
        // child width 40 and anchor 0.5, RIGHT gives 200 - 20 = 180, so the right edge lands on
        // 200.
        switch (parameter->getGravity()) {
        case LinearLayoutParameter::LinearGravity::RIGHT:
            x = layoutSize.width - (1.0f - anchor.x) * size.width;
            break;
        case LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL:
            x = layoutSize.width * 0.5f - (0.5f - anchor.x) * size.width;
            break;
        default:
            x = anchor.x * size.width;
            break;
        }
        // Puts the child's top edge on the boundary. For example, with boundary 100, height 20 and
        // anchor 0.5, y = 90, and after a top margin of 5, y = 85.
        float y = topBoundary - (1.0f - anchor.y) * size.height;
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        child->setPosition(x, y);
        // Reads the position back after setting it and drops to the child's bottom edge minus its
        // bottom margin. Continuing the example with a bottom margin of 3: 85 - 10 - 3 = 72
        // becomes the next child's top.
        topBoundary =
            child->getPosition().y - child->getAnchorPoint().y * child->getBoundingBox().size.height - margin.bottom;
    }
}

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create()
{
    return autoreleased(new (std::nothrow) LinearHorizontalLayoutManager());
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Size layoutSize = layout->getLayoutContentSize();
    const Vector<Node*> elements = layout->getLayoutElements();
    float leftBoundary = 0.0f;
    for (Node* child : elements) {
        // Unlike the vertical pass, only widgets take part here, because the next boundary comes
        // from the widget's right edge.
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget == nullptr) {
            continue;
        }
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
        if (parameter == nullptr) {
            continue;
        }
        const Vec2 anchor = widget->getAnchorPoint();
        const Size size = widget->getBoundingBox().size;
        float x = leftBoundary + anchor.x * size.width;
        float y;
        // Gravity sets only the vertical position, and any value other than BOTTOM or
        // CENTER_VERTICAL places the top edge on the layout's top.
        switch (parameter->getGravity()) {
        case LinearLayoutParameter::LinearGravity::BOTTOM:
            y = anchor.y * size.height;
            break;
        case LinearLayoutParameter::LinearGravity::CENTER_VERTICAL:
            y = layoutSize.height * 0.5f - (0.5f - anchor.y) * size.height;
            break;
        default:
            y = layoutSize.height - (1.0f - anchor.y) * size.height;
            break;
        }
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        widget->setPosition(Vec2(x, y));
        // The next widget's left edge is this widget's right edge plus its right margin.
        leftBoundary = widget->getRightBoundary() + margin.right;
    }
}

RelativeLayoutManager* RelativeLayoutManager::create()
{
    return autoreleased(new (std::nothrow) RelativeLayoutManager());
}

// Every widget is counted, including those without a relative parameter. This makes the number of
// outer passes in doLayout equal the number of widgets.
Vector<Widget*> RelativeLayoutManager::getAllWidgets(LayoutProtocol* layout)
{
    const Vector<Node*> elements = layout->getLayoutElements();
    Vector<Widget*> widgets;
    for (Node* child : elements) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget == nullptr) {
            continue;
        }
        if (RelativeLayoutParameter* parameter = relativeParameterOf(widget)) {
            // Clears flags left from an earlier layout; otherwise doLayout would skip widgets
            // already placed last time.
            parameter->_put = false;
        }
        ++_unlayoutChildCount;
        widgets.pushBack(widget);
    }
    return widgets;
}

// The widget must have a relative parameter; doLayout checks this before calling. The first
// sibling in list order whose relative name matches wins, and an empty target name means no
// sibling. Finding a match also stores the sibling's parameter in _relativeWidgetLP, which the
// caller reads next.
Widget* RelativeLayoutManager::getRelativeWidget(Widget* widget)
{
    RelativeLayoutParameter* parameter = relativeParameterOf(widget);
    const std::string& name = parameter->getRelativeToWidgetName();
    if (name.empty()) {
        return nullptr;
    }
    for (Widget* sibling : _widgetChildren) {
        RelativeLayoutParameter* siblingParameter = relativeParameterOf(sibling);
        if (siblingParameter != nullptr && siblingParameter->getRelativeName() == name) {
            _relativeWidgetLP = siblingParameter;
            return sibling;
        }
    }
    return nullptr;
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout)
{
    _widgetChildren = getAllWidgets(layout);
    // Each pass places every widget whose sibling is already placed. For example, if A is placed
    // against B and B against the parent, with A listed first, pass one places B and pass two
    // places A. A widget whose sibling is never placed stays where it was.
    while (_unlayoutChildCount > 0) {
        // A copy: the list stays whole while positions change.
        const Vector<Widget*> widgets = _widgetChildren;
        for (Widget* widget : widgets) {
            _widget = widget;
            RelativeLayoutParameter* parameter = relativeParameterOf(widget);
            if (parameter == nullptr || parameter->_put) {
                continue;
            }
            // The sibling has no position yet, so the widget stays unplaced and is retried in a
            // later pass.
            if (!calculateFinalPositionWithRelativeWidget(layout)) {
                continue;
            }
            calculateFinalPositionWithRelativeAlign();
            widget->setPosition(Vec2(_finalPositionX, _finalPositionY));
            // Marks the widget as placed, so later passes skip it and widgets placed against it
            // can proceed.
            parameter->_put = true;
        }
        --_unlayoutChildCount;
    }
    // Drops the widget list and pointers so the manager holds no references between layouts.
    _widgetChildren.clear();
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
}

bool RelativeLayoutManager::calculateFinalPositionWithRelativeWidget(LayoutProtocol* layout)
{
    using Align = RelativeLayoutParameter::RelativeAlign;
    const Vec2 anchor = _widget->getAnchorPoint();
    const Size size = _widget->getBoundingBox().size;
    const float w = size.width;
    const float h = size.height;
    const Size layoutSize = layout->getLayoutContentSize();
    const float lw = layoutSize.width;
    const float lh = layoutSize.height;
    // The position is reset here because the margin step adds to it. A location align with no
    // named sibling returns early and keeps this origin.
    _finalPositionX = 0.0f;
    _finalPositionY = 0.0f;

    Widget* relativeWidget = getRelativeWidget(_widget);
    const Align align = relativeParameterOf(_widget)->getAlign();
    // The range test depends on the location aligns lying contiguously from
    // LOCATION_ABOVE_LEFTALIGN to LOCATION_BELOW_RIGHTALIGN in the enum. Parent aligns never wait
    // for a sibling.
    const int alignValue = static_cast<int>(align);
    if (alignValue >= static_cast<int>(Align::LOCATION_ABOVE_LEFTALIGN) &&
        alignValue <= static_cast<int>(Align::LOCATION_BELOW_RIGHTALIGN)) {
        if (relativeWidget == nullptr) {
            return true;
        }
        if (_relativeWidgetLP != nullptr && !_relativeWidgetLP->_put) {
            return false;
        }
    }
    float sl = 0.0f;
    float sr = 0.0f;
    float sb = 0.0f;
    float st = 0.0f;
    float sw = 0.0f;
    float sh = 0.0f;
    if (relativeWidget != nullptr) {
        sl = relativeWidget->getLeftBoundary();
        sr = relativeWidget->getRightBoundary();
        sb = relativeWidget->getBottomBoundary();
        st = relativeWidget->getTopBoundary();
        const Size siblingSize = relativeWidget->getBoundingBox().size;
        sw = siblingSize.width;
        sh = siblingSize.height;
    }

    float& x = _finalPositionX;
    float& y = _finalPositionY;
    const float left = anchor.x * w;
    // Centres the box on the layout's middle whatever the anchor. For example, with lw = 200, w =
    // 40 and anchor 0, centreX = 100 - 20 = 80, so the box spans 80 to 120.
    const float centreX = lw * 0.5f - (0.5f - anchor.x) * w;
    const float right = lw - (1.0f - anchor.x) * w;
    const float top = lh - (1.0f - anchor.y) * h;
    const float centreY = lh * 0.5f - (0.5f - anchor.y) * h;
    const float bottom = anchor.y * h;
    switch (align) {
    case Align::NONE:
    case Align::PARENT_TOP_LEFT:
        x = left;
        y = top;
        break;
    case Align::PARENT_TOP_CENTER_HORIZONTAL:
        x = centreX;
        y = top;
        break;
    case Align::PARENT_TOP_RIGHT:
        x = right;
        y = top;
        break;
    case Align::PARENT_LEFT_CENTER_VERTICAL:
        x = left;
        y = centreY;
        break;
    case Align::CENTER_IN_PARENT:
        x = centreX;
        y = centreY;
        break;
    case Align::PARENT_RIGHT_CENTER_VERTICAL:
        x = right;
        y = centreY;
        break;
    case Align::PARENT_LEFT_BOTTOM:
        x = left;
        y = bottom;
        break;
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
        x = centreX;
        y = bottom;
        break;
    case Align::PARENT_RIGHT_BOTTOM:
        x = right;
        y = bottom;
        break;
    case Align::LOCATION_ABOVE_LEFTALIGN:
        x = sl + anchor.x * w;
        // Sits the widget's bottom edge on the sibling's top. For example, with st = 100, h = 20
        // and anchor 0.5, y = 110.
        y = st + anchor.y * h;
        break;
    case Align::LOCATION_ABOVE_CENTER:
        x = sl + sw * 0.5f + anchor.x * w - w * 0.5f;
        y = st + anchor.y * h;
        break;
    case Align::LOCATION_ABOVE_RIGHTALIGN:
        x = sr - (1.0f - anchor.x) * w;
        y = st + anchor.y * h;
        break;
    case Align::LOCATION_LEFT_OF_TOPALIGN:
        // Puts the widget's right edge on the sibling's left. For example, with sl = 50, w = 40
        // and anchor 0.5, x = 30.
        x = sl - (1.0f - anchor.x) * w;
        y = st - (1.0f - anchor.y) * h;
        break;
    case Align::LOCATION_LEFT_OF_CENTER:
        x = sl - (1.0f - anchor.x) * w;
        y = sb + sh * 0.5f + anchor.y * h - h * 0.5f;
        break;
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
        x = sl - (1.0f - anchor.x) * w;
        y = sb + anchor.y * h;
        break;
    case Align::LOCATION_RIGHT_OF_TOPALIGN:
        x = sr + anchor.x * w;
        y = st - (1.0f - anchor.y) * h;
        break;
    case Align::LOCATION_RIGHT_OF_CENTER:
        x = sr + anchor.x * w;
        y = sb + sh * 0.5f + anchor.y * h - h * 0.5f;
        break;
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
        x = sr + anchor.x * w;
        y = sb + anchor.y * h;
        break;
    case Align::LOCATION_BELOW_LEFTALIGN:
        x = sl + anchor.x * w;
        y = sb - (1.0f - anchor.y) * h;
        break;
    case Align::LOCATION_BELOW_CENTER:
        x = sl + sw * 0.5f + anchor.x * w - w * 0.5f;
        y = sb - (1.0f - anchor.y) * h;
        break;
    case Align::LOCATION_BELOW_RIGHTALIGN:
        x = sr - (1.0f - anchor.x) * w;
        y = sb - (1.0f - anchor.y) * h;
        break;
    default:
        break;
    }
    return true;
}

// Runs only after the base position is set. It shifts only along the sides an align pins: left or
// bottom margins are added, and top or right margins are subtracted, so the shift moves away from
// the parent edge or sibling. A centred axis gets no margin.
void RelativeLayoutManager::calculateFinalPositionWithRelativeAlign()
{
    using Align = RelativeLayoutParameter::RelativeAlign;
    RelativeLayoutParameter* parameter = relativeParameterOf(_widget);
    const Margin& margin = parameter->getMargin();
    switch (parameter->getAlign()) {
    case Align::NONE:
    case Align::PARENT_TOP_LEFT:
    case Align::LOCATION_RIGHT_OF_TOPALIGN:
    case Align::LOCATION_BELOW_LEFTALIGN:
        _finalPositionX += margin.left;
        _finalPositionY -= margin.top;
        break;
    case Align::PARENT_TOP_CENTER_HORIZONTAL:
    case Align::LOCATION_BELOW_CENTER:
        _finalPositionY -= margin.top;
        break;
    case Align::PARENT_TOP_RIGHT:
    case Align::LOCATION_LEFT_OF_TOPALIGN:
    case Align::LOCATION_BELOW_RIGHTALIGN:
        _finalPositionX -= margin.right;
        _finalPositionY -= margin.top;
        break;
    case Align::PARENT_LEFT_CENTER_VERTICAL:
    case Align::LOCATION_RIGHT_OF_CENTER:
        _finalPositionX += margin.left;
        break;
    case Align::PARENT_RIGHT_CENTER_VERTICAL:
    case Align::LOCATION_LEFT_OF_CENTER:
        _finalPositionX -= margin.right;
        break;
    case Align::PARENT_LEFT_BOTTOM:
    case Align::LOCATION_ABOVE_LEFTALIGN:
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
        _finalPositionX += margin.left;
        _finalPositionY += margin.bottom;
        break;
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
    case Align::LOCATION_ABOVE_CENTER:
        _finalPositionY += margin.bottom;
        break;
    case Align::PARENT_RIGHT_BOTTOM:
    case Align::LOCATION_ABOVE_RIGHTALIGN:
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
        _finalPositionX -= margin.right;
        _finalPositionY += margin.bottom;
        break;
    default:
        break;
    }
}

} // namespace engine::ui
