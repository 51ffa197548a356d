// The desktop window's input: GLFW callbacks turned into touches, mouse, keyboard, input-method and window events.
#include "engine/platform/GLViewImpl.h"

#include "compat/metal/MetalLayer.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventMouse.h"
#include "engine/platform/Application.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/util/StringUtils.h"

#include <GLFW/glfw3.h>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace engine {

const std::string GLViewImpl::EVENT_WINDOW_RESIZED = "glview_window_resized";
const std::string GLViewImpl::EVENT_WINDOW_FOCUSED = "glview_window_focused";
const std::string GLViewImpl::EVENT_WINDOW_UNFOCUSED = "glview_window_unfocused";

namespace {

using KeyCode = EventKeyboard::KeyCode;

GLViewImpl* s_currentView = nullptr;
std::unordered_map<int, KeyCode> s_keyCodeMap;

struct KeyCodeItem
{
    int glfwKeyCode;
    KeyCode keyCode;
};

// Later entries replace earlier ones for the same GLFW key: GLFW_KEY_LAST is the menu key's number, so the menu
// key ends up as KEY_NONE.
constexpr KeyCodeItem kKeyCodeItems[] = {
    {GLFW_KEY_UNKNOWN, KeyCode::KEY_NONE},
    {GLFW_KEY_SPACE, KeyCode::KEY_SPACE},
    {GLFW_KEY_APOSTROPHE, KeyCode::KEY_APOSTROPHE},
    {GLFW_KEY_COMMA, KeyCode::KEY_COMMA},
    {GLFW_KEY_MINUS, KeyCode::KEY_MINUS},
    {GLFW_KEY_PERIOD, KeyCode::KEY_PERIOD},
    {GLFW_KEY_SLASH, KeyCode::KEY_SLASH},
    {GLFW_KEY_0, KeyCode::KEY_0},
    {GLFW_KEY_1, KeyCode::KEY_1},
    {GLFW_KEY_2, KeyCode::KEY_2},
    {GLFW_KEY_3, KeyCode::KEY_3},
    {GLFW_KEY_4, KeyCode::KEY_4},
    {GLFW_KEY_5, KeyCode::KEY_5},
    {GLFW_KEY_6, KeyCode::KEY_6},
    {GLFW_KEY_7, KeyCode::KEY_7},
    {GLFW_KEY_8, KeyCode::KEY_8},
    {GLFW_KEY_9, KeyCode::KEY_9},
    {GLFW_KEY_SEMICOLON, KeyCode::KEY_SEMICOLON},
    {GLFW_KEY_EQUAL, KeyCode::KEY_EQUAL},
    {GLFW_KEY_A, KeyCode::KEY_A},
    {GLFW_KEY_B, KeyCode::KEY_B},
    {GLFW_KEY_C, KeyCode::KEY_C},
    {GLFW_KEY_D, KeyCode::KEY_D},
    {GLFW_KEY_E, KeyCode::KEY_E},
    {GLFW_KEY_F, KeyCode::KEY_F},
    {GLFW_KEY_G, KeyCode::KEY_G},
    {GLFW_KEY_H, KeyCode::KEY_H},
    {GLFW_KEY_I, KeyCode::KEY_I},
    {GLFW_KEY_J, KeyCode::KEY_J},
    {GLFW_KEY_K, KeyCode::KEY_K},
    {GLFW_KEY_L, KeyCode::KEY_L},
    {GLFW_KEY_M, KeyCode::KEY_M},
    {GLFW_KEY_N, KeyCode::KEY_N},
    {GLFW_KEY_O, KeyCode::KEY_O},
    {GLFW_KEY_P, KeyCode::KEY_P},
    {GLFW_KEY_Q, KeyCode::KEY_Q},
    {GLFW_KEY_R, KeyCode::KEY_R},
    {GLFW_KEY_S, KeyCode::KEY_S},
    {GLFW_KEY_T, KeyCode::KEY_T},
    {GLFW_KEY_U, KeyCode::KEY_U},
    {GLFW_KEY_V, KeyCode::KEY_V},
    {GLFW_KEY_W, KeyCode::KEY_W},
    {GLFW_KEY_X, KeyCode::KEY_X},
    {GLFW_KEY_Y, KeyCode::KEY_Y},
    {GLFW_KEY_Z, KeyCode::KEY_Z},
    {GLFW_KEY_LEFT_BRACKET, KeyCode::KEY_LEFT_BRACKET},
    {GLFW_KEY_BACKSLASH, KeyCode::KEY_BACKSLASH},
    {GLFW_KEY_RIGHT_BRACKET, KeyCode::KEY_RIGHT_BRACKET},
    {GLFW_KEY_GRAVE_ACCENT, KeyCode::KEY_GRAVE_ACCENT},
    {GLFW_KEY_WORLD_1, KeyCode::KEY_GRAVE_ACCENT},
    {GLFW_KEY_WORLD_2, KeyCode::KEY_NONE},
    {GLFW_KEY_ESCAPE, KeyCode::KEY_ESCAPE},
    {GLFW_KEY_ENTER, KeyCode::KEY_ENTER},
    {GLFW_KEY_TAB, KeyCode::KEY_TAB},
    {GLFW_KEY_BACKSPACE, KeyCode::KEY_BACKSPACE},
    {GLFW_KEY_INSERT, KeyCode::KEY_INSERT},
    {GLFW_KEY_DELETE, KeyCode::KEY_DELETE},
    {GLFW_KEY_RIGHT, KeyCode::KEY_RIGHT},
    {GLFW_KEY_LEFT, KeyCode::KEY_LEFT},
    {GLFW_KEY_DOWN, KeyCode::KEY_DOWN},
    {GLFW_KEY_UP, KeyCode::KEY_UP},
    {GLFW_KEY_PAGE_UP, KeyCode::KEY_PAGE_UP},
    {GLFW_KEY_PAGE_DOWN, KeyCode::KEY_PAGE_DOWN},
    {GLFW_KEY_HOME, KeyCode::KEY_HOME},
    {GLFW_KEY_END, KeyCode::KEY_END},
    {GLFW_KEY_CAPS_LOCK, KeyCode::KEY_CAPS_LOCK},
    {GLFW_KEY_SCROLL_LOCK, KeyCode::KEY_SCROLL_LOCK},
    {GLFW_KEY_NUM_LOCK, KeyCode::KEY_NUM_LOCK},
    {GLFW_KEY_PRINT_SCREEN, KeyCode::KEY_PRINT_SCREEN},
    {GLFW_KEY_PAUSE, KeyCode::KEY_PAUSE},
    {GLFW_KEY_F1, KeyCode::KEY_F1},
    {GLFW_KEY_F2, KeyCode::KEY_F2},
    {GLFW_KEY_F3, KeyCode::KEY_F3},
    {GLFW_KEY_F4, KeyCode::KEY_F4},
    {GLFW_KEY_F5, KeyCode::KEY_F5},
    {GLFW_KEY_F6, KeyCode::KEY_F6},
    {GLFW_KEY_F7, KeyCode::KEY_F7},
    {GLFW_KEY_F8, KeyCode::KEY_F8},
    {GLFW_KEY_F9, KeyCode::KEY_F9},
    {GLFW_KEY_F10, KeyCode::KEY_F10},
    {GLFW_KEY_F11, KeyCode::KEY_F11},
    {GLFW_KEY_F12, KeyCode::KEY_F12},
    {GLFW_KEY_F13, KeyCode::KEY_NONE},
    {GLFW_KEY_F14, KeyCode::KEY_NONE},
    {GLFW_KEY_F15, KeyCode::KEY_NONE},
    {GLFW_KEY_F16, KeyCode::KEY_NONE},
    {GLFW_KEY_F17, KeyCode::KEY_NONE},
    {GLFW_KEY_F18, KeyCode::KEY_NONE},
    {GLFW_KEY_F19, KeyCode::KEY_NONE},
    {GLFW_KEY_F20, KeyCode::KEY_NONE},
    {GLFW_KEY_F21, KeyCode::KEY_NONE},
    {GLFW_KEY_F22, KeyCode::KEY_NONE},
    {GLFW_KEY_F23, KeyCode::KEY_NONE},
    {GLFW_KEY_F24, KeyCode::KEY_NONE},
    {GLFW_KEY_F25, KeyCode::KEY_NONE},
    {GLFW_KEY_KP_0, KeyCode::KEY_0},
    {GLFW_KEY_KP_1, KeyCode::KEY_1},
    {GLFW_KEY_KP_2, KeyCode::KEY_2},
    {GLFW_KEY_KP_3, KeyCode::KEY_3},
    {GLFW_KEY_KP_4, KeyCode::KEY_4},
    {GLFW_KEY_KP_5, KeyCode::KEY_5},
    {GLFW_KEY_KP_6, KeyCode::KEY_6},
    {GLFW_KEY_KP_7, KeyCode::KEY_7},
    {GLFW_KEY_KP_8, KeyCode::KEY_8},
    {GLFW_KEY_KP_9, KeyCode::KEY_9},
    {GLFW_KEY_KP_DECIMAL, KeyCode::KEY_PERIOD},
    {GLFW_KEY_KP_DIVIDE, KeyCode::KEY_KP_DIVIDE},
    {GLFW_KEY_KP_MULTIPLY, KeyCode::KEY_KP_MULTIPLY},
    {GLFW_KEY_KP_SUBTRACT, KeyCode::KEY_KP_SUBTRACT},
    {GLFW_KEY_KP_ADD, KeyCode::KEY_KP_ADD},
    {GLFW_KEY_KP_ENTER, KeyCode::KEY_KP_ENTER},
    {GLFW_KEY_KP_EQUAL, KeyCode::KEY_EQUAL},
    {GLFW_KEY_LEFT_SHIFT, KeyCode::KEY_LEFT_SHIFT},
    {GLFW_KEY_LEFT_CONTROL, KeyCode::KEY_LEFT_CONTROL},
    {GLFW_KEY_LEFT_ALT, KeyCode::KEY_LEFT_ALT},
    {GLFW_KEY_LEFT_SUPER, KeyCode::KEY_SUPER},
    {GLFW_KEY_RIGHT_SHIFT, KeyCode::KEY_RIGHT_SHIFT},
    {GLFW_KEY_RIGHT_CONTROL, KeyCode::KEY_RIGHT_CONTROL},
    {GLFW_KEY_RIGHT_ALT, KeyCode::KEY_RIGHT_ALT},
    {GLFW_KEY_RIGHT_SUPER, KeyCode::KEY_SUPER},
    {GLFW_KEY_MENU, KeyCode::KEY_MENU},
    {GLFW_KEY_LAST, KeyCode::KEY_NONE},
};
static_assert(std::size(kKeyCodeItems) == 122);

// An unknown key is added with KEY_NONE.
KeyCode keyCodeFor(int glfwKey)
{
    return s_keyCodeMap[glfwKey];
}

// The function keys that AppKit reports as characters: the arrows, forward delete, home, end, page up and down, and
// clear. They are keys, not text.
bool isFunctionKeyText(const std::string& utf8)
{
    static const std::unordered_set<std::string> functionKeys = [] {
        const char16_t units[] = {0xF700, 0xF701, 0xF702, 0xF703, 0xF728, 0xF729, 0xF72B, 0xF72C, 0xF72D, 0xF739};
        std::unordered_set<std::string> texts;
        for (char16_t unit : units) {
            std::string text;
            StringUtils::UTF16ToUTF8(std::u16string(1, unit), text);
            texts.insert(text);
        }
        return texts;
    }();
    return functionKeys.contains(utf8);
}

void dispatch(Event* event)
{
    Director::getInstance()->getEventDispatcher()->dispatchEvent(event);
}

} // namespace

void GLViewImpl::rebuildKeyCodeTable()
{
    s_keyCodeMap.clear();
    for (const KeyCodeItem& item : kKeyCodeItems) {
        s_keyCodeMap[item.glfwKeyCode] = item.keyCode;
    }
}

void GLViewImpl::onGLFWError(int errorID, const char* errorDesc)
{
    const std::string text =
        StringUtils::format("GLFWError #%d Happen, %s", errorID, errorDesc != nullptr ? errorDesc : "");
    if (_mainWindow != nullptr) {
        _glfwError = text;
    } else {
        // Every report before the window exists reaches the creation failure message.
        _glfwError.append(text).append("\n");
    }
}

void GLViewImpl::onGLFWMouseCallBack(GLFWwindow*, int button, int action, int)
{
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS) {
            _captured = true;
            if (_viewPortRect.equals(Rect::ZERO) || _viewPortRect.containsPoint(Vec2(_mouseX, _mouseY))) {
                intptr_t id = 0;
                handleTouchesBegin(1, &id, &_mouseX, &_mouseY);
            }
        } else if (action == GLFW_RELEASE && _captured) {
            _captured = false;
            intptr_t id = 0;
            handleTouchesEnd(1, &id, &_mouseX, &_mouseY);
        }
    }

    const float cursorX = (_mouseX - _viewPortRect.origin.x) / _scaleX;
    const float cursorY = (_viewPortRect.origin.y + _viewPortRect.size.height - _mouseY) / _scaleY;
    if (action == GLFW_PRESS) {
        EventMouse event(EventMouse::MouseEventType::MOUSE_DOWN);
        event.setCursorPosition(cursorX, cursorY);
        event.setMouseButton(static_cast<EventMouse::MouseButton>(button));
        dispatch(&event);
    } else if (action == GLFW_RELEASE) {
        EventMouse event(EventMouse::MouseEventType::MOUSE_UP);
        event.setCursorPosition(cursorX, cursorY);
        event.setMouseButton(static_cast<EventMouse::MouseButton>(button));
        dispatch(&event);
    }
}

void GLViewImpl::onGLFWMouseMoveCallBack(GLFWwindow*, double x, double y)
{
    _mouseX = static_cast<float>(x / _frameZoomFactor);
    _mouseY = static_cast<float>(y / _frameZoomFactor);
    if (_captured) {
        intptr_t id = 0;
        handleTouchesMove(1, &id, &_mouseX, &_mouseY);
    }

    EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
    if (_mainWindow != nullptr) {
        for (int button : {GLFW_MOUSE_BUTTON_LEFT, GLFW_MOUSE_BUTTON_RIGHT, GLFW_MOUSE_BUTTON_MIDDLE}) {
            if (glfwGetMouseButton(_mainWindow, button) == GLFW_PRESS) {
                event.setMouseButton(static_cast<EventMouse::MouseButton>(button));
                break;
            }
        }
    }
    event.setCursorPosition((_mouseX - _viewPortRect.origin.x) / _scaleX,
                            (_viewPortRect.origin.y + _viewPortRect.size.height - _mouseY) / _scaleY);
    dispatch(&event);
}

void GLViewImpl::onGLFWMouseScrollCallback(GLFWwindow*, double x, double y)
{
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    event.setScrollData(static_cast<float>(x), -static_cast<float>(y));
    event.setCursorPosition((_mouseX - _viewPortRect.origin.x) / _scaleX,
                            (_viewPortRect.origin.y + _viewPortRect.size.height - _mouseY) / _scaleY);
    dispatch(&event);
}

void GLViewImpl::onGLFWKeyCallback(GLFWwindow*, int key, int, int action, int)
{
    if (action != GLFW_REPEAT) {
        EventKeyboard event(keyCodeFor(key), action == GLFW_PRESS);
        dispatch(&event);
    }
    if (action == GLFW_RELEASE) {
        return;
    }
    // Editing keys repeat with the system's key repeat, for the text field being edited.
    const KeyCode code = keyCodeFor(key);
    switch (code) {
    case KeyCode::KEY_BACKSPACE:
        IMEDispatcher::getInstance()->dispatchDeleteBackward();
        break;
    case KeyCode::KEY_ESCAPE:
    case KeyCode::KEY_HOME:
    case KeyCode::KEY_DELETE:
    case KeyCode::KEY_END:
    case KeyCode::KEY_LEFT:
    case KeyCode::KEY_RIGHT:
    case KeyCode::KEY_KP_HOME:
    case KeyCode::KEY_KP_DELETE:
        IMEDispatcher::getInstance()->dispatchControlKey(code);
        break;
    default:
        break;
    }
}

void GLViewImpl::onGLFWCharCallback(GLFWwindow*, unsigned int character)
{
    const auto unit = static_cast<char16_t>(character & 0xFFFFu);
    std::string utf8;
    if (unit != 0 && !StringUtils::UTF16ToUTF8(std::u16string(1, unit), utf8)) {
        utf8.clear();
    }
    if (isFunctionKeyText(utf8)) {
        return;
    }
    IMEDispatcher::getInstance()->dispatchInsertText(utf8.c_str(), utf8.size());
}

void GLViewImpl::onGLFWWindowPosCallback(GLFWwindow*, int, int)
{
    Director::getInstance()->setViewport();
}

void GLViewImpl::onGLFWWindowSizeFunCallback(GLFWwindow*, int width, int height)
{
    const Size baseDesignSize = _designResolutionSize;
    const ResolutionPolicy basePolicy = _resolutionPolicy;
    setFrameSize(static_cast<float>(width), static_cast<float>(height));
    setDesignResolutionSize(baseDesignSize.width, baseDesignSize.height, basePolicy);
    Director* director = Director::getInstance();
    director->setViewport();
    if (_metalLayer != nullptr && _mainWindow != nullptr) {
        int framebufferWidth = 0;
        int framebufferHeight = 0;
        glfwGetFramebufferSize(_mainWindow, &framebufferWidth, &framebufferHeight);
        _metalLayer->setWindowFramebufferSize(framebufferWidth, framebufferHeight);
        // The layer remakes its drawables at the new size on the next frame; the device lets go of the drawable it
        // holds, which has the old size. A minimised window has an empty size and draws nothing until it is back.
        _metalLayer->setDrawableSize(
            {static_cast<uint32_t>(framebufferWidth), static_cast<uint32_t>(framebufferHeight), 1});
        backend::DeviceMTL::resetCurrentDrawable();
    }
    backend::CommandBufferMTL::contentWillChange();
    director->getEventDispatcher()->dispatchCustomEvent(EVENT_WINDOW_RESIZED, nullptr);
}

void GLViewImpl::onGLFWFramebufferSizeCallback(GLFWwindow* window, int width, int height)
{
    // GLFW reports the framebuffer's new size before the window's; the layer compares it with the drawable size
    // every frame.
    if (_metalLayer != nullptr && window == _mainWindow) {
        _metalLayer->setWindowFramebufferSize(width, height);
    }
}

void GLViewImpl::onGLFWWindowIconifyCallback(GLFWwindow*, int iconified)
{
    Application* application = Application::getInstance();
    if (application == nullptr) {
        return;
    }
    if (iconified == GLFW_TRUE) {
        application->applicationDidEnterBackground();
    } else {
        application->applicationWillEnterForeground();
    }
}

void GLViewImpl::onGLFWWindowFocusCallback(GLFWwindow*, int focused)
{
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(
        focused == GLFW_TRUE ? EVENT_WINDOW_FOCUSED : EVENT_WINDOW_UNFOCUSED, nullptr);
}

GLViewImpl* GLFWEventHandler::getCurrentView()
{
    return s_currentView;
}

void GLFWEventHandler::setCurrentView(GLViewImpl* view)
{
    s_currentView = view;
}

void GLFWEventHandler::onGLFWError(int errorID, const char* errorDesc)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWError(errorID, errorDesc);
    }
}

void GLFWEventHandler::onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modify)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWMouseCallBack(window, button, action, modify);
    }
}

void GLFWEventHandler::onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWMouseMoveCallBack(window, x, y);
    }
}

void GLFWEventHandler::onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWMouseScrollCallback(window, x, y);
    }
}

void GLFWEventHandler::onGLFWCharCallback(GLFWwindow* window, unsigned int character)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWCharCallback(window, character);
    }
}

void GLFWEventHandler::onGLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWKeyCallback(window, key, scancode, action, mods);
    }
}

void GLFWEventHandler::onGLFWWindowPosCallback(GLFWwindow* window, int x, int y)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWWindowPosCallback(window, x, y);
    }
}

void GLFWEventHandler::onGLFWWindowSizeFunCallback(GLFWwindow* window, int width, int height)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWWindowSizeFunCallback(window, width, height);
    }
}

void GLFWEventHandler::onGLFWFramebufferSizeCallback(GLFWwindow* window, int width, int height)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWFramebufferSizeCallback(window, width, height);
    }
}

void GLFWEventHandler::onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWWindowIconifyCallback(window, iconified);
    }
}

void GLFWEventHandler::onGLFWWindowFocusCallback(GLFWwindow* window, int focused)
{
    if (s_currentView != nullptr) {
        s_currentView->onGLFWWindowFocusCallback(window, focused);
    }
}

} // namespace engine
