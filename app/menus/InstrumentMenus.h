// Makes the instrument menu the menu bar opens, by menu type (0 analog ... 6 settings).
#pragma once

#include <cstdint>

class MenuLayer;

// The initialised menu of a type (autoreleased), or null for a type outside 0-6 or when it cannot be made.
MenuLayer* createInstrumentMenu(int32_t type);
