/*
 * Keeps one sprite per page, each both retained in _indexNodes and attached as a protected child,
 * and lays them out in a line along the current direction, centred on the node's origin. init
 * makes the selection sprite once at z-order 1. selectPage moves it onto the chosen dot and hides
 * that dot, showing again the one it covered before. Adding or removing a dot uncovers the covered
 * dot, so a page has to be selected again after setPageCount. Colour, opacity, scale and texture
 * settings are kept in fields, so dots made later by addDot match the existing ones.
 */
#include "engine/ui/PageViewIndicator.h"

#include "engine/scene/SceneUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/PageViewIndicatorImage.h"

#include <new>

namespace engine::ui {

PageViewIndicator* PageViewIndicator::create()
{
    auto* indicator = new (std::nothrow) PageViewIndicator();
    if (indicator != nullptr && indicator->init()) {
        indicator->autorelease();
        return indicator;
    }
    delete indicator;
    return nullptr;
}

PageViewIndicator::~PageViewIndicator()
{
    // Each dot holds the retain taken in addDot, besides being a child; this returns that retain.
    for (Sprite* dot : _indexNodes) {
        dot->release();
    }
    _indexNodes.clear();
}

bool PageViewIndicator::init()
{
    // Built from an embedded image and cached under the given key, so every indicator shares the
    // decoded texture.
    _currentIndexNode = utils::createSpriteFromBase64Cached(kPageIndicatorCircleImage, "/__circleImage");
    if (_currentIndexNode == nullptr) {
        return false;
    }
    // Hidden until there is at least one dot to cover.
    _currentIndexNode->setVisible(false);
    // Order 1 draws it over the dots, which are added without an explicit order.
    addProtectedChild(_currentIndexNode, 1);
    return true;
}

void PageViewIndicator::setDirection(ScrollView::Direction direction)
{
    _direction = direction;
    layoutDots();
}

void PageViewIndicator::setPageCount(int64_t count)
{
    // addDot can fail, for example after setDotTexture with a kind it does not handle, so the
    // count may stay below the request.
    while (static_cast<int64_t>(_indexNodes.size()) < count) {
        const size_t before = _indexNodes.size();
        addDot();
        if (_indexNodes.size() == before) {
            break; // the dot image does not load
        }
    }
    // A negative count removes every dot. Dots are removed from the front.
    while (static_cast<int64_t>(_indexNodes.size()) > count && !_indexNodes.empty()) {
        removeDot();
    }
    layoutDots();
    _currentIndexNode->setVisible(!_indexNodes.empty());
}

void PageViewIndicator::selectPage(int64_t index)
{
    // Out-of-range indices, including -1, leave the selection where it is.
    if (index < 0 || index >= static_cast<int64_t>(_indexNodes.size())) {
        return;
    }
    Sprite* dot = _indexNodes[static_cast<size_t>(index)];
    // Selecting the covered dot again changes nothing, not even the selection sprite's position.
    if (dot == _currentOverlappingIndexNode) {
        return;
    }
    if (_currentOverlappingIndexNode != nullptr) {
        _currentOverlappingIndexNode->setVisible(true);
    }
    _currentOverlappingIndexNode = dot;
    dot->setVisible(false);
    _currentIndexNode->setPosition(dot->getPosition());
}

void PageViewIndicator::clearDots()
{
    // The covered dot is shown again before removal, so no hidden state is left behind.
    if (_currentOverlappingIndexNode != nullptr) {
        _currentOverlappingIndexNode->setVisible(true);
        _currentOverlappingIndexNode = nullptr;
    }
    for (Sprite* dot : _indexNodes) {
        removeProtectedChild(dot, true);
        dot->release();
    }
    _indexNodes.clear();
    _currentIndexNode->setVisible(false);
}

void PageViewIndicator::setDotSpacing(float spacing)
{
    // An equal spacing skips the relayout.
    if (_spacing == spacing) {
        return;
    }
    _spacing = spacing;
    layoutDots();
}

void PageViewIndicator::setDotColor(const Color3B& color)
{
    // Stored so that dots made later get the same colour.
    _indexNodesColor = color;
    for (Sprite* dot : _indexNodes) {
        dot->setColor(color);
    }
}

void PageViewIndicator::setDotOpacity(uint8_t opacity)
{
    _indexNodesOpacity = opacity;
    for (Sprite* dot : _indexNodes) {
        dot->setOpacity(opacity);
    }
}

void PageViewIndicator::setDotScale(float scale)
{
    if (_indexNodesScale == scale) {
        return;
    }
    _indexNodesScale = scale;
    // The selection sprite scales with the dots so it keeps covering them.
    _currentIndexNode->setScale(scale);
    for (Sprite* dot : _indexNodes) {
        dot->setScale(scale);
    }
    layoutDots();
}

void PageViewIndicator::setDotTexture(const std::string& name, Widget::TextureResType kind)
{
    _useDefaultTexture = false;
    _indexNodesTextureFile = name;
    _indexNodesTexType = kind;
    // Sprite-frame names and file paths are applied to the selection sprite and every dot. Any
    // other kind only records the name and type, and addDot then makes no dots for it.
    if (kind == Widget::TextureResType::PLIST) {
        _currentIndexNode->setSpriteFrame(name);
        for (Sprite* dot : _indexNodes) {
            dot->setSpriteFrame(name);
        }
    } else if (kind == Widget::TextureResType::LOCAL) {
        _currentIndexNode->setTexture(name);
        for (Sprite* dot : _indexNodes) {
            dot->setTexture(name);
        }
    }
    layoutDots();
}

void PageViewIndicator::layoutDots()
{
    if (_indexNodes.empty()) {
        return;
    }
    // Centred on the origin; the scale does not enter the spacing.
    const Size size = _indexNodes.front()->getContentSize();
    // All dots are laid out by the first dot's size. For example, three dots 10 wide with spacing
    // 23 give a total of 30 + 46 = 76, and x positions -33, 0 and 33. Vertical lists negate the
    // running value, so the first dot is at the top.
    const bool horizontal = _direction == ScrollView::Direction::HORIZONTAL;
    const float extent = horizontal ? size.width : size.height;
    const auto count = static_cast<float>(_indexNodes.size());
    const float total = count * extent + (count - 1.0f) * _spacing;
    float p = extent / 2.0f - total / 2.0f;
    for (Sprite* dot : _indexNodes) {
        dot->setPosition(horizontal ? Vec2(p, size.height / 2.0f) : Vec2(size.width / 2.0f, -p));
        p += extent + _spacing;
    }
}

void PageViewIndicator::addDot()
{
    // Positions shift when the count changes, so the covered dot is uncovered and a page has to be
    // selected again.
    if (_currentOverlappingIndexNode != nullptr) {
        _currentOverlappingIndexNode->setVisible(true);
        _currentOverlappingIndexNode = nullptr;
    }
    Sprite* dot = nullptr;
    // Until setDotTexture is called, each dot gets its own sprite from the embedded circle image.
    if (_useDefaultTexture) {
        dot = utils::createSpriteFromBase64(kPageIndicatorCircleImage);
    } else if (_indexNodesTexType == Widget::TextureResType::PLIST) {
        dot = Sprite::createWithSpriteFrameName(_indexNodesTextureFile);
    } else if (_indexNodesTexType == Widget::TextureResType::LOCAL) {
        dot = Sprite::create(_indexNodesTextureFile);
    }
    if (dot == nullptr) {
        return;
    }
    dot->setColor(_indexNodesColor);
    dot->setScale(_indexNodesScale);
    dot->setOpacity(_indexNodesOpacity);
    addProtectedChild(dot);
    // The vector keeps its own reference, released in removeDot, clearDots or the destructor.
    dot->retain();
    _indexNodes.push_back(dot);
}

void PageViewIndicator::removeDot()
{
    if (_currentOverlappingIndexNode != nullptr) {
        _currentOverlappingIndexNode->setVisible(true);
        _currentOverlappingIndexNode = nullptr;
    }
    if (_indexNodes.empty()) {
        return;
    }
    // Dots leave from the front; the remaining dots are repositioned by the layoutDots call in
    // setPageCount.
    Sprite* dot = _indexNodes.front();
    removeProtectedChild(dot, true);
    dot->release();
    _indexNodes.erase(_indexNodes.begin());
}

} // namespace engine::ui
