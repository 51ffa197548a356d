/*
 * Drives a windowless desktop view through GLFWEventHandler's static GLFW callbacks, passing no
 * window. It checks what comes out: the stage's journal of dispatched touch, mouse, keyboard and
 * custom events, and the calls a recording input-method delegate receives. The fixture fixes the
 * frame and design so positions can be traced by hand. The delegate is attached in SetUp and
 * detached in TearDown before the stage is torn down.
 */
#include "engine/platform/Application.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/text/IMEDispatcher.h"

#include "engine/platform/ViewStage.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::GLFWEventHandler;
using engine::GLViewImpl;
using engine::ResolutionPolicy;
using testsupport::ViewStage;
using KeyCode = engine::EventKeyboard::KeyCode;

namespace {

using Journal = std::vector<std::string>;

// Accepts attaching and detaching, and writes each text, delete and control-key call into calls in
// the order received.
class RecordingIME : public engine::IMEDelegate
{
public:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, size_t length) override
    {
        calls.push_back("insert:" + std::string(text, length));
    }
    void deleteBackward() override { calls.push_back("deleteBackward"); }
    void controlKey(KeyCode keyCode) override
    {
        calls.push_back("control:" + std::to_string(static_cast<int>(keyCode)));
    }

    Journal calls;
};

// A view without a window, fed through GLFW's callbacks. Its 1200 × 700 frame shows a 960 × 640 design with
// ShowAll: viewport (75, 0, 1050, 700), scale 1.09375.
class GLViewImplInputTest : public ViewStage
{
protected:
    void SetUp() override
    {
        view = new GLViewImpl(false);
        attach(view);
        view->setFrameSize(1200, 700);
        view->setDesignResolutionSize(960, 640, ResolutionPolicy::ShowAll);
        // Attaching makes ime the receiver of the input method's text, delete and control-key
        // calls.
        engine::IMEDispatcher::getInstance()->attachDelegateWithIME(&ime);
        // Cleared after set-up so each test's journal holds only its own events.
        journal.clear();
    }

    void TearDown() override
    {
        // Detached first so the dispatcher no longer points at ime, a member destroyed with the
        // fixture.
        engine::IMEDispatcher::getInstance()->detachDelegateWithIME(&ime);
        ViewStage::TearDown();
    }

    static void moveTo(double x, double y) { GLFWEventHandler::onGLFWMouseMoveCallBack(nullptr, x, y); }
    static void button(int button, int action) { GLFWEventHandler::onGLFWMouseCallBack(nullptr, button, action, 0); }
    static void key(int key, int action) { GLFWEventHandler::onGLFWKeyCallback(nullptr, key, 0, action, 0); }

    GLViewImpl* view = nullptr;
    RecordingIME ime;
};

TEST_F(GLViewImplInputTest, LeftButtonDragIsTouchZeroBeforeEachMouseEvent)
{
    // Frame (184.375, 218.75), minus viewport origin 75 and divided by 1.09375, is design (100,
    // 200) for the touch; mouse events count y from the bottom, 640 - 200 = 440. Moves carry -1,
    // while a press or release carries its button number. For the left button each touch event
    // comes just before its mouse event, and a move before any press gives no touch.
    moveTo(75 + 109.375, 218.75);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    moveTo(75 + 218.75, 218.75);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);

    EXPECT_EQ((Journal{
                  "mouse:move -1(100,440)",
                  "touch:began 0(100,200)",
                  "mouse:down 0(100,440)",
                  "touch:moved 0(200,200)",
                  "mouse:move -1(200,440)",
                  "touch:ended 0(200,200)",
                  "mouse:up 0(200,440)",
              }),
              journal);
}

TEST_F(GLViewImplInputTest, PressOutsideTheViewportCapturesWithoutATouch)
{
    // x 10 lies left of the viewport, so the press starts no touch. The later move into the
    // viewport and the release give none either, leaving four mouse events.
    moveTo(10, 10);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    moveTo(300, 300);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE);
    for (const std::string& entry : journal) {
        EXPECT_EQ(0u, entry.rfind("mouse:", 0)) << entry;
    }
    EXPECT_EQ(4u, journal.size());
}

TEST_F(GLViewImplInputTest, OtherButtonsGiveOnlyMouseEvents)
{
    // Frame (75, 700) is design (0, 640), which is mouse point (0, 0). The move is cleared so only
    // the button events are compared.
    moveTo(75, 700);
    journal.clear();
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE);
    // Right is button 1 and middle is button 2. A release counts without a matching press, and a
    // repeat produces nothing.
    button(GLFW_MOUSE_BUTTON_RIGHT, GLFW_REPEAT);
    EXPECT_EQ((Journal{"mouse:down 1(0,0)", "mouse:up 2(0,0)"}), journal);
}

TEST_F(GLViewImplInputTest, ScrollUpwardArrivesNegatedAtTheLastCursor)
{
    moveTo(75 + 109.375, 218.75);
    journal.clear();
    // The vertical amount is negated and the horizontal one kept, at the design point of the last
    // move.
    GLFWEventHandler::onGLFWMouseScrollCallback(nullptr, 0.5, 1.0);
    EXPECT_EQ((Journal{"scroll(0.5,-1) at(100,440)"}), journal);
}

TEST_F(GLViewImplInputTest, KeysCarryTheEngineKeyCodes)
{
    struct Case
    {
        int glfwKey;
        KeyCode code;
    };
    // Keypad digits and keypad signs share the codes of the main keys. F13 to F25, the menu key,
    // GLFW_KEY_UNKNOWN and a value beyond GLFW's keys all become KEY_NONE, yet still give a
    // pressed and a released event.
    const Case cases[] = {
        {GLFW_KEY_SPACE, KeyCode::KEY_SPACE},
        {GLFW_KEY_A, KeyCode::KEY_A},
        {GLFW_KEY_Z, KeyCode::KEY_Z},
        {GLFW_KEY_0, KeyCode::KEY_0},
        {GLFW_KEY_KP_9, KeyCode::KEY_9},
        {GLFW_KEY_KP_DECIMAL, KeyCode::KEY_PERIOD},
        {GLFW_KEY_KP_EQUAL, KeyCode::KEY_EQUAL},
        {GLFW_KEY_WORLD_1, KeyCode::KEY_GRAVE_ACCENT},
        {GLFW_KEY_ENTER, KeyCode::KEY_ENTER},
        {GLFW_KEY_F1, KeyCode::KEY_F1},
        {GLFW_KEY_F12, KeyCode::KEY_F12},
        {GLFW_KEY_F13, KeyCode::KEY_NONE},
        {GLFW_KEY_F25, KeyCode::KEY_NONE},
        {GLFW_KEY_RIGHT_SUPER, KeyCode::KEY_SUPER},
        {GLFW_KEY_MENU, KeyCode::KEY_NONE},
        {GLFW_KEY_PAUSE, KeyCode::KEY_PAUSE},
        {GLFW_KEY_UNKNOWN, KeyCode::KEY_NONE},
        {1000, KeyCode::KEY_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glfwKey);
        journal.clear();
        key(c.glfwKey, GLFW_PRESS);
        key(c.glfwKey, GLFW_RELEASE);
        const std::string code = std::to_string(static_cast<int>(c.code));
        EXPECT_EQ((Journal{"key:pressed " + code, "key:released " + code}), journal);
    }
}

TEST_F(GLViewImplInputTest, EditingKeysRepeatOnlyToTheInputMethod)
{
    // Repeats add nothing to the journal. The left arrow reaches controlKey and backspace reaches
    // deleteBackward on the press and on each repeat. A adds no delegate call, since text arrives
    // only through the character callback.
    for (int glfwKey : {GLFW_KEY_LEFT, GLFW_KEY_BACKSPACE, GLFW_KEY_A}) {
        key(glfwKey, GLFW_PRESS);
        key(glfwKey, GLFW_REPEAT);
        key(glfwKey, GLFW_REPEAT);
        key(glfwKey, GLFW_RELEASE);
    }
    EXPECT_EQ((Journal{"key:pressed 26", "key:released 26", "key:pressed 7", "key:released 7", "key:pressed 124",
                       "key:released 124"}),
              journal);
    EXPECT_EQ((Journal{"control:26", "control:26", "control:26", "deleteBackward", "deleteBackward", "deleteBackward"}),
              ime.calls);
}

TEST_F(GLViewImplInputTest, ControlKeysReachTheInputMethod)
{
    // Seven presses give five controlKey calls, in press order; the other two keys do not reach
    // the delegate.
    for (int glfwKey :
         {GLFW_KEY_ESCAPE, GLFW_KEY_HOME, GLFW_KEY_DELETE, GLFW_KEY_END, GLFW_KEY_RIGHT, GLFW_KEY_UP, GLFW_KEY_ENTER}) {
        key(glfwKey, GLFW_PRESS);
    }
    EXPECT_EQ((Journal{"control:6", "control:21", "control:23", "control:24", "control:27"}), ime.calls);
}

TEST_F(GLViewImplInputTest, CharactersBecomeInputMethodText)
{
    struct Case
    {
        unsigned int codePoint;
        const char* inserted; // null: nothing
    };
    // Each code point is sent as its UTF-8 bytes, and anything above 16 bits is cut first, so
    // 0x10041 becomes A. 0xF700, 0xF739, a lone surrogate half and zero insert nothing.
    const Case cases[] = {
        {0x00E9, "\xC3\xA9"},                    // two UTF-8 bytes
        {'a', "a"},           {0x10041, "A"},    // cut to its low 16 bits
        {0xF700, nullptr},                       // the up arrow as AppKit reports it
        {0xF739, nullptr},    {0xD800, nullptr}, // half of a surrogate pair
        {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        ime.calls.clear();
        GLFWEventHandler::onGLFWCharCallback(nullptr, c.codePoint);
        EXPECT_EQ(c.inserted != nullptr ? Journal{std::string("insert:") + c.inserted} : Journal{}, ime.calls);
    }
}

TEST_F(GLViewImplInputTest, ResizeKeepsTheDesignAndAnnouncesOnce)
{
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::NoBorder);
    journal.clear();
    // The callback reapplies the stored design and policy to the frame. NoBorder takes the larger
    // scale, 1200 / 960 = 1.25, so the design is 800 tall and centred at (700 - 800) / 2 = -50. A
    // single resize event is dispatched.
    GLFWEventHandler::onGLFWWindowSizeFunCallback(nullptr, 1200, 700);
    EXPECT_FLOAT_EQ(960.0f, view->getDesignResolutionSize().width);
    EXPECT_FLOAT_EQ(640.0f, view->getDesignResolutionSize().height);
    EXPECT_EQ(ResolutionPolicy::NoBorder, view->getResolutionPolicy());
    EXPECT_FLOAT_EQ(-50.0f, view->getViewPortRect().origin.y);
    EXPECT_EQ((Journal{"custom:glview_window_resized"}), journal);
}

TEST_F(GLViewImplInputTest, FocusChangesAreAnnounced)
{
    // GLFW_TRUE announces focus and GLFW_FALSE its loss, with one custom event each.
    GLFWEventHandler::onGLFWWindowFocusCallback(nullptr, GLFW_TRUE);
    GLFWEventHandler::onGLFWWindowFocusCallback(nullptr, GLFW_FALSE);
    EXPECT_EQ((Journal{"custom:glview_window_focused", "custom:glview_window_unfocused"}), journal);
}

TEST_F(GLViewImplInputTest, MinimisingAndRestoringReachTheApplication)
{
    class RecordingApplication : public engine::Application
    {
    public:
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override { calls.push_back("background"); }
        void applicationWillEnterForeground() override { calls.push_back("foreground"); }
        Journal calls;
    };
    // Constructing the application is enough for the iconify callback to reach it. GLFW_TRUE sends
    // it to the background and GLFW_FALSE back to the foreground.
    RecordingApplication application;
    GLFWEventHandler::onGLFWWindowIconifyCallback(nullptr, GLFW_TRUE);
    GLFWEventHandler::onGLFWWindowIconifyCallback(nullptr, GLFW_FALSE);
    EXPECT_EQ((Journal{"background", "foreground"}), application.calls);
}

TEST_F(GLViewImplInputTest, ErrorsBeforeTheWindowAccumulateOnePerLine)
{
    // Each error is appended as its own line with its code and text, so earlier errors stay
    // readable in getLastGLFWError.
    GLFWEventHandler::onGLFWError(65544, "X11: The DISPLAY environment variable is missing");
    GLFWEventHandler::onGLFWError(65545, "second");
    EXPECT_EQ("GLFWError #65544 Happen, X11: The DISPLAY environment variable is missing\n"
              "GLFWError #65545 Happen, second\n",
              view->getLastGLFWError());
}

TEST_F(GLViewImplInputTest, CallbacksDoNothingWithoutACurrentView)
{
    // With no current view the callbacks drop the input. The view is set back before the checks.
    GLFWEventHandler::setCurrentView(nullptr);
    key(GLFW_KEY_A, GLFW_PRESS);
    button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS);
    GLFWEventHandler::onGLFWCharCallback(nullptr, 'a');
    GLFWEventHandler::setCurrentView(view);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(ime.calls.empty());
}

} // namespace
