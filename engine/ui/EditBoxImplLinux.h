// The edit box's editing control on Linux, drawn by the engine inside the box: a label for the text, a caret and a
// selection. While it edits it takes every key and every click on it; a click elsewhere first ends editing.
#pragma once

#include "engine/base/EventKeyboard.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/ui/EditBoxImplCommon.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class DrawNode;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Node;
class Touch;
} // namespace engine

namespace engine::ui {

class EditBoxImplLinux : public EditBoxImplCommon
{
public:
    // Derived from the box's mode and flag every time either changes.
    enum class ControlKind { SINGLE_LINE, MULTI_LINE, PASSWORD };

    explicit EditBoxImplLinux(EditBox* editBox);
    ~EditBoxImplLinux() override;

    // True from the first accepted edit of a session to its end.
    bool isEditing() override { return _begun; }

    bool hasFocus() const { return _focused; }
    ControlKind getControlKind() const { return _kind; }
    std::string getFieldText() const;
    size_t getCaret() const { return _caret; }
    size_t getSelectionStart() const;
    size_t getSelectionEnd() const;
    const Rect& getNativeFrame() const { return _nativeFrame; }
    Node* getControl() const { return _control; }
    Label* getControlLabel() const { return _controlLabel; }
    bool isCaretShowing() const { return _caretClock >= 0.0f; }
    // Where the caret's top is drawn, in the box's space, and the first character a scrolled field shows.
    const Vec2& getCaretPoint() const { return _caretPoint; }
    size_t getFirstVisible() const { return _firstVisible; }

    // Editing entry points; the input-method dispatcher and the listeners call them while the control has focus.
    void insertText(const std::string& utf8);
    void deleteBackward();
    void deleteForward();
    void controlKey(EventKeyboard::KeyCode keyCode);
    void onKeyPressed(EventKeyboard::KeyCode keyCode);
    void onKeyReleased(EventKeyboard::KeyCode keyCode);
    bool onTouchBegan(Touch* touch);

protected:
    void createNativeControl(const Rect& frame) override;
    void setNativeFont(const char* fontName, int fontSize) override;
    void setNativeFontColor(const Color4B& color) override;
    void setNativePlaceholderFont(const char*, int) override {}
    void setNativePlaceholderFontColor(const Color4B&) override {}
    void setNativeInputMode(EditBox::InputMode inputMode) override;
    void setNativeInputFlag(EditBox::InputFlag inputFlag) override;
    void setNativeReturnType(EditBox::KeyboardReturnType) override {}
    void setNativeTextHorizontalAlignment(TextHAlignment alignment) override;
    void setNativeText(const char* text) override;
    void setNativePlaceHolder(const char*) override {}
    void setNativeVisible(bool visible) override;
    void updateNativeFrame(const Rect& rect) override { _nativeFrame = rect; }
    const char* getNativeDefaultFontName() override { return ""; }
    void nativeOpenKeyboard() override;
    void nativeCloseKeyboard() override;
    void setNativeMaxLength(int maxLength) override { _nativeMaxLength = maxLength; }

private:
    // The control's side of the input-method dispatcher: consents to attach and detach.
    class Receiver : public IMEDelegate
    {
    public:
        explicit Receiver(EditBoxImplLinux* owner) : _owner(owner) {}
        bool canAttachWithIME() override { return true; }
        bool canDetachWithIME() override { return true; }
        void didDetachWithIME() override;
        void insertText(const char* text, size_t length) override;
        void deleteBackward() override { _owner->deleteBackward(); }
        void controlKey(EventKeyboard::KeyCode keyCode) override { _owner->controlKey(keyCode); }

    private:
        EditBoxImplLinux* _owner;
    };

    void updateControlKind();
    void endEditing(EditBoxDelegate::EditBoxEndAction action);
    // Replaces the selection; refused whole when the result would pass the maximum length.
    bool replaceSelection(const std::u32string& text);
    void textChanged();
    void moveCaret(size_t position, bool extend);
    void copySelection(bool cut);
    void paste();
    void applyFont();
    void layoutControl();
    void redraw();
    std::string shownText(size_t from, size_t to) const;
    float widthOf(const std::string& text);
    float widthOf(size_t from, size_t to) { return from < to ? widthOf(shownText(from, to)) : 0.0f; }
    float fieldWidth() const;
    // Breaks the text into the lines the control shows: at newlines and, in the multi-line view, between words at
    // the field width; a field scrolls instead so that the caret stays in view.
    void breakLines();
    void breakParagraph(size_t begin, size_t end, float width);
    void scrollToCaret(float width);
    size_t lineOf(size_t index) const;
    float lineOffset(size_t line);
    Vec2 pointAt(size_t index);
    size_t caretFromPoint(const Vec2& local);
    void removeListeners();
    bool hasSelection() const { return _anchor != _caret; }

    // Characters [start, end) are drawn on the line; those up to next (spaces at a wrap) hang past its end.
    struct Line
    {
        size_t start = 0;
        size_t end = 0;
        size_t next = 0;
    };

    Receiver _receiver{this};
    Node* _control = nullptr;
    Label* _controlLabel = nullptr;
    DrawNode* _marks = nullptr;
    Label* _measure = nullptr;
    EventListenerKeyboard* _keyListener = nullptr;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    ControlKind _kind = ControlKind::MULTI_LINE;
    std::u32string _chars;
    size_t _caret = 0;
    size_t _anchor = 0;
    bool _focused = false;
    bool _begun = false;
    bool _shift = false;
    bool _ctrl = false;
    float _caretClock = 0.0f;
    std::vector<Line> _lines;
    // The multi-line view's last break and what it was made from.
    std::vector<Line> _brokenLines;
    std::u32string _brokenText;
    float _brokenWidth = -1.0f;
    int _brokenFont = -1;
    int _fontGeneration = 0;
    size_t _firstVisible = 0;
    bool _scrolled = false;
    float _lineHeight = 0.0f;
    Vec2 _caretPoint;
    int _nativeMaxLength = -1;
    std::string _nativeFontName;
    int _nativeFontSize = -1;
    Color4B _nativeColor{255, 255, 255, 255};
    TextHAlignment _nativeAlignment = TextHAlignment::LEFT;
    Rect _nativeFrame;
    Size _frameSize;
};

} // namespace engine::ui
