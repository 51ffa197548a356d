// The edit box in the real window, driven by real X key and mouse events: typing goes into the field, the arrow
// keys stay with the field while it edits, and a click elsewhere ends editing before the click is delivered.
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/EditBoxImplLinux.h"

#include "engine/ui/window/XInputWindowStage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::EditBox;
using engine::ui::EditBoxDelegate;
using engine::ui::EditBoxImplLinux;
using KeyCode = engine::EventKeyboard::KeyCode;
using Journal = std::vector<std::string>;

using testsupport::runCommand;

// Each delegate callback is appended as a string to one shared journal, so the test can check the
// order of callbacks alongside the scene's own entries; the end entry carries the end action's
// numeric value and the box's text at that moment.
class Recorder : public EditBoxDelegate
{
public:
    // The journal is not owned and is written on every callback, so it must outlive the recorder's
    // time as a delegate; here both are locals of the same test.
    explicit Recorder(Journal* journal) : _journal(journal) {}
    void editBoxEditingDidBegin(EditBox*) override { _journal->push_back("begin"); }
    void editBoxReturn(EditBox*) override { _journal->push_back("return"); }
    void editBoxEditingDidEndWithAction(EditBox* box, EditBoxEndAction action) override
    {
        _journal->push_back("end " + std::to_string(static_cast<int>(action)) + " " + box->getText());
    }

private:
    Journal* _journal;
};

using EditBoxInWindow = uitest::XInputWindowStage;

TEST_F(EditBoxInWindow, TypingArrowsAndAClickOutsideWithRealEvents)
{
    Journal events;
    Recorder recorder(&events);
    EditBox* box = EditBox::create(Size(300.0f, 40.0f), "");
    ASSERT_NE(box, nullptr);
    box->setAnchorPoint(Vec2::ZERO);
    box->setPosition(Vec2(100.0f, 100.0f));
    box->setDelegate(&recorder);
    box->setFontColor(engine::Color3B::WHITE);
    scene->addChild(box);
    // The field text, caret and focus are read from the Linux implementation, so this cast assumes
    // the box was built with it.
    auto* impl = static_cast<EditBoxImplLinux*>(box->getImpl());

    // What the scope screen would see: its arrow keys and its taps.
    Journal scene;
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [&](KeyCode code, engine::Event*) { scene.push_back("key " + std::to_string(int(code))); };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
    auto* taps = engine::EventListenerTouchOneByOne::create();
    // Returning false leaves the touch unclaimed; the listener only records whether the box was
    // still editing when the tap reached the scene.
    taps->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        events.push_back(std::string("scene tap, editing ") + (impl->hasFocus() ? "on" : "off"));
        return false;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(taps, 1);
    step();

    clickAt(250, 120);
    ASSERT_TRUE(pumpUntil([&] { return impl->hasFocus(); })) << "a click on the box opens editing";
    // Both journals are emptied once focus is reached, so the checks below see only what the
    // typing and later clicks produce.
    events.clear();
    scene.clear();

    runCommand("xdotool type --delay 30 'ab1'");
    ASSERT_TRUE(pumpUntil([&] { return impl->getFieldText() == "ab1"; })) << impl->getFieldText();
    EXPECT_EQ(events.front(), "begin");
    // After typing "ab1" the caret sits at 3; two Lefts bring it to 1, and the test expects Up to
    // take it to 0.
    runCommand("xdotool key --delay 30 Left Left Up");
    ASSERT_TRUE(pumpUntil([&] { return impl->getCaret() == 0; }));
    // Right moves the caret from 0 to 1, and BackSpace then removes the 'a', leaving "b1".
    runCommand("xdotool key --delay 30 Right BackSpace");
    ASSERT_TRUE(pumpUntil([&] { return impl->getFieldText() == "b1"; })) << impl->getFieldText();
    EXPECT_TRUE(scene.empty()) << "no key reaches the scene while the box edits: " << scene.front();

    const auto frame = step();
    // Counts bright-red pixels in a 95 x 30 patch near the box's left, where the white text should
    // be drawn.
    int lit = 0;
    for (int y = 105; y < 135; ++y) {
        for (int x = 105; x < 200; ++x) {
            lit += atPoint(frame, x, y).r > 160 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20) << "the typed text is drawn in the box";
    saveIfAsked(frame, "editbox-editing");

    events.clear();
    clickAt(700, 500);
    // Waits for both focus loss and all three journal entries, because they can arrive over
    // several pumped events.
    ASSERT_TRUE(pumpUntil([&] { return !impl->hasFocus() && events.size() >= 3; }));
    EXPECT_EQ(events, (Journal{"end 0 b1", "return", "scene tap, editing off"}));
    runCommand("xdotool key Up");
    ASSERT_TRUE(pumpUntil([&] { return !scene.empty(); }));
    EXPECT_EQ(scene, (Journal{"key 28"})) << "after editing the arrow keys are the scene's again";

    // The listeners' lambdas capture locals by reference, so they are removed before those locals
    // go out of scope.
    director->getEventDispatcher()->removeEventListener(keys);
    director->getEventDispatcher()->removeEventListener(taps);
}

using EditBoxDrawing = uitest::UiWindowStage;

// The caret of a wrapped view and of a scrolled field is drawn where the text it follows ends.
TEST_F(EditBoxDrawing, CaretFollowsWrappedAndScrolledText)
{
    // One box to check: its input mode, size, lower-left position with a zero anchor, and text
    // long enough to wrap or scroll.
    struct Case
    {
        const char* name;
        EditBox::InputMode mode;
        Size size;
        Vec2 position;
        std::string text;
    };
    const Case cases[] = {
        {"wrapped view", EditBox::InputMode::ANY, Size(300.0f, 100.0f), Vec2(100.0f, 380.0f),
         "the trace holds still at the trigger point"},
        {"scrolled field", EditBox::InputMode::SINGLE_LINE, Size(300.0f, 40.0f), Vec2(100.0f, 200.0f),
         "channel one shows the probe compensation square wave"},
    };
    std::vector<EditBox*> boxes;
    for (const Case& c : cases) {
        EditBox* box = EditBox::create(c.size, "");
        ASSERT_NE(box, nullptr);
        box->setAnchorPoint(Vec2::ZERO);
        box->setPosition(c.position);
        box->setInputMode(c.mode);
        box->setFont(uitest::robotoBold().c_str(), 20);
        box->setFontColor(engine::Color3B::WHITE);
        scene->addChild(box);
        boxes.push_back(box);
    }
    step();
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        boxes[i]->openKeyboard();
        // Inserts the whole text at once through the IME dispatcher, as typed input into the box
        // whose keyboard was just opened.
        engine::IMEDispatcher::getInstance()->dispatchInsertText(cases[i].text.c_str(), cases[i].text.size());
        auto* impl = static_cast<EditBoxImplLinux*>(boxes[i]->getImpl());
        const auto frame = step();
        saveIfAsked(frame, std::string("editbox-caret-") + std::to_string(i));
        // The caret point is relative to the box's lower-left corner, so adding the position gives
        // window coordinates.
        const Vec2 caret = cases[i].position + impl->getCaretPoint();
        const float lineHeight = 23.0f;
        // The caret is a bar of the text colour one line high, with the box's dark background just right of it.
        int lit = 0;
        // With a 23-point line this scans rows from about caret.y - 18.4 to caret.y - 4.6, roughly
        // 14 rows, of which at least 8 must be lit; the column and the one to its right are both
        // tried to allow for rounding.
        for (int y = int(caret.y - lineHeight * 0.8f); y < int(caret.y - lineHeight * 0.2f); ++y) {
            const bool bar = atPoint(frame, int(caret.x), y).r > 160 || atPoint(frame, int(caret.x) + 1, y).r > 160;
            lit += bar ? 1 : 0;
        }
        EXPECT_GE(lit, 8) << "no caret at (" << caret.x << ", " << caret.y << ")";
        EXPECT_LE(caret.x, cases[i].position.x + cases[i].size.width - 5.0f) << "the caret stays inside the box";
        if (cases[i].mode == EditBox::InputMode::ANY) {
            // For the wrapped view, the caret must sit at least one line below the top line, which
            // is 5 points under the box top.
            EXPECT_LT(caret.y, cases[i].position.y + cases[i].size.height - 5.0f - lineHeight)
                << "the caret follows the text onto a wrapped line";
        } else {
            // The end of the text, just left of the caret, is drawn rather than cut off.
            int ink = 0;
            // Scans 28 columns by one line height just left of the caret for bright text pixels.
            for (int x = int(caret.x) - 30; x < int(caret.x) - 2; ++x) {
                for (int y = int(caret.y - lineHeight); y < int(caret.y); ++y) {
                    ink += atPoint(frame, x, y).r > 160 ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 20) << "the last letters are shown next to the caret";
        }
        // Editing is closed before the next case, so only one box edits at a time.
        boxes[i]->getImpl()->closeKeyboard();
    }
}

} // namespace
