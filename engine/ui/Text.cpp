/*
 * Wraps a Label renderer in a widget: font, string, alignment, color and effect calls forward to
 * that label, which initRenderer adds as a protected child. Calls that can change the label's
 * measured size go through resizeToLabel, which pushes the label size into the widget's content
 * size and sets a dirty mark; adaptRenderers later rescales and centers the label only while that
 * mark is set. setFontName chooses TTF or system font, and that kind decides how setFontSize and
 * enableGlow act, so a font name is set before its size. Cloning copies font, text, alignment,
 * box, size and effects from another Text.
 */
#include "engine/ui/Text.h"

#include "engine/platform/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/util/ObjectFactory.h"

#include <new>

namespace engine::ui {

namespace {

// Used once, when initRenderer adds the label as a protected child.
constexpr int kLabelRendererZOrder = -1;
constexpr int kLabelRendererTag = -1;

// Each channel × 255, truncated.
Color4B toColor4B(const Color4F& color)
{
    return Color4B(static_cast<uint8_t>(color.r * 255.0f), static_cast<uint8_t>(color.g * 255.0f),
                   static_cast<uint8_t>(color.b * 255.0f), static_cast<uint8_t>(color.a * 255.0f));
}

// Creation function handed, with the name "Text", to the ObjectFactory::TInfo below; it returns
// Ref* to match that shape.
Ref* createTextInstance()
{
    return Text::create();
}

const ObjectFactory::TInfo s_textType("Text", &createTextInstance);

} // namespace

Text* Text::create()
{
    // nothrow new yields null instead of throwing. On a failed init the object is deleted and null
    // returned, and delete on null does nothing. On success the object goes to autorelease.
    auto* text = new (std::nothrow) Text();
    if (text != nullptr && text->init()) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Text* Text::create(const std::string& textContent, const std::string& fontName, float fontSize)
{
    auto* text = new (std::nothrow) Text();
    if (text != nullptr && text->init(textContent, fontName, fontSize)) {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

bool Text::init()
{
    return Widget::init();
}

bool Text::init(const std::string& textContent, const std::string& fontName, float fontSize)
{
    // The setters below use _labelRenderer, so they run only after Widget::init succeeds. Name
    // goes before size because setFontSize acts on the font kind that setFontName picks.
    if (!Widget::init()) {
        return false;
    }
    setFontName(fontName);
    setFontSize(fontSize);
    setString(textContent);
    return true;
}

void Text::initRenderer()
{
    _labelRenderer = Label::create();
    addProtectedChild(_labelRenderer, kLabelRendererZOrder, kLabelRendererTag);
}

std::string Text::getDescription() const
{
    return "Label";
}

Node* Text::getVirtualRenderer()
{
    return _labelRenderer;
}

Size Text::getVirtualRendererSize() const
{
    return _labelRenderer->getContentSize();
}

// ---- Font --------------------------------------------------------------------------------------------------------

void Text::setFontName(const std::string& name)
{
    // A name that exists as a file is loaded as a TTF font at the current _fontSize; any other
    // name is taken as a system font name.
    if (FileUtils::getInstance()->isFileExist(name)) {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = _fontSize;
        _labelRenderer->setTTFConfig(config);
        _type = Type::TTF;
    } else {
        _labelRenderer->setSystemFontName(name);
        // Requests a system-font refresh only when switching away from TTF.
        if (_type == Type::TTF) {
            _labelRenderer->requestSystemFontRefresh();
        }
        _type = Type::SYSTEM;
    }
    _fontName = name;
    resizeToLabel();
}

void Text::setFontSize(float size)
{
    // Goes to the system-font size or to the TTF config, depending on the kind setFontName last
    // chose.
    if (_type == Type::SYSTEM) {
        _labelRenderer->setSystemFontSize(size);
    } else {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontSize = size;
        _labelRenderer->setTTFConfig(config);
    }
    _fontSize = size;
    resizeToLabel();
}

// ---- Text and box ------------------------------------------------------------------------------------------------

void Text::setString(const std::string& text)
{
    // An unchanged string returns before resizeToLabel, so the content size and dirty mark stay as
    // they were.
    if (text == _labelRenderer->getString()) {
        return;
    }
    _labelRenderer->setString(text);
    resizeToLabel();
}

const std::string& Text::getString() const
{
    return _labelRenderer->getString();
}

int Text::getStringLength() const
{
    return _labelRenderer->getStringLength();
}

void Text::setTextAreaSize(const Size& size)
{
    _labelRenderer->setDimensions(size.width, size.height);
    // When size is not ignored, the text area also becomes the widget's custom size.
    if (!_ignoreSize) {
        _customSize = size;
    }
    resizeToLabel();
}

const Size& Text::getTextAreaSize() const
{
    return _labelRenderer->getDimensions();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment)
{
    // The other axis is read back from the label, so only one axis changes.
    _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
}

TextHAlignment Text::getTextHorizontalAlignment() const
{
    return _labelRenderer->getHorizontalAlignment();
}

void Text::setTextVerticalAlignment(TextVAlignment alignment)
{
    _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
}

TextVAlignment Text::getTextVerticalAlignment() const
{
    return _labelRenderer->getVerticalAlignment();
}

void Text::setTextColor(const Color4B& color)
{
    _labelRenderer->setTextColor(color);
}

const Color4B& Text::getTextColor() const
{
    return _labelRenderer->getTextColor();
}

// ---- Effects -----------------------------------------------------------------------------------------------------

void Text::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius)
{
    _labelRenderer->enableShadow(shadowColor, offset, blurRadius);
}

void Text::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    _labelRenderer->enableOutline(outlineColor, outlineSize);
    resizeToLabel();
}

void Text::enableGlow(const Color4B& glowColor)
{
    // Glow is applied only to TTF fonts; on a system font the call does nothing.
    if (_type == Type::TTF) {
        _labelRenderer->enableGlow(glowColor);
    }
}

void Text::disableEffect()
{
    _labelRenderer->disableEffect();
    resizeToLabel();
}

void Text::disableEffect(LabelEffect effect)
{
    _labelRenderer->disableEffect(effect);
    // Only the outline changes the text's size.
    if (effect == LabelEffect::OUTLINE) {
        resizeToLabel();
    }
}

bool Text::isShadowEnabled() const
{
    return _labelRenderer->isShadowEnabled();
}

Size Text::getShadowOffset() const
{
    return _labelRenderer->getShadowOffset();
}

float Text::getShadowBlurRadius() const
{
    return _labelRenderer->getShadowBlurRadius();
}

Color4B Text::getShadowColor() const
{
    return toColor4B(_labelRenderer->getShadowColor());
}

int Text::getOutlineSize() const
{
    // Truncated toward zero, e.g. 1.9 gives 1.
    return static_cast<int>(_labelRenderer->getOutlineSize());
}

LabelEffect Text::getLabelEffectType() const
{
    return _labelRenderer->getLabelEffectType();
}

Color4B Text::getEffectColor() const
{
    return toColor4B(_labelRenderer->getEffectColor());
}

Sprite* Text::getLetter(int letterIndex)
{
    return _labelRenderer->getLetter(letterIndex);
}

void Text::setBlendFunc(const BlendFunc& blendFunc)
{
    _labelRenderer->setBlendFunc(blendFunc);
}

const BlendFunc& Text::getBlendFunc() const
{
    return _labelRenderer->getBlendFunc();
}

// ---- Sizes and looks ---------------------------------------------------------------------------------------------

void Text::resizeToLabel()
{
    // The label's measured size becomes the widget's content size, and the dirty mark makes the
    // next adaptRenderers rescale the label.
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

Size Text::getAutoRenderSize()
{
    Size virtualSize = _labelRenderer->getContentSize();
    if (!_ignoreSize) {
        // Clearing the dimensions measures the text's natural size. They are then set to the
        // widget's content size, not to whatever the label had before.
        _labelRenderer->setDimensions(0.0f, 0.0f);
        virtualSize = _labelRenderer->getContentSize();
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    return virtualSize;
}

void Text::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelRendererAdaptDirty = true;
}

void Text::adaptRenderers()
{
    // Rescales only when a size or text change set the mark, then clears it.
    if (_labelRendererAdaptDirty) {
        labelScaleChangedWithSize();
        _labelRendererAdaptDirty = false;
    }
}

void Text::labelScaleChangedWithSize()
{
    // Ignoring size shows the label at scale 1. Otherwise the label is boxed to the content size
    // and stretched to fill it, e.g. content 200×50 over a measured 100×25 gives scale 2×2.
    if (_ignoreSize) {
        _labelRenderer->setScale(1.0f);
        _normalScaleValueX = _normalScaleValueY = 1.0f;
    } else {
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
        const Size textureSize = _labelRenderer->getContentSize();
        // A zero or negative measured size gets scale 1 and returns early, skipping the centering
        // below and leaving the stored normal scales unchanged.
        if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
            _labelRenderer->setScale(1.0f);
            return;
        }
        const float scaleX = _contentSize.width / textureSize.width;
        const float scaleY = _contentSize.height / textureSize.height;
        _labelRenderer->setScaleX(scaleX);
        _labelRenderer->setScaleY(scaleY);
        _normalScaleValueX = scaleX;
        _normalScaleValueY = scaleY;
    }
    _labelRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Text::onPressStateChangedToNormal()
{
    if (!_touchScaleChangeEnabled) {
        return;
    }
    // Pressing adds _onSelectedScaleOffset to both stored normal scales (2.0 becomes 2.1 with an
    // offset of 0.1), and returning to normal restores them. Neither acts unless touch scaling is
    // on.
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
}

void Text::onPressStateChangedToPressed()
{
    if (!_touchScaleChangeEnabled) {
        return;
    }
    _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
    _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

// The disabled state leaves the label's scale as it is.
void Text::onPressStateChangedToDisabled() {}

// ---- Clone -------------------------------------------------------------------------------------------------------

Widget* Text::createCloneInstance()
{
    return Text::create();
}

void Text::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<Text*>(widget);
    // A model that is not a Text is ignored and nothing is copied.
    if (model == nullptr) {
        return;
    }
    // Name before size, so the size reaches the right font kind.
    setFontName(model->_fontName);
    setFontSize(model->_fontSize);
    _labelRenderer->setTextColor(model->_labelRenderer->getTextColor());
    setString(model->_labelRenderer->getString());
    setTouchScaleChangeEnabled(model->_touchScaleChangeEnabled);
    // Alignment is copied in two steps, horizontal then vertical, each keeping the other axis.
    _labelRenderer->setAlignment(model->_labelRenderer->getHorizontalAlignment(),
                                 _labelRenderer->getVerticalAlignment());
    _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(),
                                 model->_labelRenderer->getVerticalAlignment());
    const Size box = model->_labelRenderer->getDimensions();
    _labelRenderer->setDimensions(box.width, box.height);
    if (!_ignoreSize) {
        _customSize = box;
    }
    // resizeToLabel sets a content size from the label; setContentSize then overrides it with the
    // model's.
    resizeToLabel();
    setContentSize(model->getContentSize());

    // Only an outline or a glow is copied. Glow is dropped when this Text's font is not TTF.
    // Colors pass through toColor4B, so their channels are truncated to bytes.
    switch (model->getLabelEffectType()) {
    case LabelEffect::OUTLINE:
        enableOutline(model->getEffectColor(), model->getOutlineSize());
        break;
    case LabelEffect::GLOW:
        enableGlow(model->getEffectColor());
        break;
    default:
        break;
    }
    if (model->isShadowEnabled()) {
        // The shadow blur radius is truncated to int, e.g. 2.7 becomes 2.
        enableShadow(model->getShadowColor(), model->getShadowOffset(), static_cast<int>(model->getShadowBlurRadius()));
    }
}

} // namespace engine::ui
