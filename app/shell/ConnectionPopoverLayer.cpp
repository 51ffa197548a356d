/*
 * Shows a centred "Connecting to Accessory" caption on a nine-slice background in a layer that
 * claims touches while it is in the scene. init creates and retains both children, which the
 * destructor releases again. onEnter recentres the children for the current window size, sizes the
 * background to the caption plus padding, and installs touch and key listeners that onExit
 * removes. visit wraps the layer's drawing in a scissor test limited to its own rectangle.
 */
#include "app/shell/ConnectionPopoverLayer.h"

#include "app/acquisition/ScopeState.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/text/Label.h"
#include "engine/ui/ImageView.h"

#include <new>

using engine::Size;
using engine::Vec2;

namespace {

// Caption font size and panel padding by screen layout.
float paddingForLayout(int screenLayoutIndex)
{
    // Unknown layouts fall back to 10, which is also used as the caption's font size.
    switch (screenLayoutIndex) {
    case 0:
        return 20.0f;
    case 1:
        return 32.0f;
    case 2:
    case 3:
        return 24.0f;
    default:
        return 10.0f;
    }
}

Vec2 visibleCentre()
{
    engine::Director* director = engine::Director::getInstance();
    const Vec2 origin = director->getVisibleOrigin();
    const Size size = director->getVisibleSize();
    return Vec2(origin.x + size.width / 2.0f, origin.y + size.height / 2.0f);
}

} // namespace

ConnectionPopoverLayer* ConnectionPopoverLayer::create()
{
    auto* layer = new (std::nothrow) ConnectionPopoverLayer();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

ConnectionPopoverLayer::~ConnectionPopoverLayer()
{
    // Both children were retained in init on top of the parent's hold, so each is released once
    // here. A null pointer means that child was never created.
    if (_captionLabel != nullptr) {
        _captionLabel->release();
    }
    if (_background != nullptr) {
        _background->release();
    }
}

bool ConnectionPopoverLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    setCascadeOpacityEnabled(true);
    _padding = paddingForLayout(ScopeState::getInstance()->screenLayout.load());

    // The padding doubles as the font size, so the caption text scales with the panel padding of
    // the layout.
    _captionLabel = engine::Label::createWithTTF("Connecting to Accessory", "fonts/roboto/Roboto-Regular.ttf", _padding);
    if (_captionLabel != nullptr) {
        _captionLabel->setHorizontalAlignment(engine::TextHAlignment::CENTER);
        _captionLabel->retain();
        _captionLabel->setPosition(visibleCentre());
        _captionLabel->setCascadeOpacityEnabled(true);
        addChild(_captionLabel, 10);
    }

    _background = engine::ui::ImageView::create("ConnectionPopoverBackground.png");
    if (_background != nullptr) {
        _background->setScale9Enabled(true);
        _background->setAnchorPoint(Vec2(0.5f, 0.5f));
        _background->setIgnoreAnchorPointForPosition(false);
        _background->setPosition(visibleCentre());
        _background->retain();
        _background->setCascadeOpacityEnabled(true);
        addChild(_background, 1);
    }
    return true;
}

void ConnectionPopoverLayer::onEnter()
{
    Layer::onEnter();
    // Each showing follows the window's current size.
    const Vec2 centre = visibleCentre();
    if (_captionLabel != nullptr) {
        _captionLabel->setPosition(centre);
    }
    if (_background != nullptr) {
        const Size caption = _captionLabel != nullptr ? _captionLabel->getContentSize() : Size::ZERO;
        // Example: a caption of 300 × 30 with padding 20 gives a 320 × 50 background, with 10 to
        // spare on each side since both are centred on the same point.
        _background->setContentSize(Size(caption.width + _padding, caption.height + _padding));
        _background->setPosition(centre);
    }

    auto* touchListener = engine::EventListenerTouchOneByOne::create();
    // The began handler always returns true and swallowing is on, so every touch this listener
    // receives is claimed; the other handlers do nothing.
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    touchListener->onTouchMoved = [](engine::Touch*, engine::Event*) {};
    touchListener->onTouchEnded = [](engine::Touch*, engine::Event*) {};
    touchListener->onTouchCancelled = [](engine::Touch*, engine::Event*) {};
    // Listeners are added on each onEnter and removed in onExit, so showing the layer again does
    // not stack duplicates.
    _eventDispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);

    auto* keyListener = engine::EventListenerKeyboard::create();
    keyListener->onKeyPressed = [](engine::EventKeyboard::KeyCode, engine::Event*) {};
    keyListener->onKeyReleased = [](engine::EventKeyboard::KeyCode, engine::Event*) {};
    _eventDispatcher->addEventListenerWithSceneGraphPriority(keyListener, this);
}

void ConnectionPopoverLayer::onExit()
{
    // Removes the touch and key listeners that onEnter added before the base class exits.
    _eventDispatcher->removeEventListenersForTarget(this, false);
    Layer::onExit();
}

void ConnectionPopoverLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
                                   uint32_t parentFlags)
{
    // Both commands are queued at this layer's global z-order around its children's draws. This
    // first command turns on the scissor test and limits it to the layer's position and content
    // size in points; it fetches the director's renderer and view when it runs.
    _beforeVisitCommand.init(_globalZOrder);
    _beforeVisitCommand.func = [this] {
        engine::Director* director = engine::Director::getInstance();
        if (director->getRenderer() != nullptr) {
            director->getRenderer()->setScissorTest(true);
        }
        if (engine::GLView* view = director->getOpenGLView()) {
            view->setScissorInPoints(getPositionX(), getPositionY(), _contentSize.width, _contentSize.height);
        }
    };
    renderer->addCommand(&_beforeVisitCommand);

    Layer::visit(renderer, parentTransform, parentFlags);

    _afterVisitCommand.init(_globalZOrder);
    // Turns the scissor test off after the children's commands, through the director's renderer at
    // the time the command runs.
    _afterVisitCommand.func = [] {
        if (engine::Renderer* active = engine::Director::getInstance()->getRenderer()) {
            active->setScissorTest(false);
        }
    };
    renderer->addCommand(&_afterVisitCommand);
}
