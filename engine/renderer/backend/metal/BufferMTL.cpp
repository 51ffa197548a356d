#include "engine/renderer/backend/metal/BufferMTL.h"

#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "engine/base/Log.h"

#include "compat/metal/Buffer.h"
#include "compat/metal/Device.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine::backend {

namespace {

// Every live dynamic buffer, in creation order.
std::vector<BufferMTL*>& dynamicBuffers()
{
    static std::vector<BufferMTL*> buffers;
    return buffers;
}

} // namespace

BufferMTL::BufferMTL(const std::shared_ptr<compat::mtl::Device>& device, uint32_t size, BufferType type,
                     BufferUsage usage)
    : Buffer(size, type, usage)
{
    static uint64_t nextId = 1;
    _id = nextId++;
    if (usage == BufferUsage::DYNAMIC) {
        // The other two copies are made when the rotation first reaches them: a buffer written in one frame only
        // (and every buffer before the first frame is shown) needs no more, and each copy is memory the driver
        // clears page by page.
        _device = device;
        _dynamicDataBuffers[0] = device->newBufferWithLength(size, 0);
        _mtlBuffer = _dynamicDataBuffers[0];
        dynamicBuffers().push_back(this);
    } else {
        _mtlBuffer = device->newBufferWithLength(size, 0);
    }
}

BufferMTL::~BufferMTL()
{
    if (_usage == BufferUsage::DYNAMIC) {
        auto& buffers = dynamicBuffers();
        buffers.erase(std::remove(buffers.begin(), buffers.end(), this), buffers.end());
    }
}

void BufferMTL::beginFrame()
{
    for (BufferMTL* buffer : dynamicBuffers()) {
        buffer->_bufferAlreadyFilled = false;
    }
}

void BufferMTL::rotate()
{
    if (_usage == BufferUsage::DYNAMIC && !_bufferAlreadyFilled) {
        _currentFrameIndex = (_currentFrameIndex + 1) % 3;
        auto& copy = _dynamicDataBuffers[static_cast<size_t>(_currentFrameIndex)];
        if (copy == nullptr) {
            if (auto device = _device.lock()) {
                copy = device->newBufferWithLength(_size, 0);
            }
        }
        _mtlBuffer = copy;
        _bufferAlreadyFilled = true;
    }
}

void BufferMTL::updateData(const void* data, uint32_t size)
{
    updateSubData(data, 0, size);
}

void BufferMTL::updateSubData(const void* data, uint32_t offset, uint32_t size)
{
    // A write past the end would overrun GPU memory other objects use.
    if (data == nullptr || static_cast<uint64_t>(offset) + size > _size) {
        log("BufferMTL::updateSubData: %u bytes at %u do not fit a buffer of %u bytes", size, offset, _size);
        return;
    }
    rotate();
    if (_mtlBuffer == nullptr || size == 0) {
        return;
    }
    // In a frame the command buffer orders the write among the frame's GPU work.
    if (!CommandBufferMTL::writeBuffer(_id, _mtlBuffer, offset, data, size)) {
        std::memcpy(static_cast<uint8_t*>(_mtlBuffer->contents()) + offset, data, size);
    }
}

} // namespace engine::backend
