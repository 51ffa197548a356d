/*
 * Works out the device's family, limits and features in two steps: the constructor reads the name,
 * two support flags and the highest family number the device accepts, and init turns that number
 * into limits clamped by the device's own maxima. getVersion and checkForFeatureSupported read the
 * same stored number. With a null device it stays -1, so init gives zero limits and getVersion an
 * empty string.
 */
#include "engine/renderer/backend/metal/DeviceInfoMTL.h"

#include "compat/metal/Device.h"

#include <algorithm>
#include <array>

namespace engine::backend {

namespace {

// Numbers 0 to 15 are exactly the ones that index the 16-name table in getVersion; -1 and
// everything else fall outside.
bool isIOS(int featureSet)
{
    return featureSet >= 0 && featureSet <= 15;
}

bool isMacOS(int featureSet)
{
    return featureSet >= 10000 && featureSet <= 10005;
}

// Metal's own limit on the largest texture edge of each family.
int familyTextureSize(int featureSet)
{
    if (isMacOS(featureSet)) {
        return 16384;
    }
    switch (featureSet) {
    case 0:
    case 1:
        return 4096;
    case 2:
    case 3:
    case 5:
    case 6:
    case 8:
    case 9:
    case 12:
    case 13:
        return 8192;
    case 4:
    case 7:
    case 10:
    case 11:
    case 14:
    case 15:
        return 16384;
    // Unknown numbers, -1 included, give 0, and init's std::min then keeps that 0.
    default:
        return 0;
    }
}

} // namespace

DeviceInfoMTL::DeviceInfoMTL(std::shared_ptr<compat::mtl::Device> device) : _device(std::move(device))
{
    if (_device == nullptr) {
        return;
    }
    _deviceName = _device->name();
    _isDepth24Stencil8PixelFormatSupported = _device->isDepth24Stencil8PixelFormatSupported();
    _hasBCTextures = _device->supportsBCTextureCompression();
    // Tried from highest to lowest, so the first accepted number is the highest the device
    // supports; with none accepted, _featureSet stays -1.
    for (int candidate : {10005, 10004, 10003, 10002, 10001, 10000}) {
        if (_device->supportsFeatureSet(static_cast<compat::mtl::FeatureSet>(candidate))) {
            _featureSet = candidate;
            break;
        }
    }
}

bool DeviceInfoMTL::init()
{
    const bool known = isIOS(_featureSet) || isMacOS(_featureSet);
    _maxAttributes = known ? 31 : 0;
    _maxSamplesAllowed = known ? 16 : 0;
    // For example, family 10002 gives 128 units here and a 16384 edge below, before the device
    // clamp.
    _maxTextureUnits = isIOS(_featureSet) ? 31 : isMacOS(_featureSet) ? 128 : 0;
    _maxTextureSize = familyTextureSize(_featureSet);
    // The family's limits, lowered to what the GL driver underneath can do.
    if (_device != nullptr) {
        _maxAttributes = std::min(_maxAttributes, _device->maxVertexAttributes());
        _maxSamplesAllowed = std::min(_maxSamplesAllowed, _device->maxSamples());
        _maxTextureUnits = std::min(_maxTextureUnits, _device->maxTexturesPerStage());
        _maxTextureSize = std::min(_maxTextureSize, _device->maxTextureSize());
    }
    // Never fails, so DeviceMTL::create always keeps this info object.
    return true;
}

std::string DeviceInfoMTL::getVersion() const
{
    static constexpr std::array<const char*, 16> kIOS = {
        "iOS_GPUFamily1_v1", "iOS_GPUFamily2_v1", "iOS_GPUFamily1_v2", "iOS_GPUFamily2_v2",
        "iOS_GPUFamily3_v1", "iOS_GPUFamily1_v3", "iOS_GPUFamily2_v3", "iOS_GPUFamily3_v2",
        "iOS_GPUFamily1_v4", "iOS_GPUFamily2_v4", "iOS_GPUFamily3_v3", "iOS_GPUFamily4_v1",
        "iOS_GPUFamily1_v5", "iOS_GPUFamily2_v5", "iOS_GPUFamily3_v4", "iOS_GPUFamily4_v2"};
    static constexpr std::array<const char*, 6> kMacOS = {"macOS_GPUFamily1_v1",         "macOS_GPUFamily1_v2",
                                                          "macOS_ReadWriteTextureTier2", "macOS_GPUFamily1_v3",
                                                          "macOS_GPUFamily1_v4",         "macOS_GPUFamily2_v1"};
    if (isIOS(_featureSet)) {
        return kIOS[static_cast<size_t>(_featureSet)];
    }
    if (isMacOS(_featureSet)) {
        // Offset by 10000, so 10003 reads index 3, "macOS_GPUFamily1_v3".
        return kMacOS[static_cast<size_t>(_featureSet - 10000)];
    }
    return {};
}

bool DeviceInfoMTL::checkForFeatureSupported(FeatureType feature) const
{
    // Switches on the integer value so that the raw value 10 can sit beside the named enumerators.
    switch (static_cast<int>(feature)) {
    case static_cast<int>(FeatureType::ETC1):
    case static_cast<int>(FeatureType::PVRTC):
        return isIOS(_featureSet);
    case static_cast<int>(FeatureType::S3TC):
        // Only where the GL driver can store the blocks.
        return isMacOS(_featureSet) && _hasBCTextures;
    case static_cast<int>(FeatureType::BGRA8888):
        return true;
    case static_cast<int>(FeatureType::OES_PACKED_DEPTH_STENCIL):
        return _isDepth24Stencil8PixelFormatSupported;
    // Value 10 holds only for the family numbers listed; all others give false, including every
    // number from 10000 up.
    case 10:
        switch (_featureSet) {
        case 1:
        case 3:
        case 4:
        case 6:
        case 7:
        case 9:
        case 10:
        case 11:
        case 13:
        case 14:
        case 15:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace engine::backend
