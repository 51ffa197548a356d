// What the GPU is and can do, as the backend device reports it: names, limits and answers to feature questions.
#pragma once

#include "engine/renderer/backend/Types.h"

#include <string>

namespace engine::backend {

class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;

    // Fills the four limits; true on success.
    virtual bool init() = 0;

    virtual std::string getVendor() const = 0;
    // The GPU's name.
    virtual std::string getRenderer() const = 0;
    // The name of the GPU family.
    virtual std::string getVersion() const = 0;
    virtual std::string getExtension() const = 0;
    virtual bool checkForFeatureSupported(FeatureType feature) const = 0;

    int getMaxAttributes() const { return _maxAttributes; }
    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }

protected:
    // Filled when the information is initialised from the GPU.
    int _maxAttributes = 0;
    int _maxTextureSize = 0;
    int _maxTextureUnits = 0;
    int _maxSamplesAllowed = 0;
};

} // namespace engine::backend
