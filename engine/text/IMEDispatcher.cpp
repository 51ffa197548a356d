/*
 * Routes input-method traffic between the platform and text receivers. Each IMEDelegate adds
 * itself to the single IMEDispatcher when constructed and removes itself when destroyed. Through
 * attach and detach requests, the dispatcher keeps at most one delegate attached, and only with
 * the consent of both sides. Typed text, backward deletion, control keys and content queries go
 * only to the attached delegate. Keyboard show and hide notices go to every registered delegate.
 */
#include "engine/text/IMEDispatcher.h"

#include <algorithm>

namespace engine {

namespace {
// A function-local static, so a reference returned from here outlives every caller.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}
} // namespace

IMEDelegate::IMEDelegate()
{
    IMEDispatcher::getInstance()->addDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::getInstance()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return IMEDispatcher::getInstance()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME()
{
    return IMEDispatcher::getInstance()->detachDelegateWithIME(this);
}

const std::string& IMEDelegate::getContentText()
{
    return emptyText();
}

IMEDispatcher* IMEDispatcher::getInstance()
{
    static IMEDispatcher instance;
    return &instance;
}

// Linear search of the list. addDelegate uses it to keep each pointer in the list at most once.
bool IMEDispatcher::isRegistered(IMEDelegate* delegate) const
{
    return std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end();
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate)
{
    if (delegate == nullptr || isRegistered(delegate)) {
        return;
    }
    _delegates.push_front(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    if (delegate == nullptr || !isRegistered(delegate)) {
        return;
    }
    // The attachment is dropped silently here: no didDetachWithIME runs, because the delegate may
    // be in its destructor.
    if (_attached == delegate) {
        _attached = nullptr;
    }
    _delegates.remove(delegate);
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate)
{
    if (delegate == nullptr || !isRegistered(delegate)) {
        return false;
    }
    if (_attached != nullptr) {
        if (_attached == delegate) {
            return true;
        }
        // Handing over needs both the current delegate's consent to leave and the newcomer's
        // consent to come. If either refuses, the current one stays attached.
        if (!_attached->canDetachWithIME() || !delegate->canAttachWithIME()) {
            return false;
        }
        IMEDelegate* old = _attached;
        // _attached is cleared before the old delegate is told, so no delegate counts as attached
        // during its didDetachWithIME. The newcomer is set before its didAttachWithIME runs, so it
        // is already attached when told.
        _attached = nullptr;
        old->didDetachWithIME();
        _attached = delegate;
        delegate->didAttachWithIME();
        return true;
    }
    if (!delegate->canAttachWithIME()) {
        return false;
    }
    _attached = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate)
{
    if (delegate == nullptr || delegate != _attached || !delegate->canDetachWithIME()) {
        return false;
    }
    // Cleared before the notice, so getAttachedDelegate returns null inside didDetachWithIME.
    _attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len)
{
    if (text == nullptr || len == 0 || _attached == nullptr) {
        return;
    }
    _attached->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_attached != nullptr) {
        _attached->deleteBackward();
    }
}

void IMEDispatcher::dispatchControlKey(EventKeyboard::KeyCode keyCode)
{
    if (_attached != nullptr) {
        _attached->controlKey(keyCode);
    }
}

const std::string& IMEDispatcher::getContentText()
{
    // Without an attached delegate the answer is an empty string, never a null reference.
    return _attached != nullptr ? _attached->getContentText() : emptyText();
}

// A delegate may unregister itself while it is told; walk a copy.
#define QELT_IME_NOTIFY(method)                                                                                    \
    const std::list<IMEDelegate*> delegates = _delegates;                                                         \
    for (IMEDelegate* delegate : delegates) {                                                                      \
        if (isRegistered(delegate)) {                                                                              \
            delegate->method(info);                                                                                \
        }                                                                                                          \
    }

void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotice& info)
{
    QELT_IME_NOTIFY(keyboardWillShow)
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotice& info)
{
    QELT_IME_NOTIFY(keyboardDidShow)
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotice& info)
{
    QELT_IME_NOTIFY(keyboardWillHide)
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotice& info)
{
    QELT_IME_NOTIFY(keyboardDidHide)
}

#undef QELT_IME_NOTIFY

} // namespace engine
