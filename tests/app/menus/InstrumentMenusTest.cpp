#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/CursorsMenu.h"
#include "app/menus/DemoMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/InstrumentMenus.h"
#include "app/menus/MeasureMenu.h"
#include "app/menus/SettingsMenu.h"
#include "app/menus/TriggerMenu.h"

#include "../shell/MenuStage.h"

#include <gtest/gtest.h>

using InstrumentMenus = shelltest::MenuStage;

TEST_F(InstrumentMenus, EachMenuTypeMakesItsOwnMenuAndOthersNone)
{
    using Check = bool (*)(MenuLayer*);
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
        EXPECT_FALSE(menu->getContentChildren().empty());
    }
    EXPECT_EQ(createInstrumentMenu(7), nullptr);
    EXPECT_EQ(createInstrumentMenu(-1), nullptr);
}
