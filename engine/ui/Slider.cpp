/*
 * Implements a slider made of a bar sprite, a left-anchored progress sprite whose visible width
 * follows the value, and a ball node holding normal, pressed and disabled ball sprites. The value
 * _percent stays in 0 to _maxPercent. It is set directly through setPercent or from touches, which
 * map a point's local x across _barLength. Size and texture changes only mark two dirty flags;
 * adaptRenderers then refits the bar and progress sprites, recomputes _barLength and repositions
 * the ball. Every value change and each touch phase goes through percentChangedEvent to both
 * callbacks. The press-state hooks choose which ball sprite shows and with what shader and scale.
 */
#include "engine/ui/Slider.h"

#include "engine/base/Touch.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <new>

namespace engine::ui {

namespace {

// A plain sprite whose shader pair the slider switches for the ball's looks.
class BallSprite : public Sprite
{
public:
    static BallSprite* create()
    {
        auto* sprite = new (std::nothrow) BallSprite();
        if (sprite != nullptr && sprite->init()) {
            sprite->autorelease();
            return sprite;
        }
        delete sprite;
        return nullptr;
    }

    // Chooses a grey or plain fragment shader, each with a variant for textures that carry a
    // separate alpha texture; the vertex shader is the same either way.
    void useShaders(bool grey)
    {
        const bool separateAlpha = _texture != nullptr && _texture->hasAlphaTexture();
        const char* fragment = grey ? (separateAlpha ? shaders::greyAlphaTexture_frag : shaders::grey_frag)
                                    : (separateAlpha ? shaders::positionTextureColorAlphaTexture_frag
                                                     : shaders::positionTextureColor_frag);
        updateShaders(shaders::positionTextureColor_vert, fragment);
    }
};

} // namespace

// Registers the type name "Slider" with ObjectFactory so that it builds instances through
// createInstance.
ObjectFactory::TInfo Slider::__Type("Slider", &Slider::createInstance);

Slider::Slider()
{
    setTouchEnabled(true);
}

Slider::~Slider() = default;

Slider* Slider::create()
{
    auto* slider = new (std::nothrow) Slider();
    if (slider != nullptr && slider->init()) {
        slider->autorelease();
        return slider;
    }
    delete slider;
    return nullptr;
}

Slider* Slider::create(const std::string& barTextureName, const std::string& normalBallTextureName,
                       TextureResType resType)
{
    // If creation fails, nullptr is returned and nothing is loaded; otherwise the bar and normal
    // ball images are loaded with the same resource type.
    Slider* slider = create();
    if (slider != nullptr) {
        slider->loadBarTexture(barTextureName, resType);
        slider->loadSlidBallTextureNormal(normalBallTextureName, resType);
    }
    return slider;
}

Ref* Slider::createInstance()
{
    return create();
}

bool Slider::init()
{
    return Widget::init();
}

void Slider::initRenderer()
{
    // The load functions dereference these renderers, so this must have run before the first load.
    // The bar and progress sprites sit at z -2, under the ball node at z -1.
    _barRenderer = Scale9Sprite::create();
    _progressBarRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    _progressBarRenderer->setScale9Enabled(false);
    // The left anchor makes changes to the progress width grow and shrink from the bar's left end.
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    addProtectedChild(_barRenderer, -2, -1);
    addProtectedChild(_progressBarRenderer, -2, -1);

    // The static casts to BallSprite in the press-state handlers rely on the normal ball being
    // made here as a BallSprite.
    _slidBallNormalRenderer = BallSprite::create();
    _slidBallPressedRenderer = BallSprite::create();
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer = BallSprite::create();
    _slidBallDisabledRenderer->setVisible(false);

    _slidBallRenderer = Node::create();
    _slidBallRenderer->addChild(_slidBallNormalRenderer);
    _slidBallRenderer->addChild(_slidBallPressedRenderer);
    _slidBallRenderer->addChild(_slidBallDisabledRenderer);
    // Cascading lets the slider's colour and opacity reach all three ball sprites through this one
    // node.
    _slidBallRenderer->setCascadeColorEnabled(true);
    _slidBallRenderer->setCascadeOpacityEnabled(true);
    addProtectedChild(_slidBallRenderer, -1, -1);
}

// ---- Images ----

namespace {
void loadInto(Sprite* sprite, const std::string& name, Widget::TextureResType type)
{
    // LOCAL loads a texture file and PLIST a sprite frame by name. Any other type leaves the
    // sprite as it was.
    switch (type) {
    case Widget::TextureResType::LOCAL:
        sprite->setTexture(name);
        break;
    case Widget::TextureResType::PLIST:
        sprite->setSpriteFrame(name);
        break;
    default:
        break;
    }
}
} // namespace

void Slider::loadBarTexture(const std::string& fileName, TextureResType resType)
{
    _textureFile = fileName;
    _barTexType = resType;
    // An empty name clears the bar's image instead of loading one.
    if (fileName.empty()) {
        _barRenderer->resetRender();
    } else {
        loadInto(_barRenderer, fileName, resType);
    }
    // Only the first image loaded while the custom size is still zero sets that size; later loads
    // keep it.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) {
        _customSize = _barRenderer->getContentSize();
    }
    setupBarTexture();
}

void Slider::loadBarTexture(SpriteFrame* spriteframe)
{
    _barRenderer->setSpriteFrame(spriteframe);
    setupBarTexture();
}

// Marks both fits dirty and records the bar's texture size and rect. setCapInsetsBarRenderer
// restores that rect, and barRendererScaleChangedWithSize divides by that size.
void Slider::setupBarTexture()
{
    updateChildrenDisplayedRGBA();
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
    updateContentSizeWithTextureSize(_barRenderer->getContentSize());
    _barTextureSize = _barRenderer->getContentSize();
    _originalBarRect = _barRenderer->getTextureRect();
}

void Slider::loadProgressBarTexture(const std::string& fileName, TextureResType resType)
{
    _progressBarTextureFile = fileName;
    _progressBarTexType = resType;
    if (fileName.empty()) {
        _progressBarRenderer->resetRender();
    } else {
        loadInto(_progressBarRenderer, fileName, resType);
    }
    setupProgressBarTexture();
}

void Slider::loadProgressBarTexture(SpriteFrame* spriteframe)
{
    _progressBarRenderer->setSpriteFrame(spriteframe);
    setupProgressBarTexture();
}

void Slider::setupProgressBarTexture()
{
    updateChildrenDisplayedRGBA();
    // The left anchor is set again so that the progress still grows from the left after a new
    // image.
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
    // Saved as the untrimmed rect, because updateVisualSlider narrows the live texture rect in
    // plain mode, and setCapInsetProgressBarRenderer needs the full rect back.
    _originalProgressBarRect = _progressBarRenderer->getTextureRect();
    _progressBarRendererDirty = true;
}

void Slider::loadSlidBallTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                                  TextureResType texType)
{
    loadSlidBallTextureNormal(normal, texType);
    loadSlidBallTexturePressed(pressed, texType);
    loadSlidBallTextureDisabled(disabled, texType);
}

void Slider::loadSlidBallTextureNormal(const std::string& normal, TextureResType resType)
{
    _slidBallNormalTextureFile = normal;
    _ballNTexType = resType;
    if (normal.empty()) {
        // An empty name re-inits the sprite, leaving it blank.
        _slidBallNormalRenderer->init();
    } else {
        loadInto(_slidBallNormalRenderer, normal, resType);
    }
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTexturePressed(const std::string& pressed, TextureResType resType)
{
    _slidBallPressedTextureFile = pressed;
    _ballPTexType = resType;
    // This flag decides the pressed look: with a pressed image, that image shows on press; without
    // one, the normal ball is zoomed. The SpriteFrame overloads leave the flag unchanged.
    _isSliderBallPressedTextureLoaded = !pressed.empty();
    if (pressed.empty()) {
        _slidBallPressedRenderer->init();
    } else {
        loadInto(_slidBallPressedRenderer, pressed, resType);
    }
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTextureDisabled(const std::string& disabled, TextureResType resType)
{
    _slidBallDisabledTextureFile = disabled;
    _ballDTexType = resType;
    // With a disabled image it shows when disabled; without one, the normal ball is drawn with the
    // grey shader.
    _isSliderBallDisabledTexturedLoaded = !disabled.empty();
    if (disabled.empty()) {
        _slidBallDisabledRenderer->init();
    } else {
        loadInto(_slidBallDisabledRenderer, disabled, resType);
    }
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTextureNormal(SpriteFrame* spriteframe)
{
    _slidBallNormalRenderer->setSpriteFrame(spriteframe);
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTexturePressed(SpriteFrame* spriteframe)
{
    _slidBallPressedRenderer->setSpriteFrame(spriteframe);
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTextureDisabled(SpriteFrame* spriteframe)
{
    _slidBallDisabledRenderer->setSpriteFrame(spriteframe);
    updateChildrenDisplayedRGBA();
}

// ---- Nine-slice ----

void Slider::setScale9Enabled(bool enabled)
{
    // Repeating the current setting does nothing, so the saved size setting isn't overwritten.
    if (_scale9Enabled == enabled) {
        return;
    }
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(enabled);
    _progressBarRenderer->setScale9Enabled(enabled);
    if (enabled) {
        // Nine-slice needs an explicit size, so content adaptation is forced off. The earlier
        // setting is saved after the call, because that call itself writes false into
        // _prevIgnoreSize; turning nine-slice off restores it.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Reapplies the stored insets, which also restores each renderer's original texture rect now
    // that nine-slice is on, then marks both fits dirty.
    setCapInsetsBarRenderer(_capInsetsBarRenderer);
    setCapInsetProgressBarRenderer(_capInsetsProgressBarRenderer);
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::ignoreContentAdaptWithSize(bool ignore)
{
    // While nine-slice is on, requests to turn size-ignoring on are dropped.
    if (_scale9Enabled && ignore) {
        return;
    }
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Slider::setCapInsets(const Rect& capInsets)
{
    setCapInsetsBarRenderer(capInsets);
    setCapInsetProgressBarRenderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const Rect& capInsets)
{
    // The insets are limited by Helper::restrictCapInsetRect against the renderer's current size.
    // With nine-slice off they are only stored, to be applied when it is turned on.
    _capInsetsBarRenderer = Helper::restrictCapInsetRect(capInsets, _barRenderer->getContentSize());
    if (_scale9Enabled) {
        _barRenderer->setTextureRect(_originalBarRect, _barRenderer->isTextureRectRotated(), _barTextureSize);
        _barRenderer->setCapInsets(_capInsetsBarRenderer);
    }
}

void Slider::setCapInsetProgressBarRenderer(const Rect& capInsets)
{
    _capInsetsProgressBarRenderer = Helper::restrictCapInsetRect(capInsets, _progressBarRenderer->getContentSize());
    if (_scale9Enabled) {
        _progressBarRenderer->setTextureRect(_originalProgressBarRect, _progressBarRenderer->isTextureRectRotated(),
                                             _progressBarTextureSize);
        _progressBarRenderer->setCapInsets(_capInsetsProgressBarRenderer);
    }
}

// ---- Value ----

void Slider::setPercent(int percent)
{
    // The value is clamped before the comparison. For example, with a max of 100, 150 becomes 100,
    // and if the value is already 100 no event is sent. The visuals update before the event, so
    // callbacks see the new ball position.
    percent = std::max(std::min(percent, _maxPercent), 0);
    if (percent == _percent) {
        return;
    }
    _percent = percent;
    updateVisualSlider();
    percentChangedEvent(EventType::ON_PERCENTAGE_CHANGED);
}

void Slider::updateVisualSlider()
{
    // The ratio is computed in double. For example, a bar 200 long at 25 of 100 puts the ball
    // centre at x 50. In nine-slice mode the progress gets a preferred width of 50; otherwise a
    // 120-wide progress texture is trimmed to 30.
    const auto ratio = static_cast<float>(static_cast<double>(_percent) / static_cast<double>(_maxPercent));
    const float dis = _barLength * ratio;
    _slidBallRenderer->setPosition(Vec2(dis, _contentSize.height * 0.5f));
    if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(Size(dis, _contentSize.height));
    } else {
        Rect rect = _progressBarRenderer->getTextureRect();
        rect.size.width = _progressBarTextureSize.width * ratio;
        _progressBarRenderer->setTextureRect(rect, _progressBarRenderer->isTextureRectRotated(), rect.size);
    }
}

float Slider::getPercentWithBallPos(const Vec2& pt) const
{
    Vec3 p;
    Widget::hitTest(pt, _hitCamera, &p);
    // Unlike percentFromTouch, the result is not clamped and may fall outside 0 to _maxPercent.
    return p.x / _barLength * static_cast<float>(_maxPercent);
}

bool Slider::percentFromTouch(const Vec2& point, int& percent) const
{
    // Without a bar (zero width, or before the first fit) there is nothing to measure a touch against.
    if (!(_barLength > 0.0f) || _maxPercent <= 0) {
        return false;
    }
    Vec3 p;
    Widget::hitTest(point, _hitCamera, &p);
    const float value = static_cast<float>(_maxPercent) * (p.x / _barLength);
    // A NaN compares unequal to itself; this rejects a point whose x could not be computed.
    if (!(value == value)) {
        return false;
    }
    const float clamped = std::max(std::min(value, static_cast<float>(_maxPercent)), 0.0f);
    // Truncation after clamping. For example, with max 100 and bar 200: x 123 gives 61.5, then 61;
    // x −10 gives 0; x 250 gives 100.
    percent = static_cast<int>(clamped);
    return true;
}

void Slider::setPercentFromTouch(const Vec2& point)
{
    int percent = 0;
    // Unlike setPercent, this skips the clamp, which percentFromTouch has already applied, and
    // sends the change event only when the value actually moves.
    if (percentFromTouch(point, percent) && percent != _percent) {
        _percent = percent;
        updateVisualSlider();
        percentChangedEvent(EventType::ON_PERCENTAGE_CHANGED);
    }
}

void Slider::percentChangedEvent(EventType event)
{
    // The retain keeps the slider alive if a callback removes it. Each callback is copied before
    // it runs, so one that replaces the callbacks cannot destroy the function in use. The widget
    // callback always receives 0.
    ScopedRetain hold(this);
    if (const auto callback = _eventCallback) {
        callback(this, event);
    }
    if (const auto callback = _widgetEventCallback) {
        callback(this, 0);
    }
}

// ---- Touch ----

bool Slider::hitTest(const Vec2& pt, const Camera* camera, Vec3* /*p*/) const
{
    // The normal ball's own rect is checked before the bar's, so a touch on a ball that overhangs
    // the bar still counts. The third parameter is never written.
    const Size& ball = _slidBallNormalRenderer->getContentSize();
    if (isScreenPointInRect(pt, camera, _slidBallNormalRenderer->getWorldToNodeTransform(),
                            Rect(0, 0, ball.width, ball.height), nullptr)) {
        return true;
    }
    const Size& bar = _barRenderer->getContentSize();
    return isScreenPointInRect(pt, camera, _barRenderer->getWorldToNodeTransform(), Rect(0, 0, bar.width, bar.height),
                               nullptr);
}

bool Slider::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    const bool pass = Widget::onTouchBegan(touch, unusedEvent);
    // A press jumps the value to the touch point first, so a change event comes before
    // ON_SLIDEBALL_DOWN.
    if (_hit) {
        setPercentFromTouch(_touchBeganPosition);
        percentChangedEvent(EventType::ON_SLIDEBALL_DOWN);
    }
    return pass;
}

void Slider::onTouchMoved(Touch* touch, Event* /*unusedEvent*/)
{
    // Only the position and value are updated here; the base Widget move handling is not called.
    _touchMovePosition = touch->getLocation();
    setPercentFromTouch(_touchMovePosition);
}

void Slider::onTouchEnded(Touch* touch, Event* unusedEvent)
{
    Widget::onTouchEnded(touch, unusedEvent);
    // ON_SLIDEBALL_UP follows the base handling on every release.
    percentChangedEvent(EventType::ON_SLIDEBALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* unusedEvent)
{
    Widget::onTouchCancelled(touch, unusedEvent);
    percentChangedEvent(EventType::ON_SLIDEBALL_CANCEL);
}

// ---- Size and looks ----

Node* Slider::getVirtualRenderer()
{
    return _barRenderer;
}

Size Slider::getVirtualRendererSize() const
{
    return _barRenderer->getContentSize();
}

void Slider::onSizeChanged()
{
    Widget::onSizeChanged();
    // Only marks the fits dirty; the refitting itself waits for adaptRenderers.
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::adaptRenderers()
{
    // Each fit runs at most once per dirty mark, however many changes set it.
    if (_barRendererAdaptDirty) {
        barRendererScaleChangedWithSize();
        _barRendererAdaptDirty = false;
    }
    if (_progressBarRendererDirty) {
        progressBarRendererScaleChangedWithSize();
        _progressBarRendererDirty = false;
    }
}

void Slider::barRendererScaleChangedWithSize()
{
    const Size size = _contentSize;
    if (_unifySize) {
        // The bar length is the content width in every branch; only the way the bar sprite is
        // sized differs.
        _barLength = size.width;
        _barRenderer->setPreferredSize(size);
    } else if (_ignoreSize) {
        _barRenderer->setScale(1.0f);
        _barLength = size.width;
    } else {
        _barLength = size.width;
        if (_scale9Enabled) {
            _barRenderer->setPreferredSize(size);
            _barRenderer->setScale(1.0f);
        } else if (_barTextureSize.width <= 0.0f || _barTextureSize.height <= 0.0f) {
            _barRenderer->setScale(1.0f);
        } else {
            // Stretches the texture to fill the content. For example, a 100 × 10 texture in 200 ×
            // 20 gives scales of 2 and 2.
            _barRenderer->setScaleX(size.width / _barTextureSize.width);
            _barRenderer->setScaleY(size.height / _barTextureSize.height);
        }
    }
    // Centred, so the bar spans 0 to the width, the same range the ball's x uses.
    _barRenderer->setPosition(size.width * 0.5f, size.height * 0.5f);
    updateVisualSlider();
}

void Slider::progressBarRendererScaleChangedWithSize()
{
    const Size size = _contentSize;
    if (_unifySize) {
        _progressBarRenderer->setPreferredSize(size);
    } else if (_ignoreSize) {
        // In ignore mode the progress is still stretched to the content, unless nine-slice is on
        // or the texture is empty.
        if (!_scale9Enabled && _progressBarTextureSize.width > 0.0f && _progressBarTextureSize.height > 0.0f) {
            _progressBarRenderer->setScaleX(size.width / _progressBarTextureSize.width);
            _progressBarRenderer->setScaleY(size.height / _progressBarTextureSize.height);
        }
    } else if (_scale9Enabled) {
        _progressBarRenderer->setPreferredSize(size);
        _progressBarRenderer->setScale(1.0f);
    } else if (_progressBarTextureSize.width <= 0.0f || _progressBarTextureSize.height <= 0.0f) {
        _progressBarRenderer->setScale(1.0f);
        // With an empty texture, this branch returns before repositioning and updating the
        // visuals, unlike the others.
        return;
    } else {
        _progressBarRenderer->setScaleX(size.width / _progressBarTextureSize.width);
        _progressBarRenderer->setScaleY(size.height / _progressBarTextureSize.height);
    }
    // At the left edge, where its left anchor and the ball's zero point line up.
    _progressBarRenderer->setPosition(0.0f, size.height * 0.5f);
    updateVisualSlider();
}

void Slider::onPressStateChangedToNormal()
{
    _slidBallNormalRenderer->setVisible(true);
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    // Restores the plain shader in case a disabled state had greyed the ball.
    static_cast<BallSprite*>(_slidBallNormalRenderer)->useShaders(false);
    _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX, _sliderBallNormalTextureScaleY);
}

void Slider::onPressStateChangedToPressed()
{
    static_cast<BallSprite*>(_slidBallNormalRenderer)->useShaders(false);
    if (_isSliderBallPressedTextureLoaded) {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallPressedRenderer->setVisible(true);
        _slidBallDisabledRenderer->setVisible(false);
    } else {
        // Without a pressed image, the ball grows by _zoomScale added to its base scale. For
        // example, a base of 1 and a zoom of 0.1 give 1.1.
        _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX + _zoomScale,
                                          _sliderBallNormalTextureScaleY + _zoomScale);
    }
}

void Slider::onPressStateChangedToDisabled()
{
    if (_isSliderBallDisabledTexturedLoaded) {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallDisabledRenderer->setVisible(true);
    } else {
        // Without a disabled image, the normal ball stays visible but greyed by the shader swap.
        static_cast<BallSprite*>(_slidBallNormalRenderer)->useShaders(true);
        _slidBallNormalRenderer->setVisible(true);
    }
    _slidBallNormalRenderer->setScale(_sliderBallNormalTextureScaleX, _sliderBallNormalTextureScaleY);
    _slidBallPressedRenderer->setVisible(false);
}

// ---- Cloning ----

Widget* Slider::createCloneInstance()
{
    return Slider::create();
}

void Slider::copySpecialProperties(Widget* widget)
{
    // Any model that isn't a Slider is ignored.
    auto* slider = dynamic_cast<Slider*>(widget);
    if (slider == nullptr) {
        return;
    }
    _prevIgnoreSize = slider->_prevIgnoreSize;
    setScale9Enabled(slider->_scale9Enabled);
    // After copying each renderer's content, the setup is re-run so that the texture sizes and
    // original rects are captured from the copied images.
    slider->_barRenderer->copyTo(_barRenderer);
    setupBarTexture();
    slider->_progressBarRenderer->copyTo(_progressBarRenderer);
    setupProgressBarTexture();
    // The ball images are copied as sprite frames, which leaves the loaded flags alone; they are
    // copied separately below.
    loadSlidBallTextureNormal(slider->_slidBallNormalRenderer->getSpriteFrame());
    loadSlidBallTexturePressed(slider->_slidBallPressedRenderer->getSpriteFrame());
    loadSlidBallTextureDisabled(slider->_slidBallDisabledRenderer->getSpriteFrame());
    setPercent(slider->getPercent());
    setMaxPercent(slider->getMaxPercent());
    _isSliderBallPressedTextureLoaded = slider->_isSliderBallPressedTextureLoaded;
    _isSliderBallDisabledTexturedLoaded = slider->_isSliderBallDisabledTexturedLoaded;
    // The clone gets copies of both callbacks, so it reports to the same handlers as the model.
    _eventCallback = slider->_eventCallback;
    _widgetEventCallback = slider->_widgetEventCallback;
}

} // namespace engine::ui
