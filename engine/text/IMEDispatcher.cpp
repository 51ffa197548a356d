#include "engine/text/IMEDispatcher.h"

namespace engine {

IMEDispatcher* IMEDispatcher::getInstance()
{
    static IMEDispatcher instance;
    return &instance;
}

void IMEDispatcher::detachDelegate(IMEDelegate* delegate)
{
    if (delegate == _delegate) {
        _delegate = nullptr;
    }
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len)
{
    if (text == nullptr || len == 0 || _delegate == nullptr) {
        return;
    }
    _delegate->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_delegate != nullptr) {
        _delegate->deleteBackward();
    }
}

void IMEDispatcher::dispatchControlKey(EventKeyboard::KeyCode keyCode)
{
    if (_delegate != nullptr) {
        _delegate->controlKey(keyCode);
    }
}

} // namespace engine
