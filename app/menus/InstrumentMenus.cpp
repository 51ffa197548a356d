/*
 * Maps a menu type number to that menu's create call. Each create gives an initialised,
 * autoreleased menu or null, and a type outside 0-6 gives null.
 */
#include "app/menus/InstrumentMenus.h"

#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/CursorsMenu.h"
#include "app/menus/DemoMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/MeasureMenu.h"
#include "app/menus/SettingsMenu.h"
#include "app/menus/TriggerMenu.h"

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
        return TriggerMenu::create();
    case 5:
        return DemoMenu::create();
    case 6:
        return SettingsMenu::create();
    default:
        return nullptr;
    }
}
