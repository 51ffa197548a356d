// A grid effect as the grid node drives it: capture before the subtree draws, the distorted mesh after it.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

class GridBase : public Ref
{
public:
    virtual bool isActive() const = 0;
    // Starts the offscreen capture.
    virtual void beforeDraw() = 0;
    // Ends the capture and draws it as the distorted mesh of the target.
    virtual void afterDraw(Node* target) = 0;
    // Switches the director to the 2D projection for the capture.
    virtual void set2DProjection() = 0;
};

} // namespace engine
