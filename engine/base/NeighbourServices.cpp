#include "engine/base/NeighbourServices.h"

#include "engine/actions/ActionManager.h"
#include "engine/platform/Application.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/DeviceInfo.h"

#include <new>

namespace engine {

namespace {

// Holds no textures and has no loader thread.
class NoTextureCache : public TextureCache
{
public:
    void waitForQuit() override {}
    Texture2D* addImage(Image*, const std::string&) override { return nullptr; }
    void removeTextureForKey(const std::string&) override {}
    void removeUnusedTextures() override {}
    std::string getCachedTextureInfo() const override
    {
        return "TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n";
    }
};

// No target has actions: what is added is dropped.
class NoActionManager : public ActionManager
{
public:
    void update(float) override {}
    void addAction(Action*, Node*, bool) override {}
    void removeAllActionsFromTarget(Node*) override {}
    void removeAction(Action*) override {}
    void removeActionByTag(int, Node*) override {}
    void removeAllActionsByTag(int, Node*) override {}
    void removeActionsByFlags(unsigned int, Node*) override {}
    Action* getActionByTag(int, const Node*) const override { return nullptr; }
    size_t getNumberOfRunningActionsInTarget(const Node*) const override { return 0; }
    size_t getNumberOfRunningActionsInTargetByTag(const Node*, int) override { return 0; }
    void pauseTarget(Node*) override {}
    void resumeTarget(Node*) override {}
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
    TextureCache* newTextureCache() override { return new (std::nothrow) NoTextureCache(); }
    backend::DeviceInfo* getDeviceInfo() override
    {
        // The GPU backend's answers once a window made its device; nothing known before.
        backend::Device* device = backend::Device::getInstance();
        backend::DeviceInfo* info = device != nullptr ? device->getDeviceInfo() : nullptr;
        return info != nullptr ? info : &_deviceInfo;
    }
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
