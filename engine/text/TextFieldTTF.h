// A label the user can type into: takes text and editing keys from the input-method dispatcher while attached,
// shows a placeholder while empty, can mask its text, and draws a blinking cursor.
#pragma once

#include "engine/text/IMEDispatcher.h"
#include "engine/text/Label.h"

#include <cstdint>
#include <string>

namespace engine {

// Declared for setCursorFromPoint, which takes a camera pointer.
class Camera;
class TextFieldTTF;

// Lets an owner watch and veto every step of a text field; true refuses or takes over.
class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;

    // Returning true refuses the attach.
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { (void)sender; return false; }
    // Returning true keeps the field attached.
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { (void)sender; return false; }
    // Called with the text up to its first line feed before insertion, then with "\n" alone for
    // Return. True keeps the text out, or for Return keeps the field attached.
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length)
    {
        (void)sender, (void)text, (void)length;
        return false;
    }
    // Receives the bytes of the text's last UTF-8 character, before anything is removed; true
    // keeps the text unchanged.
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deleted, size_t length)
    {
        (void)sender, (void)deleted, (void)length;
        return false;
    }
    // True replaces the label's own visit for that frame.
    virtual bool onTextFieldVisit(TextFieldTTF* sender, Renderer* renderer, const Mat4& transform, uint32_t flags)
    {
        (void)sender, (void)renderer, (void)transform, (void)flags;
        return false;
    }
};

// The label's own string is only what is shown; _inputText holds the entered text, and setString
// rebuilds one from the other.
class TextFieldTTF : public Label, public IMEDelegate
{
public:
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextHAlignment alignment,
                             const std::string& fontName, float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);

    TextFieldTTF();
    ~TextFieldTTF() override;

    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    TextFieldDelegate* getDelegate() const { return _delegate; }
    // Characters of the entered text.
    int getCharCount() const { return static_cast<int>(_charCount); }

    // Node and label overrides.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void update(float dt) override;
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }
    void setTextColor(const Color4B& color) override;

    bool attachWithIME() override;
    bool detachWithIME() override;
    virtual const Color4B& getColorSpaceHolder() const { return _colorSpaceHolder; }
    virtual void setColorSpaceHolder(const Color3B& color);
    virtual void setColorSpaceHolder(const Color4B& color);
    virtual void appendString(const std::string& text);
    virtual void setPlaceHolder(const std::string& text);
    virtual const std::string& getPlaceHolder() const { return _placeHolder; }
    virtual void setSecureTextEntry(bool value);
    virtual void setPasswordTextStyle(const std::string& text);
    const std::string& getPasswordTextStyle() const { return _passwordStyleText; }
    virtual bool isSecureTextEntry() const { return _secureTextEntry; }
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, size_t length) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _inputText; }
    void controlKey(EventKeyboard::KeyCode keyCode) override;

    void setCursorEnabled(bool enabled);
    bool isCursorEnabled() const { return _cursorEnabled; }
    // Characters; refused beyond the character count or with the cursor off.
    void setCursorPosition(size_t position);
    size_t getCursorPosition() const { return _cursorPosition; }
    void setCursorFromPoint(const Vec2& point, const Camera* camera);
    void setCursorChar(char cursor);
    float getCursorShowingTime() const { return _cursorShowingTime; }
    bool isAttachWithIME() const { return _isAttachWithIME; }
    // What the label shows: the text (or its mask) with the cursor in it, or the placeholder.
    const std::string& getDisplayedString() const { return Label::getString(); }

protected:
    void setAttachWithIME(bool attached);
    void applyTextColor(const Color4B& color);
    void insertCursorIntoDisplayText(std::string& display);
    // Rebuilds the display from the unchanged text; since the character count is the same, the
    // cursor position is kept.
    void refreshDisplayText() { setString(_inputText); }
    // Shows the cursor for a full second before it next hides.
    void restartBlink() { _cursorShowingTime = 1.0f; }

    TextFieldDelegate* _delegate = nullptr;
    // UTF-8 characters in _inputText; also the upper bound of _cursorPosition.
    uint64_t _charCount = 0;
    // The entered text, without mask, cursor or placeholder.
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText{255, 255, 255, 255};
    bool _secureTextEntry = false;
    // Repeated once per entered character to mask the text while secure entry is on.
    std::string _passwordStyleText = "\xE2\x80\xA2";
    bool _cursorEnabled = false;
    // A character index from 0 to _charCount; the cursor is drawn before that character.
    uint64_t _cursorPosition = 0;
    char _cursorChar = '|';
    // Counts down each update; the cursor is visible while it is at least 0.
    float _cursorShowingTime = 0.0f;
    // Set only through setAttachWithIME, except briefly in setCursorFromPoint.
    bool _isAttachWithIME = false;
};

} // namespace engine
