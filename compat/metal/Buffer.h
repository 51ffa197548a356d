// A buffer whose contents the CPU writes through a pointer and later draws read, like a Metal buffer in shared
// storage: writes are seen by every draw executed after them, with no call in between.
#pragma once

#include "compat/metal/GlApi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace compat::mtl {

class GlContext;

class Buffer
{
public:
    // Null (with a log line) for length 0 or when GL cannot map the storage. GL thread.
    static std::shared_ptr<Buffer> create(const std::shared_ptr<GlContext>& context, size_t length);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void* contents() const { return contents_; }
    size_t length() const { return length_; }

    GLuint glBuffer() const { return buffer_; }
    // Unique for the life of the process, unlike GL names, which are reused after deletion.
    uint64_t id() const { return id_; }

private:
    Buffer() = default;

    std::shared_ptr<GlContext> context_;
    GLuint buffer_ = 0;
    void* contents_ = nullptr;
    size_t length_ = 0;
    uint64_t id_ = 0;
};

} // namespace compat::mtl
