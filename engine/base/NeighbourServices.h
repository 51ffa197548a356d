// The makers and process-wide caches of the subsystems built on the engine foundation, behind one replaceable seam.
#pragma once

#include "engine/renderer/backend/Types.h"

namespace engine {

class ActionManager;
class LabelAtlas;
class TextureCache;

namespace backend {
class DeviceInfo;
}

// One process-wide instance, replaceable. The built-in one hands the animation interval to the application; for the
// subsystems that are not part of the engine yet it makes an empty texture cache and action manager and a
// device that reports nothing, and it has no caches to drop.
class NeighbourServices
{
public:
    // The installed services, or the built-in ones; never null.
    static NeighbourServices* getInstance();
    // Installs services (null goes back to the built-in ones) and answers the ones installed before.
    static NeighbourServices* setInstance(NeighbourServices* services);

    virtual ~NeighbourServices() = default;

    // Renderer: a new texture cache with one reference for the caller; the backend device's information.
    virtual TextureCache* newTextureCache() = 0;
    virtual backend::DeviceInfo* getDeviceInfo() = 0;

    // Scene graph: drops the sprite frames that only the sprite-frame cache holds; ends that cache.
    virtual void removeUnusedSpriteFrames() = 0;
    virtual void destroySpriteFrameCache() = 0;

    // Actions: a new, empty action manager with one reference for the caller; the end of the animation cache.
    virtual ActionManager* newActionManager() = 0;
    virtual void destroyAnimationCache() = 0;

    // Text: an empty, autoreleased character-map label; the bitmap-font configuration cache and the font-atlas
    // cache emptied; FreeType shut down.
    virtual LabelAtlas* createLabelAtlas() = 0;
    virtual void purgeFontFNTCache() = 0;
    virtual void purgeFontAtlasCache() = 0;
    virtual void shutdownFreeType() = 0;

    // Application: the interval at which the run loop runs frames (`ApplicationProtocol::setAnimationInterval`).
    virtual void setApplicationAnimationInterval(float seconds) = 0;
};

} // namespace engine
