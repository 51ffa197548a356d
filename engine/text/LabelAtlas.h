// A label that shows text with fixed-size character cells cut from one texture, as the statistics display uses it.
#pragma once

#include "engine/scene/AtlasNode.h"

#include <string>

namespace engine {

class Texture2D;

class LabelAtlas : public AtlasNode
{
public:
    // Cells of itemWidth × itemHeight pixels hold the characters in code order from startCharMap on.
    virtual bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) = 0;
    virtual void setString(const std::string& text) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace engine
