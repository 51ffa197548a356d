// A GPU buffer of vertices or indices.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace engine::backend {

class Buffer : public Ref
{
public:
    // Copies size bytes to the start of the buffer.
    virtual void updateData(const void* data, uint32_t size) = 0;
    // Copies size bytes at the byte offset; offset + size must not exceed the buffer's size.
    virtual void updateSubData(const void* data, uint32_t offset, uint32_t size) = 0;
    virtual void usingDefaultStoredData(bool needDefaultStoredData) = 0;

    BufferUsage getUsage() const { return _usage; }
    BufferType getType() const { return _type; }
    uint32_t getSize() const { return _size; }

protected:
    Buffer(uint32_t size, BufferType type, BufferUsage usage) : _usage(usage), _type(type), _size(size) {}

    BufferUsage _usage;
    BufferType _type;
    uint32_t _size;
};

} // namespace engine::backend
