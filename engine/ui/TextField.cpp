/*
 * Connects a text-entry widget to the editable label that draws it. UIEngineTextField is a
 * TextFieldTTF that makes itself its own delegate when it enters the scene. Its input-method
 * callbacks only raise flags for attach, detach, insert and delete. TextField owns one such label
 * as a protected child and schedules an update on entry; each update turns the raised flags into
 * events for its callbacks. Font, size, placeholder and string setters mark the label for
 * refitting and size the widget to it, and the refit itself waits for adaptRenderers before the
 * next visit. Length limits count UTF-8 characters, not bytes.
 */
#include "engine/ui/TextField.h"

#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Helper.h"
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace engine::ui {

namespace {

// Counts code points rather than bytes, so a two-byte "é" uses one unit of the length limit.
int characterCount(const std::string& text)
{
    return StringUtils::getCharacterCountInUTF8String(text);
}

} // namespace

// ---- The label ----

UIEngineTextField* UIEngineTextField::create()
{
    // No font or placeholder is set up here. The object comes back autoreleased, so the caller
    // must retain it or add it to a tree.
    auto* field = new (std::nothrow) UIEngineTextField();
    if (field == nullptr) {
        return nullptr;
    }
    field->autorelease();
    return field;
}

UIEngineTextField* UIEngineTextField::create(const std::string& placeholder, const std::string& fontName,
                                             float fontSize)
{
    auto* field = new (std::nothrow) UIEngineTextField();
    if (field == nullptr) {
        return nullptr;
    }
    // Starts with an empty placeholder and sets the real one only afterwards, when it is
    // non-empty. A failed init deletes the object directly, because it has not yet been
    // autoreleased.
    if (!field->initWithPlaceHolder("", fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    if (!placeholder.empty()) {
        field->setPlaceHolder(placeholder);
    }
    return field;
}

void UIEngineTextField::onEnter()
{
    TextFieldTTF::onEnter();
    // Runs on every entry. From then on the delegate callbacks below receive this label's own
    // input-method events.
    setDelegate(this);
}

// A lone newline skips the limit check. Example with a limit of 5: the field holds "abc" (3) and
// "defg" (4) arrives. Since 3 + 4 > 5, the input is cut to its first 2 characters, "de". Once the
// field is full nothing is inserted, and in secure mode only the mask is redrawn from the current
// string.
void UIEngineTextField::insertText(const char* text, size_t length)
{
    std::string input(text, length);
    if (input != "\n" && _maxLengthEnabled) {
        const int count = characterCount(getString());
        if (count >= _maxLength) {
            if (isSecureTextEntry()) {
                setPasswordText(getString());
            }
            return;
        }
        const int adding = characterCount(input);
        if (count + adding > _maxLength) {
            // Here count < _maxLength, so the length passed is positive.
            input = Helper::getSubStringOfUTF8String(input, 0, static_cast<size_t>(_maxLength - count));
        }
    }
    // Hands the possibly shortened input on to the base class's insertion.
    TextFieldTTF::insertText(input.c_str(), input.size());
}

void UIEngineTextField::setPasswordText(const std::string& text)
{
    // Example: text "hello", limit 3 with the limit enabled, style "*": the label shows "***".
    int count = characterCount(text);
    if (_maxLengthEnabled) {
        count = std::min(count, _maxLength);
    }
    std::string mask;
    for (int i = 0; i < count; ++i) {
        mask += getPasswordTextStyle();
    }
    // Calls Label::setString directly, so TextFieldTTF's own setString is not involved.
    Label::setString(mask);
}

// Only raises the flag; TextField::update turns it into an event on the next frame. The value
// returned is this delegate's answer to TextFieldTTF, and here it is false.
bool UIEngineTextField::onTextFieldAttachWithIME(TextFieldTTF*)
{
    _attachWithIME = true;
    return false;
}

bool UIEngineTextField::onTextFieldDetachWithIME(TextFieldTTF*)
{
    _detachWithIME = true;
    return false;
}

// A newline raises no flag, so Enter alone never produces INSERT_TEXT. Any other input raises the
// flag even when the answer is true because the field is full.
bool UIEngineTextField::onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length)
{
    if (length == 1 && text[0] == '\n') {
        return false;
    }
    _insertText = true;
    return _maxLengthEnabled && getCharCount() >= _maxLength;
}

// Raises the flag read by TextField::update. The deleted text is not looked at.
bool UIEngineTextField::onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t)
{
    _deleteBackward = true;
    return false;
}

// ---- The widget ----

ObjectFactory::TInfo TextField::__Type("TextField", &TextField::createInstance);

TextField* TextField::create()
{
    auto* field = new (std::nothrow) TextField();
    // Deleting a null pointer on the failure path is harmless.
    if (field != nullptr && field->init()) {
        field->autorelease();
        return field;
    }
    delete field;
    return nullptr;
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, int fontSize)
{
    auto* field = new (std::nothrow) TextField();
    if (field == nullptr || !field->init()) {
        delete field;
        return nullptr;
    }
    // The name is set before the size so that _fontType is already known when setFontSize picks
    // the BMFont, TTF or system path. A TTF name first takes the default _fontSize and is then
    // replaced by the requested size.
    field->setFontName(fontName);
    field->setFontSize(fontSize);
    // Same steps as setPlaceHolder, applied to the freshly initialized label.
    field->_textFieldRenderer->setPlaceHolder(placeholder);
    field->_textFieldRendererAdaptDirty = true;
    field->resize();
    field->autorelease();
    return field;
}

Ref* TextField::createInstance()
{
    // Entry point for the factory registered through __Type.
    return create();
}

bool TextField::init()
{
    // Widget::init calls initRenderer, so the label already exists when the widget is configured
    // below.
    if (!Widget::init()) {
        return false;
    }
    // Text fields take touches from the start, so a tap can open the input method.
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer()
{
    _textFieldRenderer = UIEngineTextField::create();
    // The label sits behind the widget's other protected children, at z-order -1.
    addProtectedChild(_textFieldRenderer, -1, -1);
}

void TextField::onEnter()
{
    Widget::onEnter();
    // Polls the label's flags every frame. Widget::onExit unschedules the update.
    scheduleUpdate();
}

void TextField::setFontName(const std::string& name)
{
    if (FileUtils::getInstance()->isFileExist(name)) {
        // Only an existing file is checked for a font file suffix. Names shorter than four
        // characters get an empty suffix and go the TTF way. The comparison is in lower case, so
        // "FONT.FNT" is also a BMFont.
        std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
        if (tail == ".fnt") {
            _textFieldRenderer->setBMFontFilePath(name, Vec2::ZERO, 0.0f);
            _fontType = FontType::BMFONT;
        } else {
            TTFConfig config = _textFieldRenderer->getTTFConfig();
            config.fontFilePath = name;
            // The stored size goes into the new TTF config, so switching font files keeps the
            // current size.
            config.fontSize = static_cast<float>(_fontSize);
            _textFieldRenderer->setTTFConfig(config);
            _fontType = FontType::TTF;
        }
    } else {
        _textFieldRenderer->setSystemFontName(name);
        // Only a change away from a TTF font asks the label to refresh its system font.
        if (_fontType == FontType::TTF) {
            _textFieldRenderer->requestSystemFontRefresh();
        }
        _fontType = FontType::SYSTEM;
    }
    _fontName = name;
    _textFieldRendererAdaptDirty = true;
    resize();
}

void TextField::setFontSize(int size)
{
    // Applies the size according to the current font type. A type change made later through
    // setFontName for a TTF file carries _fontSize over, but BMFont and system fonts are set
    // without it.
    switch (_fontType) {
    case FontType::BMFONT:
        _textFieldRenderer->setBMFontSize(static_cast<float>(size));
        break;
    case FontType::TTF: {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontSize = static_cast<float>(size);
        _textFieldRenderer->setTTFConfig(config);
        break;
    }
    case FontType::SYSTEM:
        _textFieldRenderer->setSystemFontSize(static_cast<float>(size));
        break;
    }
    _fontSize = size;
    _textFieldRendererAdaptDirty = true;
    resize();
}

void TextField::setPlaceHolder(const std::string& value)
{
    _textFieldRenderer->setPlaceHolder(value);
    // A new placeholder can change the label's content size, so the widget is refitted and
    // resized.
    _textFieldRendererAdaptDirty = true;
    resize();
}

void TextField::setPlaceHolderColor(const Color3B& color)
{
    _textFieldRenderer->setColorSpaceHolder(color);
}

void TextField::setPlaceHolderColor(const Color4B& color)
{
    _textFieldRenderer->setColorSpaceHolder(color);
}

void TextField::setString(const std::string& text)
{
    std::string s = text;
    // Example: limit 4 with the limit enabled, text "abcdef": the label gets "abcd".
    if (isMaxLengthEnabled() && characterCount(text) > getMaxLength()) {
        s = Helper::getSubStringOfUTF8String(text, 0, static_cast<size_t>(getMaxLength()));
    }
    if (isPasswordEnabled()) {
        // In password mode the mask is drawn first. Then the base string is cleared, and the text
        // goes back in through UIEngineTextField::insertText, which checks the limit once more.
        _textFieldRenderer->setPasswordText(s);
        _textFieldRenderer->TextFieldTTF::setString("");
        _textFieldRenderer->insertText(s.c_str(), s.size());
    } else {
        _textFieldRenderer->TextFieldTTF::setString(s);
    }
    _textFieldRendererAdaptDirty = true;
    resize();
}

void TextField::setMaxLength(int length)
{
    _textFieldRenderer->setMaxLength(length);
    // Re-applies the current text so that anything longer than the new limit is cut. The limit
    // counts only while it is enabled.
    setString(getString());
}

void TextField::setPasswordStyleText(const char* styleText)
{
    // A null style becomes an empty string. Re-setting the string redraws any mask in the new
    // style.
    _textFieldRenderer->setPasswordStyleText(styleText != nullptr ? styleText : "");
    setString(getString());
}

void TextField::setTouchSize(const Size& size)
{
    // Only used by hitTest when the touch area is enabled.
    _touchWidth = size.width;
    _touchHeight = size.height;
}

void TextField::setTextHorizontalAlignment(TextHAlignment alignment)
{
    _textFieldRenderer->setHorizontalAlignment(alignment);
}

void TextField::setTextVerticalAlignment(TextVAlignment alignment)
{
    _textFieldRenderer->setVerticalAlignment(alignment);
}

void TextField::fire(EventType type)
{
    // Keeps the widget alive while a callback might remove it from its parent. Each callback is
    // copied before it is called, so a callback that replaces its own listener does not destroy
    // the function that is running.
    ScopedRetain hold(this);
    if (const auto callback = _eventCallback) {
        callback(this, type);
    }
    if (const auto callback = _widgetEventCallback) {
        callback(this, static_cast<int>(type));
    }
}

// Detach is delivered before attach within one frame. For delete and insert the widget is resized
// before firing, so handlers see the size that matches the new text. Each flag is cleared after
// its event.
void TextField::update(float)
{
    if (getDetachWithIME()) {
        fire(EventType::DETACH_WITH_IME);
        setDetachWithIME(false);
    }
    if (getAttachWithIME()) {
        fire(EventType::ATTACH_WITH_IME);
        setAttachWithIME(false);
    }
    if (getDeleteBackward()) {
        _textFieldRendererAdaptDirty = true;
        resize();
        fire(EventType::DELETE_BACKWARD);
        setDeleteBackward(false);
    }
    if (getInsertText()) {
        _textFieldRendererAdaptDirty = true;
        resize();
        fire(EventType::INSERT_TEXT);
        setInsertText(false);
    }
}

bool TextField::hitTest(const Vec2& pt, const Camera* camera, Vec3* /*p*/) const
{
    if (!_useTouchArea) {
        return Widget::hitTest(pt, camera, nullptr);
    }
    // The touch rectangle is placed by the anchor point around the content box. Example: content
    // 200x40, touch 240x60, anchor 0.5: x = -20 and y = -10, so the rectangle reaches 20 past each
    // side horizontally and 10 vertically.
    const float x = (_contentSize.width - _touchWidth) * _anchorPoint.x;
    const float y = (_contentSize.height - _touchHeight) * _anchorPoint.y;
    return isScreenPointInRect(pt, camera, getWorldToNodeTransform(), Rect(x, y, _touchWidth, _touchHeight),
                               nullptr);
}

bool TextField::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    const bool pass = Widget::onTouchBegan(touch, unusedEvent);
    if (_hit) {
        if (isFocusEnabled()) {
            requestFocus();
        }
        // A hit opens the input method whether or not focus is enabled.
        _textFieldRenderer->attachWithIME();
    } else {
        // A touch that began outside this field closes its input method.
        didNotSelectSelf();
    }
    return pass;
}

void TextField::onSizeChanged()
{
    Widget::onSizeChanged();
    _textFieldRendererAdaptDirty = true;
}

void TextField::adaptRenderers()
{
    if (!_textFieldRendererAdaptDirty) {
        return;
    }
    if (!_ignoreSize) {
        // When the widget keeps its own size, the label is boxed to that size. Otherwise the label
        // keeps its natural dimensions.
        _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    _textFieldRenderer->setPosition(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
    _textFieldRendererAdaptDirty = false;
}

// Gives the text's natural size. Example: a 100x30 box with text that wants 180x24 returns 180x24.
// The label's dimensions are zeroed to measure this and then set back to the content size.
Size TextField::getAutoRenderSize()
{
    if (_ignoreSize) {
        return _textFieldRenderer->getContentSize();
    }
    _textFieldRenderer->setDimensions(0.0f, 0.0f);
    const Size size = _textFieldRenderer->getContentSize();
    _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    return size;
}

Widget* TextField::createCloneInstance()
{
    return TextField::create();
}

void TextField::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextField*>(widget);
    // Only a TextField model carries these properties. Any other model leaves only the common
    // properties copied.
    if (model == nullptr) {
        return;
    }
    setString(model->_textFieldRenderer->getString());
    _textFieldRenderer->setPlaceHolder(model->_textFieldRenderer->getPlaceHolder());
    _textFieldRendererAdaptDirty = true;
    resize();
    // The size is copied before the name. setFontName then puts the model's size into the TTF
    // config when the model uses a font file.
    setFontSize(model->_fontSize);
    setFontName(model->_fontName);
    _textFieldRenderer->setMaxLengthEnabled(model->_textFieldRenderer->isMaxLengthEnabled());
    _textFieldRenderer->setMaxLength(model->_textFieldRenderer->getMaxLength());
    // Cuts the copied string to the copied limit; the first setString ran before the limit was
    // known.
    setString(getString());
    _textFieldRenderer->setSecureTextEntry(model->_textFieldRenderer->isSecureTextEntry());
    setPasswordStyleText(model->getPasswordStyleText());
    setAttachWithIME(model->getAttachWithIME());
    setDetachWithIME(model->getDetachWithIME());
    setInsertText(model->getInsertText());
    setDeleteBackward(model->getDeleteBackward());
    // Both the typed callback and the int-coded callback are shared with the model.
    _eventCallback = model->_eventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
}

} // namespace engine::ui
