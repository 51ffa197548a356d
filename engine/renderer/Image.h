// A decoded image, as the director makes one from the statistics display's built-in picture.
#pragma once

#include "engine/base/Ref.h"

#include <cstddef>

namespace engine {

class Image : public Ref
{
public:
    // Detects the format by its first bytes and decodes it; false when the bytes are not an image it can read.
    virtual bool initWithImageData(const unsigned char* data, size_t length) = 0;
};

} // namespace engine
