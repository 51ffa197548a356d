// A texture as the renderer sees it: the backend texture behind it. The texture Part's full class takes this place.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

namespace backend {
class TextureBackend;
}

class Texture2D : public Ref
{
public:
    virtual backend::TextureBackend* getBackendTexture() const = 0;
};

} // namespace engine
