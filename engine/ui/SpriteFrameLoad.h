// Loading a named frame of the sprite-frame cache into a widget's sprite.
#pragma once

#include "engine/base/Log.h"
#include "engine/scene/Sprite.h"

#include <string>

namespace engine::ui {

// False, with a log line, when the frame cannot be had; the sprite then keeps what it showed.
inline bool initWithSpriteFrameName(Sprite* sprite, const std::string& name)
{
    (void)sprite;
    log("initWithSpriteFrameName: no sprite-frame cache to find \"%s\" in", name.c_str());
    return false;
}

} // namespace engine::ui
