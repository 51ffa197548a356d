/*
 * Implements a text-entry widget. Three nine-slice sprites draw the normal, pressed and disabled
 * backgrounds, while the text, fonts, placeholder, input options and keyboard are handed to an
 * implementation object made by createEditBoxImpl. Every create overload goes through finish,
 * which runs one of the init functions and then either autoreleases the box or deletes it. Loading
 * an image or changing the size only marks a renderer dirty, and adaptRenderers later fits each
 * dirty renderer to the content size. Each forwarding call first checks _editBoxImpl, and the
 * getters return fixed defaults when it is absent.
 */
#include "engine/ui/EditBox.h"

#include "engine/scene/SpriteFrame.h"
#include "engine/ui/EditBoxImplCommon.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/util/AffineTransform.h"

#include <new>

namespace engine::ui {

namespace {

// Takes the possibly null result of a nothrow new and runs the given init on it. If init fails,
// the box is deleted directly, since it was never autoreleased, and null is returned. Autorelease
// happens only after init succeeds, so a failed box is never queued for release.
template <typename Init>
EditBox* finish(EditBox* box, Init&& init)
{
    if (box == nullptr) {
        return nullptr;
    }
    if (!init(box)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

// These are the fallbacks that getFontColor and getPlaceholderFontColor return by const reference
// when there is no impl. They are namespace-scope objects, so the returned reference stays valid
// after the call, which a temporary would not.
const Color4B kWhite{255, 255, 255, 255};
const Color4B kPlaceholderGrey{166, 166, 166, 255};

} // namespace

EditBox::EditBox() = default;

// Clears only the stored handler id, setting it to 0.
EditBox::~EditBox()
{
    unregisterScriptHandler();
}

// For example, create(size, "bg.png", LOCAL) goes through the single-image init, which passes
// empty pressed and disabled names.
EditBox* EditBox::create(const Size& size, const std::string& normalImage, TextureResType texType)
{
    return finish(new (std::nothrow) EditBox(),
                  [&](EditBox* box) { return box->initWithImages(size, normalImage, texType); });
}

EditBox* EditBox::create(const Size& size, const std::string& normalImage, const std::string& pressedImage,
                         const std::string& disabledImage, TextureResType texType)
{
    return finish(new (std::nothrow) EditBox(), [&](EditBox* box) {
        return box->initWithImages(size, normalImage, pressedImage, disabledImage, texType);
    });
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite,
                         Scale9Sprite* disabledSprite)
{
    return finish(new (std::nothrow) EditBox(), [&](EditBox* box) {
        return box->initWithSprites(size, normalSprite, pressedSprite, disabledSprite);
    });
}

// The empty names make loadTexture reset the pressed and disabled renderers and mark them not
// loaded.
bool EditBox::initWithImages(const Size& size, const std::string& normalImage, TextureResType texType)
{
    return initWithImages(size, normalImage, "", "", texType);
}

// Widget::init must succeed before anything else. The impl is created before setContentSize, so
// the size forwarding in setContentSize reaches it.
bool EditBox::initWithImages(const Size& size, const std::string& normalImage, const std::string& pressedImage,
                             const std::string& disabledImage, TextureResType texType)
{
    if (!Widget::init()) {
        return false;
    }
    _editBoxImpl.reset(createEditBoxImpl(this));
    _editBoxImpl->initWithSize(size);
    _editBoxImpl->setInputMode(InputMode::ANY);
    loadTextureNormal(normalImage, texType);
    loadTexturePressed(pressedImage, texType);
    loadTextureDisabled(disabledImage, texType);
    setContentSize(size);
    setTouchEnabled(true);
    return true;
}

bool EditBox::initWithSprites(const Size& size, Scale9Sprite* normalSprite)
{
    return initWithSprites(size, normalSprite, nullptr, nullptr);
}

bool EditBox::initWithSprites(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite* pressedSprite,
                              Scale9Sprite* disabledSprite)
{
    // A null normal sprite fails before any setup, and finish then deletes the box.
    if (normalSprite == nullptr || !Widget::init()) {
        return false;
    }
    _editBoxImpl.reset(createEditBoxImpl(this));
    _editBoxImpl->initWithSize(size);
    _editBoxImpl->setInputMode(InputMode::ANY);
    // The given sprites are not kept. Only their resource name and type are read, and the images
    // are reloaded into this box's own renderers. A nonzero resource type is read as a
    // sprite-frame name (PLIST), and zero as a file (LOCAL).
    const auto kindOf = [](Scale9Sprite* sprite) {
        return sprite->getResourceType() != 0 ? TextureResType::PLIST : TextureResType::LOCAL;
    };
    loadTextureNormal(normalSprite->getResourceName(), kindOf(normalSprite));
    // A null pressed or disabled sprite is skipped, so that renderer stays as initRenderer made
    // it.
    if (pressedSprite != nullptr) {
        loadTexturePressed(pressedSprite->getResourceName(), kindOf(pressedSprite));
    }
    if (disabledSprite != nullptr) {
        loadTextureDisabled(disabledSprite->getResourceName(), kindOf(disabledSprite));
    }
    setContentSize(size);
    setTouchEnabled(true);
    return true;
}

void EditBox::initRenderer()
{
    // Each renderer is set to SLICE rendering and added as a protected child at z-order -2 with
    // tag -1.
    _normalRenderer = Scale9Sprite::create();
    _pressedRenderer = Scale9Sprite::create();
    _disabledRenderer = Scale9Sprite::create();
    for (Scale9Sprite* renderer : {_normalRenderer, _pressedRenderer, _disabledRenderer}) {
        renderer->setRenderingType(Scale9Sprite::RenderingType::SLICE);
        addProtectedChild(renderer, -2, -1);
    }
}

// ---- Backgrounds ----

void EditBox::loadTexture(Scale9Sprite* renderer, const std::string& name, TextureResType type,
                          std::string& storedName, TextureResType& storedType, bool& loaded, Size& textureSize,
                          bool& refit)
{
    // This is the loader shared by all three states, writing through the state's own fields. An
    // empty name resets the renderer and clears loaded. A name whose type is neither PLIST nor
    // LOCAL is still recorded and counted as loaded, but nothing is loaded into the renderer. In
    // every case the texture size is re-read and the state is marked for refit.
    storedName = name;
    storedType = type;
    if (!name.empty()) {
        // A name counts as loaded whether or not the image is found.
        loaded = true;
        if (type == TextureResType::PLIST) {
            renderer->initWithSpriteFrameName(name);
        } else if (type == TextureResType::LOCAL) {
            renderer->initWithFile(name);
        }
    } else {
        renderer->resetRender();
        loaded = false;
    }
    // The first normal image seeds _customSize with its content size, but only when the size is
    // not ignored and no custom size has been set yet. Later loads leave it alone.
    if (renderer == _normalRenderer && !_ignoreSize && _customSize.equals(Size::ZERO)) {
        _customSize = renderer->getContentSize();
    }
    textureSize = renderer->getContentSize();
    updateChildrenDisplayedRGBA();
    refit = true;
}

void EditBox::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                           TextureResType texType)
{
    loadTextureNormal(normal, texType);
    loadTexturePressed(pressed, texType);
    loadTextureDisabled(disabled, texType);
}

void EditBox::loadTextureNormal(const std::string& normal, TextureResType texType)
{
    loadTexture(_normalRenderer, normal, texType, _normalFileName, _normalTexType, _normalTextureLoaded,
                _normalTextureSize, _normalTextureAdaptDirty);
}

void EditBox::loadTexturePressed(const std::string& pressed, TextureResType texType)
{
    loadTexture(_pressedRenderer, pressed, texType, _pressedFileName, _pressedTexType, _pressedTextureLoaded,
                _pressedTextureSize, _pressedTextureAdaptDirty);
}

void EditBox::loadTextureDisabled(const std::string& disabled, TextureResType texType)
{
    loadTexture(_disabledRenderer, disabled, texType, _disabledFileName, _disabledTexType, _disabledTextureLoaded,
                _disabledTextureSize, _disabledTextureAdaptDirty);
}

// Unlike the name-based loaders, the frame overloads store no file name or type and never seed
// _customSize. Loaded is true exactly when the frame is non-null.
void EditBox::loadTextureNormal(SpriteFrame* frame)
{
    _normalRenderer->initWithSpriteFrame(frame);
    _normalTextureSize = _normalRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _normalTextureLoaded = frame != nullptr;
    _normalTextureAdaptDirty = true;
}

void EditBox::loadTexturePressed(SpriteFrame* frame)
{
    _pressedRenderer->initWithSpriteFrame(frame);
    _pressedTextureSize = _pressedRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _pressedTextureLoaded = frame != nullptr;
    _pressedTextureAdaptDirty = true;
}

void EditBox::loadTextureDisabled(SpriteFrame* frame)
{
    _disabledRenderer->initWithSpriteFrame(frame);
    _disabledTextureSize = _disabledRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    _disabledTextureLoaded = frame != nullptr;
    _disabledTextureAdaptDirty = true;
}

// The same rect goes to all three states, but each is clamped by Helper::restrictCapInsetRect
// against that state's current texture size, so the stored insets can differ. Loading a texture
// later does not clamp the insets again.
void EditBox::setCapInsets(const Rect& capInsets)
{
    setCapInsetsNormalRenderer(capInsets);
    setCapInsetsPressedRenderer(capInsets);
    setCapInsetsDisabledRenderer(capInsets);
}

void EditBox::setCapInsetsNormalRenderer(const Rect& capInsets)
{
    _capInsetsNormal = Helper::restrictCapInsetRect(capInsets, _normalTextureSize);
    _normalRenderer->setCapInsets(_capInsetsNormal);
}

void EditBox::setCapInsetsPressedRenderer(const Rect& capInsets)
{
    _capInsetsPressed = Helper::restrictCapInsetRect(capInsets, _pressedTextureSize);
    _pressedRenderer->setCapInsets(_capInsetsPressed);
}

void EditBox::setCapInsetsDisabledRenderer(const Rect& capInsets)
{
    _capInsetsDisabled = Helper::restrictCapInsetRect(capInsets, _disabledTextureSize);
    _disabledRenderer->setCapInsets(_capInsetsDisabled);
}

void EditBox::onPressStateChangedToNormal()
{
    // The normal state shows only the normal sprite and takes it out of the GRAY state that the
    // disabled handler may have set.
    _normalRenderer->setVisible(true);
    _normalRenderer->setState(Scale9Sprite::State::NORMAL);
    _pressedRenderer->setVisible(false);
    _disabledRenderer->setVisible(false);
}

void EditBox::onPressStateChangedToPressed()
{
    _normalRenderer->setState(Scale9Sprite::State::NORMAL);
    // The normal sprite stays visible under the pressed one only when no pressed image is loaded,
    // so a missing pressed image shows the normal background.
    _normalRenderer->setVisible(!_pressedTextureLoaded);
    _pressedRenderer->setVisible(true);
    _disabledRenderer->setVisible(false);
}

void EditBox::onPressStateChangedToDisabled()
{
    // With a disabled image, the box swaps to it. Otherwise it greys the normal sprite, if one is
    // loaded. When neither is loaded, the normal and disabled visibility are left as they were.
    if (_disabledTextureLoaded) {
        _normalRenderer->setVisible(false);
        _disabledRenderer->setVisible(true);
    } else if (_normalTextureLoaded) {
        _normalRenderer->setState(Scale9Sprite::State::GRAY);
    }
    _pressedRenderer->setVisible(false);
}

void EditBox::onSizeChanged()
{
    // The refit is deferred by marking all three renderers dirty. The actual resizing happens in
    // adaptRenderers.
    Widget::onSizeChanged();
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

void EditBox::fit(Scale9Sprite* renderer, const Size& size)
{
    // Centres the renderer by placing it at half the size, so a 200x40 box puts it at (100, 20).
    renderer->setPreferredSize(size);
    renderer->setPosition(size.width * 0.5f, size.height * 0.5f);
}

void EditBox::adaptRenderers()
{
    // Only dirty renderers are refitted, and each flag is cleared after its fit, so repeated calls
    // do no work until a load or resize marks a state again.
    if (_normalTextureAdaptDirty) {
        fit(_normalRenderer, _contentSize);
        _normalTextureAdaptDirty = false;
    }
    if (_pressedTextureAdaptDirty) {
        fit(_pressedRenderer, _contentSize);
        _pressedTextureAdaptDirty = false;
    }
    if (_disabledTextureAdaptDirty) {
        fit(_disabledRenderer, _contentSize);
        _disabledTextureAdaptDirty = false;
    }
}

// ---- Settings ----

void EditBox::setDelegate(EditBoxDelegate* delegate)
{
    // The delegate is stored even when there is no impl. It is passed to the impl only when one
    // exists.
    _delegate = delegate;
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setDelegate(delegate);
    }
}

void EditBox::registerScriptHandler(int handler)
{
    // No script engine runs in this program: only the handler id is kept.
    unregisterScriptHandler();
    // A previous id is cleared first, then replaced.
    _scriptEditBoxHandler = handler;
}

void EditBox::unregisterScriptHandler()
{
    _scriptEditBoxHandler = 0;
}

void EditBox::setText(const char* text)
{
    // Null text is ignored rather than clearing the field.
    if (text != nullptr && _editBoxImpl != nullptr) {
        _editBoxImpl->setText(text);
    }
}

const char* EditBox::getText() const
{
    // The result is never null: an absent impl or a null impl text both give "".
    if (_editBoxImpl != nullptr) {
        const char* text = _editBoxImpl->getText();
        if (text != nullptr) {
            return text;
        }
    }
    return "";
}

void EditBox::setFont(const char* fontName, int fontSize)
{
    if (fontName != nullptr && _editBoxImpl != nullptr) {
        _editBoxImpl->setFont(fontName, fontSize);
    }
}

void EditBox::setFontName(const char* fontName)
{
    if (fontName != nullptr && _editBoxImpl != nullptr) {
        // Keeps the current size by reading it back from the impl. setFontSize below likewise
        // keeps the current name.
        _editBoxImpl->setFont(fontName, _editBoxImpl->getFontSize());
    }
}

void EditBox::setFontSize(int fontSize)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setFont(_editBoxImpl->getFontName(), fontSize);
    }
}

const char* EditBox::getFontName() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getFontName() : "";
}

int EditBox::getFontSize() const
{
    // -1 signals that there is no impl.
    return _editBoxImpl != nullptr ? _editBoxImpl->getFontSize() : -1;
}

void EditBox::setFontColor(const Color3B& color)
{
    // A three-channel colour becomes fully opaque, with alpha 255.
    setFontColor(Color4B(color.r, color.g, color.b, 255));
}

void EditBox::setFontColor(const Color4B& color)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setFontColor(color);
    }
}

const Color4B& EditBox::getFontColor() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getFontColor() : kWhite;
}

void EditBox::setPlaceholderFont(const char* fontName, int fontSize)
{
    if (fontName != nullptr && _editBoxImpl != nullptr) {
        _editBoxImpl->setPlaceholderFont(fontName, fontSize);
    }
}

void EditBox::setPlaceholderFontName(const char* fontName)
{
    if (fontName != nullptr && _editBoxImpl != nullptr) {
        _editBoxImpl->setPlaceholderFont(fontName, _editBoxImpl->getPlaceholderFontSize());
    }
}

void EditBox::setPlaceholderFontSize(int fontSize)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setPlaceholderFont(_editBoxImpl->getPlaceholderFontName(), fontSize);
    }
}

const char* EditBox::getPlaceholderFontName() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getPlaceholderFontName() : "";
}

int EditBox::getPlaceholderFontSize() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getPlaceholderFontSize() : -1;
}

void EditBox::setPlaceholderFontColor(const Color3B& color)
{
    setPlaceholderFontColor(Color4B(color.r, color.g, color.b, 255));
}

void EditBox::setPlaceholderFontColor(const Color4B& color)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setPlaceholderFontColor(color);
    }
}

const Color4B& EditBox::getPlaceholderFontColor() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getPlaceholderFontColor() : kPlaceholderGrey;
}

void EditBox::setPlaceHolder(const char* text)
{
    if (text != nullptr && _editBoxImpl != nullptr) {
        _editBoxImpl->setPlaceHolder(text);
    }
}

const char* EditBox::getPlaceHolder() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getPlaceHolder() : "";
}

void EditBox::setInputMode(InputMode mode)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setInputMode(mode);
    }
}

EditBox::InputMode EditBox::getInputMode() const
{
    // This fallback is SINGLE_LINE, while both init paths set the impl to ANY.
    return _editBoxImpl != nullptr ? _editBoxImpl->getInputMode() : InputMode::SINGLE_LINE;
}

void EditBox::setInputFlag(InputFlag flag)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setInputFlag(flag);
    }
}

EditBox::InputFlag EditBox::getInputFlag() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getInputFlag() : InputFlag::LOWERCASE_ALL_CHARACTERS;
}

void EditBox::setReturnType(KeyboardReturnType type)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setReturnType(type);
    }
}

EditBox::KeyboardReturnType EditBox::getReturnType() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getReturnType() : KeyboardReturnType::DEFAULT;
}

void EditBox::setTextHorizontalAlignment(TextHAlignment alignment)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setTextHorizontalAlignment(alignment);
    }
}

TextHAlignment EditBox::getTextHorizontalAlignment() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getTextHorizontalAlignment() : TextHAlignment::LEFT;
}

void EditBox::setMaxLength(int maxLength)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setMaxLength(maxLength);
    }
}

int EditBox::getMaxLength() const
{
    return _editBoxImpl != nullptr ? _editBoxImpl->getMaxLength() : -1;
}

void EditBox::openKeyboard() const
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->openKeyboard();
    }
}

// ---- Node ----

void EditBox::setPosition(const Vec2& pos)
{
    // The position, anchor, size and visibility setters each update the widget first, then mirror
    // the value to the impl so it follows the node.
    Widget::setPosition(pos);
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setPosition(pos);
    }
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint)
{
    Widget::setAnchorPoint(anchorPoint);
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setAnchorPoint(anchorPoint);
    }
}

void EditBox::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setContentSize(size);
    }
}

void EditBox::setVisible(bool visible)
{
    Widget::setVisible(visible);
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->setVisible(visible);
    }
}

void EditBox::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Widget::draw(renderer, transform, flags);
    if (_editBoxImpl != nullptr) {
        // Only the lowest bit of flags is passed on to the impl.
        _editBoxImpl->draw(renderer, transform, flags & 1u);
    }
}

void EditBox::onEnter()
{
    Widget::onEnter();
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->onEnter();
    }
    // Calls updatePosition every 0.1 seconds under a fixed key, so the impl can track the node's
    // position.
    schedule([this](float dt) { updatePosition(dt); }, 0.1f, "EditBox::updatePosition");
}

void EditBox::updatePosition(float dt)
{
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->updatePosition(dt);
    }
}

void EditBox::onExit()
{
    // Leaving the scene closes any keyboard this box opened.
    Widget::onExit();
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->closeKeyboard();
    }
}

void EditBox::releaseUpEvent()
{
    // Releasing a touch on the box opens the keyboard after the base widget handles the release.
    Widget::releaseUpEvent();
    if (_editBoxImpl != nullptr) {
        _editBoxImpl->openKeyboard();
    }
}

// ---- Keyboard notices ----

void EditBox::keyboardWillShow(IMEKeyboardNotice& info)
{
    // Takes the box's bounds in world space and lowers them by 4 units. If they overlap the
    // keyboard's end rect, the shift is the keyboard top minus the box bottom. For example, a
    // world bottom at 100 becomes 96, and a keyboard top at 300 gives _adjustHeight = 204, which
    // the impl moves over info.duration.
    Rect rect = RectApplyTransform(Rect(0.0f, 0.0f, _contentSize.width, _contentSize.height),
                                   getNodeToWorldTransform());
    rect.origin.y -= 4.0f;
    if (rect.intersectsRect(info.end)) {
        _adjustHeight = info.end.getMaxY() - rect.getMinY();
        if (_editBoxImpl != nullptr) {
            _editBoxImpl->moveForKeyboard(info.duration, _adjustHeight);
        }
    }
}

void EditBox::keyboardDidShow(IMEKeyboardNotice&) {}

void EditBox::keyboardWillHide(IMEKeyboardNotice& info)
{
    if (_editBoxImpl != nullptr) {
        // Moves back by the negative of the stored _adjustHeight. That value is only written when
        // a show overlapped the box.
        _editBoxImpl->moveForKeyboard(info.duration, -_adjustHeight);
    }
}

void EditBox::keyboardDidHide(IMEKeyboardNotice&) {}

} // namespace engine::ui
