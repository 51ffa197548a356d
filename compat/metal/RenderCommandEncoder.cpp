/*
 * Turns each encoder call into a closure handed to the command buffer, which calls the matching
 * RenderPass method when the closure runs; the encoder keeps no rendering state of its own.
 * Objects passed by shared_ptr are copied into the closures and stay alive as long as those
 * closures do, while the pass is captured as a raw pointer. Draws go through runDraw, inline bytes
 * through runWithBytes and every other call through run.
 */
#include "compat/metal/RenderCommandEncoder.h"

#include "compat/metal/CommandBuffer.h"
#include "compat/metal/RenderPass.h"

namespace compat::mtl {

RenderCommandEncoder::RenderCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer, RenderPass* pass)
    : commandBuffer_(std::move(commandBuffer)), pass_(pass)
{
}

void RenderCommandEncoder::setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& state)
{
    // Each closure captures pass_ by value rather than this, so it still works after the encoder
    // is destroyed, as long as the pass lives.
    commandBuffer_->run([p = pass_, state] { p->setRenderPipelineState(state); });
}

void RenderCommandEncoder::setViewport(const Viewport& viewport)
{
    commandBuffer_->run([p = pass_, viewport] { p->setViewport(viewport); });
}

void RenderCommandEncoder::setCullMode(CullMode mode)
{
    commandBuffer_->run([p = pass_, mode] { p->setCullMode(mode); });
}

void RenderCommandEncoder::setFrontFacingWinding(Winding winding)
{
    commandBuffer_->run([p = pass_, winding] { p->setFrontFacingWinding(winding); });
}

void RenderCommandEncoder::setVertexBuffer(const std::shared_ptr<Buffer>& buffer, size_t offset, uint32_t index)
{
    commandBuffer_->run([p = pass_, buffer, offset, index] { p->setVertexBuffer(buffer, offset, index); });
}

void RenderCommandEncoder::setVertexBytes(const void* bytes, size_t length, uint32_t index)
{
    // runWithBytes hands the closure a pointer and size of its own, which setBytes copies into the
    // stage's slot; the closure never reads the caller's bytes.
    commandBuffer_->runWithBytes(
        bytes, length, [p = pass_, index](const uint8_t* copy, size_t size) { p->setBytes(true, copy, size, index); });
}

void RenderCommandEncoder::setFragmentBytes(const void* bytes, size_t length, uint32_t index)
{
    commandBuffer_->runWithBytes(
        bytes, length, [p = pass_, index](const uint8_t* copy, size_t size) { p->setBytes(false, copy, size, index); });
}

void RenderCommandEncoder::setVertexTexture(const std::shared_ptr<Texture>& texture, uint32_t index)
{
    commandBuffer_->run([p = pass_, texture, index] { p->setTexture(true, texture, index); });
}

void RenderCommandEncoder::setFragmentTexture(const std::shared_ptr<Texture>& texture, uint32_t index)
{
    commandBuffer_->run([p = pass_, texture, index] { p->setTexture(false, texture, index); });
}

void RenderCommandEncoder::setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, uint32_t index)
{
    commandBuffer_->run([p = pass_, sampler, index] { p->setSamplerState(true, sampler, index); });
}

void RenderCommandEncoder::setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler, uint32_t index)
{
    commandBuffer_->run([p = pass_, sampler, index] { p->setSamplerState(false, sampler, index); });
}

void RenderCommandEncoder::setDepthStencilState(const std::shared_ptr<DepthStencilState>& state)
{
    commandBuffer_->run([p = pass_, state] { p->setDepthStencilState(state); });
}

void RenderCommandEncoder::setStencilReferenceValues(uint32_t front, uint32_t back)
{
    commandBuffer_->run([p = pass_, front, back] { p->setStencilReferenceValues(front, back); });
}

void RenderCommandEncoder::setScissorRect(const ScissorRect& rect)
{
    commandBuffer_->run([p = pass_, rect] { p->setScissorRect(rect); });
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount)
{
    commandBuffer_->runDraw(
        [p = pass_, type, vertexStart, vertexCount] { p->drawPrimitives(type, vertexStart, vertexCount); });
}

void RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType,
                                                 const std::shared_ptr<Buffer>& indexBuffer, size_t indexBufferOffset)
{
    // The index buffer's shared_ptr is captured by value, keeping the buffer alive until the
    // closure runs.
    commandBuffer_->runDraw([p = pass_, type, indexCount, indexType, indexBuffer, indexBufferOffset] {
        p->drawIndexedPrimitives(type, indexCount, indexType, indexBuffer, indexBufferOffset);
    });
}

void RenderCommandEncoder::endEncoding()
{
    // ended_ makes repeat calls harmless: the command buffer hears of the end only once per
    // encoder.
    if (!ended_) {
        ended_ = true;
        commandBuffer_->encoderEnded();
    }
}

} // namespace compat::mtl
