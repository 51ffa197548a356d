/*
 * Platform-independent half of the edit box: it stores the text, fonts, colors and modes, forwards
 * each setting to the platform control through the setNative* hooks, and shows two idle labels
 * (text and placeholder) on the box while no editing is under way. openKeyboard hides both labels,
 * sets _editingMode and shows the native control. When the platform reports the end through
 * nativeEditingDidEnd, the delegate is told and onEndEditing brings the labels back. While
 * _editingMode is set, refreshIdleLabels updates the labels' content but not their visibility, and
 * draw keeps the native control's frame on the box's screen bounds.
 */
#include "engine/ui/EditBoxImplCommon.h"

#include "engine/text/Label.h"
#include "engine/ui/Helper.h"

namespace engine::ui {

namespace {
// Idle labels sit at this z order on the box, below anything the platform control adds at a higher
// one.
constexpr int kLabelZOrder = 9999;
// Horizontal padding on each side of the box; the inner width is the box width minus twice this.
constexpr float kInset = 5.0f;
const char* const kMaskSign = "\xE2\x97\x8F"; // U+25CF
} // namespace

EditBoxImplCommon::EditBoxImplCommon(EditBox* editBox) : EditBoxImpl(editBox) {}

bool EditBoxImplCommon::initWithSize(const Size& size)
{
    // The native control is built first because createIdleLabels ends in setFont, which forwards
    // to the native hooks.
    createNativeControl(Rect(0.0f, 0.0f, size.width, size.height));
    createIdleLabels(size);
    setContentSize(size);
    return true;
}

void EditBoxImplCommon::createIdleLabels(const Size& size)
{
    // Both idle labels take the platform's default font until setFont or setPlaceholderFont is
    // called.
    const std::string fontName = getNativeDefaultFontName();

    _label = Label::create();
    _label->setAnchorPoint(Vec2(0.0f, 1.0f));
    _label->setOverflow(Label::Overflow::CLAMP);
    _label->setVisible(false);
    _editBox->addChild(_label, kLabelZOrder);

    _labelPlaceHolder = Label::create();
    _labelPlaceHolder->setAnchorPoint(Vec2(0.0f, 1.0f));
    // A grey default that lasts only until setPlaceholderFontColor is called.
    _labelPlaceHolder->setTextColor(Color4B(166, 166, 166, 255));
    _labelPlaceHolder->enableWrap(false);
    _editBox->addChild(_labelPlaceHolder, kLabelZOrder);

    // The default size is two thirds of the box height: a 30-unit-high box gets size 20.
    const int fontSize = static_cast<int>(size.height * 2.0f / 3.0f);
    setFont(fontName.c_str(), fontSize);
    setPlaceholderFont(fontName.c_str(), fontSize);
}

Size EditBoxImplCommon::innerSizeOfBox() const
{
    const Size& box = _editBox->getContentSize();
    return Size(box.width - 2.0f * kInset, box.height);
}

void EditBoxImplCommon::layoutIdleLabels(const Size& size)
{
    // The text label is clamped to the inner size; the placeholder keeps its natural size.
    _label->setDimensions(size.width, size.height);
    // Every mode except ANY is one line: the label is anchored at its top-left at the box top and
    // centred vertically in the full height. The placeholder is placed so that its own height is
    // centred: with a box 40 high and a placeholder 20 high, y = (40 + 20) / 2 = 30, so it spans
    // 10 to 30.
    if (_editBoxInputMode != EditBox::InputMode::ANY) {
        _label->enableWrap(false);
        _label->setPosition(Vec2(kInset, size.height));
        _label->setVerticalAlignment(TextVAlignment::CENTER);
        _labelPlaceHolder->setPosition(
            Vec2(kInset, (size.height + _labelPlaceHolder->getContentSize().height) * 0.5f));
        _labelPlaceHolder->setVerticalAlignment(TextVAlignment::CENTER);
    } else {
        // ANY is multi-line: both labels start one inset below the top and wrap at the label
        // width.
        _label->setPosition(Vec2(kInset, size.height - kInset));
        _label->setVerticalAlignment(TextVAlignment::TOP);
        _label->enableWrap(true);
        _labelPlaceHolder->setPosition(Vec2(kInset, size.height - kInset));
        _labelPlaceHolder->setVerticalAlignment(TextVAlignment::TOP);
    }
}

void EditBoxImplCommon::setIdleText(const std::string& text)
{
    if (_editBoxInputFlag != EditBox::InputFlag::PASSWORD) {
        _label->setString(text);
    } else {
        // One sign per byte, as the idle box has always shown it.
        std::string masked;
        for (size_t i = 0; i < text.size(); ++i) {
            masked += kMaskSign;
        }
        _label->setString(masked);
    }
    // Dimensions are set only when the text overflows the inner size, so short text keeps its
    // natural size.
    const Size limit = innerSizeOfBox();
    const Size& shown = _label->getContentSize();
    if (shown.width > limit.width || shown.height > limit.height) {
        _label->setDimensions(limit.width, limit.height);
    }
}

void EditBoxImplCommon::refreshIdleLabels()
{
    // Reapplies the stored text (and its masking) and alignment after a change made while editing
    // or hidden.
    setIdleText(_text);
    _label->setAlignment(_alignment, _label->getVerticalAlignment());
    _labelPlaceHolder->setAlignment(_alignment, _labelPlaceHolder->getVerticalAlignment());
    // While editing, the native control is shown and both labels must stay hidden.
    if (!_editingMode) {
        _label->setVisible(!_text.empty());
        _labelPlaceHolder->setVisible(_text.empty());
    }
}

void EditBoxImplCommon::setFont(const char* fontName, int fontSize)
{
    // A null name leaves every setting unchanged, including the size.
    if (fontName == nullptr) {
        return;
    }
    _fontName = fontName;
    _fontSize = fontSize;
    // The native control gets the size in screen terms: a box scaled by 2 in x with fontSize 20
    // gives 40. The idle label keeps the unscaled size because its node transform scales it.
    const int nativeSize = static_cast<int>(_label->getNodeToWorldAffineTransform().a * static_cast<float>(fontSize));
    setNativeFont(fontName, nativeSize);
    // An empty name or a size of zero or less is stored and forwarded but leaves the label's
    // current font value in place.
    if (!_fontName.empty()) {
        _label->setSystemFontName(_fontName);
    }
    if (fontSize > 0) {
        _label->setSystemFontSize(static_cast<float>(fontSize));
    }
}

void EditBoxImplCommon::setPlaceholderFont(const char* fontName, int fontSize)
{
    if (fontName == nullptr) {
        return;
    }
    _placeholderFontName = fontName;
    _placeholderFontSize = fontSize;
    // Scaled the same way as setFont: by the x scale of the placeholder label's world transform.
    const int nativeSize =
        static_cast<int>(_labelPlaceHolder->getNodeToWorldAffineTransform().a * static_cast<float>(fontSize));
    setNativePlaceholderFont(fontName, nativeSize);
    if (!_placeholderFontName.empty()) {
        _labelPlaceHolder->setSystemFontName(_placeholderFontName);
    }
    if (fontSize > 0) {
        _labelPlaceHolder->setSystemFontSize(static_cast<float>(fontSize));
    }
}

void EditBoxImplCommon::setFontColor(const Color4B& color)
{
    _colText = color;
    setNativeFontColor(color);
    _label->setTextColor(color);
}

void EditBoxImplCommon::setPlaceholderFontColor(const Color4B& color)
{
    _colPlaceHolder = color;
    setNativePlaceholderFontColor(color);
    _labelPlaceHolder->setTextColor(color);
}

void EditBoxImplCommon::setInputMode(EditBox::InputMode inputMode)
{
    _editBoxInputMode = inputMode;
    setNativeInputMode(inputMode);
    // The mode decides between one-line and multi-line label placement, so the labels are laid out
    // again.
    layoutIdleLabels(innerSizeOfBox());
}

void EditBoxImplCommon::setInputFlag(EditBox::InputFlag inputFlag)
{
    // The idle label is not re-masked here; the new flag shows at the next setIdleText, such as on
    // setText, onEnter or the end of editing.
    _editBoxInputFlag = inputFlag;
    setNativeInputFlag(inputFlag);
}

void EditBoxImplCommon::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    setNativeMaxLength(maxLength);
}

void EditBoxImplCommon::setTextHorizontalAlignment(TextHAlignment alignment)
{
    _alignment = alignment;
    setNativeTextHorizontalAlignment(alignment);
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    _labelPlaceHolder->setAlignment(alignment, _labelPlaceHolder->getVerticalAlignment());
}

void EditBoxImplCommon::setReturnType(EditBox::KeyboardReturnType returnType)
{
    _keyboardReturnType = returnType;
    setNativeReturnType(returnType);
}

void EditBoxImplCommon::setText(const char* text)
{
    // A null text changes nothing; the native control is given the text before _text is stored.
    if (text == nullptr) {
        return;
    }
    setNativeText(text);
    _text = text;
    refreshIdleLabels();
}

void EditBoxImplCommon::setPlaceHolder(const char* text)
{
    if (text == nullptr) {
        return;
    }
    _placeHolder = text;
    setNativePlaceHolder(text);
    _labelPlaceHolder->setString(_placeHolder);
}

void EditBoxImplCommon::setVisible(bool visible)
{
    // Showing does not show the native control; that happens only through openKeyboard.
    if (visible) {
        refreshIdleLabels();
    } else {
        setNativeVisible(false);
        _label->setVisible(false);
        _labelPlaceHolder->setVisible(false);
    }
}

void EditBoxImplCommon::setContentSize(const Size& size)
{
    // Stores the inner size: a box 200 wide gives a content width of 190.
    _contentSize = Size(size.width - 2.0f * kInset, size.height);
    layoutIdleLabels(_contentSize);
}

void EditBoxImplCommon::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, uint32_t flags)
{
    // Only when the lowest bit of flags is set is the native frame moved to the box's current
    // bounds on screen.
    if ((flags & 1u) != 0) {
        updateNativeFrame(Helper::convertBoundingBoxToScreen(_editBox));
    }
}

void EditBoxImplCommon::onEnter()
{
    // Recomputes the idle string and its clamped size when the box enters the scene.
    if (getText() != nullptr) {
        setIdleText(getText());
    }
}

void EditBoxImplCommon::openKeyboard()
{
    // The box is drawn highlighted for as long as editing lasts; onEndEditing sets it back to
    // NORMAL.
    _editBox->setBrightStyle(Widget::BrightStyle::HIGHLIGHT);
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
    _editingMode = true;
    setNativeVisible(true);
    nativeOpenKeyboard();
}

void EditBoxImplCommon::closeKeyboard()
{
    // The platform close runs first; on Linux it ends editing, which reaches onEndEditing before
    // this line clears the flag.
    nativeCloseKeyboard();
    _editingMode = false;
}

void EditBoxImplCommon::onEndEditing(const std::string& /*text*/)
{
    _editBox->setBrightStyle(Widget::BrightStyle::NORMAL);
    _editingMode = false;
    setNativeVisible(false);
    refreshIdleLabels();
}

void EditBoxImplCommon::nativeEditingDidBegin()
{
    // The delegate is read from the box at each event, so a delegate changed mid-edit receives the
    // following events.
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxEditingDidBegin(_editBox);
    }
}

void EditBoxImplCommon::nativeTextChanged(const std::string& text)
{
    // _text is updated before the delegate is told, so it already holds the text passed in.
    _text = text;
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxTextChanged(_editBox, text);
    }
}

// Every end of editing reaches the delegate as editBoxEditingDidEndWithAction followed by
// editBoxReturn, whatever the action, and only then returns the box to its idle look.
void EditBoxImplCommon::nativeEditingDidEnd(const std::string& text, EditBoxDelegate::EditBoxEndAction action)
{
    _text = text;
    if (EditBoxDelegate* delegate = _editBox->getDelegate()) {
        delegate->editBoxEditingDidEndWithAction(_editBox, action);
        delegate->editBoxReturn(_editBox);
    }
    onEndEditing(_text);
}

} // namespace engine::ui
