// The edit box: idle labels, the idle <-> editing states, delegate order, end actions, the maximum length, and the
// Linux control's exclusive hold on keys and clicks while it edits.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/text/Label.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/EditBoxImplLinux.h"
#include "engine/ui/Scale9Sprite.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Color4B;
using engine::IMEDispatcher;
using engine::Size;
using engine::Vec2;
using engine::ui::EditBox;
using engine::ui::EditBoxDelegate;
using engine::ui::EditBoxImplLinux;
using KeyCode = engine::EventKeyboard::KeyCode;
using Journal = std::vector<std::string>;

// The bytes the idle text label shows once per byte of a password; the cases build expected
// strings by repeating it.
const std::string SIGN = "\xE2\x97\x8F";

// Finds the font beside the test program: readlink gives the executable's path without a
// terminator, so only length bytes are used, then the last '/' and what follows are cut off and
// the resource path appended. If readlink fails, length is -1, the folder is empty, find_last_of
// gives npos, substr keeps the empty string and the result starts at "/resources".
std::string robotoBold()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

// How wide and high a text is in the font the tests below give their boxes.
Size measured(const std::string& text)
{
    // Same font file and 20-point size the tests give their boxes; a label that cannot be made
    // measures as zero.
    engine::Label* label = engine::Label::createWithTTF(text, robotoBold(), 20.0f);
    return label != nullptr ? label->getContentSize() : Size::ZERO;
}

// Splits on '\n' only; the vector starts with one empty line, so an empty text gives {""} and
// "a\n" gives {"a", ""}.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Turns each delegate callback into one journal string; the end entry carries the end action as an
// int and the box's text at that moment, so "end 3 ab" is action 3 with text "ab".
class JournalDelegate : public EditBoxDelegate
{
public:
    explicit JournalDelegate(Journal* journal) : _journal(journal) {}
    void editBoxEditingDidBegin(EditBox*) override { _journal->push_back("begin"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { _journal->push_back("changed " + text); }
    void editBoxReturn(EditBox*) override { _journal->push_back("return"); }
    void editBoxEditingDidEndWithAction(EditBox* box, EditBoxEndAction action) override
    {
        _journal->push_back("end " + std::to_string(static_cast<int>(action)) + " " + box->getText());
    }

private:
    Journal* _journal;
};

// A 200 × 30 box at (100, 100) in a running scene, with a journal delegate.
class EditBoxes : public testsupport::TextureCacheStage
{
protected:
    // The box's 20 by 20 image is stretched to 200 by 30; with anchor zero the box covers x 100 to
    // 300 and y 100 to 130 in the scene, the rectangle the click tests aim at.
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
        box = EditBox::create(Size(200.0f, 30.0f), writePng("field.png", 20, 20, 90));
        ASSERT_NE(box, nullptr);
        box->setAnchorPoint(Vec2::ZERO);
        box->setPosition(Vec2(100.0f, 100.0f));
        box->setDelegate(&delegate);
        scene->addChild(box);
        // A second pass of the main loop after the box joins the running scene.
        director->mainLoop();
        // One touch object is reused by every touch call, so a BEGAN and its ENDED carry the same
        // id 0.
        finger = std::make_unique<engine::Touch>();
    }

    void TearDown() override
    {
        // The font caches outlive directors: empty them once no label uses them, as the application does at exit.
        scene->removeAllChildren();
        // The autorelease pool is drained after the children go, so labels they made are released
        // before the font caches are purged.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        TextureCacheStage::TearDown();
    }

public:
    // The cast assumes the box was built with the Linux implementation, which every test here
    // relies on.
    EditBoxImplLinux* impl() const { return static_cast<EditBoxImplLinux*>(box->getImpl()); }

    // What the window does with a key: the key event to the scene's listeners, then editing keys to the input method.
    void key(KeyCode code, bool pressed = true)
    {
        engine::EventKeyboard event(code, pressed);
        director->getEventDispatcher()->dispatchEvent(&event);
        if (!pressed) {
            return;
        }
        if (code == KeyCode::KEY_BACKSPACE) {
            IMEDispatcher::getInstance()->dispatchDeleteBackward();
        } else if (code == KeyCode::KEY_LEFT || code == KeyCode::KEY_RIGHT || code == KeyCode::KEY_HOME ||
                   code == KeyCode::KEY_END || code == KeyCode::KEY_DELETE) {
            IMEDispatcher::getInstance()->dispatchControlKey(code);
        }
    }
    void tap(KeyCode code)
    {
        key(code, true);
        key(code, false);
    }
    // The modifier is pressed before and released after a full tap of the key, so the key's press
    // is seen with the modifier held.
    void chord(KeyCode modifier, KeyCode code)
    {
        key(modifier, true);
        tap(code);
        key(modifier, false);
    }
    // Sends the text's bytes with their byte count, so a multibyte character arrives within one
    // insertion.
    static void type(const std::string& text)
    {
        IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
    }
    // The stored y is 640 minus the given y, so callers pass scene points such as the box's (100,
    // 100) corner.
    void touch(engine::EventTouch::EventCode code, Vec2 point)
    {
        finger->setTouchInfo(0, point.x, 640.0f - point.y);
        engine::EventTouch event;
        event.setEventCode(code);
        event.setTouches({finger.get()});
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    void click(Vec2 point)
    {
        touch(engine::EventTouch::EventCode::BEGAN, point);
        touch(engine::EventTouch::EventCode::ENDED, point);
    }

    engine::Scene* scene = nullptr;
    EditBox* box = nullptr;
    Journal events;
    // The delegate keeps a pointer to events in the same fixture, so each test reads the journal
    // its own box fills.
    JournalDelegate delegate{&events};
    std::unique_ptr<engine::Touch> finger;
};

// Two sets of defaults: an initialised box, and a bare one whose getters fall back to other
// values.
TEST_F(EditBoxes, FreshBoxIsMultiLineWithTwoThirdsHeightFonts)
{
    EXPECT_EQ(box->getInputMode(), EditBox::InputMode::ANY);
    EXPECT_EQ(box->getInputFlag(), EditBox::InputFlag::INITIAL_CAPS_ALL_CHARACTERS);
    EXPECT_EQ(box->getFontSize(), 20);
    EXPECT_EQ(box->getPlaceholderFontSize(), 20);
    EXPECT_EQ(box->getMaxLength(), -1);
    EXPECT_EQ(box->getDescription(), "EditBox");
    EXPECT_EQ(impl()->getControlKind(), EditBoxImplLinux::ControlKind::MULTI_LINE);
    box->setPlaceholderFontColor(engine::Color3B(1, 2, 3));
    EXPECT_EQ(box->getPlaceholderFontColor(), Color4B(1, 2, 3, 255));

    // Never initialised and never given a parent, so it is freed with release.
    auto* bare = new EditBox(); // never initialised: the fallbacks
    EXPECT_EQ(bare->getInputFlag(), EditBox::InputFlag::LOWERCASE_ALL_CHARACTERS);
    EXPECT_EQ(bare->getInputMode(), EditBox::InputMode::SINGLE_LINE);
    EXPECT_STREQ(bare->getText(), "");
    EXPECT_EQ(bare->getPlaceholderFontColor(), Color4B(166, 166, 166, 255));
    bare->setText("ignored");
    bare->release();
}

TEST_F(EditBoxes, IdleLabelsShowTextOrPlaceholderAndMaskEveryByte)
{
    box->setPlaceHolder("name");
    struct Case
    {
        const char* name;
        EditBox::InputFlag flag;
        const char* text;
        bool textShown;
        std::string shown;
    };
    // Masking counts bytes, not characters: "ab" and the one two-byte character both give two
    // signs.
    const Case cases[] = {
        {"empty shows the placeholder", EditBox::InputFlag::SENSITIVE, "", false, ""},
        {"one character shows the text", EditBox::InputFlag::SENSITIVE, "a", true, "a"},
        {"password ab", EditBox::InputFlag::PASSWORD, "ab", true, SIGN + SIGN},
        {"password: one two-byte character shows two signs", EditBox::InputFlag::PASSWORD, "\xC3\xA9", true,
         SIGN + SIGN},
    };
    // The idle labels live in the common implementation the Linux one derives from; the cast
    // assumes it.
    auto* common = static_cast<engine::ui::EditBoxImplCommon*>(box->getImpl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setInputFlag(c.flag);
        box->setText(c.text);
        EXPECT_EQ(common->getTextLabel()->isVisible(), c.textShown);
        EXPECT_EQ(common->getPlaceholderLabel()->isVisible(), !c.textShown);
        EXPECT_EQ(common->getTextLabel()->getString(), c.shown);
    }
    EXPECT_EQ(common->getPlaceholderLabel()->getString(), "name");
    EXPECT_EQ(common->getPlaceholderLabel()->getTextColor(), Color4B(166, 166, 166, 255));
    box->setInputFlag(EditBox::InputFlag::SENSITIVE);
    box->setText(std::string(200, 'W').c_str());
    // 190 is the box width 200 less 5 on each side, the same 5 the caret tests add to x.
    EXPECT_TRUE(common->getTextLabel()->getDimensions().equals(Size(190.0f, 30.0f))) << "a long text is held to the box";
}

TEST_F(EditBoxes, ControlKindFollowsModeAndFlagEveryTime)
{
    using Kind = EditBoxImplLinux::ControlKind;
    // The flag is set before the mode at each step; the PASSWORD flag gives PASSWORD in any mode,
    // otherwise ANY gives MULTI_LINE and every other mode shown gives SINGLE_LINE.
    struct Step
    {
        EditBox::InputMode mode;
        EditBox::InputFlag flag;
        Kind kind;
    };
    // Once a password field has been used, a later plain flag still follows the mode.
    const Step steps[] = {
        {EditBox::InputMode::ANY, EditBox::InputFlag::PASSWORD, Kind::PASSWORD},
        {EditBox::InputMode::ANY, EditBox::InputFlag::SENSITIVE, Kind::MULTI_LINE},
        {EditBox::InputMode::SINGLE_LINE, EditBox::InputFlag::SENSITIVE, Kind::SINGLE_LINE},
        {EditBox::InputMode::EMAIL_ADDRESS, EditBox::InputFlag::PASSWORD, Kind::PASSWORD},
        {EditBox::InputMode::NUMERIC, EditBox::InputFlag::INITIAL_CAPS_WORD, Kind::SINGLE_LINE},
        {EditBox::InputMode::ANY, EditBox::InputFlag::INITIAL_CAPS_WORD, Kind::MULTI_LINE},
    };
    for (const auto& s : steps) {
        // Mode times ten plus flag names each step by one number in failure output.
        SCOPED_TRACE(static_cast<int>(s.mode) * 10 + static_cast<int>(s.flag));
        box->setInputFlag(s.flag);
        box->setInputMode(s.mode);
        EXPECT_EQ(impl()->getControlKind(), s.kind);
    }
}

TEST_F(EditBoxes, KeystrokesGiveReportsAndEndActions)
{
    // Each case starts from empty text, sets the mode and opens the keyboard before its keys run;
    // reports holds the journal after the keys, stillEditing whether focus remains.
    struct Case
    {
        const char* name;
        EditBox::InputMode mode;
        std::function<void(EditBoxes*)> keys;
        Journal reports;
        bool stillEditing;
    };
    // End actions by case: 3 for Enter in a field, 1 for Tab, 2 for Shift-Tab, 0 for closing.
    // Cases that end without an edit report no "begin", only the end and "return".
    const Case cases[] = {
        {"return in a field ends with 3, then return",
         EditBox::InputMode::SINGLE_LINE,
         [](EditBoxes* t) {
             type("ab");
             t->tap(KeyCode::KEY_ENTER);
         },
         {"begin", "changed ab", "end 3 ab", "return"},
         false},
        {"tab ends with 1", EditBox::InputMode::SINGLE_LINE, [](EditBoxes* t) { t->tap(KeyCode::KEY_TAB); },
         {"end 1 ", "return"}, false},
        {"shift-tab ends with 2", EditBox::InputMode::SINGLE_LINE,
         [](EditBoxes* t) { t->chord(KeyCode::KEY_LEFT_SHIFT, KeyCode::KEY_TAB); }, {"end 2 ", "return"}, false},
        {"closing ends with 0", EditBox::InputMode::SINGLE_LINE,
         [](EditBoxes* t) {
             type("x");
             t->box->getImpl()->closeKeyboard();
             // The second close finds editing already over and adds no report.
             t->box->getImpl()->closeKeyboard();
         },
         {"begin", "changed x", "end 0 x", "return"},
         false},
        {"return in the multi-line view is a newline", EditBox::InputMode::ANY,
         [](EditBoxes* t) {
             type("a");
             t->tap(KeyCode::KEY_KP_ENTER);
             t->tap(KeyCode::KEY_TAB);
         },
         {"begin", "changed a", "changed a\n", "changed a\n\t"},
         true},
        {"backspace removes one whole character; arrows and delete edit at the caret", EditBox::InputMode::ANY,
         [](EditBoxes* t) {
             // Trace: backspace drops the last character's bytes together; Home then Right puts
             // the caret after 'a'; Delete removes the next character, leaving "a"; Left returns
             // to 0 and "z" goes before it, giving "za". Caret moves report nothing.
             type("a\xC3\xA9\xF0\x9F\x98\x80");
             t->tap(KeyCode::KEY_BACKSPACE);
             t->tap(KeyCode::KEY_HOME);
             t->tap(KeyCode::KEY_RIGHT);
             t->tap(KeyCode::KEY_DELETE);
             t->tap(KeyCode::KEY_LEFT);
             type("z");
         },
         {"begin", "changed a\xC3\xA9\xF0\x9F\x98\x80", "changed a\xC3\xA9", "changed a", "changed za"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setText("");
        box->setInputMode(c.mode);
        // Opening shows the control and highlights the box but does not yet count as editing.
        box->openKeyboard();
        EXPECT_EQ(box->getBrightStyle(), engine::ui::Widget::BrightStyle::HIGHLIGHT);
        EXPECT_TRUE(impl()->getControl()->isVisible());
        EXPECT_FALSE(impl()->isEditing()) << "begin comes with the first edit";
        events.clear();
        c.keys(this);
        EXPECT_EQ(events, c.reports);
        EXPECT_EQ(impl()->hasFocus(), c.stillEditing);
        if (c.stillEditing) {
            // Multi-line cases still hold focus and are closed here, so every case ends idle.
            box->getImpl()->closeKeyboard();
        }
        EXPECT_EQ(box->getBrightStyle(), engine::ui::Widget::BrightStyle::NORMAL);
        EXPECT_FALSE(impl()->getControl()->isVisible());
        auto* common = static_cast<engine::ui::EditBoxImplCommon*>(box->getImpl());
        // Back at idle, the text label shows only for a non-empty text.
        EXPECT_EQ(common->getTextLabel()->isVisible(), std::string(box->getText()) != "");
    }
}

TEST_F(EditBoxes, MaximumLengthRefusesWholeEditsInUtf16Units)
{
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->setMaxLength(100);
    box->openKeyboard();
    // Worked: 99 bytes of 'a' are 99 units; the two-unit character would make 101 and is refused
    // whole; "b" makes 100; "c" would make 101 and is refused, so the size stays 100.
    type(std::string(99, 'a'));
    type("\xF0\x9F\x98\x80"); // two units: 101
    type("b");
    EXPECT_EQ(impl()->getFieldText(), std::string(99, 'a') + "b");
    type("c");
    EXPECT_EQ(impl()->getFieldText().size(), 100u);
    box->getImpl()->closeKeyboard();

    box->setMaxLength(5);
    box->setText("abc");
    box->openKeyboard(); // a field selects its whole text
    EXPECT_EQ(impl()->getSelectionStart(), 0u);
    EXPECT_EQ(impl()->getSelectionEnd(), 3u);
    // Copies "abc" while the whole text is selected; End moves the caret past it, and the paste
    // would make 6 units against the maximum 5.
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_C);
    tap(KeyCode::KEY_END);
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_V);
    EXPECT_EQ(impl()->getFieldText(), "abc") << "a paste too long is refused whole, not cut";
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_A);
    // Cutting the whole selection empties the field and leaves "abc" on the clipboard for the
    // paste below and for the password part.
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_X);
    EXPECT_EQ(impl()->getFieldText(), "");
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_V);
    EXPECT_EQ(impl()->getFieldText(), "abc");
    box->getImpl()->closeKeyboard();

    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->setText("secret");
    // -1 lifts the maximum; the copy in the password field changes nothing, so the clipboard still
    // holds "abc" from the cut above and the paste appends it.
    box->setMaxLength(-1);
    box->openKeyboard();
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_C);
    tap(KeyCode::KEY_END);
    chord(KeyCode::KEY_LEFT_CONTROL, KeyCode::KEY_V);
    EXPECT_EQ(impl()->getFieldText(), "secretabc") << "copying from a password field is refused";
    // The control shows one repeated mask sequence nine times, once per character of "secretabc",
    // not the text itself.
    EXPECT_EQ(impl()->getControlLabel()->getString(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"
                                                      "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    box->getImpl()->closeKeyboard();
}

TEST_F(EditBoxes, WhileEditingKeysAndClicksAreTheControlsAndAClickOutsideEndsFirst)
{
    // probe records what reaches the scene's own listeners, which are registered at fixed priority
    // -1000.
    Journal probe;
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [&](KeyCode code, engine::Event*) { probe.push_back("key " + std::to_string(int(code))); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, -1000);
    auto* touches = engine::EventListenerTouchOneByOne::create();
    // Returns false, so the probe never claims a touch; it also writes to events to show where it
    // falls among the box's reports.
    touches->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        probe.push_back("touch, box editing " + std::to_string(impl()->hasFocus()));
        events.push_back("probe touch");
        return false;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(touches, -1000);

    click(Vec2(150.0f, 115.0f)); // opens editing through the box's own click
    ASSERT_TRUE(impl()->hasFocus());
    probe.clear();
    events.clear();
    type("ab");
    tap(KeyCode::KEY_LEFT);
    tap(KeyCode::KEY_UP);
    // x 104 is 4 inside the box's left edge, left of the 5 padding, so the caret goes before the
    // first character.
    touch(engine::EventTouch::EventCode::BEGAN, Vec2(104.0f, 115.0f)); // inside: places the caret at the start
    touch(engine::EventTouch::EventCode::ENDED, Vec2(104.0f, 115.0f));
    EXPECT_TRUE(probe.empty()) << "no key and no click inside reaches the scene while editing";
    EXPECT_EQ(impl()->getCaret(), 0u);

    // (500, 500) lies outside the box's area; the journal shows that the box ends editing before
    // the probe sees the touch, and the probe finds no focus.
    click(Vec2(500.0f, 500.0f));
    EXPECT_EQ(events, (Journal{"begin", "changed ab", "end 0 ab", "return", "probe touch"}));
    EXPECT_EQ(probe, (Journal{"touch, box editing 0"}));
    tap(KeyCode::KEY_UP);
    // The last probe entry must be the int code of the Up key just tapped.
    EXPECT_EQ(probe.back(), "key 28") << "after editing the scene has its keys again";
    director->getEventDispatcher()->removeEventListener(keys);
    director->getEventDispatcher()->removeEventListener(touches);
}

TEST_F(EditBoxes, RemovingTheBoxOrAnotherTextReceiverEndsEditingOnce)
{
    // A second input receiver that accepts attach and detach, used to take the input method away
    // from the box.
    struct Taker : engine::IMEDelegate
    {
        bool canAttachWithIME() override { return true; }
        bool canDetachWithIME() override { return true; }
    } taker;
    box->openKeyboard();
    events.clear();
    // Attaching it ends the box's editing once, with action 0 and empty text.
    ASSERT_TRUE(taker.attachWithIME());
    EXPECT_EQ(events, (Journal{"end 0 ", "return"}));
    EXPECT_FALSE(impl()->hasFocus());
    // Detaching hands the input method back before the box opens again.
    ASSERT_TRUE(taker.detachWithIME());

    box->openKeyboard();
    events.clear();
    // The retain keeps the box alive after its parent drops it, so the journal check and the final
    // release act on a live object.
    box->retain();
    box->removeFromParent();
    EXPECT_EQ(events, (Journal{"end 0 ", "return"}));
    box->release();
}

TEST_F(EditBoxes, WrappedLinesPlaceTheCaretAndTakeClicks)
{
    // Three lines of 20-point text in a field 190 wide: the words wrap at its edge.
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    // A height of 90 gives room for several lines; the top line's caret y is 85, 5 below the top.
    box->setContentSize(Size(200.0f, 90.0f));
    box->setFont(robotoBold().c_str(), 20);
    box->openKeyboard();
    type(text);
    // The control's label holds the wrapped text with '\n' between lines.
    const std::vector<std::string> lines = linesOf(impl()->getControlLabel()->getString());
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_LE(measured(line).width, 190.0f) << "no line is wider than the field";
        // Lines are joined with one space, so equality with text shows that each break took the
        // place of one space.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text) << "the lines break at spaces, which hang past the line ends";

    const float lineHeight = measured("X").height;
    // Worked: each line is lineHeight below the one before, so with three lines the last starts at
    // 85 - 2 × lineHeight.
    const float lastTop = 85.0f - float(lines.size() - 1) * lineHeight;
    struct Case
    {
        const char* name;
        std::function<void(EditBoxes*)> act;
        size_t caret;
        Vec2 drawn;
    };
    // The cases share the box and run in order; carets count bytes of text, including the space
    // after the first line.
    const Case cases[] = {
        {"after typing, at the end of the last line", [](EditBoxes*) {}, text.size(),
         Vec2(5.0f + measured(lines.back()).width, lastTop)},
        {"a click at the left of the second line", [&](EditBoxes* t) { t->click(Vec2(106.0f, 185.0f - 1.5f * lineHeight)); },
         lines[0].size() + 1, Vec2(5.0f, 85.0f - lineHeight)},
        {"a click right of the first line's end", [](EditBoxes* t) { t->click(Vec2(296.0f, 184.0f)); }, lines[0].size(),
         Vec2(5.0f + measured(lines[0]).width, 85.0f)},
        {"a click below the last line", [](EditBoxes* t) { t->click(Vec2(106.0f, 101.0f)); },
         text.size() - lines.back().size(), Vec2(5.0f, lastTop)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(this);
        EXPECT_EQ(impl()->getCaret(), c.caret);
        EXPECT_NEAR(impl()->getCaretPoint().x, c.drawn.x, 0.5f);
        EXPECT_NEAR(impl()->getCaretPoint().y, c.drawn.y, 0.01f);
    }
    box->getImpl()->closeKeyboard();
}

TEST_F(EditBoxes, AFieldScrollsToKeepTheCaretInView)
{
    // Forty digits of 20-point text are far wider than the field's 190.
    const std::string text = "0123456789012345678901234567890123456789";
    // Single line makes the control a field, which scrolls instead of wrapping.
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    box->setFont(robotoBold().c_str(), 20);
    box->openKeyboard();
    type(text);
    const auto shown = [this] { return impl()->getControlLabel()->getString(); };
    const float digit = measured("0").width;

    // first is the index of the first shown character after typing; the checks below pin it to the
    // least scroll that keeps the caret at or left of 195, the right edge less the padding.
    size_t first = impl()->getFirstVisible();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(shown(), text.substr(first));
    EXPECT_LE(impl()->getCaretPoint().x, 195.0f);
    EXPECT_GT(impl()->getCaretPoint().x, 195.0f - digit) << "scrolled no further than the caret needs";
    EXPECT_LE(measured(text.substr(first)).width, 190.0f);
    // One more character in front would not fit in 190, so first is as small as it can be.
    EXPECT_GT(measured(text.substr(first - 1)).width, 190.0f);

    // A click lands on the characters shown, not on those scrolled out.
    click(Vec2(100.0f + 5.0f + measured(text.substr(first, 4)).width + 1.0f, 115.0f));
    EXPECT_EQ(impl()->getCaret(), first + 4);

    tap(KeyCode::KEY_HOME);
    EXPECT_EQ(impl()->getFirstVisible(), 0u);
    EXPECT_EQ(shown(), text);
    EXPECT_FLOAT_EQ(impl()->getCaretPoint().x, 5.0f);
    tap(KeyCode::KEY_RIGHT);
    EXPECT_EQ(impl()->getFirstVisible(), 0u) << "a caret inside the field moves without scrolling";

    tap(KeyCode::KEY_END);
    // End scrolls back to the same first index as after typing.
    EXPECT_EQ(impl()->getFirstVisible(), first);
    // Deleting from the end scrolls back so that the field stays full, and to the start once all fits.
    for (int i = 0; i < 5; ++i) {
        tap(KeyCode::KEY_BACKSPACE);
    }
    // The field stays full: text from one index earlier would still be wider than 190.
    EXPECT_LT(impl()->getFirstVisible(), first);
    EXPECT_GT(measured(impl()->getFieldText().substr(impl()->getFirstVisible() - 1)).width, 190.0f);
    for (int i = 0; i < 25; ++i) {
        tap(KeyCode::KEY_BACKSPACE);
    }
    // Worked: 40 digits less 30 backspaces leave 10, which fit, so the scroll returns to 0.
    EXPECT_EQ(impl()->getFieldText(), "0123456789");
    EXPECT_EQ(impl()->getFirstVisible(), 0u);
    EXPECT_EQ(shown(), "0123456789");
    box->getImpl()->closeKeyboard();
}

} // namespace
