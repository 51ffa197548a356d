/*
 * Drives a clipping node's stencil work through one reusable full-screen quad command.
 * onBeforeVisit takes the next layer from the shared static counter, builds that layer's bit mask
 * and queues the quad. The quad's before and after callbacks first zero (or, when inverted, set)
 * that bit everywhere, then arm the stencil write for the stencil node drawn next.
 * onAfterDrawStencil switches to testing every layer bit up to this one, and onAfterVisit restores
 * the stencil state saved in onBeforeClearLayer. Each onBeforeVisit must be paired with
 * onVisitEnded so that s_layer follows the nesting depth.
 */
#include "engine/scene/StencilStateManager.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/util/Mat4.h"

#include <new>

namespace engine {

// Shared by every instance: -1 means no clipping node is open, so the first onBeforeVisit takes
// layer 0.
int StencilStateManager::s_layer = -1;

namespace {

// The stencil buffer has 8 bits; a deeper layer has no bit of its own.
constexpr int kStencilBits = 8;

Renderer* renderer()
{
    return Director::getInstance()->getRenderer();
}

} // namespace

StencilStateManager::StencilStateManager()
{
    // Allocated without throwing; every later use of _programState checks it for null, so a failed
    // allocation only skips the attribute, uniform and release steps.
    _programState = new (std::nothrow) backend::ProgramState(shaders::positionUniformColor_vert,
                                                             shaders::positionUniformColor_frag);
    auto& pipeline = _customCommand.getPipelineDescriptor();
    pipeline.programState = _programState;
    if (_programState != nullptr && _programState->getProgram() != nullptr) {
        const auto attributes = _programState->getProgram()->getActiveAttributes();
        const auto position = attributes.find("a_position");
        if (position != attributes.end()) {
            // Two floats per vertex at offset 0, matching the stride of 2 * sizeof(float) set
            // below and the vertex buffer created with that stride.
            pipeline.vertexLayout.setAttribute("a_position", position->second.location, backend::VertexFormat::FLOAT2,
                                               0, false);
        }
        _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
        _colorUniformLocation = _programState->getUniformLocation("u_color");
    }
    pipeline.vertexLayout.setLayout(2 * sizeof(float));

    // The whole clip space, since its MVP matrix is the identity.
    const float vertices[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    // Two triangles, 0-1-2 and 0-2-3, over the corners in order bottom-left, bottom-right,
    // top-right, top-left.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    _customCommand.createVertexBuffer(2 * sizeof(float), 4, backend::BufferUsage::STATIC);
    _customCommand.updateVertexBuffer(vertices, sizeof(vertices));
    _customCommand.createIndexBuffer(backend::IndexFormat::U_SHORT, 6, backend::BufferUsage::STATIC);
    _customCommand.updateIndexBuffer(indices, sizeof(indices));
    _customCommand.setDrawType(CustomCommand::DrawType::ELEMENT);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    if (_programState != nullptr) {
        const float white[4] = {1, 1, 1, 1};
        // Set once, since nothing changes it; with the NEVER compare functions used later, no
        // fragment of the quad reaches the colour buffer anyway.
        _programState->setUniform(_colorUniformLocation, white, sizeof(white));
    }
}

StencilStateManager::~StencilStateManager()
{
    if (_programState != nullptr) {
        _programState->release();
    }
}

void StencilStateManager::onBeforeVisit(float globalZOrder)
{
    // Pre-increment: the outermost node takes layer 0, a node nested inside it layer 1, and so on.
    ++s_layer;
    if (s_layer >= kStencilBits) {
        log("StencilStateManager: clipping nested %d deep has no stencil bit of its own", s_layer + 1);
    }
    // Example: layer 2 gives mask 0b100 and _layersUpToHereMask 0b111. From layer 8 on, the bit
    // lies beyond the 8-bit buffer, and the modulo by 32 keeps the shift itself in range.
    const unsigned int mask = 1u << (static_cast<unsigned int>(s_layer) % 32u);
    _layersUpToHereMask = mask | (mask - 1u);
    // The mask is captured by value because s_layer may hold another value by the time the
    // renderer runs these callbacks.
    _customCommand.setBeforeCallback([this, mask] { onBeforeClearLayer(mask); });
    _customCommand.setAfterCallback([this, mask] { onAfterClearLayer(mask); });
    queueClearQuad(globalZOrder);
}

void StencilStateManager::onVisitEnded()
{
    // Must pair with onBeforeVisit; an unmatched call shifts every later node onto the wrong
    // layer.
    --s_layer;
}

void StencilStateManager::queueClearQuad(float globalZOrder)
{
    _customCommand.init(globalZOrder);
    renderer()->addCommand(&_customCommand);
    if (_programState != nullptr) {
        // The identity MVP keeps the quad's -1..1 corners on the clip-space edges, so the clear
        // covers the whole target.
        _programState->setUniform(_mvpMatrixLocation, Mat4::IDENTITY.m, sizeof(Mat4::IDENTITY.m));
    }
}

void StencilStateManager::onBeforeClearLayer(unsigned int mask)
{
    Renderer* r = renderer();
    // Saves the enclosing stencil state at render time so that onAfterVisit can put it back after
    // this node's children.
    _currentStencilEnabled = r->getStencilTest();
    _currentStencilWriteMask = r->getStencilWriteMask();
    _currentStencilFunc = r->getStencilCompareFunction();
    _currentStencilRef = r->getStencilReferenceValue();
    _currentStencilReadMask = r->getStencilReadMask();
    _currentStencilFail = r->getStencilFailureOperation();
    _currentStencilPassDepthFail = r->getStencilPassDepthFailureOperation();
    _currentStencilPassDepthPass = r->getStencilDepthPassOperation();

    r->setStencilTest(true);
    // Only this layer's bit is writable, so the clear leaves the bits of enclosing layers as they
    // are.
    r->setStencilWriteMask(mask);
    _currentDepthWriteMask = r->getDepthWrite();
    // Depth writes stay off until onAfterDrawStencil, so neither the quad nor the stencil node
    // changes the depth buffer.
    r->setDepthWrite(false);
    // Every fragment of the quad fails, so the layer's bit becomes 0 everywhere (1 when inverted).
    r->setStencilCompareFunction(backend::CompareFunction::NEVER, mask, mask);
    // With NEVER, the failure operation is the one applied: ZERO clears the bit, while REPLACE
    // writes the reference value, which is the mask, and so sets the bit.
    r->setStencilOperation(_inverted ? backend::StencilOperation::REPLACE : backend::StencilOperation::ZERO,
                           backend::StencilOperation::KEEP, backend::StencilOperation::KEEP);
}

void StencilStateManager::onAfterClearLayer(unsigned int mask)
{
    // The stencil node, drawn next, sets (inverted: clears) the layer's bit wherever it draws.
    Renderer* r = renderer();
    // Still NEVER, so the stencil node's fragments all take the failure operation and leave colour
    // untouched, while REPLACE writes the bit wherever it draws.
    r->setStencilCompareFunction(backend::CompareFunction::NEVER, mask, mask);
    r->setStencilOperation(_inverted ? backend::StencilOperation::ZERO : backend::StencilOperation::REPLACE,
                           backend::StencilOperation::KEEP, backend::StencilOperation::KEEP);
}

void StencilStateManager::onAfterDrawStencil()
{
    // The children draw only where every layer bit up to this one is set.
    Renderer* r = renderer();
    r->setDepthWrite(_currentDepthWriteMask);
    // The reference and read mask are both the layers mask. With layer 1, a pixel passes only when
    // bits 0 and 1 are both 1, so an inverted layer passes where the stencil node did not draw.
    r->setStencilCompareFunction(backend::CompareFunction::EQUAL, _layersUpToHereMask, _layersUpToHereMask);
    r->setStencilOperation(backend::StencilOperation::KEEP, backend::StencilOperation::KEEP,
                           backend::StencilOperation::KEEP);
}

void StencilStateManager::onAfterVisit()
{
    Renderer* r = renderer();
    // Undoes onBeforeClearLayer; the test is switched off only when it was off before, since that
    // method forced it on.
    r->setStencilCompareFunction(_currentStencilFunc, _currentStencilRef, _currentStencilReadMask);
    r->setStencilOperation(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
    r->setStencilWriteMask(_currentStencilWriteMask);
    if (!_currentStencilEnabled) {
        r->setStencilTest(false);
    }
}

} // namespace engine
