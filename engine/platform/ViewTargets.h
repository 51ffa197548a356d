// Where the window view's scissor lands: the renderer's scissor box.
#pragma once

#include "engine/util/Rect.h"

namespace engine {

// The renderer owns these values; until it installs a bridge of its own, the built-in one keeps them, so the view's
// conversions can be read back.
class ViewTargets
{
public:
    // The installed bridge, or the built-in one; never null.
    static ViewTargets* getInstance();
    // Installs a bridge (null goes back to the built-in one) and answers the one installed before.
    static ViewTargets* setInstance(ViewTargets* targets);

    virtual ~ViewTargets() = default;

    virtual void setScissorRect(float x, float y, float width, float height) = 0;
    virtual Rect getScissorRect() const = 0;
    virtual bool getScissorTest() const = 0;
};

} // namespace engine
