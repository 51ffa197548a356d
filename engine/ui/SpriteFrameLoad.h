// Loading a named frame of the sprite-frame cache into a widget's nine-slice sprite.
#pragma once

#include "engine/base/Log.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Scale9Sprite.h"

#include <string>

namespace engine::ui {

// Keeps the sprite's cap insets. False, with a log line, when the cache has no such frame; the sprite then keeps
// what it showed.
inline bool initWithSpriteFrameName(Scale9Sprite* sprite, const std::string& name)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (frame == nullptr) {
        log("initWithSpriteFrameName: no sprite frame named \"%s\"", name.c_str());
        return false;
    }
    return sprite->initWithSpriteFrame(frame, sprite->getCapInsets());
}

} // namespace engine::ui
