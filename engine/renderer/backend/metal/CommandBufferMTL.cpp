#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/metal/BufferMTL.h"
#include "engine/renderer/backend/metal/DepthStencilStateMTL.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"
#include "engine/renderer/backend/metal/RenderPipelineMTL.h"
#include "engine/renderer/backend/metal/TextureMTL.h"
#include "engine/renderer/backend/metal/UtilsMTL.h"

#include "compat/metal/Buffer.h"
#include "compat/metal/CommandBuffer.h"
#include "compat/metal/CommandQueue.h"
#include "compat/metal/MetalLayer.h"
#include "compat/metal/RenderCommandEncoder.h"
#include "compat/metal/RenderPassDescriptor.h"
#include "compat/metal/SurfaceSnapshot.h"
#include "compat/metal/Texture.h"

#include <algorithm>
#include <cstring>

namespace engine::backend {

namespace mtl = compat::mtl;

namespace {

mtl::PrimitiveType toMTLPrimitive(PrimitiveType type)
{
    switch (static_cast<int>(type)) {
    case 0:
        return mtl::PrimitiveType::Point;
    case 1:
        return mtl::PrimitiveType::Line;
    case 2:
        return mtl::PrimitiveType::LineStrip;
    case 4:
        return mtl::PrimitiveType::TriangleStrip;
    default:
        return mtl::PrimitiveType::Triangle;
    }
}

// Copies a stage's uniform slots into the pipeline's block of that stage; answers the bytes to send.
std::size_t fillUniformBlock(const std::vector<ProgramState::UniformBuffer>& slots, std::vector<uint8_t>& block)
{
    std::size_t total = 0;
    for (const ProgramState::UniformBuffer& slot : slots) {
        const int location = slot.uniformInfo.location;
        if (location < 0) {
            continue;
        }
        const auto offset = static_cast<std::size_t>(location);
        if (offset < block.size()) {
            const std::size_t bytes =
                std::min({slot.data.size(), static_cast<std::size_t>(slot.uniformInfo.size), block.size() - offset});
            if (bytes != 0) {
                std::memcpy(block.data() + offset, slot.data.data(), bytes);
            }
        }
        total += slot.uniformInfo.size;
    }
    return std::min(total, block.size());
}

// What each signed call is, so that different call sequences never sign alike.
enum Operation : uint8_t {
    kBeginPass = 1,
    kPipeline,
    kViewport,
    kCullMode,
    kWinding,
    kVertexBuffer,
    kIndexBuffer,
    kDrawArrays,
    kDrawElements,
    kEndPass,
    kScissor,
    kDepthStencil,
    kVertexUniforms,
    kFragmentUniforms,
    kVertexTexture,
    kFragmentTexture,
    kBufferWrite,
};

// The command buffer recording a frame now; null between frames.
CommandBufferMTL* s_recording = nullptr;
// Something changed between frames that no signature shows.
bool s_changedBetweenFrames = true;
// Each texture whose contents changed, with the number of its last change; a bind signs it.
std::vector<std::pair<const compat::mtl::Texture*, uint64_t>> s_textureVersions;
// Textures come and go: past this many the list starts again, and the next frame is drawn whole.
constexpr std::size_t kMostTextureVersions = 512;

void bumpTextureVersion(const compat::mtl::Texture* texture)
{
    if (texture == nullptr) {
        return;
    }
    static uint64_t s_versions = 0;
    for (auto& [known, number] : s_textureVersions) {
        if (known == texture) {
            number = ++s_versions;
            return;
        }
    }
    if (s_textureVersions.size() >= kMostTextureVersions) {
        s_textureVersions.clear();
        s_changedBetweenFrames = true;
    }
    s_textureVersions.emplace_back(texture, ++s_versions);
}

} // namespace

// A buffer write held back with the frame's GPU work. While the frame is recorded its bytes are the slice of the
// frame's signature that signed them (no copy per write: a frame's vertices would be copied twice); a write still
// waiting when the held work is let go copies them, since the signature moves on.
struct CommandBufferMTL::HeldWrite
{
    std::shared_ptr<mtl::Buffer> buffer;
    uint32_t offset = 0;
    uint32_t size = 0;
    const std::vector<uint8_t>* source = nullptr;
    std::size_t at = 0;
    std::vector<uint8_t> owned;
    bool applied = false;

    void apply()
    {
        if (!applied) {
            applied = true;
            const uint8_t* bytes = source != nullptr ? source->data() + at : owned.data();
            std::memcpy(static_cast<uint8_t*>(buffer->contents()) + offset, bytes, size);
        }
    }

    void keepBytes()
    {
        if (!applied && source != nullptr) {
            owned.assign(source->data() + at, source->data() + at + size);
            source = nullptr;
        }
    }
};

void FrameSemaphore::wait()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _count > 0; });
    --_count;
}

void FrameSemaphore::signal()
{
    {
        std::lock_guard lock(_mutex);
        ++_count;
    }
    _changed.notify_one();
}

int FrameSemaphore::available() const
{
    std::lock_guard lock(_mutex);
    return _count;
}

CommandBufferMTL::CommandBufferMTL(DeviceMTL* device)
    : _mtlCommandQueue(device->getMTLCommandQueue()),
      _frameBoundarySemaphore(std::make_shared<FrameSemaphore>(kMaxFramesInFlight))
{
}

CommandBufferMTL::~CommandBufferMTL()
{
    if (_renderPipelineMTL != nullptr) {
        _renderPipelineMTL->release();
    }
    if (_programState != nullptr) {
        _programState->release();
    }
    for (const auto& write : _heldWrites) {
        write->apply();
    }
    if (s_recording == this) {
        s_recording = nullptr;
    }
    _frameBoundarySemaphore->signal();
}

void CommandBufferMTL::contentWillChange()
{
    CommandBufferMTL* recording = s_recording;
    if (recording == nullptr) {
        s_changedBetweenFrames = true;
        return;
    }
    recording->_mustDraw = true;
    // A change after the first draw leaves the draws before it with the old contents: the signature alone no
    // longer says what the frame shows.
    if (recording->_drawsRecorded != 0) {
        recording->_signatureValid = false;
    }
    recording->runHeldWork();
}

void CommandBufferMTL::contentWillChange(const mtl::Texture* texture)
{
    bumpTextureVersion(texture);
    CommandBufferMTL* recording = s_recording;
    if (recording == nullptr || texture == nullptr || !recording->_holding ||
        std::find(recording->_boundWhileHolding.begin(), recording->_boundWhileHolding.end(), texture) !=
            recording->_boundWhileHolding.end()) {
        contentWillChange();
        return;
    }
    static uint64_t s_changes = 0;
    auto changed = std::find_if(recording->_changedTextures.begin(), recording->_changedTextures.end(),
                                [texture](const auto& entry) { return entry.first == texture; });
    if (changed == recording->_changedTextures.end()) {
        recording->_changedTextures.emplace_back(texture, ++s_changes);
    } else {
        changed->second = ++s_changes;
    }
}

bool CommandBufferMTL::writeBuffer(uint64_t bufferId, const std::shared_ptr<mtl::Buffer>& buffer, uint32_t offset,
                                   const void* data, uint32_t size)
{
    CommandBufferMTL* recording = s_recording;
    if (recording == nullptr) {
        s_changedBetweenFrames = true;
        return false;
    }
    recording->signOperation(kBufferWrite);
    const std::size_t begin = recording->_signature.size();
    recording->signValue(bufferId);
    recording->signValue(offset);
    recording->signValue(size);
    recording->sign(data, size);
    recording->recordWrite(bufferId, begin);
    if (!recording->_holding) {
        return false;
    }
    auto write = std::make_shared<HeldWrite>();
    write->buffer = buffer;
    write->offset = offset;
    write->size = size;
    if (recording->_signatureValid && recording->_signature.size() >= size) {
        // Still holding: the bytes just signed match the frame on screen and end the signature.
        write->source = &recording->_signature;
        write->at = recording->_signature.size() - size;
    } else {
        write->owned.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    recording->_mtlCommandBuffer->run([write] { write->apply(); });
    recording->_heldWrites.push_back(std::move(write));
    return true;
}

void CommandBufferMTL::sign(const void* bytes, std::size_t size)
{
    if (!_signatureValid || size == 0) {
        return;
    }
    const std::size_t at = _signature.size();
    const auto* first = static_cast<const uint8_t*>(bytes);
    if (_matching) {
        if (_startSnapshot != nullptr && at == _startSignature.size() && !_startReplaced &&
            _mtlCommandBuffer->recordedDraws() == _startDraws) {
            // Everything so far matched the presented frame, whose start the snapshot shows.
            _startReplaced = _mtlCommandBuffer->replaceRecordedDrawing(_startSnapshot);
        }
        // The first byte that differs from the frame on screen decides: this frame is drawn.
        if (at + size > _presentedSignature.size() || std::memcmp(_presentedSignature.data() + at, first, size) != 0) {
            stopMatching(at);
        }
    }
    _signature.insert(_signature.end(), first, first + size);
}

void CommandBufferMTL::stopMatching(std::size_t at)
{
    _matching = false;
    _heldThrough = at;
    // Where it differs is known only at its end: the work stays held while it may be drawn only there.
    _limiting = _damageLimitEnabled && _presentedPictureValid && _drawsWithoutDepthStencil && !_mustDraw;
    if (!_limiting) {
        runHeldWork();
    }
    differedAt(at);
}

void CommandBufferMTL::FrameRecord::clear()
{
    passes.clear();
    draws.clear();
    writes.clear();
    writesByBuffer.clear();
}

CommandBufferMTL::BufferTrack& CommandBufferMTL::track(uint64_t buffer)
{
    for (BufferTrack& entry : _bufferTracks) {
        if (entry.buffer == buffer) {
            return entry;
        }
    }
    return _bufferTracks.emplace_back(BufferTrack{buffer});
}

uint32_t CommandBufferMTL::presentedWrites(uint64_t buffer) const
{
    const auto& byBuffer = _presentedRecord.writesByBuffer;
    const auto first = std::lower_bound(byBuffer.begin(), byBuffer.end(), std::pair<uint64_t, uint32_t>{buffer, 0});
    auto last = first;
    while (last != byBuffer.end() && last->first == buffer) {
        ++last;
    }
    return static_cast<uint32_t>(last - first);
}

bool CommandBufferMTL::sameBytes(std::size_t begin, std::size_t end, std::size_t presentedBegin,
                                 std::size_t presentedEnd) const
{
    return end - begin == presentedEnd - presentedBegin && end <= _signature.size() &&
           presentedEnd <= _presentedSignature.size() &&
           std::memcmp(_signature.data() + begin, _presentedSignature.data() + presentedBegin, end - begin) == 0;
}

void CommandBufferMTL::recordPass(std::size_t begin, bool opened)
{
    if (!_signatureValid) {
        return;
    }
    _record.passes.push_back(PassRecord{begin, _signature.size(), opened});
    const std::size_t index = _record.passes.size() - 1;
    if (_limiting && (index >= _presentedRecord.passes.size() ||
                      !sameBytes(begin, _signature.size(), _presentedRecord.passes[index].begin,
                                 _presentedRecord.passes[index].end))) {
        _aligning = true;
    }
}

void CommandBufferMTL::recordWrite(uint64_t buffer, std::size_t begin)
{
    if (!_signatureValid) {
        return;
    }
    _record.writes.push_back(WriteRecord{buffer, begin, _signature.size()});
    BufferTrack& entry = track(buffer);
    const uint32_t nth = entry.writes++;
    if (!_limiting || entry.firstDifferent != UINT32_MAX) {
        return; // while the frame matches, so does every write; otherwise no draw is compared
    }
    const auto& byBuffer = _presentedRecord.writesByBuffer;
    const auto first = std::lower_bound(byBuffer.begin(), byBuffer.end(), std::pair<uint64_t, uint32_t>{buffer, 0});
    const auto index = static_cast<std::size_t>(first - byBuffer.begin()) + nth;
    bool same = false;
    if (index < byBuffer.size() && byBuffer[index].first == buffer) {
        const WriteRecord& presented = _presentedRecord.writes[byBuffer[index].second];
        same = sameBytes(begin, _signature.size(), presented.begin, presented.end);
    }
    if (!same) {
        entry.firstDifferent = nth;
    }
}

bool CommandBufferMTL::readsSameBuffer(uint64_t buffer, uint32_t writes, uint32_t presentedWritesBefore)
{
    if (buffer == 0) {
        return true;
    }
    if (writes == 0) {
        // Read as the frame began, which is as the presented frame left it (a frame left out since wrote the same
        // bytes, or nothing): what the presented draw read when that frame wrote it nowhere after its draw. So the
        // frame after one that wrote new vertices draws what that one drew.
        return presentedWrites(buffer) == presentedWritesBefore;
    }
    if (writes != presentedWritesBefore) {
        return false;
    }
    // Draws read what their frame wrote: the same writes in the same order.
    return track(buffer).firstDifferent >= writes;
}

void CommandBufferMTL::recordDraw(std::size_t begin)
{
    if (_passDepthStencil) {
        // Depth and stencil outside the damage would be left as a whole frame would not leave them (their clears
        // alone run whole).
        _drawsWithoutDepthStencil = false;
        if (_limiting) {
            runHeldWork();
        }
    }
    if (!_signatureValid) {
        return;
    }
    DrawRecord draw;
    draw.state = _state;
    draw.begin = begin;
    draw.end = _signature.size();
    draw.vertexWrites = _state.vertexBuffer != 0 ? track(_state.vertexBuffer).writes : 0;
    draw.indexWrites = _state.indexBuffer != 0 ? track(_state.indexBuffer).writes : 0;
    _record.draws.push_back(draw);
    if (!_limiting || _aligning) {
        return;
    }
    const std::size_t index = _record.draws.size() - 1;
    if (index >= _presentedRecord.draws.size()) {
        _aligning = true;
        return;
    }
    const DrawRecord& presented = _presentedRecord.draws[index];
    if (draw.state == presented.state && sameBytes(draw.begin, draw.end, presented.begin, presented.end) &&
        readsSameBuffer(draw.state.vertexBuffer, draw.vertexWrites, presented.vertexWrites) &&
        readsSameBuffer(draw.state.indexBuffer, draw.indexWrites, presented.indexWrites)) {
        return;
    }
    // A draw that differs repaints where it draws now and where it drew in the presented frame. One without
    // scissor may be a draw come or gone, the draws after it in place one later or earlier.
    if (draw.state.scissorSet != 2 || presented.state.scissorSet != 2) {
        _aligning = true;
        return;
    }
    addDamage(draw.state.scissor);
    addDamage(presented.state.scissor);
}

void CommandBufferMTL::addDamage(const Box& box)
{
    if (box.width == 0 || box.height == 0) {
        return;
    }
    if (!_hasDamage) {
        _damage = box;
        _hasDamage = true;
        return;
    }
    const uint32_t x0 = std::min(_damage.x, box.x);
    const uint32_t y0 = std::min(_damage.y, box.y);
    const uint32_t x1 = std::max(_damage.x + _damage.width, box.x + box.width);
    const uint32_t y1 = std::max(_damage.y + _damage.height, box.y + box.height);
    _damage = Box{x0, y0, x1 - x0, y1 - y0};
}

bool CommandBufferMTL::alignDraws()
{
    // Clears run, and the draw state starts anew, only where a pass opens an encoder: both frames must open the
    // same ones. A draw is then known by the encoder it draws in rather than by its pass.
    auto encoders = [](const FrameRecord& frame, std::vector<uint32_t>& encoderOfPass,
                       std::vector<const PassRecord*>& opened) {
        uint32_t encoder = 0;
        for (const PassRecord& pass : frame.passes) {
            if (pass.opened) {
                ++encoder;
                opened.push_back(&pass);
            }
            encoderOfPass.push_back(encoder);
        }
    };
    std::vector<uint32_t> encoderOfPass;
    std::vector<uint32_t> presentedEncoderOfPass;
    std::vector<const PassRecord*> opened;
    std::vector<const PassRecord*> presentedOpened;
    encoders(_record, encoderOfPass, opened);
    encoders(_presentedRecord, presentedEncoderOfPass, presentedOpened);
    if (opened.size() != presentedOpened.size()) {
        return false;
    }
    for (std::size_t i = 0; i < opened.size(); ++i) {
        if (!sameBytes(opened[i]->begin, opened[i]->end, presentedOpened[i]->begin, presentedOpened[i]->end)) {
            return false;
        }
    }
    auto inEncoder = [](DrawState state, const std::vector<uint32_t>& encoderOfPass) {
        state.pass = state.pass != 0 && state.pass <= encoderOfPass.size() ? encoderOfPass[state.pass - 1] : 0;
        return state;
    };
    auto same = [&](const DrawRecord& draw, const DrawRecord& presented) {
        return inEncoder(draw.state, encoderOfPass) == inEncoder(presented.state, presentedEncoderOfPass) &&
               sameBytes(draw.begin, draw.end, presented.begin, presented.end) &&
               readsSameBuffer(draw.state.vertexBuffer, draw.vertexWrites, presented.vertexWrites) &&
               readsSameBuffer(draw.state.indexBuffer, draw.indexWrites, presented.indexWrites);
    };
    // The same draws at the start and at the end, in the same order; between them every draw of either frame
    // repaints inside its scissor.
    const auto& draws = _record.draws;
    const auto& presentedDraws = _presentedRecord.draws;
    const std::size_t shorter = std::min(draws.size(), presentedDraws.size());
    std::size_t head = 0;
    while (head < shorter && same(draws[head], presentedDraws[head])) {
        ++head;
    }
    std::size_t tail = 0;
    while (head + tail < shorter &&
           same(draws[draws.size() - 1 - tail], presentedDraws[presentedDraws.size() - 1 - tail])) {
        ++tail;
    }
    _hasDamage = false;
    _damage = Box{};
    for (const auto* frame : {&draws, &presentedDraws}) {
        for (std::size_t i = head; i + tail < frame->size(); ++i) {
            const DrawState& state = (*frame)[i].state;
            if (state.scissorSet != 2) {
                return false;
            }
            addDamage(state.scissor);
        }
    }
    return true;
}

void CommandBufferMTL::setDamageLimitEnabled(bool enabled)
{
    _damageLimitEnabled = enabled;
    if (!enabled) {
        _presentedPicture.reset();
        _presentedPictureValid = false;
    }
}

void CommandBufferMTL::differedAt(std::size_t at)
{
    _difference = Difference{true, at, _mtlCommandBuffer->recordedDraws()};
    // Only a start that the last presented frame ended at too is worth a copy: a changing scene would copy every
    // frame for nothing.
    if (!_startSnapshotsEnabled || _difference.draws == 0 || _difference != _presentedDifference ||
        (_startSnapshot != nullptr && _startSignature.size() == at)) {
        return;
    }
    if (!_mtlCommandBuffer->snapshotSurface(_startSnapshot)) {
        dropStartSnapshot();
        return;
    }
    // The window shows the start at this point only when the whole frame is drawn.
    runHeldWork();
    _startSignature.assign(_signature.begin(), _signature.begin() + static_cast<std::ptrdiff_t>(at));
    _startDraws = _difference.draws;
    ++_startSnapshots;
}

void CommandBufferMTL::dropStartSnapshot()
{
    _startSnapshot.reset();
    _startSignature.clear();
    _startDraws = 0;
}

void CommandBufferMTL::setStartSnapshotsEnabled(bool enabled)
{
    _startSnapshotsEnabled = enabled;
    if (!enabled) {
        dropStartSnapshot();
    }
}

void CommandBufferMTL::runHeldWork()
{
    if (!_holding) {
        return;
    }
    _holding = false;
    if (_matching) {
        _matching = false;
        _heldThrough = _signature.size();
    }
    _limiting = false;
    if (_mtlCommandBuffer != nullptr) {
        _mtlCommandBuffer->unhold();
    }
    // Writes that did not run with the let-go work keep their own bytes.
    for (const auto& write : _heldWrites) {
        write->keepBytes();
    }
    _heldWrites.clear();
}

void CommandBufferMTL::beginFrame()
{
    // At most three frames ahead of the GPU; a completed frame gives its count back.
    _frameBoundarySemaphore->wait();
    _mtlCommandBuffer = _mtlCommandQueue->commandBuffer();
    s_recording = this;
    _signature.clear();
    _signatureValid = true;
    _drawsRecorded = 0;
    _boundWhileHolding.clear();
    _changedTextures.clear();
    _mustDraw = s_changedBetweenFrames || !_presentedSignatureValid;
    s_changedBetweenFrames = false;
    _holding = !_mustDraw && _mtlCommandBuffer != nullptr;
    _beganHeld = _holding;
    _matching = _holding;
    _limiting = false;
    _aligning = false;
    _heldThrough = 0;
    _state = DrawState{};
    _passes = 0;
    _passDepthStencil = false;
    _drawsWithoutDepthStencil = true;
    _record.clear();
    _bufferTracks.clear();
    _hasDamage = false;
    _damage = Box{};
    _difference = Difference{};
    _startReplaced = false;
    if (_mtlCommandBuffer != nullptr) {
        if (_holding) {
            _mtlCommandBuffer->hold();
        }
        _mtlCommandBuffer->enqueue();
    }
    BufferMTL::beginFrame();
}

std::shared_ptr<mtl::RenderCommandEncoder> CommandBufferMTL::openRenderEncoder(const RenderPassDescriptor& descriptor)
{
    if (_mtlRenderEncoder != nullptr && descriptor == _prevRenderPassDescriptor) {
        return _mtlRenderEncoder;
    }
    _prevRenderPassDescriptor = descriptor;
    if (_mtlRenderEncoder != nullptr) {
        _mtlRenderEncoder->endEncoding();
        _mtlRenderEncoder.reset();
    }
    if (_mtlCommandBuffer == nullptr) {
        return nullptr;
    }

    mtl::RenderPassDescriptor pass;
    if (descriptor.needColorAttachment) {
        auto& color = pass.colorAttachments[0];
        if (descriptor.colorAttachmentsTexture != nullptr) {
            color.texture = mtlTextureOf(descriptor.colorAttachmentsTexture);
        } else if (auto drawable = DeviceMTL::getCurrentDrawable()) {
            color.texture = drawable->texture();
        }
        if (descriptor.needClearColor) {
            color.loadAction = mtl::LoadAction::Clear;
            color.clearColor = mtl::ClearColor{descriptor.clearColorValue[0], descriptor.clearColorValue[1],
                                               descriptor.clearColorValue[2], descriptor.clearColorValue[3]};
        } else {
            color.loadAction = mtl::LoadAction::Load;
        }
        color.storeAction = mtl::StoreAction::Store;
    }
    if (descriptor.depthTestEnabled || descriptor.stencilTestEnabled) {
        auto& depth = pass.depthAttachment;
        depth.texture = descriptor.depthAttachmentTexture != nullptr ? mtlTextureOf(descriptor.depthAttachmentTexture)
                                                                     : Utils::getDefaultDepthStencilTexture();
        depth.loadAction = descriptor.needClearDepth ? mtl::LoadAction::Clear : mtl::LoadAction::Load;
        depth.clearDepth = descriptor.clearDepthValue;
        depth.storeAction = mtl::StoreAction::Store;

        auto& stencil = pass.stencilAttachment;
        stencil.texture = descriptor.stencilAttachmentTexture != nullptr
                              ? mtlTextureOf(descriptor.stencilAttachmentTexture)
                              : Utils::getDefaultDepthStencilTexture();
        stencil.loadAction = descriptor.needClearStencil ? mtl::LoadAction::Clear : mtl::LoadAction::Load;
        stencil.clearStencil = static_cast<uint32_t>(descriptor.clearStencilValue);
        stencil.storeAction = mtl::StoreAction::Store;
    }

    const auto& colorTexture = pass.colorAttachments[0].texture;
    _renderTargetWidth = colorTexture != nullptr ? colorTexture->width() : 0;
    _renderTargetHeight = colorTexture != nullptr ? colorTexture->height() : 0;
    if (descriptor.needColorAttachment && colorTexture == nullptr) {
        // No drawable (a minimised window): the pass draws nothing until the window has a size again.
        return nullptr;
    }
    return _mtlCommandBuffer->renderCommandEncoderWithDescriptor(pass);
}

void CommandBufferMTL::beginRenderPass(const RenderPassDescriptor& descriptor)
{
    if (descriptor.needColorAttachment && descriptor.colorAttachmentsTexture != nullptr) {
        // Drawing into a texture changes what later frames sample.
        contentWillChange();
    }
    signOperation(kBeginPass);
    const std::size_t begin = _signature.size();
    signValue(descriptor.clearDepthValue);
    signValue(descriptor.clearStencilValue);
    sign(descriptor.clearColorValue, sizeof descriptor.clearColorValue);
    const uint8_t flags[] = {descriptor.needColorAttachment, descriptor.depthTestEnabled,
                             descriptor.stencilTestEnabled,  descriptor.needClearColor,
                             descriptor.needClearDepth,      descriptor.needClearStencil};
    sign(flags, sizeof flags);
    signValue(descriptor.depthAttachmentTexture);
    signValue(descriptor.stencilAttachmentTexture);
    const auto* previous = _mtlRenderEncoder.get();
    _mtlRenderEncoder = openRenderEncoder(descriptor);
    signValue(_renderTargetWidth);
    signValue(_renderTargetHeight);
    const bool opened = _mtlRenderEncoder == nullptr || _mtlRenderEncoder.get() != previous;
    if (opened) {
        // A new encoder starts from the defaults; the index buffer is the frame's until the pass ends.
        const uint64_t indexBuffer = _state.indexBuffer;
        _state = DrawState{};
        _state.indexBuffer = indexBuffer;
    }
    _state.pass = ++_passes;
    _passDepthStencil = descriptor.depthTestEnabled || descriptor.stencilTestEnabled;
    recordPass(begin, opened);
}

void CommandBufferMTL::setRenderPipeline(RenderPipeline* renderPipeline)
{
    if (renderPipeline != nullptr) {
        renderPipeline->retain();
    }
    if (_renderPipelineMTL != nullptr) {
        _renderPipelineMTL->release();
    }
    _renderPipelineMTL = static_cast<RenderPipelineMTL*>(renderPipeline);
    signOperation(kPipeline);
    _state.pipeline = _renderPipelineMTL != nullptr ? _renderPipelineMTL->getMTLRenderPipelineState().get() : nullptr;
    signValue(_state.pipeline);
    if (_mtlRenderEncoder != nullptr && _renderPipelineMTL != nullptr &&
        _renderPipelineMTL->getMTLRenderPipelineState() != nullptr) {
        _mtlRenderEncoder->setRenderPipelineState(_renderPipelineMTL->getMTLRenderPipelineState());
    }
}

void CommandBufferMTL::setViewport(int x, int y, unsigned int width, unsigned int height)
{
    signOperation(kViewport);
    const int64_t values[] = {x, y, width, height};
    sign(values, sizeof values);
    std::copy(std::begin(values), std::end(values), std::begin(_state.viewport));
    if (_mtlRenderEncoder == nullptr) {
        return;
    }
    // y counts up from the bottom of the target; Metal's origin is its top-left corner.
    mtl::Viewport viewport;
    viewport.originX = x;
    viewport.originY = static_cast<double>(_renderTargetHeight) - y - height;
    viewport.width = width;
    viewport.height = height;
    viewport.znear = -1.0;
    viewport.zfar = 1.0;
    _mtlRenderEncoder->setViewport(viewport);
}

void CommandBufferMTL::setCullMode(CullMode mode)
{
    signOperation(kCullMode);
    signValue(mode);
    _state.cullMode = static_cast<uint32_t>(mode);
    if (_mtlRenderEncoder == nullptr) {
        return;
    }
    _mtlRenderEncoder->setCullMode(mode == CullMode::BACK    ? mtl::CullMode::Back
                                   : mode == CullMode::FRONT ? mtl::CullMode::Front
                                                             : mtl::CullMode::None);
}

void CommandBufferMTL::setWinding(Winding winding)
{
    signOperation(kWinding);
    signValue(winding);
    _state.winding = static_cast<uint32_t>(winding);
    if (_mtlRenderEncoder == nullptr) {
        return;
    }
    _mtlRenderEncoder->setFrontFacingWinding(static_cast<int>(winding) != 0 ? mtl::Winding::CounterClockwise
                                                                            : mtl::Winding::Clockwise);
}

void CommandBufferMTL::setVertexBuffer(unsigned int, Buffer* buffer)
{
    signOperation(kVertexBuffer);
    _state.vertexBuffer = buffer != nullptr ? static_cast<BufferMTL*>(buffer)->getId() : 0;
    signValue(_state.vertexBuffer);
    if (_mtlRenderEncoder == nullptr || buffer == nullptr) {
        return;
    }
    _mtlRenderEncoder->setVertexBuffer(static_cast<BufferMTL*>(buffer)->getMTLBuffer(), 0, 0);
}

void CommandBufferMTL::setProgramState(ProgramState* programState)
{
    if (programState != nullptr) {
        programState->retain();
    }
    if (_programState != nullptr) {
        _programState->release();
    }
    _programState = programState;
}

void CommandBufferMTL::setIndexBuffer(Buffer* buffer)
{
    if (buffer == nullptr) {
        return;
    }
    _mtlIndexBuffer = static_cast<BufferMTL*>(buffer)->getMTLBuffer();
    signOperation(kIndexBuffer);
    _state.indexBuffer = static_cast<BufferMTL*>(buffer)->getId();
    signValue(_state.indexBuffer);
}

void CommandBufferMTL::drawArrays(PrimitiveType primitiveType, unsigned int start, unsigned int count)
{
    const std::size_t begin = _signature.size();
    signOperation(kDrawArrays);
    signValue(primitiveType);
    signValue(start);
    signValue(count);
    ++_drawsRecorded;
    if (_mtlRenderEncoder != nullptr) {
        prepareDrawing();
        _mtlRenderEncoder->drawPrimitives(toMTLPrimitive(primitiveType), start, count);
    }
    recordDraw(begin);
}

void CommandBufferMTL::drawElements(PrimitiveType primitiveType, IndexFormat indexType, unsigned int count,
                                    unsigned int offset)
{
    const std::size_t begin = _signature.size();
    signOperation(kDrawElements);
    signValue(primitiveType);
    signValue(indexType);
    signValue(count);
    signValue(offset);
    ++_drawsRecorded;
    if (_mtlRenderEncoder != nullptr) {
        prepareDrawing();
        _mtlRenderEncoder->drawIndexedPrimitives(
            toMTLPrimitive(primitiveType), count,
            static_cast<int>(indexType) == 0 ? mtl::IndexType::UInt16 : mtl::IndexType::UInt32, _mtlIndexBuffer,
            offset);
    }
    recordDraw(begin);
}

void CommandBufferMTL::endRenderPass()
{
    signOperation(kEndPass);
    _mtlIndexBuffer.reset();
    _state.indexBuffer = 0;
    if (_programState != nullptr) {
        _programState->release();
        _programState = nullptr;
    }
}

void CommandBufferMTL::endFrame()
{
    if (_mtlRenderEncoder != nullptr) {
        _mtlRenderEncoder->endEncoding();
        _mtlRenderEncoder.reset();
    }
    s_recording = nullptr;
    if (_mtlCommandBuffer == nullptr) {
        // beginFrame got no command buffer; give its count back so the loop never waits for it.
        _frameBoundarySemaphore->signal();
        DeviceMTL::resetCurrentDrawable();
        _presentedSignatureValid = false;
        _presentedDifference = Difference{};
        _presentedPictureValid = false;
        dropStartSnapshot();
        return;
    }
    // Held to its end while it may be drawn only where it differs, with no draw that differs or came or went: it
    // differs from the presented frame only where no pixel does (a write the presented frame made before its draws,
    // a texture changed in a frame before), so the window already shows it too. It writes nothing and changes no
    // texture, so frames after it find every buffer and texture as the presented frame left them.
    const bool drawsTheSame = _limiting && !_mustDraw && _captureCallbacks.empty() && _signatureValid && !_aligning &&
                              !_hasDamage && _heldWrites.empty() && _changedTextures.empty() &&
                              _record.draws.size() == _presentedRecord.draws.size() &&
                              _record.passes.size() == _presentedRecord.passes.size();
    if (drawsTheSame || (_matching && !_mustDraw && _captureCallbacks.empty() && _signatureValid &&
                         _signature.size() == _presentedSignature.size())) {
        // Every byte matched on the way: the window already shows this frame.
        for (const auto& write : _heldWrites) {
            write->apply();
        }
        _heldWrites.clear();
        _mtlCommandBuffer->discardRecorded();
        _holding = false;
        _mtlCommandBuffer->addCompletedHandler([semaphore = _frameBoundarySemaphore] { semaphore->signal(); });
        _mtlCommandBuffer->commit();
        _mtlCommandBuffer.reset();
        DeviceMTL::resetCurrentDrawable();
        ++_skippedFrames;
        return;
    }
    auto drawable = DeviceMTL::getCurrentDrawable();
    _drawableTexture = drawable != nullptr ? drawable->texture() : nullptr;
    // Every draw compared equal or scissored: the frame is drawn only inside the damage.
    const bool matched = _limiting && !_mustDraw && _signatureValid && drawable != nullptr &&
                         ((!_aligning && _record.draws.size() == _presentedRecord.draws.size() &&
                           _record.passes.size() == _presentedRecord.passes.size()) ||
                          alignDraws());
    const mtl::ScissorRect damage{_damage.x, _damage.y, _damage.width, _damage.height};
    const bool limited = matched && _mtlCommandBuffer->limitDrawing(damage, _presentedPicture);
    runHeldWork();
    _presentedPictureValid = _damageLimitEnabled && _mtlCommandBuffer->keepSurface(_drawableTexture, _presentedPicture,
                                                                                   limited ? &damage : nullptr);
    if (drawable != nullptr) {
        _mtlCommandBuffer->presentDrawable(drawable);
    }
    encodeCaptures(_drawableTexture);
    _mtlCommandBuffer->addCompletedHandler([semaphore = _frameBoundarySemaphore] { semaphore->signal(); });
    _mtlCommandBuffer->commit();
    _mtlCommandBuffer.reset();
    DeviceMTL::resetCurrentDrawable();
    // Only a frame that reached the window can stand for what the window shows.
    _presentedSignature.swap(_signature);
    _changedTextures.clear();
    _presentedSignatureValid = _signatureValid && drawable != nullptr;
    _presentedRecord.clear();
    if (_presentedSignatureValid) {
        std::swap(_presentedRecord, _record);
        auto& byBuffer = _presentedRecord.writesByBuffer;
        for (std::size_t i = 0; i < _presentedRecord.writes.size(); ++i) {
            byBuffer.emplace_back(_presentedRecord.writes[i].buffer, static_cast<uint32_t>(i));
        }
        std::sort(byBuffer.begin(), byBuffer.end());
    }
    if (limited) {
        ++_damageLimited;
    }
    const bool heldOnScreen = _presentedSignatureValid && _beganHeld;
    _presentedDifference = heldOnScreen ? _difference : Difference{};
    // A frame drawn whatever its signature may show another start under the same calls (a texture changed): only
    // a frame held through the start shows that it is still the snapshot's.
    if (!heldOnScreen || _heldThrough < _startSignature.size()) {
        dropStartSnapshot();
    }
    if (_startReplaced) {
        ++_reusedStarts;
    }
}

void CommandBufferMTL::encodeCaptures(const std::shared_ptr<mtl::Texture>& drawableTexture)
{
    if (_captureCallbacks.empty() || drawableTexture == nullptr) {
        return; // without a drawable the captures wait for a frame that has one
    }
    // The copy is encoded here, on the main thread, as the frame ends; the handler only reads the bytes, swaps
    // them to RGBA and calls back.
    auto copy = Utils::encodeTextureCopy(*_mtlCommandBuffer, drawableTexture);
    if (copy == nullptr) {
        return;
    }
    _mtlCommandBuffer->addCompletedHandler(
        [copy, callbacks = std::move(_captureCallbacks), layer = DeviceMTL::getCAMetalLayer()] {
            for (const auto& callback : callbacks) {
                Utils::readTextureCopy(*copy, 0, 0, copy->width(), copy->height(),
                                       [&callback](const unsigned char* pixels, std::size_t width, std::size_t height) {
                                           callback(pixels, static_cast<int>(width), static_cast<int>(height));
                                       });
            }
            if (layer != nullptr) {
                layer->setFramebufferOnly(true);
            }
        });
    _captureCallbacks.clear();
}

void CommandBufferMTL::setScissorRect(bool isEnabled, float x, float y, float width, float height)
{
    signOperation(kScissor);
    signValue(isEnabled);
    const float values[] = {x, y, width, height};
    sign(values, sizeof values);
    const Box box = isEnabled ? scissorBox(x, y, width, height) : Box{0, 0, _renderTargetWidth, _renderTargetHeight};
    _state.scissorSet = isEnabled ? 2 : 1;
    _state.scissor = isEnabled ? box : Box{};
    if (_mtlRenderEncoder == nullptr) {
        return;
    }
    _mtlRenderEncoder->setScissorRect(mtl::ScissorRect{box.x, box.y, box.width, box.height});
}

CommandBufferMTL::Box CommandBufferMTL::scissorBox(float x, float y, float width, float height) const
{
    const auto targetWidth = static_cast<float>(_renderTargetWidth);
    const auto targetHeight = static_cast<float>(_renderTargetHeight);
    Box rect;
    auto clamp = [](float& origin, float& size, float limit) {
        if (origin < 0) {
            // The part before the target's edge is cut off, not moved inside.
            size += origin;
            origin = 0;
        } else if (origin >= limit) {
            origin = limit;
            size = 0;
        }
        size = std::max(size, 0.0f);
        if (origin + size > limit) {
            size = limit - origin;
        }
    };
    clamp(x, width, targetWidth);
    clamp(y, height, targetHeight);
    rect.x = static_cast<uint32_t>(x);
    rect.y = static_cast<uint32_t>(targetHeight - height - y);
    rect.width = static_cast<uint32_t>(width);
    rect.height = static_cast<uint32_t>(height);
    return rect;
}

void CommandBufferMTL::setDepthStencilState(DepthStencilState* depthStencilState)
{
    // The first value says whether there is a state; the rest are signed and kept for the draw records.
    std::fill(std::begin(_depthStencilValues), std::end(_depthStencilValues), 0u);
    if (depthStencilState != nullptr) {
        const DepthStencilDescriptor& d = depthStencilState->getDepthStencilInfo();
        const uint32_t values[] = {1u,
                                   static_cast<uint32_t>(d.depthCompareFunction),
                                   d.depthWriteEnabled,
                                   d.depthTestEnabled,
                                   d.stencilTestEnabled,
                                   static_cast<uint32_t>(d.backFaceStencil.stencilFailureOperation),
                                   static_cast<uint32_t>(d.backFaceStencil.depthFailureOperation),
                                   static_cast<uint32_t>(d.backFaceStencil.depthStencilPassOperation),
                                   static_cast<uint32_t>(d.backFaceStencil.stencilCompareFunction),
                                   d.backFaceStencil.readMask,
                                   d.backFaceStencil.writeMask,
                                   static_cast<uint32_t>(d.frontFaceStencil.stencilFailureOperation),
                                   static_cast<uint32_t>(d.frontFaceStencil.depthFailureOperation),
                                   static_cast<uint32_t>(d.frontFaceStencil.depthStencilPassOperation),
                                   static_cast<uint32_t>(d.frontFaceStencil.stencilCompareFunction),
                                   d.frontFaceStencil.readMask,
                                   d.frontFaceStencil.writeMask};
        std::copy(std::begin(values), std::end(values), std::begin(_depthStencilValues));
    }
    signOperation(kDepthStencil);
    signValue(depthStencilState != nullptr);
    if (depthStencilState != nullptr) {
        sign(_depthStencilValues + 1, sizeof _depthStencilValues - sizeof _depthStencilValues[0]);
    }
    _mtlDepthStencilState = depthStencilState != nullptr
                                ? static_cast<DepthStencilStateMTL*>(depthStencilState)->getMTLDepthStencilState()
                                : nullptr;
}

void CommandBufferMTL::captureScreen(CaptureCallback callback)
{
    if (callback != nullptr) {
        _captureCallbacks.push_back(std::move(callback));
    }
}

bool CommandBufferMTL::getDrawableTarget(uint32_t* width, uint32_t* height, PixelFormat* format)
{
    // Taking the drawable now is what the next pass into it would do.
    const auto drawable = DeviceMTL::getCurrentDrawable();
    const auto texture = drawable != nullptr ? drawable->texture() : nullptr;
    if (texture == nullptr) {
        return false;
    }
    *width = static_cast<uint32_t>(texture->width());
    *height = static_cast<uint32_t>(texture->height());
    switch (texture->pixelFormat()) {
    case mtl::PixelFormat::BGRA8Unorm:
        *format = PixelFormat::BGRA8888;
        break;
    case mtl::PixelFormat::RGBA8Unorm:
        *format = PixelFormat::RGBA8888;
        break;
    default:
        *format = PixelFormat::NONE;
        break;
    }
    return true;
}

void CommandBufferMTL::prepareDrawing()
{
    uploadUniforms();
    bindTextures();
    signValue(_mtlDepthStencilState != nullptr ? _stencilReferenceValueFront : 0u);
    signValue(_mtlDepthStencilState != nullptr ? _stencilReferenceValueBack : 0u);
    if (_mtlDepthStencilState != nullptr) {
        // The encoder keeps the last one it was given.
        std::copy(std::begin(_depthStencilValues), std::end(_depthStencilValues), std::begin(_state.depthStencil));
        _mtlRenderEncoder->setDepthStencilState(_mtlDepthStencilState);
        _mtlRenderEncoder->setStencilReferenceValues(_stencilReferenceValueFront, _stencilReferenceValueBack);
    }
}

void CommandBufferMTL::uploadUniforms()
{
    if (_programState == nullptr) {
        return;
    }
    for (const auto& entry : _programState->getUniformCallbacks()) {
        entry.second(_programState, entry.first);
    }
    if (_renderPipelineMTL == nullptr) {
        return;
    }
    if (const auto& block = _renderPipelineMTL->getVertexUniformBlock()) {
        const std::size_t length = fillUniformBlock(_programState->getVertexUniformBuffers(), *block);
        signOperation(kVertexUniforms);
        sign(block->data(), length);
        _mtlRenderEncoder->setVertexBytes(block->data(), length, 1);
    }
    if (const auto& block = _renderPipelineMTL->getFragmentUniformBlock()) {
        const std::size_t length = fillUniformBlock(_programState->getFragmentUniformBuffers(), *block);
        signOperation(kFragmentUniforms);
        sign(block->data(), length);
        _mtlRenderEncoder->setFragmentBytes(block->data(), length, 1);
    }
}

void CommandBufferMTL::signTexture(const mtl::Texture* texture)
{
    signValue(texture);
    // The version of its contents: a bind differs from the presented frame's when the contents changed since that
    // frame bound them, in this frame or in one before (the frame after a change binds what the changed frame
    // showed).
    uint64_t version = 0;
    for (const auto& [changed, number] : s_textureVersions) {
        if (changed == texture) {
            version = number;
            break;
        }
    }
    signValue(version);
    if (_holding) {
        _boundWhileHolding.push_back(texture);
    }
}

void CommandBufferMTL::bindTextures()
{
    if (_programState == nullptr) {
        return;
    }
    for (const auto& [location, info] : _programState->getVertexTextureInfos()) {
        if (info.textures.empty() || info.textures[0] == nullptr) {
            continue;
        }
        const auto index = static_cast<uint32_t>(location);
        signOperation(kVertexTexture);
        signValue(index);
        signTexture(mtlTextureOf(info.textures[0]).get());
        signValue(mtlSamplerOf(info.textures[0]).get());
        _mtlRenderEncoder->setVertexTexture(mtlTextureOf(info.textures[0]), index);
        _mtlRenderEncoder->setVertexSamplerState(mtlSamplerOf(info.textures[0]), index);
    }
    for (const auto& [location, info] : _programState->getFragmentTextureInfos()) {
        if (info.textures.empty() || info.textures[0] == nullptr) {
            continue;
        }
        const auto index = static_cast<uint32_t>(location);
        signOperation(kFragmentTexture);
        signValue(index);
        signTexture(mtlTextureOf(info.textures[0]).get());
        signValue(mtlSamplerOf(info.textures[0]).get());
        _mtlRenderEncoder->setFragmentTexture(mtlTextureOf(info.textures[0]), index);
        _mtlRenderEncoder->setFragmentSamplerState(mtlSamplerOf(info.textures[0]), index);
    }
}

} // namespace engine::backend
