// The text-entry pop-up: its row, the edit box sized beside the caption, the typed text cut at the first byte that
// is not printable ASCII, and the owner told once, when the pop-up leaves, and never after the owner is gone.
#include "MenuStage.h"
#include "engine/ui/UiExpect.h"

#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuController.h"

#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/text/IMEDispatcher.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/EditBoxImplLinux.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Size;
using engine::ui::EditBox;
using engine::ui::EditBoxImplLinux;
using KeyCode = engine::EventKeyboard::KeyCode;
using Journal = std::vector<std::string>;

// An owner that writes what it is told and when it goes. Like an instrument menu, it keeps its pop-up and clears
// the pop-up's delegate when it goes first.
class OwnerMenu : public MenuLayer, public LabelInputMenuDelegate
{
public:
    // The journal must outlive the menu, because the destructor writes "owner gone" into it.
    static OwnerMenu* make(Journal* journal)
    {
        auto* menu = new OwnerMenu();
        menu->_journal = journal;
        menu->init();
        menu->autorelease();
        return menu;
    }
    // The pop-up's delegate is cleared only if it still points at this owner. The owner's own
    // retain is dropped afterwards, and the journal entry is written last.
    ~OwnerMenu() override
    {
        if (_popup != nullptr) {
            if (_popup->getDelegate() == this) {
                _popup->setDelegate(nullptr);
            }
            _popup->release();
        }
        _journal->push_back("owner gone");
    }
    // The retain keeps the pop-up alive as long as the owner lives, whatever the controller does
    // with it.
    LabelInputMenu* openPopup()
    {
        _popup = LabelInputMenu::create();
        _popup->retain();
        _popup->setDelegate(this);
        return _popup;
    }
    // The journal entry carries the pop-up's text at the moment it is told, so it shows the cut
    // text.
    void labelInputMenuDidFinish(LabelInputMenu* menu) override { _journal->push_back("told " + menu->getText()); }

private:
    Journal* _journal = nullptr;
    LabelInputMenu* _popup = nullptr;
};

class LabelInputMenus : public shelltest::MenuStage
{
protected:
    // Typing as the window delivers it: text through the input method, return as a key.
    static void type(const std::string& text)
    {
        // The text arrives through the input method as a single insertion of all its bytes
        // together with their length.
        engine::IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
    }
    // Return is sent as a key press followed by a key release, in the order a window delivers
    // them.
    void pressReturn()
    {
        engine::EventKeyboard down(KeyCode::KEY_ENTER, true);
        director->getEventDispatcher()->dispatchEvent(&down);
        engine::EventKeyboard up(KeyCode::KEY_ENTER, false);
        director->getEventDispatcher()->dispatchEvent(&up);
    }
    // The panel as the controller sizes it in screen layout 3.
    static void sizeLikeTheController(LabelInputMenu* menu, float width)
    {
        menu->setFontSize(16.0f);
        menu->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        menu->setItemSpacing(2.5f);
        menu->setRowSpacing(8.0f);
        // The height is read from the menu itself before the layout is run, so the panel is
        // exactly as tall as its content.
        menu->setContentSize(Size(width, menu->getMenuHeight()));
        menu->layoutMenu();
    }
};

TEST_F(LabelInputMenus, OneRowOfCaptionAndEditBox)
{
    LabelInputMenu* menu = LabelInputMenu::create();
    ASSERT_NE(menu, nullptr);
    const auto rows = menu->getContentChildren();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], menu->getCaptionRow());
    const auto& widgets = menu->getCaptionRow()->getChildren();
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets.at(0), menu->getCaption());
    EXPECT_EQ(widgets.at(1), menu->getEditBox());

    EXPECT_EQ(menu->getTitle(), "LABEL: ");
    EXPECT_EQ(menu->getText(), "");
    EXPECT_EQ(menu->getPlaceholder(), "");
    EXPECT_EQ(menu->getDelegate(), nullptr);
    EditBox* box = menu->getEditBox();
    EXPECT_EQ(box->getMaxLength(), 100);
    EXPECT_EQ(box->getInputMode(), EditBox::InputMode::SINGLE_LINE);
    EXPECT_EQ(box->getDelegate(), menu);

    menu->getMenuHeight(); // settles the pending update and layout flags
    menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    menu->setTitle("CONFIG NAME:");
    EXPECT_EQ(menu->getTitle(), "CONFIG NAME:");
    // Changing the title marks the menu for another update, even though the layout was settled
    // just before.
    EXPECT_TRUE(menu->needsUpdate());
    menu->setText("CONFIG 2");
    menu->setPlaceholder("name");
    EXPECT_EQ(menu->getText(), "CONFIG 2");
    // The menu's text and the edit box's text are the same value, as setText writes straight into
    // the box.
    EXPECT_EQ(box->getText(), std::string("CONFIG 2"));
    EXPECT_EQ(menu->getPlaceholder(), "name");
}

TEST_F(LabelInputMenus, EditBoxFillsTheRowBesideItsCaption)
{
    struct Case
    {
        const char* name;
        std::string caption;
        float panelWidth;
    };
    const Case cases[] = {
        {"default caption", "LABEL: ", 384.0f},
        {"longer caption", "CONFIG NAME:", 384.0f},
        {"wide panel", "LABEL:", 720.0f},
    };
    float previousWidth = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelInputMenu* menu = LabelInputMenu::create();
        menu->setTitle(c.caption);
        sizeLikeTheController(menu, c.panelWidth);
        const float caption = menu->getCaption()->getContentSize().width;
        // The width left over is the panel minus its two 5-point margins minus the caption and the
        // 2.5 gap. With a 384 panel and a 60-point caption that is 384 - 10 - 62.5 = 311.5, and
        // the box takes 10 less: 301.5.
        const float available = c.panelWidth - 10.0f - (caption + 2.5f);
        EditBox* box = menu->getEditBox();
        EXPECT_SIZE(Size(available - 10.0f, 31.0f), box->getContentSize());
        EXPECT_EQ(box->getFontSize(), 16);
        EXPECT_EQ(box->getPlaceholderFontSize(), 16);
        EXPECT_FLOAT_EQ(menu->getCaption()->getFontSize(), 16.0f);
        // The row is the caption, the gap and the box; the panel is the row and its margins.
        EXPECT_SIZE(Size(caption + 2.5f + available - 10.0f, std::max(31.0f, menu->getCaption()->getContentSize().height)),
                    menu->getCaptionRow()->getContentSize());
        EXPECT_FLOAT_EQ(menu->getMenuHeight(), menu->getCaptionRow()->getContentSize().height + 10.0f);
        // The longer caption takes more of the same 384 panel, so its box is narrower than the one
        // in the default case before it.
        if (std::string(c.name) == "longer caption") {
            EXPECT_LT(box->getContentSize().width, previousWidth);
        }
        previousWidth = box->getContentSize().width;
    }

    // A panel narrower than its caption leaves nothing to share out: the box is empty, never of negative width.
    LabelInputMenu* narrow = LabelInputMenu::create();
    sizeLikeTheController(narrow, 40.0f);
    // With 40 points, the margins and the caption use up everything, so the box width is held at 0
    // while its height stays 31.
    EXPECT_SIZE(Size(0.0f, 31.0f), narrow->getEditBox()->getContentSize());
}

TEST_F(LabelInputMenus, TypedTextIsCutAtTheFirstByteThatIsNotPrintableAscii)
{
    struct Case
    {
        const char* name;
        std::string typed;
        std::string kept;
    };
    // Tab (0x09), DEL (0x7F) and any byte at or above 0x80 end the kept text. When the very first
    // byte is one of them, nothing is kept at all.
    const Case cases[] = {
        {"all printable", "CH A ~!@#$%^&*()_+{}|:<>?", "CH A ~!@#$%^&*()_+{}|:<>?"},
        {"tab in the middle", "PRO\tBE", "PRO"},
        {"DEL", std::string("AB\x7F" "CD"), "AB"},
        {"UTF-8 lead byte", "TEMP \xC3\xA9" "C", "TEMP "},
        {"first byte", "\xC2\xB5V", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelInputMenu* menu = LabelInputMenu::create();
        scene->addChild(menu);
        sizeLikeTheController(menu, 384.0f);
        EditBox* box = menu->getEditBox();
        box->openKeyboard();
        type(c.typed);
        EXPECT_EQ(menu->getText(), c.typed) << "the text stays as typed while editing";
        pressReturn();
        // Return takes the focus away from the field, and that is when the text is cut.
        EXPECT_FALSE(static_cast<EditBoxImplLinux*>(box->getImpl())->hasFocus());
        EXPECT_EQ(menu->getText(), c.kept);
        EXPECT_EQ(static_cast<EditBoxImplLinux*>(box->getImpl())->getFieldText(), c.kept)
            << "the cut text is what the field shows next time";
        menu->removeFromParent();
    }
}

TEST_F(LabelInputMenus, TextLongerThanTheMaximumCannotBeTyped)
{
    LabelInputMenu* menu = LabelInputMenu::create();
    scene->addChild(menu);
    menu->getEditBox()->openKeyboard();
    // With 99 bytes already typed, "BC" would make 101 and is refused as a whole rather than cut
    // to one byte. "D" then fits as the 100th.
    type(std::string(99, 'A'));
    type("BC");
    type("D");
    pressReturn();
    EXPECT_EQ(menu->getText(), std::string(99, 'A') + "D");
    menu->removeFromParent();
}

TEST_F(LabelInputMenus, OwnerIsToldOnceWithTheCleanedTextWhenThePopupLeaves)
{
    // The controller is a singleton, so every menu it shows is placed on this test's scene.
    auto* controller = MenuController::getInstance();
    controller->setParentNode(scene);
    struct Case
    {
        const char* name;
        std::string initial;
        std::function<void(LabelInputMenu*)> edit;
        std::string told;
    };
    const Case cases[] = {
        {"closed without editing", "CH A", [](LabelInputMenu*) {}, "told CH A"},
        {"edited and returned",
         "CH A",
         [this](LabelInputMenu* menu) {
             menu->getEditBox()->openKeyboard();
             type("PRO\tBE");
             pressReturn();
         },
         "told PRO"},
        {"closed in the middle of typing", "",
         [](LabelInputMenu* menu) {
             menu->getEditBox()->openKeyboard();
             type(std::string("AB\x7F" "C"));
         },
         "told AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        {
            OwnerMenu* owner = OwnerMenu::make(&journal);
            controller->addMenu(owner, Rect(31.0f, 0.0f, 75.0f, 75.0f), true);
            LabelInputMenu* popup = owner->openPopup();
            controller->addMenu(popup, Rect::ZERO, false);
            popup->setTitle("LABEL:");
            popup->setText(c.initial);
            advance(1.0f);
            c.edit(popup);
            EXPECT_TRUE(journal.empty()) << "nothing is told while the pop-up is open";
            // The owner is told only after the pop-up has been hidden and a tenth of a second has
            // run, and then only the owner is left on the stack.
            controller->hideTopMenu(false);
            advance(0.1f);
            EXPECT_EQ(journal, (Journal{c.told}));
            ASSERT_EQ(controller->getMenus().size(), 1u);
        }
        // Removing the menus and then emptying the autorelease pool drops the last references to
        // the owner, which writes "owner gone" after the single "told" entry.
        MenuController::removeAllMenus();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(journal, (Journal{c.told, "owner gone"})) << "told once, and only while the owner lives";
    }
}

TEST_F(LabelInputMenus, ClosingEverythingTellsTheOwnerBeforeItGoes)
{
    auto* controller = MenuController::getInstance();
    controller->setParentNode(scene);
    Journal journal;
    OwnerMenu* owner = OwnerMenu::make(&journal);
    controller->addMenu(owner, Rect(31.0f, 0.0f, 75.0f, 75.0f), true);
    LabelInputMenu* popup = owner->openPopup();
    controller->addMenu(popup, Rect::ZERO, false);
    popup->setText("D1");
    advance(1.0f);
    // Emptying the pool first drops the references from make and create, leaving the controller's
    // stack as the owner's only holder.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    // Only the stack holds the owner now: releasing it first would leave the pop-up a dangling delegate.
    MenuController::removeAllMenus();
    EXPECT_EQ(journal, (Journal{"told D1", "owner gone"}));
}

TEST_F(LabelInputMenus, OwnerThatGoesFirstIsNeverCalled)
{
    Journal journal;
    OwnerMenu* owner = OwnerMenu::make(&journal);
    // The owner is retained before the pool is emptied, so the release below is the one that
    // destroys it while the pop-up is still on the scene.
    owner->retain();
    LabelInputMenu* popup = owner->openPopup();
    popup->retain();
    scene->addChild(popup);
    popup->setText("GONE");
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    owner->release();
    // The owner's destructor ran, and it cleared the pop-up's delegate before the pop-up left.
    EXPECT_EQ(journal, (Journal{"owner gone"}));
    EXPECT_EQ(popup->getDelegate(), nullptr);
    popup->removeFromParent();
    // Removing the pop-up now tells no one, because its delegate is already null.
    EXPECT_EQ(journal, (Journal{"owner gone"}));
    popup->release();
}

} // namespace
