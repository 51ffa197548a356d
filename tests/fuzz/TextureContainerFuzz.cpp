// Outside data as a compressed-texture container (PVR 2/3, PKM, DDS, KTX), read on a device that the first byte
// describes: which compressed families it samples itself and which it leaves to the software decoders. Every level
// the reader hands out must lie inside the image's own bytes.
#include "engine/base/Configuration.h"
#include "engine/base/NeighbourServices.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/DeviceInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using engine::backend::FeatureType;

class FuzzDeviceInfo : public engine::backend::DeviceInfo
{
public:
    bool init() override { return true; }
    std::string getVendor() const override { return {}; }
    std::string getRenderer() const override { return {}; }
    std::string getVersion() const override { return {}; }
    std::string getExtension() const override { return {}; }
    bool checkForFeatureSupported(FeatureType feature) const override
    {
        return (features >> static_cast<int>(feature) & 1) != 0;
    }
    unsigned features = 0;
};

class FuzzServices : public engine::NeighbourServices
{
public:
    engine::backend::DeviceInfo* getDeviceInfo() override { return &info; }
    void removeUnusedSpriteFrames() override {}
    void destroySpriteFrameCache() override {}
    void destroyAnimationCache() override {}
    void purgeFontFNTCache() override {}
    void purgeFontAtlasCache() override {}
    void shutdownFreeType() override {}
    void setApplicationAnimationInterval(float) override {}
    FuzzDeviceInfo info;
};

FuzzServices s_services;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    engine::NeighbourServices::setInstance(&s_services);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t device = data[0];
    unsigned features = 0;
    const FeatureType kinds[] = {FeatureType::ETC1, FeatureType::S3TC, FeatureType::ATITC, FeatureType::PVRTC,
                                 FeatureType::BGRA8888};
    for (int i = 0; i < 5; ++i) {
        if ((device >> i & 1) != 0) {
            features |= 1u << static_cast<int>(kinds[i]);
        }
    }
    s_services.info.features = features;
    engine::Configuration::getInstance()->gatherGPUInfo();

    auto* image = new engine::Image();
    if (image->initWithImageData(data + 1, static_cast<int64_t>(size - 1))) {
        const unsigned char* bytes = image->getData();
        unsigned sum = 0;
        for (int64_t i = 0; i < image->getDataLen(); ++i) {
            sum += bytes[i];
        }
        // Each level is read whole, as an upload would.
        const engine::Texture2D::MipmapInfo* levels = image->getMipmaps();
        for (int level = 0; level < image->getNumberOfMipmaps(); ++level) {
            for (int i = 0; i < levels[level].len; ++i) {
                sum += levels[level].address[i];
            }
        }
        if (sum == 0xFFFFFFFFu) {
            std::abort();
        }
    }
    image->release();
    return 0;
}
