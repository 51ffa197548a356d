// A copy of the window surface's picture, taken part-way through a frame and copied back in a later frame in place
// of the work that drew it (CommandBuffer::snapshotSurface, replaceRecordedDrawing), or taken at a frame's end and
// copied back under a later frame drawn only where it differs (CommandBuffer::keepSurface, limitDrawing).
//
// Both copies are plain memory copies in software GL: the texture has the window buffer's own pixel layout (an
// unsized RGBA texture given BGRA pixels), and the blits flip the rows, as window buffers are stored top row first.
// A sized texture or an unflipped blit would make each copy a textured draw, slower than drawing the picture again.
#pragma once

#include "compat/metal/GlApi.h"
#include "compat/metal/Types.h"

#include <cstdint>
#include <memory>

namespace compat::mtl {

class GlContext;
class Texture;

class SurfaceSnapshot
{
public:
    explicit SurfaceSnapshot(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}
    ~SurfaceSnapshot();
    SurfaceSnapshot(const SurfaceSnapshot&) = delete;
    SurfaceSnapshot& operator=(const SurfaceSnapshot&) = delete;

    // Copies the window's picture (the surface's buffer drawn to) into the snapshot. GL thread.
    void take(const Texture& surface);
    // Copies only the rectangle (target pixels, row 0 at the top); the whole picture when the snapshot holds none of
    // the surface's size. GL thread.
    void take(const Texture& surface, const ScissorRect& rect);
    // Copies the snapshot into the window; false (nothing copied) when it holds no picture of the surface's size.
    // GL thread.
    bool restore(const Texture& surface);
    // Copies only the rectangle (target pixels, row 0 at the top) into the window. GL thread.
    bool restore(const Texture& surface, const ScissorRect& rect);
    // Stands for the picture the window's back buffer keeps itself (a window surface that keeps its presented
    // picture): nothing is copied, and restoring it copies nothing. Taking a picture again makes it a copy. GL thread.
    void standForWindow(const Texture& surface);
    // Whether a picture of this size was taken.
    bool holds(uint32_t width, uint32_t height) const
    {
        return (texture_ != 0 || inWindow_) && width == width_ && height == height_;
    }

private:
    // Copies the rectangle between the window and the texture, rows flipped in the call so that the copy is a
    // memory copy (the texture keeps row 0 at the top, as the window buffer is stored).
    bool copy(bool intoWindow, const ScissorRect& rect);

    std::shared_ptr<GlContext> context_;
    GLuint texture_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool inWindow_ = false;
};

} // namespace compat::mtl
