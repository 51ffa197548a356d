#include "app/menus/InstrumentMenus.h"

#include "app/menus/DemoMenu.h"
#include "app/menus/TriggerMenu.h"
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
        return createTitledMenu("ANALOG");
    case 1:
        return createTitledMenu("DIGITAL");
    case 2:
        return createTitledMenu("CURSORS");
    case 3:
        return createTitledMenu("MEASURE");
    case 4:
        return TriggerMenu::create();
    case 5:
        return DemoMenu::create();
    case 6:
        return createTitledMenu("SETTINGS");
    default:
        return nullptr;
    }
}
