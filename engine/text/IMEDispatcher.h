// The process-wide input-method dispatcher: hands typed text and editing keys to the one attached text receiver.
#pragma once

#include "engine/base/EventKeyboard.h"
#include "engine/util/Rect.h"

#include <cstddef>
#include <list>
#include <string>

namespace engine {

// What the keyboard notices carry: where the on-screen keyboard was, where it goes and how long it takes.
struct IMEKeyboardNotice
{
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// Something that can take typed text. It registers itself with the dispatcher for its whole life; the base
// refuses both attaching and detaching, so only receivers that consent can ever be attached.
class IMEDelegate
{
public:
    virtual ~IMEDelegate();

    virtual bool attachWithIME();
    virtual bool detachWithIME();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    // text is UTF-8, length in bytes.
    virtual void insertText(const char* text, size_t length) { (void)text, (void)length; }
    virtual void deleteBackward() {}
    virtual void controlKey(EventKeyboard::KeyCode keyCode) { (void)keyCode; }
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(IMEKeyboardNotice& info) { (void)info; }
    virtual void keyboardDidShow(IMEKeyboardNotice& info) { (void)info; }
    virtual void keyboardWillHide(IMEKeyboardNotice& info) { (void)info; }
    virtual void keyboardDidHide(IMEKeyboardNotice& info) { (void)info; }

protected:
    IMEDelegate();
};

class IMEDispatcher
{
public:
    // Made on first use.
    static IMEDispatcher* getInstance();

    // Null and already registered delegates are ignored; the newest comes first.
    void addDelegate(IMEDelegate* delegate);
    // Drops the delegate; when it was attached, the attachment goes without any notice.
    void removeDelegate(IMEDelegate* delegate);

    // Both the attached delegate and the newcomer must consent.
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);
    IMEDelegate* getAttachedDelegate() const { return _attached; }

    // Nothing for null text, a length of 0 or without an attached delegate.
    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    void dispatchControlKey(EventKeyboard::KeyCode keyCode);
    const std::string& getContentText();

    void dispatchKeyboardWillShow(IMEKeyboardNotice& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotice& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotice& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotice& info);

private:
    IMEDispatcher() = default;

    bool isRegistered(IMEDelegate* delegate) const;

    std::list<IMEDelegate*> _delegates;
    IMEDelegate* _attached = nullptr;
};

} // namespace engine
