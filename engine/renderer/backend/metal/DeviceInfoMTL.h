// What the Metal device reports: its name, its GPU family and the limits and features that go with it. The limits
// are the ones the GL driver underneath really has, which are lower than Metal's.
#pragma once

#include "engine/renderer/backend/DeviceInfo.h"

#include <memory>
#include <string>

namespace compat::mtl {
class Device;
}

namespace engine::backend {

class DeviceInfoMTL : public DeviceInfo
{
public:
    explicit DeviceInfoMTL(std::shared_ptr<compat::mtl::Device> device);

    bool init() override;
    std::string getVendor() const override { return {}; }
    std::string getRenderer() const override { return _deviceName; }
    std::string getVersion() const override;
    std::string getExtension() const override { return {}; }
    bool checkForFeatureSupported(FeatureType feature) const override;

    // -1 when the device supports none of the known families.
    int getFeatureSet() const { return _featureSet; }

private:
    std::shared_ptr<compat::mtl::Device> _device;
    std::string _deviceName;
    int _featureSet = -1;
    bool _isDepth24Stencil8PixelFormatSupported = false;
    bool _hasBCTextures = false;
};

} // namespace engine::backend
