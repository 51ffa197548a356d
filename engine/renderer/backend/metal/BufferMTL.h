// Vertex and index buffers in memory the CPU writes and the GPU reads. A dynamic buffer keeps up to three copies
// (each made when first reached) and moves to the next at its first write of a frame, so that a copy one of the two
// frames still in flight may read is never written.
#pragma once

#include "engine/renderer/backend/Buffer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace compat::mtl {
class Buffer;
class Device;
} // namespace compat::mtl

namespace engine::backend {

class BufferMTL : public Buffer
{
public:
    BufferMTL(const std::shared_ptr<compat::mtl::Device>& device, uint32_t size, BufferType type, BufferUsage usage);
    ~BufferMTL() override;

    void updateData(const void* data, uint32_t size) override;
    void updateSubData(const void* data, uint32_t offset, uint32_t size) override;
    void usingDefaultStoredData(bool) override {}

    // The copy draws read now; null when the GPU memory could not be had.
    const std::shared_ptr<compat::mtl::Buffer>& getMTLBuffer() const { return _mtlBuffer; }
    // Unique for the life of the process; the same for all three copies of a dynamic buffer.
    uint64_t getId() const { return _id; }
    // Which of the three copies is current (0 for a static buffer).
    int getCurrentFrameIndex() const { return _currentFrameIndex; }

    // Called by the command buffer at every beginFrame: the next write of each dynamic buffer rotates.
    static void beginFrame();

private:
    void rotate();

    std::shared_ptr<compat::mtl::Buffer> _mtlBuffer;
    std::array<std::shared_ptr<compat::mtl::Buffer>, 3> _dynamicDataBuffers;
    // Makes the copies not made yet (dynamic buffers only); not kept alive by its buffers.
    std::weak_ptr<compat::mtl::Device> _device;
    uint64_t _id = 0;
    int _currentFrameIndex = 0;
    bool _bufferAlreadyFilled = false;
};

} // namespace engine::backend
