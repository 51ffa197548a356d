/*
 * Drives TextFieldTTF through the IME dispatcher singleton, the way keyboard input would reach it.
 * The tests cover typing, cursor keys, backspace and delete, line feeds, delegate vetoes, secure
 * entry and placeholder colours, and the cursor blink clock. Input only reaches a field while it
 * is attached, so each test attaches first; detaching happens by an explicit call, by Escape, or
 * by a line feed. VetoDelegate records every insert and delete the field offers and refuses them
 * according to its flags. CURSOR is the marker the field shows inside its displayed text at the
 * cursor, and BULLET is the text shown for each character in secure mode.
 */
#include "engine/text/TextFieldTTF.h"

#include "engine/util/StringUtils.h"

#include "LabelStage.h"

#include <functional>
#include <string>
#include <vector>

using engine::Color4B;
using engine::IMEDispatcher;
using engine::TextFieldTTF;
using KeyCode = engine::EventKeyboard::KeyCode;
using texttest::robotoBold;

namespace {

const std::string CURSOR = "\b|";
const std::string BULLET = "\xE2\x80\xA2";

// Refuses what it is told to, and writes what it is offered.
class VetoDelegate : public engine::TextFieldDelegate
{
public:
    bool onTextFieldAttachWithIME(TextFieldTTF*) override { return refuseAttach; }
    bool onTextFieldDetachWithIME(TextFieldTTF*) override { return refuseDetach; }
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) override
    {
        offered.push_back("insert " + std::string(text, length));
        // Returning true refuses the insert. With takeReturn set, a lone line feed is claimed by
        // the delegate, which keeps the field attached.
        return refuseInsert || (takeReturn && std::string(text, length) == "\n");
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, size_t length) override
    {
        offered.push_back("delete " + std::string(text, length));
        return refuseDelete;
    }

    bool refuseAttach = false;
    bool refuseDetach = false;
    bool refuseInsert = false;
    bool refuseDelete = false;
    bool takeReturn = false;
    // Each offer is recorded as "insert " or "delete " followed by its bytes, in the order the
    // field made them.
    std::vector<std::string> offered;
};

class TextFieldTTFTest : public texttest::LabelStage
{
protected:
    // The field is a 16-point Roboto Bold field, and its placeholder doubles as the text shown
    // while detached.
    TextFieldTTF* field(const std::string& placeholder = "name")
    {
        TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder(placeholder, robotoBold(), 16);
        EXPECT_NE(f, nullptr);
        return f;
    }
    // Passes an explicit byte length, so multi-byte UTF-8 text is sent whole.
    static void type(const std::string& text) { IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size()); }
    static void key(KeyCode code) { IMEDispatcher::getInstance()->dispatchControlKey(code); }
    static void backspace() { IMEDispatcher::getInstance()->dispatchDeleteBackward(); }
};

TEST_F(TextFieldTTFTest, TypingThroughTheDispatcherEditsAtTheCursor)
{
    TextFieldTTF* f = field();
    ASSERT_TRUE(f->isCursorEnabled()) << "a TrueType field shows a cursor";
    ASSERT_TRUE(f->attachWithIME());
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::string text;
        size_t cursor;
        std::string shown;
    };
    // The cursor counts characters, not bytes. After "é" is typed between a and b the cursor is at
    // 2, while the byte offset would be 3. Backspace and delete each remove a whole character.
    const Step steps[] = {
        {"type ab", [] { type("ab"); }, "ab", 2, "ab" + CURSOR},
        {"left", [] { key(KeyCode::KEY_LEFT); }, "ab", 1, "a" + CURSOR + "b"},
        {"type é between", [] { type("\xC3\xA9"); }, "a\xC3\xA9" "b", 2, "a\xC3\xA9" + CURSOR + "b"},
        {"home", [] { key(KeyCode::KEY_HOME); }, "a\xC3\xA9" "b", 0, CURSOR + "a\xC3\xA9" "b"},
        {"backspace at 0 does nothing", [] { backspace(); }, "a\xC3\xA9" "b", 0, CURSOR + "a\xC3\xA9" "b"},
        {"delete after cursor", [] { key(KeyCode::KEY_DELETE); }, "\xC3\xA9" "b", 0, CURSOR + "\xC3\xA9" "b"},
        {"right", [] { key(KeyCode::KEY_RIGHT); }, "\xC3\xA9" "b", 1, "\xC3\xA9" + CURSOR + "b"},
        {"backspace removes both bytes of é", [] { backspace(); }, "b", 0, CURSOR + "b"},
        {"end", [] { key(KeyCode::KEY_END); }, "b", 1, "b" + CURSOR},
        {"delete at the end does nothing", [] { key(KeyCode::KEY_KP_DELETE); }, "b", 1, "b" + CURSOR},
        {"right at the end does nothing", [] { key(KeyCode::KEY_RIGHT); }, "b", 1, "b" + CURSOR},
        {"last backspace shows only the cursor", [] { backspace(); }, "", 0, CURSOR},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(f->getString(), s.text);
        EXPECT_EQ(f->getCursorPosition(), s.cursor);
        EXPECT_EQ(f->getDisplayedString(), s.shown);
        EXPECT_EQ(f->getCharCount(), engine::StringUtils::getCharacterCountInUTF8String(s.text));
    }
    EXPECT_EQ(f->getTextColor(), Color4B::WHITE) << "an attached empty field shows its cursor in the text colour";
    key(KeyCode::KEY_ESCAPE);
    EXPECT_FALSE(f->isAttachWithIME());
    EXPECT_EQ(f->getDisplayedString(), "name");
    // Once detached and empty, the field shows its placeholder in grey (127, 127, 127).
    EXPECT_EQ(f->getTextColor(), Color4B(127, 127, 127, 255));
}

TEST_F(TextFieldTTFTest, LineFeedDetachesAndDropsWhatFollows)
{
    TextFieldTTF* f = field();
    VetoDelegate delegate;
    f->setDelegate(&delegate);
    ASSERT_TRUE(f->attachWithIME());
    // Only "ab" is inserted. The line feed is offered, then the field detaches, and "cd" is never
    // offered.
    type("ab\ncd");
    EXPECT_EQ(f->getString(), "ab");
    EXPECT_FALSE(f->isAttachWithIME());
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedDelegate(), nullptr);
    EXPECT_EQ(delegate.offered, (std::vector<std::string>{"insert ab", "insert \n"}));

    delegate.takeReturn = true;
    ASSERT_TRUE(f->attachWithIME());
    type("\n");
    // Because the delegate claimed the line feed, the field stays attached.
    EXPECT_TRUE(f->isAttachWithIME()) << "the owner took the line feed";
    // The field is pointed away from the stack-local delegate before that delegate goes out of
    // scope.
    f->setDelegate(nullptr);
    ASSERT_TRUE(f->detachWithIME());
}

TEST_F(TextFieldTTFTest, DelegateVetoesEveryStep)
{
    TextFieldTTF* f = field();
    VetoDelegate delegate;
    f->setDelegate(&delegate);
    delegate.refuseAttach = true;
    EXPECT_FALSE(f->attachWithIME());
    delegate.refuseAttach = false;
    ASSERT_TRUE(f->attachWithIME());

    type("x\xC3\xA9");
    delegate.refuseInsert = true;
    type("y");
    EXPECT_EQ(f->getString(), "x\xC3\xA9");
    delegate.refuseDelete = true;
    backspace();
    EXPECT_EQ(f->getString(), "x\xC3\xA9");
    // The delete notice carries both bytes of the last character, not just one byte.
    EXPECT_EQ(delegate.offered.back(), "delete \xC3\xA9") << "the notice names the whole last character";
    delegate.refuseDetach = true;
    EXPECT_FALSE(f->detachWithIME());
    EXPECT_TRUE(f->isAttachWithIME());
    delegate.refuseDetach = false;
    f->setDelegate(nullptr);
    EXPECT_TRUE(f->detachWithIME());
}

TEST_F(TextFieldTTFTest, SecureEntryShowsOneBulletPerCharacterAndPlaceholderColours)
{
    TextFieldTTF* f = field();
    // While the field is empty the placeholder colour applies at once, and a text colour waits
    // until there is text.
    f->setColorSpaceHolder(engine::Color3B(10, 20, 30));
    EXPECT_EQ(f->getTextColor(), Color4B(10, 20, 30, 255)) << "applied at once while empty";
    f->setTextColor(Color4B(200, 0, 0, 255));
    EXPECT_EQ(f->getTextColor(), Color4B(10, 20, 30, 255)) << "the text colour waits for text";
    f->setSecureTextEntry(true);
    f->setString("a\xC3\xA9" "c");
    // Three characters, one of them two bytes long, show as three bullets, while getString keeps
    // the real bytes.
    EXPECT_EQ(f->getDisplayedString(), BULLET + BULLET + BULLET);
    EXPECT_EQ(f->getTextColor(), Color4B(200, 0, 0, 255));
    EXPECT_EQ(f->getString(), "a\xC3\xA9" "c");
    ASSERT_TRUE(f->attachWithIME());
    key(KeyCode::KEY_LEFT);
    EXPECT_EQ(f->getDisplayedString(), BULLET + BULLET + CURSOR + BULLET) << "the cursor counts bullets";
    f->setPasswordTextStyle("");
    f->setPasswordTextStyle("*");
    // With the style set to "*" each character shows as one asterisk, and the cursor keeps its
    // place by character count.
    EXPECT_EQ(f->getDisplayedString(), "**" + CURSOR + "*");
    ASSERT_TRUE(f->detachWithIME());
    f->setString("");
    // Emptying the field brings back the placeholder and its colour.
    EXPECT_EQ(f->getDisplayedString(), "name");
    EXPECT_EQ(f->getTextColor(), Color4B(10, 20, 30, 255));
}

TEST_F(TextFieldTTFTest, CursorBlinksOneSecondThenHalfSeconds)
{
    TextFieldTTF* f = field();
    f->setCursorEnabled(false);
    EXPECT_EQ(f->getCursorPosition(), 0u);
    // The field is not attached, so the key is ignored.
    key(KeyCode::KEY_HOME); // not attached: nothing
    f->setCursorEnabled(true);
    ASSERT_TRUE(f->attachWithIME());
    type("ab");
    struct Tick
    {
        float dt;
        float clock;
    };
    // The clock starts at 1.0 and falls by each dt: 1.0 → 0.4 → -0.2. The next step to -0.6 is
    // expected to restart it at 0.5, then 0.5 → 0.0, and 0.0 → -0.6 again restarts at 0.5.
    const Tick ticks[] = {{0.6f, 0.4f}, {0.6f, -0.2f}, {0.4f, 0.5f}, {0.5f, 0.0f}, {0.6f, 0.5f}};
    for (const auto& t : ticks) {
        f->update(t.dt);
        EXPECT_NEAR(f->getCursorShowingTime(), t.clock, 1e-5f);
    }
    key(KeyCode::KEY_LEFT);
    EXPECT_FLOAT_EQ(f->getCursorShowingTime(), 1.0f) << "a cursor move restarts the blink";
    ASSERT_TRUE(f->detachWithIME());
    f->update(0.3f);
    EXPECT_FLOAT_EQ(f->getCursorShowingTime(), 1.0f) << "no blinking while detached";
}

} // namespace
