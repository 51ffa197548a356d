/*
 * Supplies the built-in neighbour services, each forwarding to the matching engine singleton, and
 * holds the process-wide switch between them and installed services. Device information comes from
 * the backend device when one exists, and otherwise from a fallback that names nothing and
 * supports no feature.
 */
#include "engine/base/NeighbourServices.h"

#include "engine/actions/AnimationCache.h"
#include "engine/platform/Application.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/DeviceInfo.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"

#include <new>

namespace engine {

namespace {

// A GPU without names, limits or features.
class NoDeviceInfo : public backend::DeviceInfo
{
public:
    bool init() override { return true; }
    std::string getVendor() const override { return {}; }
    std::string getRenderer() const override { return {}; }
    std::string getVersion() const override { return {}; }
    std::string getExtension() const override { return {}; }
    // Every feature query answers false, so callers take the path that needs no optional GPU
    // feature.
    bool checkForFeatureSupported(backend::FeatureType) const override { return false; }
};

class BuiltInServices : public NeighbourServices
{
public:
    backend::DeviceInfo* getDeviceInfo() override
    {
        // The GPU backend's answers once a window made its device; nothing known before.
        backend::Device* device = backend::Device::getInstance();
        backend::DeviceInfo* info = device != nullptr ? device->getDeviceInfo() : nullptr;
        // Also falls back when a device exists but gives no information.
        return info != nullptr ? info : &_deviceInfo;
    }
    void removeUnusedSpriteFrames() override { SpriteFrameCache::getInstance()->removeUnusedSpriteFrames(); }
    void destroySpriteFrameCache() override { SpriteFrameCache::destroyInstance(); }
    void destroyAnimationCache() override { AnimationCache::destroyInstance(); }
    void purgeFontFNTCache() override { FontFNT::purgeCachedData(); }
    void purgeFontAtlasCache() override { FontAtlasCache::purgeCachedData(); }
    void shutdownFreeType() override { FontFreeType::shutdownFreeType(); }
    void setApplicationAnimationInterval(float seconds) override
    {
        // Without an application object the interval is dropped.
        if (Application* application = Application::getInstance()) {
            application->setAnimationInterval(seconds);
        }
    }

private:
    // Lives as long as the services, so the pointer getDeviceInfo hands out stays valid.
    NoDeviceInfo _deviceInfo;
};

BuiltInServices s_builtIn;
// Null means the built-in services answer.
NeighbourServices* s_installed = nullptr;

} // namespace

NeighbourServices* NeighbourServices::getInstance()
{
    return s_installed != nullptr ? s_installed : &s_builtIn;
}

NeighbourServices* NeighbourServices::setInstance(NeighbourServices* services)
{
    // The earlier services come back so a caller can restore them.
    NeighbourServices* previous = s_installed;
    s_installed = services;
    return previous;
}

} // namespace engine
