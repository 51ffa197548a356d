/*
 * Checks that the instrument menu factory builds the expected menu class for each type code from 0
 * to 6, with content in it, and builds nothing outside that range. It then drives real touches
 * through the stage on the paired choice buttons of several menus. Each case opens its menu
 * through the controller, waits past the opening fade, finds which button of the pair is
 * highlighted, taps it, then presses and slides off it. In both cases the highlight must stay on
 * that button. All menus are removed after each case, so the next open finds an empty stack.
 */
#include "app/menus/InstrumentMenus.h"
#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/CursorsMenu.h"
#include "app/menus/DemoMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/MeasureMenu.h"
#include "app/menus/SettingsMenu.h"
#include "app/menus/TriggerMenu.h"

#include "MenusStage.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

using InstrumentMenus = shelltest::MenuStage;

TEST_F(InstrumentMenus, EachMenuTypeMakesItsOwnMenuAndOthersNone)
{
    using Check = bool (*)(MenuLayer*);
    // Indexed by type code: 0 analog, 1 digital, 2 cursors, 3 measure, 4 trigger, 5 demo, 6
    // settings.
    const Check checks[] = {
        [](MenuLayer* m) { return dynamic_cast<AnalogChannelMenu*>(m) != nullptr; },
        [](MenuLayer* m) { return dynamic_cast<DigitalChannelMenu*>(m) != nullptr; },
        [](MenuLayer* m) { return dynamic_cast<CursorsMenu*>(m) != nullptr; },
        [](MenuLayer* m) { return dynamic_cast<MeasureMenu*>(m) != nullptr; },
        [](MenuLayer* m) { return dynamic_cast<TriggerMenu*>(m) != nullptr; },
        [](MenuLayer* m) { return dynamic_cast<DemoMenu*>(m) != nullptr; },
        [](MenuLayer* m) { return dynamic_cast<SettingsMenu*>(m) != nullptr; },
    };
    for (int32_t type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        MenuLayer* menu = createInstrumentMenu(type);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(checks[type](menu));
        // Each menu must already hold built children when it comes back from the factory.
        EXPECT_FALSE(menu->getContentChildren().empty());
    }
    // 7 and -1 lie just outside the codes 0 to 6 and give null.
    EXPECT_EQ(createInstrumentMenu(7), nullptr);
    EXPECT_EQ(createInstrumentMenu(-1), nullptr);
}

namespace {

using engine::ui::Button;

class InstrumentMenuPairs : public menustest::MenusStage
{
protected:
    // A button counts as chosen only when it is both enabled and highlighted; a disabled button in
    // the highlight style does not count.
    static bool selected(Button* button)
    {
        return button->isEnabled() && button->getBrightStyle() == engine::ui::Widget::BrightStyle::HIGHLIGHT;
    }

    // The middle of the button in world space: a 75 by 75 button maps local (37.5, 37.5) through
    // its transform.
    static engine::Vec2 centreOf(Button* button)
    {
        const engine::Size size = button->getContentSize();
        return button->convertToWorldSpace(engine::Vec2(size.width * 0.5f, size.height * 0.5f));
    }
};

// A press on the chosen button of a pair, let go on it or slid off it, leaves that button shown chosen: the
// button's own touch end drops its pressed look, which is also the chosen look.
TEST_F(InstrumentMenuPairs, ThePressedChoiceKeepsItsLook)
{
    using Pair = std::pair<Button*, Button*> (*)(MenuLayer*);
    // Each case names a menu type to open and a function that picks the two buttons of one pair
    // from that menu.
    struct Case
    {
        const char* name;
        int32_t type;
        Pair pair;
    };
    const Case cases[] = {
        {"channel A OFF/ON", 0,
         [](MenuLayer* m) {
             // The static casts depend on the type code, which the first test ties to these
             // classes.
             auto* menu = static_cast<AnalogChannelMenu*>(m);
             return std::pair(menu->getButton(AnalogChannelMenu::ChannelAOff),
                              menu->getButton(AnalogChannelMenu::ChannelAOn));
         }},
        {"math OFF/ON", 0,
         [](MenuLayer* m) {
             auto* menu = static_cast<AnalogChannelMenu*>(m);
             return std::pair(menu->getButton(AnalogChannelMenu::MathOff), menu->getButton(AnalogChannelMenu::MathOn));
         }},
        {"D1 OFF/ON", 1,
         [](MenuLayer* m) {
             auto* menu = static_cast<DigitalChannelMenu*>(m);
             return std::pair(menu->getButton(0, DigitalChannelMenu::OffButton),
                              menu->getButton(0, DigitalChannelMenu::OnButton));
         }},
        {"cursors OFF/ON", 2,
         [](MenuLayer* m) {
             auto* menu = static_cast<CursorsMenu*>(m);
             return std::pair(menu->getOffButton(), menu->getOnButton());
         }},
        {"trigger AUTO/NORMAL", 4,
         [](MenuLayer* m) {
             auto* menu = static_cast<TriggerMenu*>(m);
             return std::pair(menu->getButton(TriggerMenu::AutoButton), menu->getButton(TriggerMenu::NormalButton));
         }},
        {"settings DIG. PERSIST OFF/ON", 6,
         [](MenuLayer* m) {
             auto* menu = static_cast<SettingsMenu*>(m);
             return std::pair(menu->getPersistenceOffButton(), menu->getPersistenceOnButton());
         }},
        {"settings YT/XY", 6,
         [](MenuLayer* m) {
             auto* menu = static_cast<SettingsMenu*>(m);
             return std::pair(menu->getYtButton(), menu->getXyButton());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuLayer* menu = open<MenuLayer>(c.type);
        ASSERT_NE(menu, nullptr);
        // Past the opening fade, so that the menu takes touches.
        advance(1.0f);
        draw();
        auto [first, second] = c.pair(menu);
        // Exactly one button of the pair must start chosen; otherwise the test could not tell
        // which look should survive.
        ASSERT_NE(selected(first), selected(second));
        Button* chosen = selected(first) ? first : second;
        Button* other = chosen == first ? second : first;

        press(centreOf(chosen));
        release(centreOf(chosen));
        draw();
        EXPECT_TRUE(selected(chosen)) << "tapped";
        EXPECT_FALSE(selected(other)) << "tapped";

        press(centreOf(chosen));
        // The move goes 400 units along y, off the button, before the release, so the button sees
        // its touch end away from it.
        move(centreOf(chosen) + engine::Vec2(0.0f, 400.0f));
        release(centreOf(chosen) + engine::Vec2(0.0f, 400.0f));
        draw();
        EXPECT_TRUE(selected(chosen)) << "slid off";
        EXPECT_FALSE(selected(other)) << "slid off";
        // Clears the controller's stack, so the next case's open finds no menu left over.
        MenuController::removeAllMenus();
    }
}

} // namespace
