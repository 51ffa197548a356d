// A node that draws cells of a texture atlas, as the statistics labels use it.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class AtlasNode : public Node
{
public:
    // When set, the node's size does not follow the content scale factor.
    virtual void setIgnoreContentScaleFactor(bool ignore) = 0;
};

} // namespace engine
