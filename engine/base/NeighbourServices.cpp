#include "engine/base/NeighbourServices.h"

#include "engine/actions/ActionManager.h"
#include "engine/platform/Application.h"
#include "engine/renderer/backend/DeviceInfo.h"

#include <new>

namespace engine {

namespace {

// No target has actions.
class NoActionManager : public ActionManager
{
public:
    void update(float) override {}
};

// A GPU without names, limits or features.
class NoDeviceInfo : public backend::DeviceInfo
{
public:
    bool init() override { return true; }
    std::string getVendor() const override { return {}; }
    std::string getRenderer() const override { return {}; }
    std::string getVersion() const override { return {}; }
    std::string getExtension() const override { return {}; }
    bool checkForFeatureSupported(backend::FeatureType) const override { return false; }
};

class BuiltInServices : public NeighbourServices
{
public:
    backend::DeviceInfo* getDeviceInfo() override { return &_deviceInfo; }
    void removeUnusedSpriteFrames() override {}
    void destroySpriteFrameCache() override {}
    ActionManager* newActionManager() override { return new (std::nothrow) NoActionManager(); }
    void destroyAnimationCache() override {}
    LabelAtlas* createLabelAtlas() override { return nullptr; }
    void purgeFontFNTCache() override {}
    void purgeFontAtlasCache() override {}
    void shutdownFreeType() override {}
    void setApplicationAnimationInterval(float seconds) override
    {
        if (Application* application = Application::getInstance()) {
            application->setAnimationInterval(seconds);
        }
    }

private:
    NoDeviceInfo _deviceInfo;
};

BuiltInServices s_builtIn;
NeighbourServices* s_installed = nullptr;

} // namespace

NeighbourServices* NeighbourServices::getInstance()
{
    return s_installed != nullptr ? s_installed : &s_builtIn;
}

NeighbourServices* NeighbourServices::setInstance(NeighbourServices* services)
{
    NeighbourServices* previous = s_installed;
    s_installed = services;
    return previous;
}

} // namespace engine
