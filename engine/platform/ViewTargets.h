// Where the window view's viewport lands: the cameras' default viewport. (The scissor box is the renderer's.)
#pragma once

#include <cstdint>

namespace engine {

// The viewport that cameras use, in drawable pixels.
struct Viewport
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const Viewport&) const = default;
};

// The scene graph's cameras own the value; until they install a bridge of their own, the built-in one keeps it, so
// the view's conversion can be read back.
class ViewTargets
{
public:
    // The installed bridge, or the built-in one; never null.
    static ViewTargets* getInstance();
    // Installs a bridge (null goes back to the built-in one) and answers the one installed before.
    static ViewTargets* setInstance(ViewTargets* targets);

    virtual ~ViewTargets() = default;

    virtual void setDefaultViewport(const Viewport& viewport) = 0;
    virtual Viewport getDefaultViewport() const = 0;
};

} // namespace engine
