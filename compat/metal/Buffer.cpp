#include "compat/metal/Buffer.h"

#include "compat/metal/GlContext.h"
#include "compat/metal/Log.h"

#include <atomic>
#include <cstring>

namespace compat::mtl {

std::shared_ptr<Buffer> Buffer::create(const std::shared_ptr<GlContext>& context, size_t length)
{
    if (length == 0) {
        logFailure("newBufferWithLength", "a buffer needs at least one byte");
        return nullptr;
    }
    std::shared_ptr<Buffer> buffer(new Buffer());
    buffer->context_ = context;
    buffer->length_ = length;
    static std::atomic<uint64_t> nextId{1};
    buffer->id_ = nextId.fetch_add(1, std::memory_order_relaxed);
    // A persistent, coherent mapping is what shared storage is: the CPU pointer and the GPU see the same bytes.
    constexpr GLbitfield kAccess = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glCreateBuffers(1, &buffer->buffer_);
    glNamedBufferStorage(buffer->buffer_, static_cast<GLsizeiptr>(length), nullptr, kAccess);
    buffer->contents_ = glMapNamedBufferRange(buffer->buffer_, 0, static_cast<GLsizeiptr>(length), kAccess);
    if (buffer->contents_ == nullptr) {
        logFailure("newBufferWithLength", "GL could not map " + std::to_string(length) + " bytes");
        return nullptr;
    }
    std::memset(buffer->contents_, 0, length);
    return buffer;
}

Buffer::~Buffer()
{
    // Deleting the buffer also ends its mapping.
    context_->release(GlObject::Buffer, buffer_);
}

} // namespace compat::mtl
