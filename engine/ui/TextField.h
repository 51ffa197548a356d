// The in-scene text-entry widget: a widget whose drawing node is an editable text label, with a placeholder, a
// length limit in characters, a password style, and events delivered in the next frame update.
#pragma once

#include "engine/text/TextFieldTTF.h"
#include "engine/ui/Widget.h"
#include "engine/util/ObjectFactory.h"

#include <functional>
#include <string>

namespace engine::ui {

// The text field's label: raises flags from inside the input-method callbacks for the widget to turn into events.
class UIEngineTextField : public TextFieldTTF, public TextFieldDelegate
{
public:
    // Builds the label without a font; TextField::initRenderer uses this form.
    static UIEngineTextField* create();
    static UIEngineTextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    void onEnter() override;
    // Enforces the length limit before the base class inserts the text.
    void insertText(const char* text, size_t length) override;

    void openIME() { attachWithIME(); }
    void closeIME() { detachWithIME(); }
    // Off by default. Enabling it does not shorten text already in the field; only later setString
    // or insertText calls apply the limit.
    void setMaxLengthEnabled(bool enable) { _maxLengthEnabled = enable; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }
    // Password mode is the base class's secure text entry; setPasswordText draws its mask.
    void setPasswordEnabled(bool enable) { setSecureTextEntry(enable); }
    bool isPasswordEnabled() const { return isSecureTextEntry(); }
    void setPasswordStyleText(const std::string& styleText) { setPasswordTextStyle(styleText); }
    // Shows the mask once per character of text (at most the limit); the entered text stays as it is.
    void setPasswordText(const std::string& text);
    // These four flags are raised inside the delegate callbacks and read, fired and cleared by
    // TextField::update.
    void setAttachWithIME(bool attach) { _attachWithIME = attach; }
    bool getAttachWithIME() const { return _attachWithIME; }
    void setDetachWithIME(bool detach) { _detachWithIME = detach; }
    bool getDetachWithIME() const { return _detachWithIME; }
    void setInsertText(bool insert) { _insertText = insert; }
    bool getInsertText() const { return _insertText; }
    void setDeleteBackward(bool deleteBackward) { _deleteBackward = deleteBackward; }
    bool getDeleteBackward() const { return _deleteBackward; }

    // Registered as the label's own delegate in onEnter.
    bool onTextFieldAttachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) override;
    bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deleted, size_t length) override;

private:
    bool _maxLengthEnabled = false;
    // With the limit enabled and left at 0, insertText accepts nothing but a newline.
    int _maxLength = 0;
    bool _attachWithIME = false;
    bool _detachWithIME = false;
    bool _insertText = false;
    bool _deleteBackward = false;
};

// Main thread only.
class TextField : public Widget
{
public:
    // fire passes these values unchanged as ints to the widget event callback, so the numbers must
    // stay as they are.
    enum class EventType : int32_t { ATTACH_WITH_IME = 0, DETACH_WITH_IME = 1, INSERT_TEXT = 2, DELETE_BACKWARD = 3 };
    // setFontName picks the type from the name; setFontSize uses it to choose how to apply a size.
    enum class FontType : int32_t { SYSTEM = 0, TTF = 1, BMFONT = 2 };
    using ccTextFieldCallback = std::function<void(Ref*, EventType)>;

    static TextField* create();
    // The int size is converted to float before it reaches the label.
    static TextField* create(const std::string& placeholder, const std::string& fontName, int fontSize);
    // Returns the widget as a Ref, so the object factory can build it by name.
    static Ref* createInstance();

    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }
    void setPlaceHolder(const std::string& value);
    const std::string& getPlaceHolder() const { return _textFieldRenderer->getPlaceHolder(); }
    void setPlaceHolderColor(const Color3B& color);
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getPlaceHolderColor() const { return _textFieldRenderer->getColorSpaceHolder(); }
    void setTextColor(const Color4B& textColor) { _textFieldRenderer->setTextColor(textColor); }
    const Color4B& getTextColor() const { return _textFieldRenderer->getTextColor(); }
    void setString(const std::string& text);
    const std::string& getString() const { return _textFieldRenderer->getString(); }
    int getStringLength() const { return _textFieldRenderer->getStringLength(); }
    // Toggling the limit leaves existing text as it is; setMaxLength and setString are the calls
    // that cut it.
    void setMaxLengthEnabled(bool enable) { _textFieldRenderer->setMaxLengthEnabled(enable); }
    bool isMaxLengthEnabled() const { return _textFieldRenderer->isMaxLengthEnabled(); }
    void setMaxLength(int length);
    int getMaxLength() const { return _textFieldRenderer->getMaxLength(); }
    void setPasswordEnabled(bool enable) { _textFieldRenderer->setPasswordEnabled(enable); }
    bool isPasswordEnabled() const { return _textFieldRenderer->isPasswordEnabled(); }
    void setPasswordStyleText(const char* styleText);
    const char* getPasswordStyleText() const { return _textFieldRenderer->getPasswordTextStyle().c_str(); }
    void attachWithIME() { _textFieldRenderer->attachWithIME(); }
    // Off by default, so hitTest uses the content box until a touch size is given and this is
    // enabled.
    void setTouchAreaEnabled(bool enable) { _useTouchArea = enable; }
    void setTouchSize(const Size& size);
    Size getTouchSize() const { return Size(_touchWidth, _touchHeight); }
    // The text area is the widget's content size; with the size kept, adaptRenderers boxes the
    // label to it.
    void setTextAreaSize(const Size& size) { setContentSize(size); }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const { return _textFieldRenderer->getHorizontalAlignment(); }
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const { return _textFieldRenderer->getVerticalAlignment(); }
    void setCursorEnabled(bool enabled) { _textFieldRenderer->setCursorEnabled(enabled); }
    void setCursorChar(char cursor) { _textFieldRenderer->setCursorChar(cursor); }
    void setCursorPosition(size_t position) { _textFieldRenderer->setCursorPosition(position); }
    void setCursorFromPoint(const Vec2& point, const Camera* camera)
    {
        _textFieldRenderer->setCursorFromPoint(point, camera);
    }
    // Keeps a single callback; a second call replaces the first.
    void addEventListener(const ccTextFieldCallback& callback) { _eventCallback = callback; }
    void setAttachWithIME(bool attach) { _textFieldRenderer->setAttachWithIME(attach); }
    bool getAttachWithIME() const { return _textFieldRenderer->getAttachWithIME(); }
    void setDetachWithIME(bool detach) { _textFieldRenderer->setDetachWithIME(detach); }
    bool getDetachWithIME() const { return _textFieldRenderer->getDetachWithIME(); }
    void setInsertText(bool insert) { _textFieldRenderer->setInsertText(insert); }
    bool getInsertText() const { return _textFieldRenderer->getInsertText(); }
    void setDeleteBackward(bool deleteBackward) { _textFieldRenderer->setDeleteBackward(deleteBackward); }
    bool getDeleteBackward() const { return _textFieldRenderer->getDeleteBackward(); }
    // These fire at once, without going through the flags that update polls.
    void attachWithIMEEvent() { fire(EventType::ATTACH_WITH_IME); }
    void detachWithIMEEvent() { fire(EventType::DETACH_WITH_IME); }
    void insertTextEvent() { fire(EventType::INSERT_TEXT); }
    void deleteBackwardEvent() { fire(EventType::DELETE_BACKWARD); }
    UIEngineTextField* getLabel() const { return _textFieldRenderer; }

    std::string getDescription() const override { return "TextField"; }
    void onEnter() override;
    void update(float dt) override;
    bool init() override;
    bool hitTest(const Vec2& pt, const Camera* camera, Vec3* p) const override;
    bool onTouchBegan(Touch* touch, Event* unusedEvent) override;
    Node* getVirtualRenderer() override { return _textFieldRenderer; }
    Size getVirtualRendererSize() const override { return _textFieldRenderer->getContentSize(); }
    // Called when a touch begins outside the field; subclasses can override what that does.
    virtual void didNotSelectSelf() { _textFieldRenderer->detachWithIME(); }
    virtual Size getAutoRenderSize();

protected:
    TextField() = default;

    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // With the size ignored or unified, the widget takes the label's content size; otherwise it
    // keeps its custom size.
    void resize() { updateContentSizeWithTextureSize(_textFieldRenderer->getContentSize()); }
    void fire(EventType type);

    // Created in initRenderer and held as a protected child of the widget.
    UIEngineTextField* _textFieldRenderer = nullptr;
    // Size of the alternative hit rectangle, centered on the content box by the anchor point.
    float _touchWidth = 0.0f;
    float _touchHeight = 0.0f;
    bool _useTouchArea = false;
    ccTextFieldCallback _eventCallback;
    // Set by any change that can move or resize the label, and cleared by adaptRenderers once the
    // label is refitted.
    bool _textFieldRendererAdaptDirty = true;
    std::string _fontName = "Thonburi";
    int _fontSize = 10;
    // Starts as SYSTEM, matching the default font name above.
    FontType _fontType = FontType::SYSTEM;

private:
    // Registers TextField under the name "TextField" with createInstance as its maker.
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
