/*
 * Keeps the process-wide scissor bridge: a built-in one that only stores the rectangle, and an
 * installable pointer that takes precedence over it while set.
 */
#include "engine/platform/ViewTargets.h"

namespace engine {

namespace {

class StoredTargets : public ViewTargets
{
public:
    void setScissorRect(float x, float y, float width, float height) override { _scissor.setRect(x, y, width, height); }
    Rect getScissorRect() const override { return _scissor; }
    // The built-in bridge never reports scissor testing as on.
    bool getScissorTest() const override { return false; }

private:
    Rect _scissor;
};

StoredTargets s_builtIn;
ViewTargets* s_installed = nullptr;

} // namespace

ViewTargets* ViewTargets::getInstance()
{
    return s_installed != nullptr ? s_installed : &s_builtIn;
}

ViewTargets* ViewTargets::setInstance(ViewTargets* targets)
{
    ViewTargets* previous = s_installed;
    s_installed = targets;
    return previous;
}

} // namespace engine
