/*
 * Turns an editable label's input text into what it shows. Every change to the entered text goes
 * through setString. setString rebuilds the display string from _inputText: either the text itself
 * or one mask per character, with a backspace-and-cursor pair inserted while attached, or the
 * placeholder when the field is empty and unattached. Input-method callbacks (insertText,
 * deleteBackward, controlKey) edit _inputText in UTF-8 characters, adjust _charCount and
 * _cursorPosition, then call setString. update blinks the cursor sprite. The delegate is consulted
 * first at each step and can veto it.
 */
#include "engine/text/TextFieldTTF.h"

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Sprite.h"
#include "engine/util/StringUtils.h"

#include <new>

namespace engine {

namespace {

// Characters are the bytes that do not continue a sequence, up to the first NUL.
uint64_t countCharacters(const char* text, size_t length)
{
    // Counts lead bytes only. For example, "aé" is the bytes 0x61 0xC3 0xA9; 0xA9 continues a
    // sequence, so the count is 2.
    uint64_t count = 0;
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80 || byte > 0xBF) {
            ++count;
        }
    }
    return count;
}

uint64_t countCharacters(const std::string& text)
{
    return countCharacters(text.data(), text.size());
}

bool isContinuation(char c)
{
    // UTF-8 continuation bytes are exactly 0x80–0xBF; deleteBackward uses this to walk back to the
    // start of the last character.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte <= 0xBF;
}

void setKeyboardState(bool open)
{
    // Without a GL view the keyboard state is left untouched.
    if (GLView* view = Director::getInstance()->getOpenGLView()) {
        view->setIMEKeyboardState(open);
    }
}

} // namespace

TextFieldTTF::TextFieldTTF() = default;

TextFieldTTF::~TextFieldTTF() = default;

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                     TextHAlignment alignment, const std::string& fontName,
                                                     float fontSize)
{
    // Gives an autoreleased field, or null when allocation or initialisation fails.
    auto* field = new (std::nothrow) TextFieldTTF();
    if (field == nullptr) {
        return nullptr;
    }
    // Initialised with an empty placeholder; a non-empty one is then applied through
    // setPlaceHolder.
    if (!field->initWithPlaceHolder("", dimensions, alignment, fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    if (!placeholder.empty()) {
        field->setPlaceHolder(placeholder);
    }
    return field;
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                     float fontSize)
{
    auto* field = new (std::nothrow) TextFieldTTF();
    if (field == nullptr) {
        return nullptr;
    }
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

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                       TextHAlignment alignment, const std::string& fontName, float fontSize)
{
    // Dimensions and alignment are set before the font so the label lays out in that box; vertical
    // alignment is always centred.
    setDimensions(dimensions.width, dimensions.height);
    setAlignment(alignment, TextVAlignment::CENTER);
    return initWithPlaceHolder(placeholder, fontName, fontSize);
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    _placeHolder = placeholder;
    bool configured = false;
    // A path to an existing file that the label accepts as a TrueType config gives a TTF label.
    // Anything else, including a rejected file, falls back to a system font of that name.
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        TTFConfig config;
        config.fontFilePath = fontName;
        config.fontSize = fontSize;
        configured = setTTFConfig(config);
    }
    if (!configured) {
        setSystemFontName(fontName);
        setSystemFontSize(fontSize);
    }
    applyTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    // Only TTF labels get the cursor switched on automatically. scheduleUpdate drives the blink in
    // update, and the cursor starts after the last character.
    if (getLabelType() == LabelType::TTF && !_cursorEnabled) {
        _cursorEnabled = true;
        _cursorPosition = _charCount;
        scheduleUpdate();
    }
    return true;
}

void TextFieldTTF::applyTextColor(const Color4B& color)
{
    // Bitmap-font labels are tinted through the node colour, which drops the alpha; the other
    // label types take the full text colour.
    if (getLabelType() == LabelType::BMFONT) {
        setColor(Color3B(color.r, color.g, color.b));
    } else {
        Label::setTextColor(color);
    }
}

void TextFieldTTF::insertCursorIntoDisplayText(std::string& display)
{
    // The cursor is shown only while it is enabled and the field is attached to the input method.
    if (!_cursorEnabled || !_isAttachWithIME) {
        return;
    }
    const LabelType type = getLabelType();
    std::string cursor;
    // For TTF and bitmap fonts a backspace goes before the cursor character, so the cursor's
    // sprite does not move the pen. Because of this the cursor glyph sits at letter index
    // _cursorPosition + 1, which update relies on.
    if (type == LabelType::TTF || type == LabelType::BMFONT) {
        cursor.push_back('\b');
    }
    cursor.push_back(_cursorChar);
    if (display.empty()) {
        display = cursor;
        return;
    }
    StringUtils::StringUTF8 characters(display);
    // Clamps a stale position. For display "ab" with the cursor at 1, the result is "a",
    // backspace, cursor, "b".
    if (_cursorPosition > characters.length()) {
        _cursorPosition = characters.length();
    }
    characters.insert(_cursorPosition, cursor);
    display = characters.getAsCharSequence();
}

void TextFieldTTF::setString(const std::string& text)
{
    std::string display;
    uint64_t count = 0;
    if (!text.empty()) {
        _inputText = text;
        count = countCharacters(_inputText);
        if (_secureTextEntry) {
            // Masks per character, not per byte: "é" gives one mask string, not two.
            for (uint64_t i = 0; i < count; ++i) {
                display += _passwordStyleText;
            }
        } else {
            display = _inputText;
        }
    } else {
        _inputText.clear();
    }
    if (_cursorEnabled) {
        // A change in character count from outside the editing paths moves the cursor to the end.
        // insertText and deleteBackward update _charCount first, so their cursor survives this
        // check.
        if (count != _charCount) {
            _cursorPosition = count;
        }
        // The letters are rebuilt for the new text with the cursor in it.
        removeAllChildrenWithCleanup(false);
    }
    // An attached, cursor-enabled field shows the cursor even with no text, in place of the
    // placeholder.
    if (!_inputText.empty() || (_cursorEnabled && _isAttachWithIME)) {
        insertCursorIntoDisplayText(display);
        applyTextColor(_colorText);
        Label::setString(display);
    } else {
        applyTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
    // Stored last, so the comparison above sees the previous count.
    _charCount = count;
}

void TextFieldTTF::setTextColor(const Color4B& color)
{
    _colorText = color;
    // While the field is empty the placeholder colour stays in force; the new colour is applied by
    // the next setString that shows text.
    if (!_inputText.empty()) {
        applyTextColor(_colorText);
    }
}

void TextFieldTTF::setColorSpaceHolder(const Color3B& color)
{
    setColorSpaceHolder(Color4B(color.r, color.g, color.b, 255));
}

void TextFieldTTF::setColorSpaceHolder(const Color4B& color)
{
    _colorSpaceHolder = color;
    // Applied at once only while the placeholder can be showing.
    if (_inputText.empty()) {
        applyTextColor(_colorSpaceHolder);
    }
}

void TextFieldTTF::appendString(const std::string& text)
{
    insertText(text.c_str(), text.size());
}

void TextFieldTTF::setPlaceHolder(const std::string& text)
{
    _placeHolder = text;
    // While attached with no text the label shows the cursor, so the new placeholder waits until
    // detach.
    if (_inputText.empty() && !_isAttachWithIME) {
        applyTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
}

void TextFieldTTF::setSecureTextEntry(bool value)
{
    if (_secureTextEntry != value) {
        _secureTextEntry = value;
        refreshDisplayText();
    }
}

void TextFieldTTF::setPasswordTextStyle(const std::string& text)
{
    // An empty mask is refused, so a masked text never collapses to an empty display.
    if (text.empty() || text == _passwordStyleText) {
        return;
    }
    _passwordStyleText = text;
    refreshDisplayText();
}

bool TextFieldTTF::attachWithIME()
{
    // Only a successful attach or detach toggles the on-screen keyboard.
    const bool attached = IMEDelegate::attachWithIME();
    if (attached) {
        setKeyboardState(true);
    }
    return attached;
}

bool TextFieldTTF::detachWithIME()
{
    const bool detached = IMEDelegate::detachWithIME();
    if (detached) {
        setKeyboardState(false);
    }
    return detached;
}

bool TextFieldTTF::canAttachWithIME()
{
    // The delegate returning true refuses; a field without a delegate always accepts.
    return _delegate == nullptr || !_delegate->onTextFieldAttachWithIME(this);
}

bool TextFieldTTF::canDetachWithIME()
{
    return _delegate == nullptr || !_delegate->onTextFieldDetachWithIME(this);
}

void TextFieldTTF::didAttachWithIME()
{
    setAttachWithIME(true);
}

void TextFieldTTF::didDetachWithIME()
{
    setAttachWithIME(false);
}

void TextFieldTTF::setAttachWithIME(bool attached)
{
    // Repeated calls are no-ops, so the cursor is not moved back to the end on a duplicate attach.
    if (attached == _isAttachWithIME) {
        return;
    }
    _isAttachWithIME = attached;
    if (attached && _cursorEnabled) {
        _cursorPosition = _charCount;
        restartBlink();
    }
    refreshDisplayText();
}

void TextFieldTTF::insertText(const char* text, size_t length)
{
    // Everything from the first line feed on is dropped; the line feed itself is handled
    // separately below as Return.
    std::string kept(text, length);
    const size_t lineFeed = kept.find('\n');
    if (lineFeed != std::string::npos) {
        kept.resize(lineFeed);
    }
    if (!kept.empty()) {
        // The delegate sees only the kept part, and its true drops that text.
        if (_delegate != nullptr && _delegate->onTextFieldInsertText(this, kept.c_str(), kept.size())) {
            return;
        }
        const uint64_t added = countCharacters(kept);
        // Incremented before setCursorPosition, whose bound is _charCount, and before setString.
        // For example, "ab" with the cursor at 1 plus "xy" gives count 4, cursor 3 and text
        // "axyb". setString then sees 4 == 4 and keeps the cursor at 3.
        _charCount += added;
        if (_cursorEnabled) {
            StringUtils::StringUTF8 characters(_inputText);
            characters.insert(_cursorPosition, kept);
            setCursorPosition(_cursorPosition + added);
            setString(characters.getAsCharSequence());
        } else {
            setString(_inputText + kept);
        }
    }
    // Without a line feed the field stays attached.
    if (lineFeed == std::string::npos) {
        return;
    }
    // Return ends the input unless the owner takes it.
    if (_delegate != nullptr && _delegate->onTextFieldInsertText(this, "\n", 1)) {
        return;
    }
    // With a line feed, any kept text has already been inserted before the detach.
    detachWithIME();
}

void TextFieldTTF::deleteBackward()
{
    if (_inputText.empty()) {
        return;
    }
    // Length in bytes of the last UTF-8 character. For "aé" (0x61 0xC3 0xA9), 0xA9 is a
    // continuation byte and 0xC3 is not, so lastLength is 2.
    size_t lastLength = 1;
    while (lastLength < _inputText.size() && isContinuation(_inputText[_inputText.size() - lastLength])) {
        ++lastLength;
    }
    // The delegate is offered the text's last character and can keep the text by returning true.
    if (_delegate != nullptr &&
        _delegate->onTextFieldDeleteBackward(this, _inputText.c_str() + _inputText.size() - lastLength,
                                             lastLength)) {
        return;
    }
    // A single-character text is cleared whatever the cursor position, and the cursor returns to
    // 0.
    if (lastLength == _inputText.size()) {
        _inputText.clear();
        _charCount = 0;
        setCursorPosition(0);
        setString(_inputText);
        return;
    }
    // With the cursor on, the character before the cursor is removed, and nothing is removed at
    // position 0. The cursor moves back first so deleteChar gets the new index, and _charCount is
    // set before setString so the cursor is kept.
    if (_cursorEnabled) {
        if (_cursorPosition == 0) {
            return;
        }
        setCursorPosition(_cursorPosition - 1);
        StringUtils::StringUTF8 characters(_inputText);
        characters.deleteChar(_cursorPosition);
        _charCount = characters.length();
        setString(characters.getAsCharSequence());
        return;
    }
    // Without a cursor the last character's bytes are cut from the end.
    setString(_inputText.substr(0, _inputText.size() - lastLength));
}

void TextFieldTTF::controlKey(EventKeyboard::KeyCode keyCode)
{
    // Editing keys do nothing unless the cursor is enabled.
    if (!_cursorEnabled) {
        return;
    }
    using KeyCode = EventKeyboard::KeyCode;
    switch (keyCode) {
    case KeyCode::KEY_ESCAPE:
        detachWithIME();
        break;
    case KeyCode::KEY_HOME:
    case KeyCode::KEY_KP_HOME:
        _cursorPosition = 0;
        restartBlink();
        refreshDisplayText();
        break;
    case KeyCode::KEY_END:
        _cursorPosition = _charCount;
        restartBlink();
        refreshDisplayText();
        break;
    case KeyCode::KEY_DELETE:
    case KeyCode::KEY_KP_DELETE:
        // Forward delete removes the character at the cursor; the cursor does not move.
        if (_cursorPosition < _charCount) {
            StringUtils::StringUTF8 characters(_inputText);
            characters.deleteChar(_cursorPosition);
            restartBlink();
            _charCount = characters.length();
            setString(characters.getAsCharSequence());
        }
        break;
    case KeyCode::KEY_LEFT:
        if (_cursorPosition > 0) {
            --_cursorPosition;
            restartBlink();
            refreshDisplayText();
        }
        break;
    case KeyCode::KEY_RIGHT:
        if (_cursorPosition < _charCount) {
            ++_cursorPosition;
            restartBlink();
            refreshDisplayText();
        }
        break;
    default:
        break;
    }
}

void TextFieldTTF::setCursorPosition(size_t position)
{
    // Out-of-range positions are ignored silently, as are all positions while the cursor is
    // disabled.
    if (_cursorEnabled && position <= _charCount) {
        _cursorPosition = position;
        restartBlink();
    }
}

void TextFieldTTF::setCursorEnabled(bool enabled)
{
    if (enabled == _cursorEnabled) {
        return;
    }
    _cursorEnabled = enabled;
    const LabelType type = getLabelType();
    // Blinking through update applies only to label types that use the backspace-and-cursor pair;
    // enabling moves the cursor to the end, disabling to 0.
    const bool blinks = type == LabelType::TTF || type == LabelType::BMFONT;
    if (enabled) {
        _cursorPosition = _charCount;
        if (blinks) {
            scheduleUpdate();
        }
    } else {
        _cursorPosition = 0;
        if (blinks) {
            unscheduleUpdate();
        }
    }
}

void TextFieldTTF::setCursorChar(char cursor)
{
    if (cursor != _cursorChar) {
        _cursorChar = cursor;
        refreshDisplayText();
    }
}

void TextFieldTTF::setCursorFromPoint(const Vec2& point, const Camera* camera)
{
    if (!_cursorEnabled) {
        return;
    }
    // The letters must match the characters, so the cursor leaves the text while the point is looked up.
    const bool attached = _isAttachWithIME;
    // The cursor is taken out of the display so letter i is character i; the attached state is
    // restored after the lookup.
    _isAttachWithIME = false;
    refreshDisplayText();
    const Size& size = getContentSize();
    // A point outside the field leaves the cursor where it was.
    if (isScreenPointInRect(point, camera, getWorldToNodeTransform(), Rect(0, 0, size.width, size.height),
                            nullptr)) {
        const auto& letters = getLetterRecords();
        bool placed = false;
        for (size_t i = 0; i < letters.size() && !placed; ++i) {
            // Invalid letter records, such as ones for spaces, are skipped.
            if (!letters[i].valid) {
                continue;
            }
            Sprite* letter = getLetter(static_cast<int>(i));
            if (letter == nullptr) {
                continue;
            }
            const Size& letterSize = letter->getContentSize();
            if (isScreenPointInRect(point, camera, letter->getWorldToNodeTransform(),
                                    Rect(0, 0, letterSize.width, letterSize.height), nullptr)) {
                setCursorPosition(i);
                placed = true;
            }
        }
        // A point inside the field that hits no letter puts the cursor at the end.
        if (!placed) {
            setCursorPosition(static_cast<size_t>(getStringLength()));
        }
    }
    _isAttachWithIME = attached;
    refreshDisplayText();
}

void TextFieldTTF::update(float dt)
{
    if (!_cursorEnabled || !_isAttachWithIME) {
        return;
    }
    // restartBlink sets 1.0, so the cursor first shows for one second. After that the value wraps
    // from below -0.5 to 0.5, giving half a second shown and half a second hidden.
    _cursorShowingTime -= dt;
    if (_cursorShowingTime < -0.5f) {
        _cursorShowingTime = 0.5f;
    }
    // The cursor character follows the "\b" that keeps it from advancing the pen.
    Sprite* cursor = getLetter(static_cast<int>(_cursorPosition + 1));
    if (cursor != nullptr) {
        if (getLabelType() == LabelType::BMFONT) {
            // Bitmap-font sprites take the label colour, since the cursor is tinted like the text.
            cursor->setColor(getColor());
        }
        cursor->setOpacity(_cursorShowingTime >= 0.0f ? 255 : 0);
        cursor->setDirty(true);
    }
}

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A delegate returning true draws in place of the label for this frame.
    if (_delegate != nullptr && _delegate->onTextFieldVisit(this, renderer, parentTransform, parentFlags)) {
        return;
    }
    Label::visit(renderer, parentTransform, parentFlags);
}

} // namespace engine
