#include "app/menus/InstrumentMenus.h"

#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/CursorsMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/MeasureMenu.h"
#include "app/menus/SettingsMenu.h"
#include "app/shell/MenuLayer.h"

#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

namespace {

// A menu whose rows are not built yet: the panel with its title only.
MenuLayer* createTitledMenu(const char* title)
{
    auto* menu = new MenuLayer();
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    engine::ui::Layout* row = MenuLayer::createRowLayout();
    row->addChild(MenuLayer::createBoldLabel(title, menu->getFontSize()));
    menu->addToContent(row);
    return menu;
}

} // namespace

MenuLayer* createInstrumentMenu(int32_t type)
{
    switch (type) {
    case 0:
        return AnalogChannelMenu::create();
    case 1:
        return DigitalChannelMenu::create();
    case 2:
        return CursorsMenu::create();
    case 3:
        return MeasureMenu::create();
    case 4:
        return createTitledMenu("TRIGGER");
    case 5:
        return createTitledMenu("DEMO");
    case 6:
        return SettingsMenu::create();
    default:
        return nullptr;
    }
}
