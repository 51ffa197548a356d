// Neighbouring services that hand out recording fakes and journal every process-wide call; installed while alive.
#pragma once

#include "engine/actions/ActionManager.h"
#include "engine/base/NeighbourServices.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/DeviceInfo.h"

#include "support/RecordingScene.h"

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class FakeTextureCache : public engine::TextureCache
{
public:
    explicit FakeTextureCache(std::vector<std::string>* journal) : _journal(journal) {}
    ~FakeTextureCache() override { note("textureCache.destroyed"); }

    void waitForQuit() override { note("textureCache.waitForQuit"); }
    engine::Texture2D* addImage(engine::Image*, const std::string& key) override
    {
        note("textureCache.addImage(" + key + ")");
        // The process-wide format that textures made now would take.
        note("textureCache.pixelFormat(" +
             std::to_string(static_cast<int>(engine::Texture2D::getDefaultAlphaPixelFormat())) + ")");
        return texture();
    }
    void removeTextureForKey(const std::string& key) override { note("textureCache.removeTextureForKey(" + key + ")"); }
    void removeUnusedTextures() override { note("textureCache.removeUnusedTextures"); }
    std::string getCachedTextureInfo() const override { return "cached texture info"; }

    // A handle that only the labels pass around.
    engine::Texture2D* texture() { return reinterpret_cast<engine::Texture2D*>(&_textureHandle); }

private:
    void note(const std::string& entry) { _journal->push_back(entry); }

    std::vector<std::string>* _journal;
    char _textureHandle = 0;
};

class FakeActionManager : public engine::ActionManager
{
public:
    explicit FakeActionManager(std::vector<std::string>* journal) : _journal(journal) {}
    void update(float) override { _journal->push_back("actions.update"); }
    void addAction(engine::Action*, engine::Node*, bool) override {}
    void removeAllActionsFromTarget(engine::Node*) override {}
    void removeAction(engine::Action*) override {}
    void removeActionByTag(int, engine::Node*) override {}
    void removeAllActionsByTag(int, engine::Node*) override {}
    void removeActionsByFlags(unsigned int, engine::Node*) override {}
    engine::Action* getActionByTag(int, const engine::Node*) const override { return nullptr; }
    size_t getNumberOfRunningActionsInTarget(const engine::Node*) const override { return 0; }
    size_t getNumberOfRunningActionsInTargetByTag(const engine::Node*, int) override { return 0; }
    void pauseTarget(engine::Node*) override {}
    void resumeTarget(engine::Node*) override {}

private:
    std::vector<std::string>* _journal;
};

class FakeDeviceInfo : public engine::backend::DeviceInfo
{
public:
    bool init() override { return true; }
    std::string getVendor() const override { return vendor; }
    std::string getRenderer() const override { return renderer; }
    std::string getVersion() const override { return version; }
    std::string getExtension() const override { return extensions; }
    bool checkForFeatureSupported(engine::backend::FeatureType feature) const override
    {
        return (supportedFeatures >> static_cast<int>(feature) & 1) != 0;
    }
    void setLimits(int maxAttributes, int maxTextureSize, int maxTextureUnits, int maxSamplesAllowed)
    {
        _maxAttributes = maxAttributes;
        _maxTextureSize = maxTextureSize;
        _maxTextureUnits = maxTextureUnits;
        _maxSamplesAllowed = maxSamplesAllowed;
    }

    std::string vendor = "Fake vendor";
    std::string renderer = "Fake GPU";
    std::string version = "Fake family";
    std::string extensions;
    // Bit n answers feature question n.
    unsigned supportedFeatures = 0;
};

class FakeNeighbourServices : public engine::NeighbourServices
{
public:
    explicit FakeNeighbourServices(std::vector<std::string>* journal) : _journal(journal)
    {
        _previous = engine::NeighbourServices::setInstance(this);
    }
    ~FakeNeighbourServices() override { engine::NeighbourServices::setInstance(_previous); }

    engine::TextureCache* newTextureCache() override
    {
        textureCache = new FakeTextureCache(_journal);
        return textureCache;
    }
    engine::backend::DeviceInfo* getDeviceInfo() override { return &deviceInfo; }
    void removeUnusedSpriteFrames() override { note("services.removeUnusedSpriteFrames"); }
    void destroySpriteFrameCache() override { note("services.destroySpriteFrameCache"); }
    engine::ActionManager* newActionManager() override { return new FakeActionManager(_journal); }
    void destroyAnimationCache() override { note("services.destroyAnimationCache"); }
    engine::LabelAtlas* createLabelAtlas() override
    {
        auto* label = new FakeLabelAtlas("label" + std::to_string(labels.size()), _journal);
        label->autorelease();
        labels.push_back(label);
        return label;
    }
    void purgeFontFNTCache() override { note("services.purgeFontFNTCache"); }
    void purgeFontAtlasCache() override { note("services.purgeFontAtlasCache"); }
    void shutdownFreeType() override { note("services.shutdownFreeType"); }
    void setApplicationAnimationInterval(float seconds) override { applicationIntervals.push_back(seconds); }

    // The latest of each kind handed out; labels in order of creation.
    FakeTextureCache* textureCache = nullptr;
    std::vector<FakeLabelAtlas*> labels;
    FakeDeviceInfo deviceInfo;
    std::vector<float> applicationIntervals;

private:
    void note(const std::string& entry) { _journal->push_back(entry); }

    std::vector<std::string>* _journal;
    engine::NeighbourServices* _previous = nullptr;
};

} // namespace testsupport
