/*
 * An inverted clipping node shows the dim layer everywhere except under the stencil's shapes, so
 * each cutHole opens a clear window over a control. Bubble nodes are added to the layer after the
 * clipper and are retained in _tooltips until clearTooltips or the destructor releases them. While
 * the layer is on stage, a swallowing touch listener and an idle keyboard listener take the input,
 * and the end of the first touch removes the layer.
 */
#include "app/shell/ToolTipLayer.h"

#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/ui/ImageView.h"

#include <new>

using engine::Vec2;

namespace {

const engine::Color4B kDimColour(25, 25, 25, 217);
// Only the shape of a hole matters to the stencil, not its colour.
const engine::Color4F kHoleColour(0.0f, 0.0f, 0.0f, 1.0f);
constexpr unsigned int kEllipseSegments = 100;

} // namespace

ToolTipLayer* ToolTipLayer::create()
{
    auto* layer = new (std::nothrow) ToolTipLayer();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

ToolTipLayer::~ToolTipLayer()
{
    // Releases the retains taken by init and the add methods; pointers left null by a failed init
    // are skipped.
    for (engine::Node* node : _tooltips) {
        node->release();
    }
    _tooltips.clear();
    for (engine::Ref* ref : {static_cast<engine::Ref*>(_stencil), static_cast<engine::Ref*>(_dimLayer),
                             static_cast<engine::Ref*>(_clipper)}) {
        if (ref != nullptr) {
            ref->release();
        }
    }
}

bool ToolTipLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    _clipper = engine::ClippingNode::create();
    _stencil = engine::DrawNode::create(2.0f);
    _dimLayer = engine::LayerColor::create(kDimColour);
    // None has been retained yet, so clearing all three leaves the destructor nothing to release.
    if (_clipper == nullptr || _stencil == nullptr || _dimLayer == nullptr) {
        _clipper = nullptr;
        _stencil = nullptr;
        _dimLayer = nullptr;
        return false;
    }
    _clipper->retain();
    // Inverted, the clipper draws the dim layer only outside the stencil's shapes, so each shape
    // becomes a clear hole.
    _clipper->setInverted(true);
    _clipper->setContentSize(getContentSize());
    addChild(_clipper);
    _stencil->retain();
    _clipper->setStencil(_stencil);
    _dimLayer->retain();
    _clipper->addChild(_dimLayer);
    return true;
}

bool ToolTipLayer::addTooltipImage(const std::string& imageName, int shape, const engine::Rect& rect,
                                   const Vec2& position, const Vec2& anchorPoint)
{
    if (auto* view = engine::ui::ImageView::create(imageName)) {
        view->setPosition(position);
        view->setAnchorPoint(anchorPoint);
        addChild(view);
        view->retain();
        _tooltips.push_back(view);
    }
    cutHole(shape, rect);
    return true;
}

bool ToolTipLayer::addTooltipNode(engine::Node* node, int shape, const engine::Rect& rect)
{
    if (node != nullptr) {
        addChild(node);
        node->retain();
        _tooltips.push_back(node);
    }
    cutHole(shape, rect);
    return true;
}

void ToolTipLayer::clearTooltips()
{
    // Clearing the stencil closes every hole at once.
    _stencil->clear();
    for (engine::Node* node : _tooltips) {
        node->removeFromParentAndCleanup(true);
        node->release();
    }
    _tooltips.clear();
}

void ToolTipLayer::cutHole(int shape, const engine::Rect& rect)
{
    const float w = rect.size.width;
    const float h = rect.size.height;
    if (shape == kHoleEllipse) {
        // A rectangle without width has no inscribed ellipse (and its height ratio no value).
        if (w == 0.0f) {
            return;
        }
        const Vec2 centre(rect.origin.x + w / 2.0f, rect.origin.y + h / 2.0f);
        // This draws a circle of radius w/2 squashed vertically by h/w: a rectangle 200 wide and
        // 100 high gives an ellipse of that width and height.
        _stencil->drawSolidCircle(centre, w / 2.0f, 0.0f, kEllipseSegments, 1.0f, h / w, kHoleColour);
    } else if (shape == kHoleRectangle) {
        _stencil->drawSolidRect(rect.origin, Vec2(rect.origin.x + w, rect.origin.y + h), kHoleColour);
    }
}

void ToolTipLayer::onEnter()
{
    Layer::onEnter();
    auto* touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onTouchBegan(touch, event);
    };
    touchListener->onTouchMoved = [](engine::Touch*, engine::Event*) {};
    touchListener->onTouchCancelled = [](engine::Touch*, engine::Event*) {};
    touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);

    // Keys are taken as well, and do nothing while the overlay is up.
    auto* keyListener = engine::EventListenerKeyboard::create();
    keyListener->onKeyPressed = [](engine::EventKeyboard::KeyCode, engine::Event*) {};
    keyListener->onKeyReleased = [](engine::EventKeyboard::KeyCode, engine::Event*) {};
    _eventDispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
}

void ToolTipLayer::onExit()
{
    // Both listeners were registered for this node, so removing by target takes both; false leaves
    // the children's listeners.
    _eventDispatcher->removeEventListenersForTarget(this, false);
    Layer::onExit();
}

bool ToolTipLayer::onTouchBegan(engine::Touch* /*touch*/, engine::Event* /*event*/)
{
    // Returning true claims the touch, which lets its end reach onTouchEnded and lets swallowing
    // take effect.
    return true;
}

void ToolTipLayer::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/)
{
    // The first touch's end takes the whole overlay, with its holes and bubbles, out of the scene.
    removeFromParentAndCleanup(true);
}
