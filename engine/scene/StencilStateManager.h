// The stencil work of a clipping node: one stencil bit per nesting layer, cleared over the whole target by a quad,
// set by the stencil node, tested by the children; the enclosing stencil state is saved and restored around it.
// Main thread only: the callbacks run during the renderer's render.
#pragma once

#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace engine {

namespace backend {
class ProgramState;
}

class StencilStateManager
{
public:
    StencilStateManager();
    ~StencilStateManager();
    StencilStateManager(const StencilStateManager&) = delete;
    StencilStateManager& operator=(const StencilStateManager&) = delete;

    // Takes the next stencil layer and queues the quad that clears its bit.
    void onBeforeVisit(float globalZOrder);
    // Gives the layer back once the clipping node's visit is over, so that the layer is the nesting depth.
    void onVisitEnded();
    void setAlphaThreshold(float alphaThreshold) { _alphaThreshold = alphaThreshold; }
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setInverted(bool inverted) { _inverted = inverted; }
    bool isInverted() const { return _inverted; }
    void onBeforeClearLayer(unsigned int mask);
    void onAfterClearLayer(unsigned int mask);
    void onAfterDrawStencil();
    void onAfterVisit();
    void queueClearQuad(float globalZOrder);

    // The layer the next outermost clipping node would take, minus one; -1 when none is open.
    static int getLayer() { return s_layer; }
    unsigned int getLayersUpToHereMask() const { return _layersUpToHereMask; }
    const CustomCommand& getClearQuadCommand() const { return _customCommand; }

private:
    float _alphaThreshold = 1.0f;
    bool _inverted = false;
    bool _currentStencilEnabled = false;
    unsigned int _currentStencilWriteMask = ~0u;
    backend::CompareFunction _currentStencilFunc = backend::CompareFunction::ALWAYS;
    unsigned int _currentStencilRef = 0;
    unsigned int _currentStencilReadMask = ~0u;
    backend::StencilOperation _currentStencilFail = backend::StencilOperation::KEEP;
    backend::StencilOperation _currentStencilPassDepthFail = backend::StencilOperation::KEEP;
    backend::StencilOperation _currentStencilPassDepthPass = backend::StencilOperation::KEEP;
    bool _currentDepthWriteMask = true;
    unsigned int _layersUpToHereMask = 0;
    CustomCommand _customCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _colorUniformLocation;
    backend::ProgramState* _programState = nullptr;

    static int s_layer;
};

} // namespace engine
