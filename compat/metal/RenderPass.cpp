/*
 * Replays one render pass's encoded calls onto OpenGL. begin picks the target: the window's
 * default framebuffer when the colour attachment is the window surface, else a framebuffer from
 * the context. It then runs the load-action clears and resets viewport and scissor. The set
 * methods only store state, and each draw goes through prepareDraw, which checks the pass, binds
 * program, vertex array, buffers, uniforms, textures and samplers, and sets fixed-function state
 * through context_. Rectangles stay in target pixels with row 0 at the top; toGl flips them for
 * the window. On a kept window surface, known depth and stencil let begin skip repeated clears.
 */
#include "compat/metal/RenderPass.h"

#include "compat/metal/Buffer.h"
#include "compat/metal/DepthStencilState.h"
#include "compat/metal/GlFormat.h"
#include "compat/metal/GlProgram.h"
#include "compat/metal/Library.h"
#include "compat/metal/Log.h"
#include "compat/metal/SamplerState.h"
#include "compat/metal/Texture.h"

#include <algorithm>
#include <cstring>

namespace compat::mtl {

namespace {

// Triangle and any value not listed map to GL_TRIANGLES.
GLenum glPrimitive(PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::Point:
        return GL_POINTS;
    case PrimitiveType::Line:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveType::Triangle:
        break;
    }
    return GL_TRIANGLES;
}

// A null texture gives 0, GL's name for no texture.
GLuint nameOf(const std::shared_ptr<Texture>& texture)
{
    return texture != nullptr ? texture->glTexture() : 0;
}

} // namespace

void RenderPass::begin(const RenderPassDescriptor& descriptor, const ScissorRect* limit)
{
    descriptor_ = descriptor;
    const auto& color = descriptor.colorAttachments[0];
    const auto& depth = descriptor.depthAttachment;
    const auto& stencil = descriptor.stencilAttachment;
    // The target size comes from colour, else depth, else stencil; a pass with no attachment at
    // all gets 0 by 0.
    const Texture* sizing = color.texture != nullptr   ? color.texture.get()
                            : depth.texture != nullptr ? depth.texture.get()
                                                       : stencil.texture.get();
    targetWidth_ = sizing != nullptr ? sizing->width() : 0;
    targetHeight_ = sizing != nullptr ? sizing->height() : 0;
    windowSurface_ = color.texture != nullptr && color.texture->isWindowSurface();
    if (windowSurface_) {
        // The window's own depth and stencil buffers stand for the pass's depth-stencil textures.
        framebuffer_ = 0;
        hasDepth_ = depth.texture != nullptr;
        hasStencil_ = stencil.texture != nullptr;
        // Only sizes are compared: one mismatch is logged and drawing still goes into the window's
        // own buffers.
        for (const auto* attachment : {depth.texture.get(), stencil.texture.get()}) {
            if (attachment != nullptr &&
                (attachment->width() != targetWidth_ || attachment->height() != targetHeight_)) {
                logFailure("renderCommandEncoderWithDescriptor",
                           "a depth-stencil attachment's size differs from the window's; the window's own buffers "
                           "are used");
                break;
            }
        }
    } else {
        framebuffer_ = context_.framebufferFor(nameOf(color.texture), nameOf(depth.texture), nameOf(stencil.texture));
        // Returns before usable_ is set, so this begin binds no framebuffer and runs no clear.
        if (framebuffer_ == 0) {
            return; // logged by the context; the pass draws nothing
        }
    }
    usable_ = true;
    context_.bindFramebuffer(framebuffer_);
    limited_ = limit != nullptr;
    if (limited_) {
        // Clamping keeps the unsigned subtraction from wrapping; with an 800 by 600 target, a
        // limit of {700, 0, 200, 600} becomes {700, 0, 100, 600}.
        const uint32_t x = std::min(limit->x, targetWidth_);
        const uint32_t y = std::min(limit->y, targetHeight_);
        limit_ = {static_cast<GLint>(x), static_cast<GLint>(y),
                  static_cast<GLint>(std::min(limit->width, targetWidth_ - x)),
                  static_cast<GLint>(std::min(limit->height, targetHeight_ - y))};
    }

    // A load-action clear touches the whole attachment whatever the scissor and write masks say.
    const bool clearColor = color.texture != nullptr && color.loadAction == LoadAction::Clear;
    const bool clearDepth = depth.texture != nullptr && depth.loadAction == LoadAction::Clear;
    const bool clearStencil = stencil.texture != nullptr && stencil.loadAction == LoadAction::Clear;
    if (clearColor || clearDepth || clearStencil) {
        context_.prepareForClear();
    }
    if (clearColor) {
        const GLfloat rgba[4] = {
            static_cast<GLfloat>(color.clearColor.red), static_cast<GLfloat>(color.clearColor.green),
            static_cast<GLfloat>(color.clearColor.blue), static_cast<GLfloat>(color.clearColor.alpha)};
        // Only the colour clear is held to the limit; glClear obeys the scissor, so the scissor is
        // turned on for the clear and off again afterwards, with scissor_ passed back unchanged.
        if (limited_) {
            context_.setScissor(true, toGl(limit_));
        }
        glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, rgba);
        if (limited_) {
            context_.setScissor(false, scissor_);
        }
    }
    // The window's buffers keep what the last clear left while no draw writes them (a surface that is swapped may
    // lose them, so only one that keeps its picture is trusted): clearing them to the same values again changes
    // nothing.
    Texture* kept = windowSurface_ && color.texture->keepsPresentedPicture() ? color.texture.get() : nullptr;
    if (clearDepth) {
        const GLfloat value = static_cast<GLfloat>(depth.clearDepth);
        // Example: two passes in a row on a kept window surface both clear depth to 1.0; the first
        // clears and records 1.0, and the second finds 1.0 recorded and skips the GL clear.
        if (kept == nullptr || kept->knownDepth() != value) {
            glClearNamedFramebufferfv(framebuffer_, GL_DEPTH, 0, &value);
        }
        if (kept != nullptr) {
            kept->setKnownDepth(value);
        }
    }
    if (clearStencil) {
        const GLint value = static_cast<GLint>(stencil.clearStencil);
        // Compared with the unconverted clear value, the same value recorded below.
        if (kept == nullptr || kept->knownStencil() != stencil.clearStencil) {
            glClearNamedFramebufferiv(framebuffer_, GL_STENCIL, 0, &value);
        }
        if (kept != nullptr) {
            kept->setKnownStencil(stencil.clearStencil);
        }
    }

    // A new encoder starts from Metal's defaults: the whole target, no culling, no depth or stencil test.
    viewport_ = {0.0f, 0.0f, static_cast<float>(targetWidth_), static_cast<float>(targetHeight_), 0.0f, 1.0f};
    scissorEnabled_ = false;
}

// Stored as {x, y, width, height, near, far}; prepareDraw reads index 1 as y and index 3 as height
// when it flips for the window.
void RenderPass::setViewport(const Viewport& viewport)
{
    // With the upper-left clip origin, Metal's top-left viewport maps onto GL's unchanged.
    viewport_ = {static_cast<float>(viewport.originX), static_cast<float>(viewport.originY),
                 static_cast<float>(viewport.width),   static_cast<float>(viewport.height),
                 static_cast<float>(viewport.znear),   static_cast<float>(viewport.zfar)};
}

void RenderPass::setVertexBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index)
{
    // An out-of-range index is logged and the call ignored, so the slot keeps its previous buffer.
    if (index >= kMaxVertexBuffers) {
        logFailure("setVertexBuffer", "buffer index " + std::to_string(index) + " is out of range");
        return;
    }
    vertexBuffers_[index] = std::move(buffer);
    vertexOffsets_[index] = offset;
}

void RenderPass::setBytes(bool vertexStage, const void* bytes, size_t length, uint32_t index)
{
    if (index >= kBytesSlots) {
        logFailure(vertexStage ? "setVertexBytes" : "setFragmentBytes", "index is out of range");
        return;
    }
    std::vector<uint8_t>& slot = (vertexStage ? vertexStage_ : fragmentStage_).bytes[index];
    // A zero length leaves the slot empty and skips memcpy, so bytes may then be null.
    slot.resize(length);
    if (length != 0) {
        std::memcpy(slot.data(), bytes, length);
    }
}

void RenderPass::setTexture(bool vertexStage, std::shared_ptr<Texture> texture, uint32_t index)
{
    if (index >= kTextureSlots) {
        logFailure(vertexStage ? "setVertexTexture" : "setFragmentTexture", "index is out of range");
        return;
    }
    // The window surface is replaced by null, so the slot is unbound rather than left holding an
    // older texture.
    if (texture != nullptr && texture->isWindowSurface()) {
        logFailure(vertexStage ? "setVertexTexture" : "setFragmentTexture",
                   "the window surface is a render target only and cannot be sampled");
        texture = nullptr;
    }
    StageResources& stage = vertexStage ? vertexStage_ : fragmentStage_;
    stage.textures[index] = std::move(texture);
    // textureSlotsUsed only grows within the pass: setting slot 3 makes every draw rebind slots 0
    // through 3, binding name 0 for those never set.
    stage.textureSlotsUsed = std::max(stage.textureSlotsUsed, static_cast<size_t>(index) + 1);
}

void RenderPass::setSamplerState(bool vertexStage, std::shared_ptr<SamplerState> sampler, uint32_t index)
{
    if (index >= kTextureSlots) {
        logFailure(vertexStage ? "setVertexSamplerState" : "setFragmentSamplerState", "index is out of range");
        return;
    }
    StageResources& stage = vertexStage ? vertexStage_ : fragmentStage_;
    stage.samplers[index] = std::move(sampler);
    stage.textureSlotsUsed = std::max(stage.textureSlotsUsed, static_cast<size_t>(index) + 1);
}

void RenderPass::setStencilReferenceValues(uint32_t front, uint32_t back)
{
    stencilFront_ = front;
    stencilBack_ = back;
}

void RenderPass::setScissorRect(const ScissorRect& rect)
{
    // Same clamping as begin's limit: the rectangle never reaches past the target and the
    // subtraction never wraps.
    const uint32_t x = std::min(rect.x, targetWidth_);
    const uint32_t y = std::min(rect.y, targetHeight_);
    const uint32_t w = std::min(rect.width, targetWidth_ - x);
    const uint32_t h = std::min(rect.height, targetHeight_ - y);
    scissorEnabled_ = true;
    scissor_ = {static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLint>(w), static_cast<GLint>(h)};
}

void RenderPass::bindStage(bool vertexStage, StageResources& stage)
{
    const FunctionType type = vertexStage ? FunctionType::Vertex : FunctionType::Fragment;
    // Each slot's texture and sampler share one unit, chosen by textureUnit for the stage.
    for (size_t i = 0; i < stage.textureSlotsUsed; ++i) {
        const GLuint unit = textureUnit(type, static_cast<uint32_t>(i));
        context_.bindTextureUnit(unit, nameOf(stage.textures[i]));
        context_.bindSampler(unit, stage.samplers[i] != nullptr ? stage.samplers[i]->glSampler() : 0);
    }
}

bool RenderPass::prepareDraw(const char* operation)
{
    const char* why = nullptr;
    // The first failing check gives the reason; it is logged only for the first refused draw of
    // the pass, and later refusals are silent.
    if (!usable_) {
        why = "the render pass has no usable attachments";
    } else if (pipeline_ == nullptr) {
        why = "no render pipeline state is set";
    }
    RenderPipelineState* pipeline = pipeline_.get();
    if (why == nullptr) {
        for (const auto& binding : pipeline->bufferBindings()) {
            if (vertexBuffers_[binding.bufferIndex] == nullptr) {
                why = "a vertex buffer the pipeline reads is not set";
                break;
            }
        }
    }
    if (why != nullptr) {
        if (!failureLogged_) {
            logFailure(operation, std::string(why) + "; the pass's draws are skipped");
            failureLogged_ = true;
        }
        return false;
    }

    context_.bindFramebuffer(framebuffer_);
    GlProgram& program = pipeline->program();
    context_.useProgram(program.name());
    context_.bindVertexArray(pipeline->glVertexArray());
    for (const auto& binding : pipeline->bufferBindings()) {
        const Buffer& buffer = *vertexBuffers_[binding.bufferIndex];
        const size_t offset = vertexOffsets_[binding.bufferIndex];
        // boundBuffers lives on the pipeline next to its vertex array, so a buffer id and offset
        // already bound there, even by an earlier pass, are not bound again.
        auto& bound = pipeline->boundBuffers[binding.bufferIndex];
        if (bound.first != buffer.id() || bound.second != offset) {
            glVertexArrayVertexBuffer(pipeline->glVertexArray(), binding.bufferIndex, buffer.glBuffer(),
                                      static_cast<GLintptr>(offset), static_cast<GLsizei>(binding.stride));
            bound = {buffer.id(), offset};
        }
    }

    const std::pair<FunctionType, StageResources*> stages[] = {{FunctionType::Vertex, &vertexStage_},
                                                               {FunctionType::Fragment, &fragmentStage_}};
    for (const auto& [type, resources] : stages) {
        const auto& function = type == FunctionType::Vertex ? program.vertexFunction() : program.fragmentFunction();
        if (function == nullptr) {
            continue;
        }
        const FunctionInterface& interface = function->stageInterface();
        // A stage's uniform block is filled from the inline bytes at its function's uniform buffer
        // index; a function with no block, or an index past the slots, gets nothing.
        if (interface.uniformBlockSize != 0 && interface.uniformBufferIndex < kBytesSlots) {
            const std::vector<uint8_t>& bytes = resources->bytes[interface.uniformBufferIndex];
            program.applyUniforms(type, bytes.data(), bytes.size());
        }
    }
    bindStage(true, vertexStage_);
    bindStage(false, fragmentStage_);

    context_.setBlend(pipeline->blend());
    GlDepthStencilState depthStencil = depthStencil_ != nullptr ? depthStencil_->glState() : GlDepthStencilState{};
    // Reference values are written only while the stencil test is on.
    if (depthStencil.stencilTest) {
        depthStencil.front.ref = static_cast<GLint>(stencilFront_);
        depthStencil.back.ref = static_cast<GLint>(stencilBack_);
    }
    std::array<float, 6> viewport = viewport_;
    if (windowSurface_) {
        // The window's rows count from its bottom: GL's lower-left origin puts NDC y = +1 at its top, as Metal's
        // row 0, and the rectangles are mirrored to match.
        context_.setClipOrigin(GL_LOWER_LEFT);
        // Example: a 600-row window and a viewport at y 0 that is 100 rows high give a GL y of 600
        // - 0 - 100 = 500, the top 100 rows.
        viewport[1] = static_cast<float>(targetHeight_) - viewport_[1] - viewport_[3];
        // Tests the window's buffers would do but a pass without those attachments does not.
        if (!hasDepth_) {
            depthStencil.depthTest = false;
            depthStencil.depthWrite = false;
        }
        if (!hasStencil_) {
            depthStencil.stencilTest = false;
        }
        // Runs after the tests were turned off above, so only writes that will really happen make
        // the known depth or stencil unknown.
        forgetWrittenBuffers(depthStencil);
    } else {
        context_.setClipOrigin(GL_UPPER_LEFT);
    }
    context_.setDepthStencil(depthStencil);
    // CullMode::None passes 0 to setCullFace.
    context_.setCullFace(cullMode_ == CullMode::Back ? GL_BACK : cullMode_ == CullMode::Front ? GL_FRONT : 0);
    // GL decides facing in clip space whatever the clip origin, so the winding keeps Metal's sense on both targets.
    context_.setFrontFace(winding_ == Winding::Clockwise ? GL_CW : GL_CCW);
    context_.setViewport(viewport);
    // The scissor test is on when the pass set a scissor or begin was given a limit; drawScissor
    // gives their intersection.
    context_.setScissor(scissorEnabled_ || limited_, toGl(drawScissor()));
    return true;
}

void RenderPass::forgetWrittenBuffers(const GlDepthStencilState& state)
{
    // The colour attachment is the window surface here, since prepareDraw calls this only for one.
    Texture* surface = descriptor_.colorAttachments[0].texture.get();
    if (surface == nullptr) {
        return;
    }
    if (state.depthTest && state.depthWrite) {
        surface->setKnownDepth(std::nullopt);
    }
    auto writes = [](const GlStencilFace& face) {
        // A face writes stencil only when its write mask is nonzero and some operation changes the
        // value.
        return face.writeMask != 0 && (face.fail != GL_KEEP || face.depthFail != GL_KEEP || face.pass != GL_KEEP);
    };
    if (state.stencilTest && (writes(state.front) || writes(state.back))) {
        surface->setKnownStencil(std::nullopt);
    }
}

std::array<GLint, 4> RenderPass::drawScissor() const
{
    if (!limited_) {
        return scissor_;
    }
    if (!scissorEnabled_) {
        return limit_;
    }
    // Example: scissor {0, 0, 400, 300} and limit {200, 100, 400, 400} give {200, 100, 200, 200};
    // rectangles that do not overlap give zero width or height.
    const GLint x0 = std::max(scissor_[0], limit_[0]);
    const GLint y0 = std::max(scissor_[1], limit_[1]);
    const GLint x1 = std::min(scissor_[0] + scissor_[2], limit_[0] + limit_[2]);
    const GLint y1 = std::min(scissor_[1] + scissor_[3], limit_[1] + limit_[3]);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

bool RenderPass::outsideLimit() const
{
    if (!limited_) {
        return false;
    }
    const auto box = drawScissor();
    // An empty intersection makes draws return before prepareDraw, so nothing is bound and no
    // failure is logged; an empty scissor without a limit is not caught here.
    return box[2] == 0 || box[3] == 0;
}

std::array<GLint, 4> RenderPass::toGl(std::array<GLint, 4> box) const
{
    if (windowSurface_) {
        // The same mirror as the viewport: y becomes the target height less y and the height, so
        // rows counted from the top become the window's rows counted from the bottom.
        box[1] = static_cast<GLint>(targetHeight_) - box[1] - box[3];
    }
    return box;
}

void RenderPass::drawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount)
{
    // A zero count or a draw outside the limit returns before prepareDraw binds anything.
    if (vertexCount == 0 || outsideLimit() || !prepareDraw("drawPrimitives")) {
        return;
    }
    glDrawArrays(glPrimitive(type), static_cast<GLint>(vertexStart), static_cast<GLsizei>(vertexCount));
}

void RenderPass::drawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType,
                                       std::shared_ptr<Buffer> indexBuffer, size_t indexBufferOffset)
{
    if (indexCount == 0 || outsideLimit()) {
        return;
    }
    const size_t indexSize = indexType == IndexType::UInt16 ? 2 : 4;
    // Example: UInt16 indices, 6 of them at offset 4, need 4 + 12 = 16 bytes, so a 15-byte buffer
    // skips the draw; this is checked before prepareDraw binds any state.
    if (indexBuffer == nullptr || indexBufferOffset + indexCount * indexSize > indexBuffer->length()) {
        logFailure("drawIndexedPrimitives", "the indices lie outside the index buffer; the draw is skipped");
        return;
    }
    if (!prepareDraw("drawIndexedPrimitives")) {
        return;
    }
    RenderPipelineState& pipeline = *pipeline_;
    // The element buffer belongs to the pipeline's vertex array, so it is rebound only when the
    // buffer id changes.
    if (pipeline.boundIndexBuffer != indexBuffer->id()) {
        glVertexArrayElementBuffer(pipeline.glVertexArray(), indexBuffer->glBuffer());
        pipeline.boundIndexBuffer = indexBuffer->id();
    }
    indexBuffer_ = std::move(indexBuffer); // kept for the pass, as the GPU reads it when the draw executes
    // With an element buffer bound, GL reads the last argument as a byte offset into it, hence the
    // cast.
    glDrawElements(glPrimitive(type), static_cast<GLsizei>(indexCount),
                   indexType == IndexType::UInt16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(indexBufferOffset));
}

} // namespace compat::mtl
