// Commands that run a function at their place in the draw order, and the one that reads the finished frame back.
#pragma once

#include "engine/renderer/RenderCommand.h"

#include <functional>

namespace engine {

class CallbackCommand : public RenderCommand
{
public:
    CallbackCommand();

    void init(float globalZOrder);
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags);
    // Calls the function when one is set.
    void execute();

    std::function<void()> func;
};

class CaptureScreenCallbackCommand : public RenderCommand
{
public:
    CaptureScreenCallbackCommand();

    // Lets the window's drawables be read back, then stores the global order.
    void init(float globalZOrder);

    // Called on the backend's completion thread with pixels valid only during the call.
    std::function<void(const unsigned char* pixels, int width, int height)> func;
};

} // namespace engine
