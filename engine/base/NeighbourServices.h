// The makers and process-wide caches of the subsystems built on the engine foundation, behind one replaceable seam.
#pragma once

#include "engine/renderer/backend/Types.h"

namespace engine {

namespace backend {
class DeviceInfo;
}

// One process-wide instance, replaceable. The built-in one hands the animation interval to the application; before
// a window made the GPU device it reports a device that knows nothing; it ends the frame caches, empties the font
// caches and shuts FreeType down.
class NeighbourServices
{
public:
    // The installed services, or the built-in ones; never null.
    static NeighbourServices* getInstance();
    // Installs services (null goes back to the built-in ones) and answers the ones installed before.
    static NeighbourServices* setInstance(NeighbourServices* services);

    virtual ~NeighbourServices() = default;

    // Renderer: the backend device's information.
    virtual backend::DeviceInfo* getDeviceInfo() = 0;

    // Scene graph: drops the sprite frames that only the sprite-frame cache holds; ends that cache.
    virtual void removeUnusedSpriteFrames() = 0;
    virtual void destroySpriteFrameCache() = 0;

    // Actions: the end of the animation cache.
    virtual void destroyAnimationCache() = 0;

    // Text: the bitmap-font configuration cache and the font-atlas cache emptied; FreeType shut down.
    virtual void purgeFontFNTCache() = 0;
    virtual void purgeFontAtlasCache() = 0;
    virtual void shutdownFreeType() = 0;

    // Application: the interval at which the run loop runs frames (`ApplicationProtocol::setAnimationInterval`).
    virtual void setApplicationAnimationInterval(float seconds) = 0;
};

} // namespace engine
