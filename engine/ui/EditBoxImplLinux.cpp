/*
 * Editing control for Linux drawn inside the engine: a hidden child node holding a label for the
 * text and a draw node for selection and caret, shown over the box only while editing. The text
 * lives as UTF-32 in _chars, with _anchor and _caret bounding the selection, and every change to
 * it goes through replaceSelection, which applies the length limit and reports through
 * textChanged. Typed text arrives from the IME dispatcher through Receiver, while other keys and
 * clicks come from listeners installed at the first priority, and only while focused. redraw first
 * breaks the text into _lines (wrapped for multi-line, one scrolled line otherwise), then places
 * the text, selection and caret from those lines. endEditing removes the listeners and hands the
 * final text to the common code.
 */
#include "engine/ui/EditBoxImplLinux.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/Label.h"
#include "engine/util/StringUtils.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::ui {

namespace {

// Above the common code's idle labels (9999), so the control covers them while it is shown.
constexpr int kControlZOrder = 10000;
constexpr float kInset = 5.0f;
// Ahead of every other listener, so that nothing behind the control sees a key or a click meant for it.
constexpr int kFirstPriority = std::numeric_limits<int>::min();
// A password shows one bullet per code point, so widths are measured on exactly what is drawn.
const char32_t kBullet = U'\u2022';
using KeyCode = EventKeyboard::KeyCode;

std::string toUtf8(const std::u32string& text)
{
    std::string out;
    StringUtils::UTF32ToUTF8(text, out);
    return out;
}

// The length the maximum applies to: UTF-16 code units, as the platform's text controls count.
size_t utf16Length(const std::u32string& text)
{
    // For example "a" followed by a character above U+FFFF counts 1 + 2 = 3 units.
    size_t units = 0;
    for (char32_t c : text) {
        units += c > 0xFFFF ? 2 : 1;
    }
    return units;
}

// The clipboard of the window when there is one; otherwise one kept in the process.
std::string& processClipboard()
{
    // A single function-local string that every box in the process shares.
    static std::string text;
    return text;
}

GLFWwindow* applicationWindow()
{
    // Null when the director's view is not a GLViewImpl; the callers then fall back to
    // processClipboard.
    auto* view = dynamic_cast<GLViewImpl*>(Director::getInstance()->getOpenGLView());
    return view != nullptr ? view->getWindow() : nullptr;
}

void setClipboard(const std::string& text)
{
    if (GLFWwindow* window = applicationWindow()) {
        glfwSetClipboardString(window, text.c_str());
        return;
    }
    processClipboard() = text;
}

std::string clipboard()
{
    if (GLFWwindow* window = applicationWindow()) {
        const char* text = glfwGetClipboardString(window);
        // A null from GLFW becomes an empty string, which insertText then ignores.
        return text != nullptr ? text : "";
    }
    return processClipboard();
}

} // namespace

// Returns a new control that has not been through initWithSize; the caller becomes its owner.
EditBoxImpl* createEditBoxImpl(EditBox* editBox)
{
    return new EditBoxImplLinux(editBox);
}

void EditBoxImplLinux::Receiver::didDetachWithIME()
{
    // Another text receiver took the keyboard: editing ends as on a focus change.
    _owner->endEditing(EditBoxDelegate::EditBoxEndAction::UNKNOWN);
}

void EditBoxImplLinux::Receiver::insertText(const char* text, size_t length)
{
    // Copies exactly length bytes, so the text need not carry a terminator.
    _owner->insertText(std::string(text, length));
}

EditBoxImplLinux::EditBoxImplLinux(EditBox* editBox) : EditBoxImplCommon(editBox) {}

EditBoxImplLinux::~EditBoxImplLinux()
{
    // The listener lambdas capture this, so they are removed before anything else is torn down.
    removeListeners();
    // _focused is cleared before detaching, so if detaching calls didDetachWithIME, endEditing
    // returns at its guard and no delegate is called during destruction.
    _focused = false;
    _receiver.detachWithIME();
    if (_measure != nullptr) {
        // Releases the retain taken in applyFont.
        _measure->release();
    }
}

void EditBoxImplLinux::createNativeControl(const Rect& frame)
{
    // initWithSize calls this before setContentSize, so this size is what layoutControl falls back
    // on while the box's content size is still zero.
    _frameSize = frame.size;
    _control = Node::create();
    // Hidden until openKeyboard calls setNativeVisible(true).
    _control->setVisible(false);
    _editBox->addChild(_control, kControlZOrder);
    _marks = DrawNode::create(1.0f);
    _control->addChild(_marks, 0);
    _controlLabel = Label::create();
    _controlLabel->setAnchorPoint(Vec2::ZERO);
    _controlLabel->setOverflow(Label::Overflow::CLAMP);
    _control->addChild(_controlLabel, 1);
    // Caret blink, run each frame under the key "caret". Every edit or move sets the clock to 1.0;
    // it counts down to -0.5 (1.5 s) and then wraps to 0.5, giving one-second cycles after that. A
    // redraw happens only when isCaretShowing changes its answer.
    _control->schedule(
        [this](float dt) {
            if (!_focused) {
                return;
            }
            const bool before = isCaretShowing();
            _caretClock -= dt;
            if (_caretClock < -0.5f) {
                _caretClock = 0.5f;
            }
            if (before != isCaretShowing()) {
                redraw();
            }
        },
        "caret");
    // The kind comes first, because layoutControl picks dimensions and alignment from _kind.
    updateControlKind();
    applyFont();
    layoutControl();
}

// ---- Settings ----

void EditBoxImplLinux::updateControlKind()
{
    // PASSWORD is tested before the mode, so a password field is always one masked line whatever
    // its input mode.
    if (_editBoxInputFlag == EditBox::InputFlag::PASSWORD) {
        _kind = ControlKind::PASSWORD;
    } else if (_editBoxInputMode == EditBox::InputMode::ANY) {
        _kind = ControlKind::MULTI_LINE;
    } else {
        _kind = ControlKind::SINGLE_LINE;
    }
    // The setters can run before createNativeControl; until then only the kind is recorded.
    if (_control != nullptr) {
        layoutControl();
        redraw();
    }
}

void EditBoxImplLinux::setNativeInputMode(EditBox::InputMode)
{
    updateControlKind();
}

void EditBoxImplLinux::setNativeInputFlag(EditBox::InputFlag)
{
    updateControlKind();
}

void EditBoxImplLinux::setNativeFont(const char* fontName, int fontSize)
{
    // The size arrives already scaled to screen terms by the common setFont.
    _nativeFontName = fontName;
    _nativeFontSize = fontSize;
    if (_control != nullptr) {
        applyFont();
        redraw();
    }
}

void EditBoxImplLinux::setNativeFontColor(const Color4B& color)
{
    _nativeColor = color;
    if (_controlLabel != nullptr) {
        _controlLabel->setTextColor(color);
    }
}

void EditBoxImplLinux::setNativeTextHorizontalAlignment(TextHAlignment alignment)
{
    _nativeAlignment = alignment;
    if (_controlLabel != nullptr) {
        _controlLabel->setAlignment(alignment, _controlLabel->getVerticalAlignment());
        redraw();
    }
}

void EditBoxImplLinux::setNativeText(const char* text)
{
    std::u32string chars;
    // Text that is not valid UTF-8 leaves the previous text and caret unchanged.
    if (!StringUtils::UTF8ToUTF32(text, chars)) {
        log("EditBox: setText ignored text that is not UTF-8");
        return;
    }
    _chars = chars;
    // The caret and anchor go to the end, so no selection remains.
    _caret = _anchor = _chars.size();
    redraw();
}

void EditBoxImplLinux::setNativeVisible(bool visible)
{
    if (_control != nullptr) {
        _control->setVisible(visible);
    }
}

void EditBoxImplLinux::applyFont()
{
    // Without a positive size the control uses two thirds of its frame height, as the common idle
    // labels do: 30 high gives 20.
    const float size = _nativeFontSize > 0 ? static_cast<float>(_nativeFontSize) : _frameSize.height * 2.0f / 3.0f;
    bool ttf = false;
    // The name is first tried as a TTF file path. When the file is missing or the config fails, a
    // system font of that name is used instead. _measure gets the same font and is used only for
    // measuring, so the shown label is never changed by measuring.
    if (!_nativeFontName.empty() && FileUtils::getInstance()->isFileExist(_nativeFontName)) {
        TTFConfig config;
        config.fontFilePath = _nativeFontName;
        config.fontSize = size;
        ttf = _controlLabel->setTTFConfig(config);
        if (ttf) {
            if (_measure != nullptr) {
                _measure->release();
            }
            _measure = Label::createWithTTF(config, "");
        }
    }
    if (!ttf) {
        if (!_nativeFontName.empty()) {
            _controlLabel->setSystemFontName(_nativeFontName);
        }
        _controlLabel->setSystemFontSize(size);
        if (_measure != nullptr) {
            _measure->release();
        }
        _measure = Label::createWithSystemFont("", _controlLabel->getSystemFontName(), size);
    }
    _lineHeight = size;
    // A new generation makes breakLines discard its cached lines, since widths have changed.
    ++_fontGeneration;
    if (_measure != nullptr) {
        // Retained here; released again on the next applyFont or in the destructor.
        _measure->retain();
        // The height of one line as the label sets it; a system-font label has no line height of its own.
        _measure->setString("X");
        if (_measure->getContentSize().height > 0.0f) {
            _lineHeight = _measure->getContentSize().height;
        }
    }
    _controlLabel->setTextColor(_nativeColor);
}

void EditBoxImplLinux::layoutControl()
{
    // A zero content size means the box is still being set up, so the creation frame is kept.
    const Size box = _editBox->getContentSize().equals(Size::ZERO) ? _frameSize : _editBox->getContentSize();
    _frameSize = box;
    // Multi-line text is top-aligned with one inset taken off the height; single-line text is
    // centred in the full height.
    if (_kind == ControlKind::MULTI_LINE) {
        // The control breaks the lines itself, so that the caret and the drawn text agree on them.
        _controlLabel->setDimensions(box.width - 2.0f * kInset, box.height - kInset);
        _controlLabel->enableWrap(false);
        _controlLabel->setAlignment(_nativeAlignment, TextVAlignment::TOP);
    } else {
        _controlLabel->setDimensions(box.width - 2.0f * kInset, box.height);
        _controlLabel->enableWrap(false);
        _controlLabel->setAlignment(_nativeAlignment, TextVAlignment::CENTER);
    }
    _controlLabel->setPosition(Vec2(kInset, 0.0f));
}

// ---- Drawing ----

std::string EditBoxImplLinux::shownText(size_t from, size_t to) const
{
    // from and to are code-point indices into _chars; a password becomes the same count of
    // bullets.
    std::u32string part = _chars.substr(from, to - from);
    if (_kind == ControlKind::PASSWORD) {
        part.assign(part.size(), kBullet);
    }
    return toUtf8(part);
}

float EditBoxImplLinux::widthOf(const std::string& text)
{
    // With no measuring label, or empty text, the width is 0.
    if (_measure == nullptr || text.empty()) {
        return 0.0f;
    }
    _measure->setString(text);
    return _measure->getContentSize().width;
}

float EditBoxImplLinux::fieldWidth() const
{
    // Never below 1, even for a box narrower than the two insets.
    return std::max(_frameSize.width - 2.0f * kInset, 1.0f);
}

void EditBoxImplLinux::breakLines()
{
    _lines.clear();
    const float width = fieldWidth();
    // A single-line or password field is one line covering the whole text; it scrolls instead of
    // wrapping, so the scroll is updated at every redraw.
    if (_kind != ControlKind::MULTI_LINE) {
        scrollToCaret(width);
        _lines.push_back({0, _chars.size(), _chars.size()});
        return;
    }
    // Multi-line text never scrolls sideways, so leftover scroll state must not reach pointAt or
    // lineOffset.
    _firstVisible = 0;
    _scrolled = false;
    // The caret blinks and moves far more often than the text changes; each break measures every word.
    if (_brokenText == _chars && _brokenWidth == width && _brokenFont == _fontGeneration) {
        _lines = _brokenLines;
        return;
    }
    // Paragraphs are split at each newline and broken separately; the newline itself belongs to no
    // line. For "ab\n\ncd" the paragraphs are [0,2), [3,3) and [4,6). A trailing newline ends with
    // an empty paragraph, so the caret after it gets its own row.
    size_t start = 0;
    while (true) {
        size_t end = _chars.find(U'\n', start);
        if (end == std::u32string::npos) {
            end = _chars.size();
        }
        breakParagraph(start, end, width);
        if (end == _chars.size()) {
            break;
        }
        start = end + 1;
    }
    _brokenText = _chars;
    _brokenWidth = width;
    _brokenFont = _fontGeneration;
    _brokenLines = _lines;
}

// Each line is {start, end, next}: end stops before the spaces where the line breaks and next is
// after them, so those spaces are on no line. For "ab cd" where only "ab" fits: lineEnd = 2, then
// " cd" up to 5 is too wide, so the line is {0, 2, 3} and the next one starts at 3.
void EditBoxImplLinux::breakParagraph(size_t begin, size_t end, float width)
{
    const auto isSpace = [this](size_t i) { return StringUtils::isUnicodeSpace(_chars[i]); };
    size_t pos = begin;
    do {
        // As many whole words as fit.
        size_t lineEnd = pos;
        size_t wordEnd = pos;
        while (lineEnd < end) {
            // Each pass measures from the line start to the end of the next word, including the
            // spaces before it.
            wordEnd = lineEnd;
            while (wordEnd < end && isSpace(wordEnd)) {
                ++wordEnd;
            }
            while (wordEnd < end && !isSpace(wordEnd)) {
                ++wordEnd;
            }
            if (widthOf(pos, wordEnd) > width) {
                break;
            }
            lineEnd = wordEnd;
        }
        if (lineEnd == pos && pos < end) {
            // A word wider than the field is cut where it reaches the edge, one character at least.
            size_t fits = pos + 1;
            size_t tooWide = wordEnd;
            while (tooWide - fits > 1) {
                const size_t middle = fits + (tooWide - fits) / 2;
                (widthOf(pos, middle) <= width ? fits : tooWide) = middle;
            }
            lineEnd = fits;
        }
        size_t next = lineEnd;
        // Spaces after the break are skipped, so the next line never starts with them.
        while (next < end && isSpace(next)) {
            ++next;
        }
        _lines.push_back({pos, lineEnd, next});
        pos = next;
    } while (pos < end);
}

void EditBoxImplLinux::scrollToCaret(float width)
{
    // Clamping first makes a caret moved left of the view scroll it left.
    _firstVisible = std::min(_firstVisible, _caret);
    // Example with 10 characters each 10 wide, field 45, caret 10, _firstVisible 0. Width 100 is
    // over 45, so the search runs: 5 gives 50 (too few scrolled), 7 gives 30, 6 gives 40 and fits.
    // _firstVisible becomes 6, showing 40 units.
    if (widthOf(_firstVisible, _caret) > width) {
        // The caret went past the right edge: the fewest characters scroll out at the left.
        size_t tooFew = _firstVisible;
        size_t enough = _caret;
        while (enough - tooFew > 1) {
            const size_t middle = tooFew + (enough - tooFew) / 2;
            (widthOf(middle, _caret) <= width ? enough : tooFew) = middle;
        }
        _firstVisible = enough;
    } else if (_firstVisible > 0 && widthOf(_firstVisible, _chars.size()) <= width) {
        // Room left at the right end (text was deleted): scroll back as far as the rest still fits.
        size_t tooMany = 0;
        size_t fits = _firstVisible;
        // When the whole text fits, the search is skipped and the view returns to the start.
        if (widthOf(0, _chars.size()) <= width) {
            fits = 0;
        }
        while (fits - tooMany > 1) {
            const size_t middle = tooMany + (fits - tooMany) / 2;
            (widthOf(middle, _chars.size()) <= width ? fits : tooMany) = middle;
        }
        _firstVisible = fits;
    }
    // A field wider than its text keeps the text's alignment; one that scrolls shows it from the left.
    _scrolled = _firstVisible > 0 || widthOf(_firstVisible, _chars.size()) > width;
}

size_t EditBoxImplLinux::lineOf(size_t index) const
{
    size_t line = 0;
    // Linear scan for the last line whose start is at or before index; with one line the answer is
    // always 0.
    while (line + 1 < _lines.size() && _lines[line + 1].start <= index) {
        ++line;
    }
    return line;
}

float EditBoxImplLinux::lineOffset(size_t line)
{
    if (_nativeAlignment == TextHAlignment::LEFT || _scrolled || line >= _lines.size()) {
        return 0.0f;
    }
    const float free = std::max(fieldWidth() - widthOf(_lines[line].start, _lines[line].end), 0.0f);
    return _nativeAlignment == TextHAlignment::CENTER ? free * 0.5f : free;
}

Vec2 EditBoxImplLinux::pointAt(size_t index)
{
    // Before any line is broken, the point is the left inset at the single-line top.
    if (_lines.empty()) {
        return Vec2(kInset, _frameSize.height * 0.5f + _lineHeight * 0.5f);
    }
    const size_t line = lineOf(index);
    const size_t from = _kind == ControlKind::MULTI_LINE ? _lines[line].start : _firstVisible;
    // Clamped to the field width, so a caret past the right edge sits at the edge.
    const float x = std::min(widthOf(from, index), fieldWidth());
    // A single line is centred: with a frame 40 high and a line height of 20, the top is 30 and
    // the line spans 10 to 30.
    float top = _frameSize.height * 0.5f + _lineHeight * 0.5f;
    if (_kind == ControlKind::MULTI_LINE) {
        // Multi-line tops step down by one line height from one inset below the frame top.
        top = _frameSize.height - kInset - static_cast<float>(line) * _lineHeight;
    }
    return Vec2(kInset + lineOffset(line) + x, top);
}

void EditBoxImplLinux::redraw()
{
    if (_controlLabel == nullptr) {
        return;
    }
    // Everything below reads _lines, _firstVisible and _scrolled, which breakLines sets.
    breakLines();
    std::string shown;
    if (_kind == ControlKind::MULTI_LINE) {
        // The label does not wrap (see layoutControl), so the broken lines are joined with
        // newlines to make it show the same breaks the caret uses.
        for (size_t line = 0; line < _lines.size(); ++line) {
            if (line > 0) {
                shown += "\n";
            }
            shown += shownText(_lines[line].start, _lines[line].end);
        }
    } else {
        shown = shownText(_firstVisible, _chars.size());
    }
    // Scrolled text is drawn left-aligned, so the first visible character is at the left edge.
    _controlLabel->setAlignment(_scrolled ? TextHAlignment::LEFT : _nativeAlignment,
                                _controlLabel->getVerticalAlignment());
    _controlLabel->setString(shown);
    // Marks are always cleared, so an unfocused control shows no caret or selection.
    _marks->clear();
    if (!_focused) {
        return;
    }
    const float lineHeight = _lineHeight;
    const Color4F selection(0.25f, 0.45f, 0.85f, 0.6f);
    if (hasSelection()) {
        const size_t from = getSelectionStart();
        const size_t to = getSelectionEnd();
        const size_t firstLine = lineOf(from);
        const size_t lastLine = lineOf(to);
        // Raised to _firstVisible, so a selection that starts scrolled out of a single-line view
        // is drawn from the left edge.
        const Vec2 a = pointAt(std::max(from, _firstVisible));
        const Vec2 b = pointAt(to);
        // One row gives one rectangle. Several rows give one from the start to the right edge,
        // full-width ones for the rows between, and one from the left edge to the end.
        if (firstLine == lastLine) {
            _marks->drawSolidRect(Vec2(a.x, a.y - lineHeight), Vec2(b.x, a.y), selection);
        } else {
            _marks->drawSolidRect(Vec2(a.x, a.y - lineHeight), Vec2(kInset + fieldWidth(), a.y), selection);
            for (size_t line = firstLine + 1; line < lastLine; ++line) {
                const Vec2 left = pointAt(_lines[line].start);
                _marks->drawSolidRect(Vec2(kInset, left.y - lineHeight), Vec2(kInset + fieldWidth(), left.y),
                                      selection);
            }
            _marks->drawSolidRect(Vec2(kInset, b.y - lineHeight), Vec2(b.x, b.y), selection);
        }
    }
    _caretPoint = pointAt(_caret);
    if (isCaretShowing()) {
        const Color4F colour(_nativeColor);
        // The caret is 1.5 units wide and one line height tall, hanging from the line top.
        _marks->drawSolidRect(Vec2(_caretPoint.x, _caretPoint.y - lineHeight),
                              Vec2(_caretPoint.x + 1.5f, _caretPoint.y), colour);
    }
}

// ---- Focus ----

void EditBoxImplLinux::nativeOpenKeyboard()
{
    // Opening again while focused changes nothing.
    if (_focused) {
        return;
    }
    _focused = true;
    _begun = false;
    // Releases that came while unfocused were never seen, so the modifier flags start cleared.
    _shift = _ctrl = false;
    layoutControl();
    if (!_receiver.attachWithIME()) {
        log("EditBox: openKeyboard could not take the input method from the text field holding it");
    }
    // Fields select their whole text when they take focus; the multi-line view puts the caret at the end.
    _caret = _chars.size();
    _anchor = _kind == ControlKind::MULTI_LINE ? _caret : 0;
    // Restarts the blink, so the caret shows as soon as focus is taken.
    _caretClock = 1.0f;

    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    _keyListener = EventListenerKeyboard::create();
    _keyListener->onKeyPressed = [this](KeyCode code, Event* event) {
        event->stopPropagation();
        onKeyPressed(code);
    };
    _keyListener->onKeyReleased = [this](KeyCode code, Event* event) {
        event->stopPropagation();
        onKeyReleased(code);
    };
    dispatcher->addEventListenerWithFixedPriority(_keyListener, kFirstPriority);
    _touchListener = EventListenerTouchOneByOne::create();
    // Only touches that onTouchBegan accepts (those inside the box) are swallowed.
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    dispatcher->addEventListenerWithFixedPriority(_touchListener, kFirstPriority);
    redraw();
}

void EditBoxImplLinux::nativeCloseKeyboard()
{
    // Closing from code ends editing like a focus change, with UNKNOWN.
    endEditing(EditBoxDelegate::EditBoxEndAction::UNKNOWN);
}

void EditBoxImplLinux::removeListeners()
{
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    // The pointers are nulled, so a second call does nothing; both endEditing and the destructor
    // call this.
    if (_keyListener != nullptr) {
        dispatcher->removeEventListener(_keyListener);
        _keyListener = nullptr;
    }
    if (_touchListener != nullptr) {
        dispatcher->removeEventListener(_touchListener);
        _touchListener = nullptr;
    }
}

void EditBoxImplLinux::endEditing(EditBoxDelegate::EditBoxEndAction action)
{
    // Ending happens once per focus; a call that re-enters during the steps below returns here.
    if (!_focused) {
        return;
    }
    _focused = false;
    _begun = false;
    removeListeners();
    _receiver.detachWithIME();
    // Collapses the selection, and the redraw with _focused cleared wipes the caret and selection
    // marks.
    _anchor = _caret;
    redraw();
    // The common code stores this text, tells the delegate, hides this control and shows the idle
    // labels again.
    nativeEditingDidEnd(getFieldText(), action);
}

// ---- Editing ----

std::string EditBoxImplLinux::getFieldText() const
{
    return toUtf8(_chars);
}

size_t EditBoxImplLinux::getSelectionStart() const
{
    // The anchor is the fixed end and the caret the moving one, so either may be the smaller.
    return std::min(_anchor, _caret);
}

size_t EditBoxImplLinux::getSelectionEnd() const
{
    return std::max(_anchor, _caret);
}

bool EditBoxImplLinux::replaceSelection(const std::u32string& text)
{
    // Works on a copy, so a rejected change leaves the text untouched. A negative maximum means no
    // limit. With a maximum of 3 and "ab", inserting a character above U+FFFF gives 4 units and is
    // refused.
    std::u32string result = _chars;
    const size_t from = getSelectionStart();
    result.replace(from, getSelectionEnd() - from, text);
    if (_nativeMaxLength >= 0 && utf16Length(result) > static_cast<size_t>(_nativeMaxLength)) {
        return false;
    }
    _chars = std::move(result);
    // The caret lands after the inserted text, with no selection.
    _caret = _anchor = from + text.size();
    textChanged();
    return true;
}

void EditBoxImplLinux::textChanged()
{
    // Restarting the clock keeps the caret visible while typing.
    _caretClock = 1.0f;
    redraw();
    // Editing-did-begin is raised at the first change after focus is taken, so the delegate always
    // hears it before the first text change.
    if (!_begun) {
        _begun = true;
        nativeEditingDidBegin();
    }
    nativeTextChanged(getFieldText());
}

void EditBoxImplLinux::insertText(const std::string& utf8)
{
    // Ignored while unfocused, and for invalid or empty UTF-8.
    if (!_focused) {
        return;
    }
    std::u32string chars;
    if (!StringUtils::UTF8ToUTF32(utf8, chars) || chars.empty()) {
        return;
    }
    if (_kind != ControlKind::MULTI_LINE) {
        // A field holds one line.
        chars.erase(std::remove_if(chars.begin(), chars.end(), [](char32_t c) { return c == U'\n' || c == U'\r'; }),
                    chars.end());
        if (chars.empty()) {
            return;
        }
    }
    // An insertion that would exceed the maximum is dropped whole, not shortened.
    replaceSelection(chars);
}

void EditBoxImplLinux::deleteBackward()
{
    if (!_focused) {
        return;
    }
    if (!hasSelection()) {
        if (_caret == 0) {
            return;
        }
        // Without a selection, the code point before the caret is selected and then removed; at
        // the start nothing happens.
        _anchor = _caret - 1;
    }
    replaceSelection(U"");
}

void EditBoxImplLinux::deleteForward()
{
    if (!_focused) {
        return;
    }
    if (!hasSelection()) {
        if (_caret >= _chars.size()) {
            return;
        }
        _anchor = _caret + 1;
    }
    replaceSelection(U"");
}

void EditBoxImplLinux::moveCaret(size_t position, bool extend)
{
    _caret = std::min(position, _chars.size());
    if (!extend) {
        _anchor = _caret;
    }
    _caretClock = 1.0f;
    redraw();
}

void EditBoxImplLinux::controlKey(EventKeyboard::KeyCode keyCode)
{
    if (!_focused) {
        return;
    }
    // Keys arriving from the input-method dispatcher. Left or Right without Shift collapses an
    // existing selection to its near end instead of moving past it.
    switch (keyCode) {
    case KeyCode::KEY_LEFT:
        if (hasSelection() && !_shift) {
            moveCaret(getSelectionStart(), false);
        } else {
            moveCaret(_caret > 0 ? _caret - 1 : 0, _shift);
        }
        break;
    case KeyCode::KEY_RIGHT:
        if (hasSelection() && !_shift) {
            moveCaret(getSelectionEnd(), false);
        } else {
            // moveCaret clamps to the text length, so Right at the end stays there.
            moveCaret(_caret + 1, _shift);
        }
        break;
    case KeyCode::KEY_HOME:
    case KeyCode::KEY_KP_HOME:
        moveCaret(0, _shift);
        break;
    case KeyCode::KEY_END:
        moveCaret(_chars.size(), _shift);
        break;
    case KeyCode::KEY_DELETE:
    case KeyCode::KEY_KP_DELETE:
        deleteForward();
        break;
    default:
        break;
    }
}

void EditBoxImplLinux::copySelection(bool cut)
{
    // A password never leaves the field.
    if (_kind == ControlKind::PASSWORD || !hasSelection()) {
        return;
    }
    // Copies the selected code points converted to UTF-8.
    setClipboard(toUtf8(_chars.substr(getSelectionStart(), getSelectionEnd() - getSelectionStart())));
    if (cut) {
        replaceSelection(U"");
    }
}

void EditBoxImplLinux::paste()
{
    // Going through insertText means a single-line field drops line breaks and the length limit
    // applies, so a paste that is too long inserts nothing.
    insertText(clipboard());
}

void EditBoxImplLinux::onKeyPressed(EventKeyboard::KeyCode keyCode)
{
    // Text, backspace and the cursor keys arrive through the input-method dispatcher; only what it does not carry
    // is handled here.
    switch (keyCode) {
    case KeyCode::KEY_LEFT_SHIFT:
    case KeyCode::KEY_RIGHT_SHIFT:
        // Modifiers are tracked from press and release, because each key event carries only its
        // key code.
        _shift = true;
        break;
    case KeyCode::KEY_LEFT_CONTROL:
    case KeyCode::KEY_RIGHT_CONTROL:
        _ctrl = true;
        break;
    case KeyCode::KEY_ENTER:
    case KeyCode::KEY_KP_ENTER:
        // Enter adds a line in multi-line text; in a single-line or password field it ends editing
        // with RETURN.
        if (_kind == ControlKind::MULTI_LINE) {
            insertText("\n");
        } else {
            endEditing(EditBoxDelegate::EditBoxEndAction::RETURN);
        }
        break;
    case KeyCode::KEY_TAB:
        if (_kind == ControlKind::MULTI_LINE) {
            insertText("\t");
        } else {
            endEditing(_shift ? EditBoxDelegate::EditBoxEndAction::TAB_TO_PREVIOUS
                              : EditBoxDelegate::EditBoxEndAction::TAB_TO_NEXT);
        }
        break;
    // Up and Down jump to the start and end of the whole text, even in multi-line text.
    case KeyCode::KEY_UP:
        moveCaret(0, _shift);
        break;
    case KeyCode::KEY_DOWN:
        moveCaret(_chars.size(), _shift);
        break;
    case KeyCode::KEY_A:
        if (_ctrl) {
            // Select all: the anchor goes to 0 and the caret extends to the end.
            _anchor = 0;
            moveCaret(_chars.size(), true);
        }
        break;
    case KeyCode::KEY_C:
    case KeyCode::KEY_X:
        if (_ctrl) {
            copySelection(keyCode == KeyCode::KEY_X);
        }
        break;
    case KeyCode::KEY_V:
        if (_ctrl) {
            paste();
        }
        break;
    default:
        break;
    }
}

void EditBoxImplLinux::onKeyReleased(EventKeyboard::KeyCode keyCode)
{
    if (keyCode == KeyCode::KEY_LEFT_SHIFT || keyCode == KeyCode::KEY_RIGHT_SHIFT) {
        _shift = false;
    } else if (keyCode == KeyCode::KEY_LEFT_CONTROL || keyCode == KeyCode::KEY_RIGHT_CONTROL) {
        _ctrl = false;
    }
}

size_t EditBoxImplLinux::caretFromPoint(const Vec2& local)
{
    // The nearest gap between characters on the line the point is on.
    if (_lines.empty()) {
        // With no lines broken yet, the caret goes to 0.
        return 0;
    }
    size_t line = 0;
    if (_kind == ControlKind::MULTI_LINE && _lineHeight > 0.0f) {
        // Rows are counted down from one inset below the top. With a frame 100 high, a line height
        // of 20 and y = 60: (95 − 60) / 20 = 1.75, so row 1, clamped to the last line.
        const float row = std::floor((_frameSize.height - kInset - local.y) / _lineHeight);
        line = static_cast<size_t>(std::clamp(row, 0.0f, static_cast<float>(_lines.size() - 1)));
    }
    const size_t from = _kind == ControlKind::MULTI_LINE ? _lines[line].start : _firstVisible;
    size_t last = _kind == ControlKind::MULTI_LINE ? _lines[line].end : _chars.size();
    // Where a wrapped line ends without a space, its end is the next line's start: the caret stays on this line.
    if (line + 1 < _lines.size() && last == _lines[line + 1].start && last > from) {
        --last;
    }
    // The point's x relative to the start of the line's text.
    const float x = local.x - kInset - lineOffset(line);
    size_t best = from;
    float bestDistance = std::abs(x);
    // Widens the measured prefix gap by gap and stops once it passes x, since later gaps are only
    // farther. With gaps at 0, 8 and 16 and x = 11, the distances are 11, 3 and 5, so gap 1 wins.
    for (size_t i = from + 1; i <= last; ++i) {
        const float width = widthOf(from, i);
        const float distance = std::abs(width - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        if (width > x) {
            break;
        }
    }
    return best;
}

bool EditBoxImplLinux::onTouchBegan(Touch* touch)
{
    if (!_focused) {
        return false;
    }
    const Size& size = _editBox->getContentSize();
    Vec3 hit;
    const Camera* camera = Camera::getVisitingCamera();
    // Outside a camera visit there is no visiting camera, so the default camera maps the touch.
    if (camera == nullptr) {
        camera = Camera::getDefaultCamera();
    }
    const bool inside = isScreenPointInRect(touch->getLocation(), camera, _editBox->getWorldToNodeTransform(),
                                            Rect(0.0f, 0.0f, size.width, size.height), &hit);
    if (inside) {
        // The hit is in the box's local coordinates; with Shift held the click extends the
        // selection.
        moveCaret(caretFromPoint(Vec2(hit.x, hit.y)), _shift);
        return true;
    }
    // A click elsewhere ends editing first; the click then goes on to whatever it was meant for.
    endEditing(EditBoxDelegate::EditBoxEndAction::UNKNOWN);
    return false;
}

} // namespace engine::ui
