// The recording device of the tests, with limits large enough for the textures the fuzz targets make (sprite
// sheets, glyph pages).
#pragma once

#include "tests/support/RecordingBackend.h"

namespace fuzz {

class FuzzDeviceInfo : public testsupport::RecordingDeviceInfo
{
public:
    FuzzDeviceInfo() { _maxTextureSize = 4096; }
};

class FuzzDevice : public testsupport::RecordingDevice
{
public:
    FuzzDevice() { _deviceInfo = &info; }
    FuzzDeviceInfo info;
};

} // namespace fuzz
