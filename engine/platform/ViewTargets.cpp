#include "engine/platform/ViewTargets.h"

namespace engine {

namespace {

class StoredTargets : public ViewTargets
{
public:
    void setDefaultViewport(const Viewport& viewport) override { _viewport = viewport; }
    Viewport getDefaultViewport() const override { return _viewport; }

private:
    Viewport _viewport;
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
