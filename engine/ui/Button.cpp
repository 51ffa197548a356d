/*
 * A widget button drawn by three nine-slice renderers, for the normal, pressed and disabled looks,
 * with an optional title label; all of them are protected children. Loading an image records its
 * file name and type and its texture size, and recomputes the content size from the normal image
 * or the title. It also marks that renderer dirty, so that adaptRenderers later stretches and
 * centres it to the content size. The press-state callbacks choose which renderer is visible and
 * zoom the image and title while pressed. Cloning copies the renderers, file records, insets and
 * title settings into a fresh button.
 */
#include "engine/ui/Button.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/Label.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/SpriteFrameLoad.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace engine::ui {

namespace {

// The pressed look grows over this time.
constexpr float kZoomActionTime = 0.05f;

} // namespace

// Registers the type name with the object factory, so that createInstance can build buttons by
// name.
ObjectFactory::TInfo Button::__Type("Button", &Button::createInstance);

Button::Button()
{
    // Buttons take touches from construction on.
    setTouchEnabled(true);
}

Button* Button::create()
{
    auto* button = new (std::nothrow) Button();
    if (button != nullptr && button->init()) {
        button->autorelease();
        return button;
    }
    // Reached on allocation or init failure; deleting a null pointer does nothing.
    delete button;
    return nullptr;
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType texType)
{
    auto* button = new (std::nothrow) Button();
    if (button != nullptr && button->init(normalImage, selectedImage, disableImage, texType)) {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Ref* Button::createInstance()
{
    return create();
}

bool Button::init()
{
    return Widget::init();
}

bool Button::init(const std::string& normalImage, const std::string& selectedImage, const std::string& disableImage,
                  TextureResType texType)
{
    if (!Widget::init()) {
        return false;
    }
    loadTextures(normalImage, selectedImage, disableImage, texType);
    return true;
}

std::string Button::getDescription() const
{
    return "Button";
}

void Button::initRenderer()
{
    // Each renderer starts in simple mode at z-order -2, under the title at -1.
    _buttonNormalRenderer = Scale9Sprite::create();
    _buttonClickedRenderer = Scale9Sprite::create();
    _buttonDisabledRenderer = Scale9Sprite::create();
    for (Scale9Sprite* renderer : {_buttonNormalRenderer, _buttonClickedRenderer, _buttonDisabledRenderer}) {
        renderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
        addProtectedChild(renderer, -2, -1);
    }
}

// ---- Images ----

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType)
{
    // The normal image goes first, because it is the one that sets the content size.
    loadTextureNormal(normal, texType);
    loadTexturePressed(selected, texType);
    loadTextureDisabled(disabled, texType);
}

namespace {

// Loads a name into a renderer; true when the name is not empty, found or not.
bool loadInto(Scale9Sprite* renderer, const std::string& name, Widget::TextureResType texType)
{
    // An empty name clears the renderer and counts as not loaded.
    if (name.empty()) {
        renderer->resetRender();
        return false;
    }
    switch (texType) {
    case Widget::TextureResType::LOCAL:
        renderer->initWithFile(name);
        break;
    case Widget::TextureResType::PLIST:
        initWithSpriteFrameName(renderer, name);
        break;
    // Other resource types leave the renderer as it was but still count as loaded.
    default:
        break;
    }
    return true;
}

} // namespace

void Button::loadTextureNormal(const std::string& normal, TextureResType texType)
{
    _normalFileName = normal;
    _normalTexType = texType;
    const bool loaded = loadInto(_buttonNormalRenderer, normal, texType);
    // Only the normal image gives a button without a size its custom size.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) {
        _customSize = _buttonNormalRenderer->getContentSize();
    }
    setupNormalTexture(loaded);
}

void Button::loadTexturePressed(const std::string& selected, TextureResType texType)
{
    _clickedFileName = selected;
    _pressedTexType = texType;
    setupPressedTexture(loadInto(_buttonClickedRenderer, selected, texType));
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType texType)
{
    _disabledFileName = disabled;
    _disabledTexType = texType;
    setupDisabledTexture(loadInto(_buttonDisabledRenderer, disabled, texType));
}

void Button::loadTextureNormal(SpriteFrame* frame)
{
    // Frame loads record no file name or type, so getNormalFile still reports the previous file.
    _buttonNormalRenderer->initWithSpriteFrame(frame);
    setupNormalTexture(frame != nullptr);
}

void Button::loadTexturePressed(SpriteFrame* frame)
{
    _buttonClickedRenderer->initWithSpriteFrame(frame);
    setupPressedTexture(frame != nullptr);
}

void Button::loadTextureDisabled(SpriteFrame* frame)
{
    _buttonDisabledRenderer->initWithSpriteFrame(frame);
    setupDisabledTexture(frame != nullptr);
}

void Button::setupNormalTexture(bool textureLoaded)
{
    _normalTextureSize = _buttonNormalRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    // Under unify, a nine-slice button keeps its size; otherwise the size is the larger of title
    // and image on each axis. Without unify the normal texture size is used.
    if (_unifySize) {
        if (!_scale9Enabled) {
            updateContentSizeWithTextureSize(getNormalSize());
        }
    } else {
        updateContentSizeWithTextureSize(_normalTextureSize);
    }
    _normalTextureLoaded = textureLoaded;
    // Stretching to the content size waits for adaptRenderers.
    _normalTextureAdaptDirty = true;
}

void Button::setupPressedTexture(bool textureLoaded)
{
    _pressedTextureSize = _buttonClickedRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _pressedTextureLoaded = textureLoaded;
    _pressedTextureAdaptDirty = true;
}

void Button::setupDisabledTexture(bool textureLoaded)
{
    _disabledTextureSize = _buttonDisabledRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _disabledTextureLoaded = textureLoaded;
    _disabledTextureAdaptDirty = true;
}

void Button::resetNormalRender()
{
    _normalFileName.clear();
    _normalTexType = TextureResType::LOCAL;
    _normalTextureSize = Size(0.0f, 0.0f);
    _normalTextureLoaded = false;
    _normalTextureAdaptDirty = false;
    _buttonNormalRenderer->resetRender();
}

void Button::resetPressedRender()
{
    _clickedFileName.clear();
    _pressedTexType = TextureResType::LOCAL;
    _pressedTextureSize = Size(0.0f, 0.0f);
    _pressedTextureLoaded = false;
    _pressedTextureAdaptDirty = false;
    _buttonClickedRenderer->resetRender();
}

void Button::resetDisabledRender()
{
    _disabledFileName.clear();
    _disabledTexType = TextureResType::LOCAL;
    _disabledTextureSize = Size(0.0f, 0.0f);
    _disabledTextureLoaded = false;
    _disabledTextureAdaptDirty = false;
    _buttonDisabledRenderer->resetRender();
}

ResourceData Button::getNormalFile()
{
    return ResourceData{static_cast<int>(_normalTexType), _normalFileName, ""};
}

ResourceData Button::getPressedFile()
{
    return ResourceData{static_cast<int>(_pressedTexType), _clickedFileName, ""};
}

ResourceData Button::getDisabledFile()
{
    return ResourceData{static_cast<int>(_disabledTexType), _disabledFileName, ""};
}

Size Button::getNormalTextureSize() const
{
    return _normalTextureSize;
}

// ---- Nine-slice ----

void Button::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled) {
        return;
    }
    _scale9Enabled = enabled;
    const auto type = enabled ? Scale9Sprite::RenderingType::SLICE : Scale9Sprite::RenderingType::SIMPLE;
    _buttonNormalRenderer->setRenderingType(type);
    _buttonClickedRenderer->setRenderingType(type);
    _buttonDisabledRenderer->setRenderingType(type);
    if (enabled) {
        // Nine-slice needs an explicit size, so ignoring is switched off. The previous setting is
        // saved after the call, which itself overwrites _prevIgnoreSize, so that turning
        // nine-slice off can restore it.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Insets kept while slicing was off reach the renderers now.
    setCapInsetsNormalRenderer(_capInsetsNormal);
    setCapInsetsPressedRenderer(_capInsetsPressed);
    setCapInsetsDisabledRenderer(_capInsetsDisabled);
    // Shows the normal or the disabled look again, whichever is in force.
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

void Button::setCapInsets(const Rect& capInsets)
{
    setCapInsetsNormalRenderer(capInsets);
    setCapInsetsPressedRenderer(capInsets);
    setCapInsetsDisabledRenderer(capInsets);
}

void Button::setCapInsetsNormalRenderer(const Rect& capInsets)
{
    // The insets are clipped to the texture size and stored even while slicing is off.
    _capInsetsNormal = Helper::restrictCapInsetRect(capInsets, _normalTextureSize);
    if (_scale9Enabled) {
        _buttonNormalRenderer->setCapInsets(_capInsetsNormal);
    }
}

void Button::setCapInsetsPressedRenderer(const Rect& capInsets)
{
    _capInsetsPressed = Helper::restrictCapInsetRect(capInsets, _pressedTextureSize);
    if (_scale9Enabled) {
        _buttonClickedRenderer->setCapInsets(_capInsetsPressed);
    }
}

void Button::setCapInsetsDisabledRenderer(const Rect& capInsets)
{
    _capInsetsDisabled = Helper::restrictCapInsetRect(capInsets, _disabledTextureSize);
    if (_scale9Enabled) {
        _buttonDisabledRenderer->setCapInsets(_capInsetsDisabled);
    }
}

// ---- Sizes ----

Size Button::getNormalSize() const
{
    Size titleSize;
    if (_titleRenderer != nullptr) {
        titleSize = _titleRenderer->getContentSize();
    }
    const Size imageSize = _buttonNormalRenderer->getContentSize();
    // Per axis: an image of 100×40 and a title of 120×20 give 120×40.
    return Size(std::max(titleSize.width, imageSize.width), std::max(titleSize.height, imageSize.height));
}

Size Button::getVirtualRendererSize() const
{
    if (_unifySize) {
        return getNormalSize();
    }
    // A title with text stands in for a missing normal image.
    if (_titleRenderer != nullptr && !_normalTextureLoaded && !_titleRenderer->getString().empty()) {
        return _titleRenderer->getContentSize();
    }
    return _normalTextureSize;
}

void Button::updateContentSize()
{
    if (_unifySize) {
        // Under unify the widget size setter is bypassed, so onSizeChanged is called here to
        // reposition the title and mark the renderers dirty.
        ProtectedNode::setContentSize(_scale9Enabled ? _customSize : getNormalSize());
        onSizeChanged();
        return;
    }
    if (_ignoreSize) {
        // A button with an explicit size keeps it.
        setContentSize(getVirtualRendererSize());
    }
}

void Button::ignoreContentAdaptWithSize(bool ignore)
{
    // Under unify the ignore flag is not changed; the size is only recomputed.
    if (_unifySize) {
        updateContentSize();
        return;
    }
    // With nine-slice on, a request to ignore the size is dropped and _prevIgnoreSize is left as
    // it was.
    if (_scale9Enabled && ignore) {
        return;
    }
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Button::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_titleRenderer != nullptr) {
        updateTitleLocation();
    }
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

void Button::adaptRenderers()
{
    // Each renderer is adapted at most once per change, and only when it is marked dirty.
    if (_normalTextureAdaptDirty) {
        normalTextureScaleChangedWithSize();
        _normalTextureAdaptDirty = false;
    }
    if (_pressedTextureAdaptDirty) {
        pressedTextureScaleChangedWithSize();
        _pressedTextureAdaptDirty = false;
    }
    if (_disabledTextureAdaptDirty) {
        disabledTextureScaleChangedWithSize();
        _disabledTextureAdaptDirty = false;
    }
}

void Button::normalTextureScaleChangedWithSize()
{
    // Stretches the renderer to the content size and places it at the centre; the pressed and
    // disabled versions below do the same.
    _buttonNormalRenderer->setPreferredSize(_contentSize);
    _buttonNormalRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Button::pressedTextureScaleChangedWithSize()
{
    _buttonClickedRenderer->setPreferredSize(_contentSize);
    _buttonClickedRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Button::disabledTextureScaleChangedWithSize()
{
    _buttonDisabledRenderer->setPreferredSize(_contentSize);
    _buttonDisabledRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

// ---- Press looks ----

void Button::onPressStateChangedToNormal()
{
    _buttonNormalRenderer->setVisible(true);
    _buttonClickedRenderer->setVisible(false);
    _buttonDisabledRenderer->setVisible(false);
    _buttonNormalRenderer->setState(Scale9Sprite::State::NORMAL);
    // With a pressed image and the zoom action on, both images return to scale 1. Under unify the
    // title eases back over the zoom time; otherwise it snaps back.
    if (_pressedTextureLoaded) {
        if (_pressedActionEnabled) {
            _buttonNormalRenderer->stopAllActions();
            _buttonClickedRenderer->stopAllActions();
            _buttonNormalRenderer->setScale(1.0f);
            _buttonClickedRenderer->setScale(1.0f);
            if (_titleRenderer != nullptr) {
                _titleRenderer->stopAllActions();
                if (_unifySize) {
                    _titleRenderer->runAction(ScaleTo::create(kZoomActionTime, 1.0f, 1.0f));
                } else {
                    _titleRenderer->setScaleX(1.0f);
                    _titleRenderer->setScaleY(1.0f);
                }
            }
        }
    } else {
        // Without a pressed image the normal image itself was zoomed, so it is reset here.
        _buttonNormalRenderer->stopAllActions();
        _buttonNormalRenderer->setScale(1.0f);
        if (_titleRenderer != nullptr) {
            _titleRenderer->stopAllActions();
            _titleRenderer->setScaleX(1.0f);
            _titleRenderer->setScaleY(1.0f);
        }
    }
}

void Button::onPressStateChangedToPressed()
{
    // For example, a _zoomScale of 0.1 scales the press look to 1.1.
    const float zoom = 1.0f + _zoomScale;
    _buttonNormalRenderer->setState(Scale9Sprite::State::NORMAL);
    if (_pressedTextureLoaded) {
        _buttonNormalRenderer->setVisible(false);
        _buttonClickedRenderer->setVisible(true);
        _buttonDisabledRenderer->setVisible(false);
        if (_pressedActionEnabled) {
            _buttonNormalRenderer->stopAllActions();
            _buttonClickedRenderer->stopAllActions();
            _buttonClickedRenderer->runAction(ScaleTo::create(kZoomActionTime, zoom, zoom));
            _buttonNormalRenderer->setScale(zoom, zoom);
            if (_titleRenderer != nullptr) {
                _titleRenderer->stopAllActions();
                _titleRenderer->runAction(ScaleTo::create(kZoomActionTime, zoom, zoom));
            }
        }
    } else {
        // Without a pressed image the normal image stays visible and is zoomed at once rather than
        // animated.
        _buttonNormalRenderer->setVisible(true);
        _buttonClickedRenderer->setVisible(true);
        _buttonDisabledRenderer->setVisible(false);
        _buttonNormalRenderer->stopAllActions();
        _buttonNormalRenderer->setScale(zoom, zoom);
        if (_titleRenderer != nullptr) {
            _titleRenderer->stopAllActions();
            _titleRenderer->setScaleX(zoom);
            _titleRenderer->setScaleY(zoom);
        }
    }
}

void Button::onPressStateChangedToDisabled()
{
    // Without a disabled image the normal image is drawn grey; with neither image loaded, the
    // normal renderer's visibility is left alone.
    if (_disabledTextureLoaded) {
        _buttonNormalRenderer->setVisible(false);
        _buttonDisabledRenderer->setVisible(true);
    } else if (_normalTextureLoaded) {
        _buttonNormalRenderer->setState(Scale9Sprite::State::GRAY);
    }
    _buttonClickedRenderer->setVisible(false);
    _buttonNormalRenderer->setScale(1.0f);
    _buttonClickedRenderer->setScale(1.0f);
}

Node* Button::getVirtualRenderer()
{
    if (!_bright) {
        return _buttonDisabledRenderer;
    }
    switch (_brightStyle) {
    case BrightStyle::NORMAL:
        return _buttonNormalRenderer;
    case BrightStyle::HIGHLIGHT:
        return _buttonClickedRenderer;
    default:
        // No renderer is reported for any other bright style.
        return nullptr;
    }
}

// ---- Title ----

bool Button::createTitleRendererIfNull()
{
    // Returns whether a label was created now.
    if (_titleRenderer != nullptr) {
        return false;
    }
    createTitleRenderer();
    return true;
}

void Button::createTitleRenderer()
{
    _titleRenderer = Label::create();
    // Creation can fail; each caller checks _titleRenderer afterwards.
    if (_titleRenderer != nullptr) {
        _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
        addProtectedChild(_titleRenderer, -1, -1);
    }
}

void Button::updateTitleLocation()
{
    if (_titleRenderer != nullptr) {
        _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
    }
}

void Button::setTitleLabel(Label* label)
{
    // Null and the current label are ignored.
    if (label == nullptr || label == _titleRenderer) {
        return;
    }
    // The protected list holds the old label until it is removed, and takes its own reference to the new one.
    if (_titleRenderer != nullptr) {
        removeProtectedChild(_titleRenderer, true);
    }
    _titleRenderer = label;
    addProtectedChild(_titleRenderer, -1, -1);
    updateTitleLocation();
}

void Button::setTitleText(const std::string& text)
{
    // Setting the same text does nothing; in particular an empty text on a button without a title
    // creates no label.
    if (text == getTitleText()) {
        return;
    }
    createTitleRendererIfNull();
    if (_titleRenderer == nullptr) {
        return;
    }
    // A label that reports no positive font size gets 12 before its text is set.
    if (getTitleFontSize() <= 0.0f) {
        setTitleFontSize(12.0f);
    }
    _titleRenderer->setString(text);
    updateContentSize();
    updateTitleLocation();
}

std::string Button::getTitleText() const
{
    return _titleRenderer != nullptr ? _titleRenderer->getString() : std::string();
}

void Button::setTitleColor(const Color3B& color)
{
    createTitleRendererIfNull();
    if (_titleRenderer != nullptr) {
        _titleRenderer->setTextColor(Color4B(color.r, color.g, color.b, 255));
    }
}

Color3B Button::getTitleColor() const
{
    if (_titleRenderer == nullptr) {
        return Color3B::WHITE;
    }
    const Color4B& color = _titleRenderer->getTextColor();
    return Color3B(color.r, color.g, color.b);
}

void Button::setTitleFontSize(float size)
{
    createTitleRendererIfNull();
    if (_titleRenderer == nullptr) {
        return;
    }
    // The size goes to wherever this label type keeps it.
    switch (_titleRenderer->getLabelType()) {
    case Label::LabelType::STRING_TEXTURE:
        _titleRenderer->setSystemFontSize(size);
        break;
    case Label::LabelType::TTF: {
        TTFConfig config = _titleRenderer->getTTFConfig();
        config.fontSize = size;
        _titleRenderer->setTTFConfig(config);
        break;
    }
    case Label::LabelType::BMFONT:
        // A bitmap font's size comes from its file.
        return;
    default:
        break;
    }
    updateContentSize();
}

float Button::getTitleFontSize() const
{
    return _titleRenderer != nullptr ? _titleRenderer->getRenderingFontSize() : -1.0f;
}

void Button::setTitleFontName(const std::string& fontName)
{
    createTitleRendererIfNull();
    if (_titleRenderer == nullptr) {
        return;
    }
    // An existing file whose name contains ".fnt" in any case becomes a bitmap font, and other
    // existing files a TrueType font. A name that is not a file is taken as a system font name.
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        std::string lowerCase = fontName;
        std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lowerCase.find(".fnt") != std::string::npos) {
            _titleRenderer->setBMFontFilePath(fontName, Vec2(0.0f, 0.0f), 0.0f);
            // Kept because getTitleFontName reports this path for bitmap-font titles.
            _titleBMFontPath = fontName;
        } else {
            TTFConfig config = _titleRenderer->getTTFConfig();
            config.fontFilePath = fontName;
            _titleRenderer->setTTFConfig(config);
        }
    } else {
        _titleRenderer->setSystemFontName(fontName);
    }
    updateContentSize();
}

std::string Button::getTitleFontName() const
{
    if (_titleRenderer == nullptr) {
        return {};
    }
    switch (_titleRenderer->getLabelType()) {
    case Label::LabelType::TTF:
        return _titleRenderer->getTTFConfig().fontFilePath;
    case Label::LabelType::BMFONT:
        return _titleBMFontPath;
    case Label::LabelType::STRING_TEXTURE:
        return _titleRenderer->getSystemFontName();
    default:
        return {};
    }
}

void Button::setTitleAlignment(TextHAlignment hAlignment)
{
    createTitleRendererIfNull();
    if (_titleRenderer != nullptr) {
        _titleRenderer->setAlignment(hAlignment);
    }
}

void Button::setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    createTitleRendererIfNull();
    if (_titleRenderer != nullptr) {
        _titleRenderer->setAlignment(hAlignment, vAlignment);
    }
}

// ---- Cloning ----

Widget* Button::createCloneInstance()
{
    return Button::create();
}

void Button::copySpecialProperties(Widget* widget)
{
    // Properties are copied only from another Button.
    auto* button = dynamic_cast<Button*>(widget);
    if (button == nullptr) {
        return;
    }
    // Copied before setScale9Enabled, which restores this value when nine-slice is switched off.
    _prevIgnoreSize = button->_prevIgnoreSize;
    setScale9Enabled(button->_scale9Enabled);

    button->_buttonNormalRenderer->copyTo(_buttonNormalRenderer);
    _normalFileName = button->_normalFileName;
    _normalTextureSize = button->_normalTextureSize;
    _normalTexType = button->_normalTexType;
    _normalTextureLoaded = button->_normalTextureLoaded;
    // setupNormalTexture recomputes the size and marks the renderer dirty; its loaded flag is
    // taken from whether a file name was copied.
    setupNormalTexture(!_normalFileName.empty());

    button->_buttonClickedRenderer->copyTo(_buttonClickedRenderer);
    _clickedFileName = button->_clickedFileName;
    _pressedTextureSize = button->_pressedTextureSize;
    _pressedTexType = button->_pressedTexType;
    _pressedTextureLoaded = button->_pressedTextureLoaded;
    setupPressedTexture(!_clickedFileName.empty());

    button->_buttonDisabledRenderer->copyTo(_buttonDisabledRenderer);
    _disabledFileName = button->_disabledFileName;
    _disabledTextureSize = button->_disabledTextureSize;
    _disabledTexType = button->_disabledTexType;
    _disabledTextureLoaded = button->_disabledTextureLoaded;
    setupDisabledTexture(!_disabledFileName.empty());

    // Applied after the textures, so the insets are clipped against the copied texture sizes.
    setCapInsetsNormalRenderer(button->_capInsetsNormal);
    setCapInsetsPressedRenderer(button->_capInsetsPressed);
    setCapInsetsDisabledRenderer(button->_capInsetsDisabled);
    // The title is copied only when the source has one: its text first, which creates the label,
    // then font name, size and colour.
    if (button->_titleRenderer != nullptr) {
        setTitleText(button->getTitleText());
        setTitleFontName(button->getTitleFontName());
        setTitleFontSize(button->getTitleFontSize());
        setTitleColor(button->getTitleColor());
    }
    setPressedActionEnabled(button->_pressedActionEnabled);
    setZoomScale(button->_zoomScale);
}

} // namespace engine::ui
