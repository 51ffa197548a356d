// Neighbouring services that hand out recording fakes and journal every process-wide call; installed while alive.
#pragma once

#include "engine/base/NeighbourServices.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/DeviceInfo.h"

#include "support/RecordingScene.h"

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

// Every answer comes from public fields that the test sets. init always succeeds.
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
        // Shifting binds tighter than &, so feature n is supported when bit n is set. For example,
        // supportedFeatures 0b1000 supports only feature 3.
        return (supportedFeatures >> static_cast<int>(feature) & 1) != 0;
    }
    // The arguments are, in order, attributes, texture size, texture units and samples.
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
        // The instance that was installed before is kept and put back by the destructor. When
        // fakes are nested, each must therefore be destroyed in the reverse order of creation.
        _previous = engine::NeighbourServices::setInstance(this);
    }
    ~FakeNeighbourServices() override { engine::NeighbourServices::setInstance(_previous); }

    // The pointer refers to a member, so it is valid only while these services exist.
    engine::backend::DeviceInfo* getDeviceInfo() override { return &deviceInfo; }
    void removeUnusedSpriteFrames() override { note("services.removeUnusedSpriteFrames"); }
    void destroySpriteFrameCache() override { note("services.destroySpriteFrameCache"); }
    void destroyAnimationCache() override { note("services.destroyAnimationCache"); }
    void purgeFontFNTCache() override { note("services.purgeFontFNTCache"); }
    void purgeFontAtlasCache() override { note("services.purgeFontAtlasCache"); }
    void shutdownFreeType() override { note("services.shutdownFreeType"); }
    // Intervals go to their own list, in call order, not into the journal.
    void setApplicationAnimationInterval(float seconds) override { applicationIntervals.push_back(seconds); }

    FakeDeviceInfo deviceInfo;
    std::vector<float> applicationIntervals;

private:
    // Unlike the view and the renderer, this does not check for null, so the journal must be
    // non-null for the whole lifetime.
    void note(const std::string& entry) { _journal->push_back(entry); }

    std::vector<std::string>* _journal;
    engine::NeighbourServices* _previous = nullptr;
};

} // namespace testsupport
