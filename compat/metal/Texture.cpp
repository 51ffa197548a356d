/*
 * Creates GL textures from Metal-style descriptors and moves pixels between them and client
 * memory, converting between the caller's row pitch and tightly packed rows. create validates a
 * descriptor and makes immutable storage, deferred for depth-stencil formats until glTexture is
 * first asked for. replaceRegion and getBytes both pass checkRegion before any GL call. On the GL
 * thread, reads go to the texture, or to framebuffer 0 for the window surface. Other threads read
 * the shadow copy that synchronize fills under shadowMutex_.
 */
#include "compat/metal/Texture.h"

#include "compat/metal/GlContext.h"
#include "compat/metal/GlFormat.h"
#include "compat/metal/Log.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace compat::mtl {

namespace {

// The number of levels down to 1 x 1 is the bit width of the larger side: 256 x 64 gives
// bit_width(256) = 9 levels, 256 down to 1. Zero is raised to 1, so an empty size still yields one
// level.
uint32_t fullChainLength(uint32_t width, uint32_t height)
{
    return static_cast<uint32_t>(std::bit_width(std::max(std::max(width, height), 1u)));
}

uint32_t levelSize(uint32_t size, uint32_t level)
{
    // Each level halves the size, rounding down, but never drops below one pixel: size 5 is 1 at
    // level 2 and, at level 3, the shift gives 0, raised to 1.
    return std::max(size >> level, 1u);
}

} // namespace

TextureDescriptor TextureDescriptor::texture2DDescriptor(PixelFormat format, uint32_t width, uint32_t height,
                                                         bool mipmapped)
{
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.mipmapLevelCount = mipmapped ? fullChainLength(width, height) : 1;
    return d;
}

TextureDescriptor TextureDescriptor::textureCubeDescriptor(PixelFormat format, uint32_t size, bool mipmapped)
{
    TextureDescriptor d = texture2DDescriptor(format, size, size, mipmapped);
    d.textureType = TextureType::TypeCube;
    return d;
}

std::shared_ptr<Texture> Texture::create(const std::shared_ptr<GlContext>& context, const TextureDescriptor& descriptor)
{
    // The checks run in order and only the first failure is logged. A format with nonzero
    // blockBytes is block-compressed and needs the driver's S3TC support.
    const GlFormat* format = glFormat(descriptor.pixelFormat);
    const char* why = nullptr;
    if (format == nullptr) {
        why = "the pixel format has no texture storage";
    } else if (descriptor.width == 0 || descriptor.height == 0) {
        why = "the size is empty";
    } else if (descriptor.mipmapLevelCount == 0 ||
               descriptor.mipmapLevelCount > fullChainLength(descriptor.width, descriptor.height)) {
        why = "the level count does not fit the size";
    } else if (descriptor.textureType != TextureType::Type2D && descriptor.textureType != TextureType::TypeCube) {
        why = "the texture type is neither 2D nor cube";
    } else if (descriptor.textureType == TextureType::TypeCube && descriptor.width != descriptor.height) {
        why = "cube faces must be square";
    } else if (format->blockBytes != 0 && !context->hasS3tc()) {
        why = "the OpenGL driver lacks S3TC compression";
    }
    if (why != nullptr) {
        logFailure("newTextureWithDescriptor", why);
        return nullptr;
    }

    std::shared_ptr<Texture> texture(new Texture());
    texture->context_ = context;
    texture->descriptor_ = descriptor;
    texture->format_ = format;
    // Depth-stencil textures get no storage here; glTexture allocates it on first use.
    if (!format->depthStencil) {
        texture->makeStorage();
    }
    return texture;
}

std::shared_ptr<Texture> Texture::createWindowSurface(const std::shared_ptr<GlContext>& context, uint32_t width,
                                                      uint32_t height)
{
    if (width == 0 || height == 0) {
        logFailure("createWindowSurface", "the size is empty");
        return nullptr;
    }
    std::shared_ptr<Texture> texture(new Texture());
    texture->context_ = context;
    // The window surface never gets a GL texture. texture_ stays 0, and windowSurface_ makes
    // glTexture return 0 instead of allocating. The descriptor serves only region checks and
    // reads, with a single level.
    texture->descriptor_ = TextureDescriptor::texture2DDescriptor(PixelFormat::BGRA8Unorm, width, height, false);
    texture->descriptor_.usage = TextureUsage::RenderTarget;
    texture->descriptor_.storageMode = StorageMode::Private;
    texture->format_ = glFormat(PixelFormat::BGRA8Unorm);
    texture->windowSurface_ = true;
    return texture;
}

void Texture::makeStorage() const
{
    const GLenum target = descriptor_.textureType == TextureType::TypeCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glCreateTextures(target, 1, &texture_);
    // Immutable storage allocates every level at once, so the texture is complete whichever levels get uploaded.
    glTextureStorage2D(texture_, static_cast<GLsizei>(descriptor_.mipmapLevelCount), format_->internalFormat,
                       static_cast<GLsizei>(descriptor_.width), static_cast<GLsizei>(descriptor_.height));
    // Without a sampler bound, sampling follows Metal's default sampler: nearest, clamped, first level only.
    glTextureParameteri(texture_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture_, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // An alpha-only format is stored in the red channel; the swizzle makes sampling return zero
    // colour with that value as alpha.
    if (format_->alphaOnly) {
        const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
        glTextureParameteriv(texture_, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
}

Texture::~Texture()
{
    context_->release(GlObject::Texture, texture_);
}

bool Texture::checkRegion(const char* operation, const Region& region, uint32_t level, uint32_t slice) const
{
    const char* why = nullptr;
    // The right and bottom edges are summed in 64 bits, so an origin near the uint32 limit cannot
    // wrap around and pass the bounds test.
    const uint64_t right = static_cast<uint64_t>(region.origin.x) + region.size.width;
    const uint64_t bottom = static_cast<uint64_t>(region.origin.y) + region.size.height;
    const uint32_t slices = descriptor_.textureType == TextureType::TypeCube ? 6 : 1;
    if (level >= descriptor_.mipmapLevelCount) {
        why = "the level does not exist";
    } else if (slice >= slices) {
        why = "the slice does not exist";
    } else if (region.size.width == 0 || region.size.height == 0 || region.size.depth != 1 || region.origin.z != 0) {
        why = "the region is empty or not 2D";
    } else if (right > levelSize(descriptor_.width, level) || bottom > levelSize(descriptor_.height, level)) {
        why = "the region lies outside the level";
    } else if (format_->blockBytes != 0) {
        // Compressed regions must start on a block boundary and end on one or at the level's edge,
        // since a level's last block may be partial. On a 10-pixel-wide level, x 8 to 10 passes,
        // while x 4 to 6 fails.
        const bool alignedStart = region.origin.x % 4 == 0 && region.origin.y % 4 == 0;
        const bool alignedEnd = (right % 4 == 0 || right == levelSize(descriptor_.width, level)) &&
                                (bottom % 4 == 0 || bottom == levelSize(descriptor_.height, level));
        if (!alignedStart || !alignedEnd) {
            why = "a compressed region must cover whole 4 x 4 blocks";
        }
    }
    if (why != nullptr) {
        logFailure(operation, why);
        return false;
    }
    return true;
}

bool Texture::replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
{
    return upload("replaceRegion", region, level, 0, bytes, bytesPerRow);
}

bool Texture::replaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                            size_t /*bytesPerImage: one slice at a time*/)
{
    return upload("replaceRegion", region, level, slice, bytes, bytesPerRow);
}

bool Texture::upload(const char* operation, const Region& region, uint32_t level, uint32_t slice, const void* bytes,
                     size_t bytesPerRow)
{
    if (!context_->onGlThread()) {
        logFailure(operation, "called off the thread that owns the OpenGL context");
        return false;
    }
    // Both failures return before any GL call; checkRegion logs its own reason, so only a null
    // pointer needs an extra line.
    if (bytes == nullptr || !checkRegion(operation, region, level, slice)) {
        if (bytes == nullptr) {
            logFailure(operation, "no bytes");
        }
        return false;
    }
    if (format_->depthStencil || windowSurface_) {
        logFailure(operation, windowSurface_ ? "the window surface is drawn to, never uploaded to"
                                             : "depth-stencil textures are not uploaded");
        return false;
    }
    const size_t rowBytes = packedRowBytes(*format_, region.size.width);
    if (bytesPerRow < rowBytes) {
        logFailure(operation, "bytesPerRow is shorter than a row of the region");
        return false;
    }
    const uint32_t rows = rowCount(*format_, region.size.height);
    const auto* source = static_cast<const uint8_t*>(bytes);
    const GLint x = static_cast<GLint>(region.origin.x);
    const GLint y = static_cast<GLint>(region.origin.y);
    const auto w = static_cast<GLsizei>(region.size.width);
    const auto h = static_cast<GLsizei>(region.size.height);
    const bool cube = descriptor_.textureType == TextureType::TypeCube;

    // Compressed uploads take one byte count and no row length, so padded rows are first repacked
    // tightly. For example, with rowBytes 32 and bytesPerRow 48, each row is copied 32 bytes
    // apart, dropping 16 bytes of padding.
    if (format_->blockBytes != 0) {
        std::vector<uint8_t> packed;
        if (bytesPerRow != rowBytes) {
            packed.resize(rowBytes * rows);
            for (uint32_t r = 0; r < rows; ++r) {
                std::memcpy(packed.data() + r * rowBytes, source + r * bytesPerRow, rowBytes);
            }
            source = packed.data();
        }
        const auto size = static_cast<GLsizei>(rowBytes * rows);
        if (cube) {
            glCompressedTextureSubImage3D(texture_, static_cast<GLint>(level), x, y, static_cast<GLint>(slice), w, h, 1,
                                          format_->internalFormat, size, source);
        } else {
            glCompressedTextureSubImage2D(texture_, static_cast<GLint>(level), x, y, w, h, format_->internalFormat,
                                          size, source);
        }
        return true;
    }

    std::vector<uint8_t> packed;
    // GL_UNPACK_ROW_LENGTH skips padding but counts whole pixels, so repacking is needed only when
    // the pitch is not a whole number of pixels. With 4-byte pixels, a 1000-byte pitch becomes a
    // row length of 250, while a 1002-byte pitch is repacked.
    if (bytesPerRow % format_->bytesPerPixel != 0) {
        packed.resize(rowBytes * rows);
        for (uint32_t r = 0; r < rows; ++r) {
            std::memcpy(packed.data() + r * rowBytes, source + r * bytesPerRow, rowBytes);
        }
        source = packed.data();
        bytesPerRow = rowBytes;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytesPerRow / format_->bytesPerPixel));
    if (cube) {
        glTextureSubImage3D(texture_, static_cast<GLint>(level), x, y, static_cast<GLint>(slice), w, h, 1,
                            format_->transferFormat, format_->transferType, source);
    } else {
        glTextureSubImage2D(texture_, static_cast<GLint>(level), x, y, w, h, format_->transferFormat,
                            format_->transferType, source);
    }
    // The row length is a context-wide pixel-store setting, so it is reset to 0 (rows as wide as
    // the region) before anything else uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

void Texture::readWindow(const Region& region, uint8_t* bytes, size_t bytesPerRow) const
{
    // The window's rows count from its bottom: the region's top row is the last one read.
    const size_t rowBytes = packedRowBytes(*format_, region.size.width);
    std::vector<uint8_t> packed(rowBytes * region.size.height);
    context_->bindFramebuffer(0);
    // The region's bottom edge in window rows is height - y - rows: in a 600-high window, a region
    // at y 100 that is 50 rows high starts at window row 450. The loop below writes the rows back
    // in reverse, so the output starts with the region's top row.
    glReadnPixels(static_cast<GLint>(region.origin.x),
                  static_cast<GLint>(descriptor_.height - region.origin.y - region.size.height),
                  static_cast<GLsizei>(region.size.width), static_cast<GLsizei>(region.size.height),
                  format_->transferFormat, format_->transferType, static_cast<GLsizei>(packed.size()), packed.data());
    for (uint32_t r = 0; r < region.size.height; ++r) {
        std::memcpy(bytes + r * bytesPerRow, packed.data() + (region.size.height - 1 - r) * rowBytes, rowBytes);
    }
}

bool Texture::readLevel(uint32_t level, const Region& region, uint8_t* bytes, size_t bytesPerRow) const
{
    // The window surface has no texture, so it is read from framebuffer 0. Its descriptor has one
    // level, so level is 0 whenever this branch is reached.
    if (windowSurface_) {
        readWindow(region, bytes, bytesPerRow);
        return true;
    }
    const size_t rowBytes = packedRowBytes(*format_, region.size.width);
    const uint32_t rows = rowCount(*format_, region.size.height);
    const GLint x = static_cast<GLint>(region.origin.x);
    const GLint y = static_cast<GLint>(region.origin.y);
    const auto w = static_cast<GLsizei>(region.size.width);
    const auto h = static_cast<GLsizei>(region.size.height);
    // Reading packed and spreading the rows keeps the pack state untouched and handles block rows alike.
    std::vector<uint8_t> packed(rowBytes * rows);
    const auto size = static_cast<GLsizei>(packed.size());
    if (format_->blockBytes != 0) {
        glGetCompressedTextureSubImage(glTexture(), static_cast<GLint>(level), x, y, 0, w, h, 1, size, packed.data());
    } else {
        glGetTextureSubImage(glTexture(), static_cast<GLint>(level), x, y, 0, w, h, 1, format_->transferFormat,
                             format_->transferType, size, packed.data());
    }
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(bytes + r * bytesPerRow, packed.data() + r * rowBytes, rowBytes);
    }
    return true;
}

bool Texture::getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const
{
    if (bytes == nullptr) {
        logFailure("getBytes", "no destination");
        return false;
    }
    if (!checkRegion("getBytes", region, level, 0)) {
        return false;
    }
    const size_t rowBytes = packedRowBytes(*format_, region.size.width);
    if (bytesPerRow < rowBytes) {
        logFailure("getBytes", "bytesPerRow is shorter than a row of the region");
        return false;
    }
    auto* out = static_cast<uint8_t*>(bytes);
    // GL may be called only on the GL thread; other threads read the shadow that synchronize
    // filled instead.
    if (context_->onGlThread()) {
        return readLevel(level, region, out, bytesPerRow);
    }

    std::lock_guard lock(shadowMutex_);
    if (level >= shadow_.size() || shadow_[level].empty()) {
        logFailure("getBytes", "off the OpenGL thread a texture is readable only after a blit synchronized it");
        return false;
    }
    const std::vector<uint8_t>& image = shadow_[level];
    // The shadow holds whole levels tightly packed, so the region is found by the level's full row
    // width. For a 4-byte format, level 0 of a 64-wide texture has 256-byte rows, and origin (8,
    // 2) starts at byte 2 * 256 + 8 * 4 = 544. For compressed formats, the origin is divided by 4
    // to count whole blocks.
    const size_t imageRowBytes = packedRowBytes(*format_, levelSize(descriptor_.width, level));
    const size_t pixelOrBlockBytes = format_->blockBytes != 0 ? format_->blockBytes : format_->bytesPerPixel;
    const size_t firstColumn = format_->blockBytes != 0 ? region.origin.x / 4 : region.origin.x;
    const uint32_t firstRow = format_->blockBytes != 0 ? region.origin.y / 4 : region.origin.y;
    const uint32_t rows = rowCount(*format_, region.size.height);
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(out + r * bytesPerRow,
                    image.data() + (firstRow + r) * imageRowBytes + firstColumn * pixelOrBlockBytes, rowBytes);
    }
    return true;
}

void Texture::synchronize()
{
    // Levels are read into a local vector first and moved in under the lock, so other threads
    // never wait on GL reads or see a half-filled shadow.
    std::vector<std::vector<uint8_t>> levels(descriptor_.mipmapLevelCount);
    for (uint32_t level = 0; level < descriptor_.mipmapLevelCount; ++level) {
        const uint32_t w = levelSize(descriptor_.width, level);
        const uint32_t h = levelSize(descriptor_.height, level);
        const size_t rowBytes = packedRowBytes(*format_, w);
        levels[level].resize(rowBytes * rowCount(*format_, h));
        readLevel(level, Region::make2D(0, 0, w, h), levels[level].data(), rowBytes);
    }
    std::lock_guard lock(shadowMutex_);
    shadow_ = std::move(levels);
}

} // namespace compat::mtl
