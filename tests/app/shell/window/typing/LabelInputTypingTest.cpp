// A label typed into the text-entry pop-up with real X key and mouse events: the box takes the keys, return ends the
// editing of the one-line box, and a tap outside that closes the menus in the middle of typing still ends the
// editing first, so the owner is handed the finished text, once.
#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuController.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/EditBoxImplLinux.h"

#include "engine/ui/window/XInputWindowStage.h"

#include "support/ShellCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Vec2;
using engine::ui::EditBoxImplLinux;
using uitest::Pixel;
using Journal = std::vector<std::string>;

using testsupport::runCommand;

// The menu that opened the pop-up, as a channel menu would: it stores what it is told, and a pop-up that outlives
// it (a test that stops early) no longer calls it.
class LabelOwner : public LabelInputMenuDelegate
{
public:
    ~LabelOwner()
    {
        if (popup != nullptr && popup->getDelegate() == this) {
            popup->setDelegate(nullptr);
        }
    }
    void labelInputMenuDidFinish(LabelInputMenu* menu) override
    {
        told.push_back(menu->getText());
        popup = nullptr;
    }
    LabelInputMenu* popup = nullptr;
    Journal told;
};

class LabelInputTyping : public uitest::XInputWindowStage
{
protected:
    void SetUp() override
    {
        XInputWindowStage::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        prepared = true;
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        savedLayout = ScopeState::getInstance()->screenLayout.load();
        ScopeState::getInstance()->screenLayout = 3;
        step();
        MenuController::getInstance()->setParentNode(scene);
    }

    void TearDown() override
    {
        MenuController::removeAllMenus();
        MenuController::getInstance()->setParentNode(nullptr);
        XInputWindowStage::TearDown();
        if (prepared) {
            ScopeState::getInstance()->screenLayout = savedLayout;
            engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        }
    }


    static int darkIn(const uitest::Capture& frame, const Rect& area)
    {
        int n = 0;
        for (int y = static_cast<int>(area.getMinY()); y < static_cast<int>(area.getMaxY()); ++y) {
            for (int x = static_cast<int>(area.getMinX()); x < static_cast<int>(area.getMaxX()); ++x) {
                const Pixel p = atPoint(frame, x, y);
                n += p.r < 60 && p.g < 60 && p.b < 60 ? 1 : 0;
            }
        }
        return n;
    }

    std::vector<std::string> savedSearchPaths;
    int savedLayout = 0;
    bool prepared = false;
};

TEST_F(LabelInputTyping, TypedLabelIsHandedOverOnceWhenEditingHasEnded)
{
    LabelOwner owner;
    LabelInputMenu* menu = LabelInputMenu::create();
    ASSERT_NE(menu, nullptr);
    // Kept past its closing, to look at its edit box afterwards.
    menu->retain();
    const std::unique_ptr<LabelInputMenu, void (*)(LabelInputMenu*)> keep(menu,
                                                                          [](LabelInputMenu* m) { m->release(); });
    menu->setDelegate(&owner);
    owner.popup = menu;
    MenuController::getInstance()->addMenu(menu, Rect(300.0f, 0.0f, 75.0f, 75.0f), false);
    menu->setTitle("LABEL:");
    menu->setText("CH A");
    for (int i = 0; i < 4; ++i) {
        step(0.2f);
    }
    auto* impl = static_cast<EditBoxImplLinux*>(menu->getEditBox()->getImpl());
    const Rect box = onScreen(menu->getEditBox());

    clickAt(static_cast<int>(box.getMidX()), static_cast<int>(box.getMidY()));
    ASSERT_TRUE(pumpUntil([&] { return impl->hasFocus(); })) << "a click on the box opens editing";
    // The field takes focus with its whole text selected: typing replaces it.
    runCommand("xdotool type --delay 30 'PROBE 2'");
    ASSERT_TRUE(pumpUntil([&] { return impl->getFieldText() == "PROBE 2"; })) << impl->getFieldText();
    const uitest::Capture typing = step();
    saveIfAsked(typing, "label_input_typing");
    EXPECT_GT(darkIn(typing, Rect(box.getMinX() + 4.0f, box.getMinY() + 4.0f, 60.0f, box.size.height - 8.0f)), 60)
        << "the typed text is drawn in black in the box";

    runCommand("xdotool key Return");
    ASSERT_TRUE(pumpUntil([&] { return !impl->hasFocus(); })) << "return ends the editing of a one-line box";
    EXPECT_EQ(menu->getText(), "PROBE 2");
    EXPECT_TRUE(owner.told.empty()) << "the owner hears nothing while the pop-up is open";

    // Editing again, and the menus closed by a tap outside before return.
    clickAt(static_cast<int>(box.getMidX()), static_cast<int>(box.getMidY()));
    ASSERT_TRUE(pumpUntil([&] { return impl->hasFocus(); }));
    runCommand("xdotool key --delay 30 End; xdotool type --delay 30 'B'");
    ASSERT_TRUE(pumpUntil([&] { return impl->getFieldText() == "PROBE 2B"; })) << impl->getFieldText();
    clickAt(900, 500);
    ASSERT_TRUE(pumpUntil([&] { return MenuController::getInstance()->getMenus().empty(); }));
    EXPECT_EQ(owner.told, (Journal{"PROBE 2B"}));
    EXPECT_FALSE(impl->hasFocus());
}

} // namespace
