#include "app/menus/InstrumentMenus.h"
#include "app/shell/MenuLayer.h"

#include "../shell/MenuStage.h"

#include <gtest/gtest.h>

using InstrumentMenus = shelltest::MenuStage;

TEST_F(InstrumentMenus, EveryMenuTypeMakesAMenuAndOthersNone)
{
    for (int32_t type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        MenuLayer* menu = createInstrumentMenu(type);
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->getContentChildren().empty());
    }
    EXPECT_EQ(createInstrumentMenu(7), nullptr);
    EXPECT_EQ(createInstrumentMenu(-1), nullptr);
}
