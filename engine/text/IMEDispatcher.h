// The process-wide input-method dispatcher: hands typed text and editing keys to the text field being edited.
#pragma once

#include "engine/base/EventKeyboard.h"

#include <cstddef>

namespace engine {

// A receiver of input-method commands, such as an edit box while it is being edited.
class IMEDelegate
{
public:
    virtual ~IMEDelegate() = default;

    // length is in bytes of UTF-8; never 0.
    virtual void insertText(const char* text, size_t length) = 0;
    virtual void deleteBackward() = 0;
    virtual void controlKey(EventKeyboard::KeyCode keyCode) = 0;
};

class IMEDispatcher
{
public:
    // Made on first use.
    static IMEDispatcher* getInstance();

    // Only one delegate receives commands; attaching another replaces it.
    void attachDelegate(IMEDelegate* delegate) { _delegate = delegate; }
    // Nothing unless the delegate is the attached one.
    void detachDelegate(IMEDelegate* delegate);
    IMEDelegate* getDelegate() const { return _delegate; }

    // Nothing for null text or a length of 0.
    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    void dispatchControlKey(EventKeyboard::KeyCode keyCode);

private:
    IMEDispatcher() = default;

    IMEDelegate* _delegate = nullptr;
};

} // namespace engine
