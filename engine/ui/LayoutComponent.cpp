/*
 * Keeps an owner node's position and size tied to its parent's content size through fractions,
 * edge margins and stretch flags. Setters write the owner's position or size, then record the
 * matching fraction of the parent and the distances from the owner's box to each parent edge. Flag
 * setters switch each axis between percent, edge and stretch modes, some of which exclude each
 * other. refreshLayout reads the recorded values back against the parent's current size, writes
 * the owner, then hands it to Helper::doLayout. With no owner or no parent, setters fall back to
 * plain writes or do nothing.
 */
#include "engine/ui/LayoutComponent.h"

#include "engine/scene/Node.h"
#include "engine/ui/Helper.h"

#include <algorithm>
#include <new>

namespace engine::ui {

LayoutComponent::LayoutComponent()
{
    // The name is the key bindLayoutComponent looks the component up by on a node.
    _name = COMPONENT_NAME;
}

LayoutComponent* LayoutComponent::create()
{
    // nothrow new gives null instead of throwing; null and a failed init both end in the delete
    // below, which is a no-op on null.
    auto* component = new (std::nothrow) LayoutComponent();
    if (component != nullptr && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    // A component stored under this name that is not a LayoutComponent casts to null, so a new one
    // is made and added.
    if (auto* existing = dynamic_cast<LayoutComponent*>(node->getComponent(COMPONENT_NAME))) {
        return existing;
    }
    LayoutComponent* component = create();
    if (component == nullptr) {
        return nullptr;
    }
    node->addComponent(component);
    return component;
}

bool LayoutComponent::init()
{
    return true;
}

Node* LayoutComponent::getOwnerParent()
{
    // Null both without an owner and for an owner that has no parent; every relative computation
    // below needs this parent.
    return _owner != nullptr ? _owner->getParent() : nullptr;
}

Vec2 LayoutComponent::getPosition() const
{
    return _owner != nullptr ? _owner->getPosition() : Vec2();
}

Vec2 LayoutComponent::getAnchorPosition() const
{
    return _owner != nullptr ? _owner->getAnchorPoint() : Vec2();
}

Size LayoutComponent::getSize() const
{
    return _owner != nullptr ? _owner->getContentSize() : Size();
}

float LayoutComponent::getSizeWidth() const
{
    return getSize().width;
}

float LayoutComponent::getSizeHeight() const
{
    return getSize().height;
}

void LayoutComponent::refreshHorizontalMargin()
{
    Node* parent = getOwnerParent();
    if (parent == nullptr) {
        return;
    }
    const Vec2& position = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    const Size& parentSize = parent->getContentSize();
    // Margins are edge distances inside the parent. Example: x 100, anchor 0.5, width 40 puts the
    // left side at 80, so left margin 80; in a parent 300 wide the right margin is 300 - (100 +
    // 20) = 180.
    _leftMargin = position.x - anchor.x * size.width;
    _rightMargin = parentSize.width - (position.x + (1.0f - anchor.x) * size.width);
}

void LayoutComponent::refreshVerticalMargin()
{
    Node* parent = getOwnerParent();
    if (parent == nullptr) {
        return;
    }
    const Vec2& position = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    const Size& parentSize = parent->getContentSize();
    // Bottom margin runs from the parent's bottom, top margin from the parent's top, mirroring the
    // horizontal case.
    _bottomMargin = position.y - anchor.y * size.height;
    _topMargin = parentSize.height - (position.y + (1.0f - anchor.y) * size.height);
}

void LayoutComponent::setPosition(const Vec2& position)
{
    if (_owner == nullptr) {
        return;
    }
    Node* parent = getOwnerParent();
    if (parent == nullptr) {
        _owner->setPosition(position);
        return;
    }
    // Example: parent width 200 and x 50 record a fraction of 0.25. A zero-width parent records 0,
    // and in percent or centre mode x is forced to 0, which is where refreshLayout would put it (0
    // times any fraction).
    Vec2 p = position;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f) {
        _positionPercentX = p.x / parentSize.width;
    } else {
        _positionPercentX = 0.0f;
        if (_usingPositionPercentX || _horizontalEdge == HorizontalEdge::Center) {
            p.x = 0.0f;
        }
    }
    if (parentSize.height != 0.0f) {
        _positionPercentY = p.y / parentSize.height;
    } else {
        _positionPercentY = 0.0f;
        if (_usingPositionPercentY || _verticalEdge == VerticalEdge::Center) {
            p.y = 0.0f;
        }
    }
    _owner->setPosition(p);
    // Margins are taken from the new position so edge modes keep it on the next refresh.
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

void LayoutComponent::setAnchorPosition(const Vec2& anchor)
{
    if (_owner == nullptr) {
        return;
    }
    // The anchor change moves the box; the difference of the box origins moves it back. For an
    // untransformed box with origin at position minus anchor times size: width 100, anchor 0 to
    // 0.5, x 10 gives origins 10 and -40, so x becomes 60.
    const Vec2 oldOrigin = _owner->getBoundingBox().origin;
    _owner->setAnchorPoint(anchor);
    const Vec2 newOrigin = _owner->getBoundingBox().origin;
    // Going through setPosition also records the fractions and margins for the new position.
    setPosition(_owner->getPosition() + oldOrigin - newOrigin);
}

void LayoutComponent::setPositionPercentXEnabled(bool enabled)
{
    _usingPositionPercentX = enabled;
    // Percent position and an edge exclude each other on an axis; disabling leaves the edge
    // untouched.
    if (enabled) {
        _horizontalEdge = HorizontalEdge::None;
    }
}

void LayoutComponent::setPositionPercentX(float percent)
{
    _positionPercentX = percent;
    Node* parent = getOwnerParent();
    // The fraction is always stored but applied only in percent or centre mode; a parent is found
    // only when there is an owner, so _owner is set here.
    if ((_usingPositionPercentX || _horizontalEdge == HorizontalEdge::Center) && parent != nullptr) {
        _owner->setPositionX(parent->getContentSize().width * percent);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPositionPercentYEnabled(bool enabled)
{
    _usingPositionPercentY = enabled;
    if (enabled) {
        _verticalEdge = VerticalEdge::None;
    }
}

void LayoutComponent::setPositionPercentY(float percent)
{
    _positionPercentY = percent;
    Node* parent = getOwnerParent();
    if ((_usingPositionPercentY || _verticalEdge == VerticalEdge::Center) && parent != nullptr) {
        _owner->setPositionY(parent->getContentSize().height * percent);
        refreshVerticalMargin();
    }
}

void LayoutComponent::setHorizontalEdge(HorizontalEdge edge)
{
    // Only records the edge; the owner moves on the next refreshLayout.
    _horizontalEdge = edge;
    if (edge != HorizontalEdge::None) {
        _usingPositionPercentX = false;
    }
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge)
{
    _verticalEdge = edge;
    if (edge != VerticalEdge::None) {
        _usingPositionPercentY = false;
    }
}

void LayoutComponent::setSize(const Size& size)
{
    if (_owner == nullptr) {
        return;
    }
    Node* parent = getOwnerParent();
    if (parent == nullptr) {
        _owner->setContentSize(size);
        return;
    }
    Size s = size;
    const Size& parentSize = parent->getContentSize();
    if (parentSize.width != 0.0f) {
        _percentWidth = s.width / parentSize.width;
    } else {
        _percentWidth = 0.0f;
        // Zero-width parent: refreshLayout would make a percent or non-centred stretch width
        // parent width times fraction, which is 0, so the width is set to that now; centred
        // stretch measures from margins instead and keeps it.
        if (_usingPercentWidth || (_usingStretchWidth && _horizontalEdge != HorizontalEdge::Center)) {
            s.width = 0.0f;
        }
    }
    if (parentSize.height != 0.0f) {
        _percentHeight = s.height / parentSize.height;
    } else {
        _percentHeight = 0.0f;
        if (_usingPercentHeight || (_usingStretchHeight && _verticalEdge != VerticalEdge::Center)) {
            s.height = 0.0f;
        }
    }
    _owner->setContentSize(s);
    refreshHorizontalMargin();
    refreshVerticalMargin();
}

void LayoutComponent::setSizeWidth(float width)
{
    if (_owner == nullptr) {
        return;
    }
    Size s = _owner->getContentSize();
    s.width = width;
    // Unlike setSize, only percent mode zeroes the width for a zero-width parent, and only the
    // horizontal margins are refreshed.
    if (Node* parent = getOwnerParent()) {
        const float parentWidth = parent->getContentSize().width;
        if (parentWidth != 0.0f) {
            _percentWidth = width / parentWidth;
        } else {
            _percentWidth = 0.0f;
            if (_usingPercentWidth) {
                s.width = 0.0f;
            }
        }
        _owner->setContentSize(s);
        refreshHorizontalMargin();
    } else {
        _owner->setContentSize(s);
    }
}

void LayoutComponent::setSizeHeight(float height)
{
    if (_owner == nullptr) {
        return;
    }
    Size s = _owner->getContentSize();
    s.height = height;
    if (Node* parent = getOwnerParent()) {
        const float parentHeight = parent->getContentSize().height;
        if (parentHeight != 0.0f) {
            _percentHeight = height / parentHeight;
        } else {
            _percentHeight = 0.0f;
            if (_usingPercentHeight) {
                s.height = 0.0f;
            }
        }
        _owner->setContentSize(s);
        refreshVerticalMargin();
    } else {
        _owner->setContentSize(s);
    }
}

void LayoutComponent::setUsingPercentContentSize(bool enabled)
{
    // Each call also clears stretch on its axis.
    setPercentWidthEnabled(enabled);
    setPercentHeightEnabled(enabled);
}

void LayoutComponent::setPercentContentSize(const Vec2& percent)
{
    // x is the width fraction and y the height fraction.
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

void LayoutComponent::setPercentWidthEnabled(bool enabled)
{
    _usingPercentWidth = enabled;
    if (enabled) {
        _usingStretchWidth = false;
    }
}

void LayoutComponent::setPercentWidth(float percent)
{
    _percentWidth = percent;
    Node* parent = getOwnerParent();
    // Example: parent width 400 and fraction 0.25 set the width to 100; outside percent mode the
    // fraction only waits for a refresh.
    if (_usingPercentWidth && parent != nullptr) {
        Size s = _owner->getContentSize();
        s.width = parent->getContentSize().width * percent;
        _owner->setContentSize(s);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPercentHeightEnabled(bool enabled)
{
    _usingPercentHeight = enabled;
    if (enabled) {
        _usingStretchHeight = false;
    }
}

void LayoutComponent::setPercentHeight(float percent)
{
    _percentHeight = percent;
    Node* parent = getOwnerParent();
    if (_usingPercentHeight && parent != nullptr) {
        Size s = _owner->getContentSize();
        s.height = parent->getContentSize().height * percent;
        _owner->setContentSize(s);
        refreshVerticalMargin();
    }
}

void LayoutComponent::setStretchWidthEnabled(bool enabled)
{
    // Stretch and percent size exclude each other per axis, yet both read _percentWidth when
    // refreshLayout sizes the owner.
    _usingStretchWidth = enabled;
    if (enabled) {
        _usingPercentWidth = false;
    }
}

void LayoutComponent::setStretchHeightEnabled(bool enabled)
{
    _usingStretchHeight = enabled;
    if (enabled) {
        _usingPercentHeight = false;
    }
}

void LayoutComponent::refreshLayout()
{
    // An inactive component leaves the owner as it is.
    if (!_actived) {
        return;
    }
    Node* parent = getOwnerParent();
    if (parent == nullptr) {
        return;
    }
    const Size& parentSize = parent->getContentSize();
    const Vec2& anchor = _owner->getAnchorPoint();
    Size size = _owner->getContentSize();
    Vec2 position = _owner->getPosition();

    // With percent-only set, Left, Right and Center change nothing and None skips stretch, so only
    // percent position and size still apply.
    switch (_horizontalEdge) {
    case HorizontalEdge::None:
        if (_usingStretchWidth && !_isPercentOnly) {
            size.width = parentSize.width * _percentWidth;
            position.x = _leftMargin + anchor.x * size.width;
        } else {
            if (_usingPositionPercentX) {
                position.x = parentSize.width * _positionPercentX;
            }
            if (_usingPercentWidth) {
                size.width = parentSize.width * _percentWidth;
            }
        }
        break;
    case HorizontalEdge::Left:
        if (!_isPercentOnly) {
            if (_usingPercentWidth || _usingStretchWidth) {
                size.width = parentSize.width * _percentWidth;
            }
            // Example: left margin 20, anchor 0.5, width 60 give x 50.
            position.x = _leftMargin + anchor.x * size.width;
        }
        break;
    case HorizontalEdge::Right:
        if (!_isPercentOnly) {
            if (_usingPercentWidth || _usingStretchWidth) {
                size.width = parentSize.width * _percentWidth;
            }
            // Example: parent 300, right margin 20, anchor 0.5, width 60 give x 300 - (20 + 30) =
            // 250.
            position.x = parentSize.width - (_rightMargin + (1.0f - anchor.x) * size.width);
        }
        break;
    case HorizontalEdge::Center:
        if (!_isPercentOnly) {
            if (_usingStretchWidth) {
                // Fills the space between the margins, never below 0. Example: parent 300, margins
                // 20 and 30 give width 250, and anchor 0.5 puts x at 20 + 125 = 145.
                size.width = std::max(0.0f, parentSize.width - _leftMargin - _rightMargin);
                position.x = _leftMargin + anchor.x * size.width;
            } else {
                if (_usingPercentWidth) {
                    size.width = parentSize.width * _percentWidth;
                }
                // Centre mode reads the position fraction even when percent position is off;
                // setPosition and setPositionPercentX keep it recorded for that.
                position.x = parentSize.width * _positionPercentX;
            }
        }
        break;
    }

    // Same rules as the horizontal switch, with Bottom in place of Left and Top in place of Right.
    switch (_verticalEdge) {
    case VerticalEdge::None:
        if (_usingStretchHeight && !_isPercentOnly) {
            size.height = parentSize.height * _percentHeight;
            position.y = _bottomMargin + anchor.y * size.height;
        } else {
            if (_usingPositionPercentY) {
                position.y = parentSize.height * _positionPercentY;
            }
            if (_usingPercentHeight) {
                size.height = parentSize.height * _percentHeight;
            }
        }
        break;
    case VerticalEdge::Bottom:
        if (!_isPercentOnly) {
            if (_usingPercentHeight || _usingStretchHeight) {
                size.height = parentSize.height * _percentHeight;
            }
            position.y = _bottomMargin + anchor.y * size.height;
        }
        break;
    case VerticalEdge::Top:
        if (!_isPercentOnly) {
            if (_usingPercentHeight || _usingStretchHeight) {
                size.height = parentSize.height * _percentHeight;
            }
            position.y = parentSize.height - (_topMargin + (1.0f - anchor.y) * size.height);
        }
        break;
    case VerticalEdge::Center:
        if (!_isPercentOnly) {
            if (_usingStretchHeight) {
                // Example: parent height 200, top margin 10 and bottom margin 30 give height 160.
                size.height = std::max(0.0f, parentSize.height - _topMargin - _bottomMargin);
                position.y = _bottomMargin + anchor.y * size.height;
            } else {
                if (_usingPercentHeight) {
                    size.height = parentSize.height * _percentHeight;
                }
                position.y = parentSize.height * _positionPercentY;
            }
        }
        break;
    }

    // Held: a size change may run code that drops the owner's last other reference.
    Node* owner = _owner;
    owner->retain();
    owner->setPosition(position);
    owner->setContentSize(size);
    // Runs after the owner has its new size, so the owner's subtree is laid out against the size
    // just set.
    Helper::doLayout(owner);
    owner->release();
}

} // namespace engine::ui
