/*
 * Keeps a retained texture, a malloc'd block of `_capacity` quads and a matching index block of
 * six 16-bit indices per quad; `_totalQuads` counts how many leading quads are in use. The
 * factories build and autorelease an atlas; `initWithFile` loads its texture through the
 * director's cache and hands it to `initWithTexture`, which allocates and zeroes both blocks and
 * fills the indices. The quad-editing methods change the quad block in place and do not check
 * indexes against `_capacity`, so callers must grow the atlas with `resizeCapacity` first; only
 * `resizeCapacity` reallocates, and it rebuilds the indices afterwards.
 */
#include "engine/renderer/TextureAtlas.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace engine {

namespace {

// A capacity whose byte size does not fit a size_t would allocate a wrapped, far too small block.
bool representable(size_t capacity)
{
    // Both blocks must fit: the index block needs 12 bytes per quad, the quad block one quad's
    // size.
    return capacity <= SIZE_MAX / (6 * sizeof(uint16_t)) && capacity <= SIZE_MAX / sizeof(V3F_C4B_T2F_Quad);
}

} // namespace

TextureAtlas* TextureAtlas::create(const std::string& file, size_t capacity)
{
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas != nullptr && atlas->initWithFile(file, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    if (atlas != nullptr) {
        // Release drops the only reference, so a failed init frees the atlas instead of leaking
        // it.
        atlas->release();
    }
    return nullptr;
}

TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, size_t capacity)
{
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas != nullptr && atlas->initWithTexture(texture, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    if (atlas != nullptr) {
        atlas->release();
    }
    return nullptr;
}

TextureAtlas::~TextureAtlas()
{
    std::free(_quads);
    std::free(_indices);
    if (_texture != nullptr) {
        _texture->release();
    }
}

bool TextureAtlas::initWithFile(const std::string& file, size_t capacity)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    Texture2D* texture = cache != nullptr ? cache->addImage(file) : nullptr;
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool TextureAtlas::initWithTexture(Texture2D* texture, size_t capacity)
{
    _capacity = capacity;
    _totalQuads = 0;
    if (texture != nullptr) {
        // Retaining before releasing the old texture keeps the object alive when the same texture
        // is passed in again.
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;

    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    // An unrepresentable capacity leaves both pointers null, so the check below fails it like an
    // allocation failure.
    if (representable(capacity)) {
        _quads = static_cast<V3F_C4B_T2F_Quad*>(std::malloc(capacity * sizeof(V3F_C4B_T2F_Quad)));
        _indices = static_cast<uint16_t*>(std::malloc(capacity * 6 * sizeof(uint16_t)));
    }
    // Capacity 0 may legitimately get null from `malloc(0)`, so it is not treated as a failure.
    if (capacity > 0 && (_quads == nullptr || _indices == nullptr)) {
        // An atlas without memory holds nothing: no capacity is left for callers to write into.
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        _capacity = 0;
        if (_texture != nullptr) {
            _texture->release();
            _texture = nullptr;
        }
        log("TextureAtlas::initWithTexture: no memory for %zu quads", capacity);
        return false;
    }
    if (capacity > 0) {
        std::memset(static_cast<void*>(_quads), 0, capacity * sizeof(V3F_C4B_T2F_Quad));
        std::memset(_indices, 0, capacity * 6 * sizeof(uint16_t));
    }
    // Capacity 0 makes this a no-op.
    setupIndices();
    return true;
}

std::string TextureAtlas::getDescription() const
{
    char buffer[100];
    // The quad count is cast to int to match `%d`; the formatted text stays well inside 100 bytes.
    std::snprintf(buffer, sizeof buffer, "<TextureAtlas | totalQuads = %d>", int(_totalQuads));
    return buffer;
}

void TextureAtlas::setTexture(Texture2D* texture)
{
    if (texture != nullptr) {
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
}

void TextureAtlas::setupIndices()
{
    for (size_t i = 0; i < _capacity; ++i) {
        // 16-bit indices wrap past 16384 quads, as the GPU's index type does.
        const auto base = static_cast<uint16_t>(i * 4);
        uint16_t* quad = _indices + i * 6;
        quad[0] = base;
        quad[1] = uint16_t(base + 1);
        quad[2] = uint16_t(base + 2);
        quad[3] = uint16_t(base + 3);
        quad[4] = uint16_t(base + 2);
        quad[5] = uint16_t(base + 1);
    }
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad* quad, size_t index)
{
    // Writing past the end grows the count to cover the index: with 3 quads in use, updating index
    // 5 makes 6, and quads 3 and 4 keep whatever they held.
    _totalQuads = std::max(_totalQuads, index + 1);
    _quads[index] = *quad;
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad* quad, size_t index)
{
    insertQuads(quad, index, 1);
}

void TextureAtlas::insertQuads(const V3F_C4B_T2F_Quad* quads, size_t index, size_t amount)
{
    const size_t oldTotal = _totalQuads;
    _totalQuads += amount;
    // Quads at or after `index` slide up by `amount` to open a gap: with 5 in use, inserting 2 at
    // index 1 moves quads 1..4 to 3..6, for 7 in total. Inserting at or past the end moves
    // nothing.
    if (oldTotal > index) {
        std::memmove(static_cast<void*>(_quads + index + amount), _quads + index,
                     (oldTotal - index) * sizeof(V3F_C4B_T2F_Quad));
    }
    for (size_t i = 0; i < amount; ++i) {
        _quads[index + i] = quads[i];
    }
}

void TextureAtlas::insertQuadFromIndex(size_t oldIndex, size_t newIndex)
{
    if (oldIndex == newIndex) {
        return;
    }
    const V3F_C4B_T2F_Quad moved = _quads[oldIndex];
    // Moving from 5 to 2 shifts quads 2..4 up to 3..5; moving from 2 to 5 shifts 3..5 down to
    // 2..4. The count never changes.
    if (oldIndex > newIndex) {
        std::memmove(static_cast<void*>(_quads + newIndex + 1), _quads + newIndex,
                     (oldIndex - newIndex) * sizeof(V3F_C4B_T2F_Quad));
    } else {
        std::memmove(static_cast<void*>(_quads + oldIndex), _quads + oldIndex + 1,
                     (newIndex - oldIndex) * sizeof(V3F_C4B_T2F_Quad));
    }
    _quads[newIndex] = moved;
}

void TextureAtlas::moveQuadsFromIndex(size_t oldIndex, size_t amount, size_t newIndex)
{
    if (oldIndex == newIndex || amount == 0) {
        return;
    }
    // The block is copied out first because the ranges being shifted overwrite its source.
    const std::vector<V3F_C4B_T2F_Quad> block(_quads + oldIndex, _quads + oldIndex + amount);
    if (newIndex > oldIndex) {
        // For old 1, amount 2, new 4, quads 3..5 move down to 1..3 and the block lands at 4..5, so
        // `newIndex + amount` must stay within capacity.
        std::memmove(static_cast<void*>(_quads + oldIndex), _quads + oldIndex + amount,
                     (newIndex - oldIndex) * sizeof(V3F_C4B_T2F_Quad));
    } else {
        std::memmove(static_cast<void*>(_quads + newIndex + amount), _quads + newIndex,
                     (oldIndex - newIndex) * sizeof(V3F_C4B_T2F_Quad));
    }
    std::memcpy(static_cast<void*>(_quads + newIndex), block.data(), amount * sizeof(V3F_C4B_T2F_Quad));
}

void TextureAtlas::shiftQuadsFromIndex(size_t index, size_t newIndex)
{
    // Moves every in-use quad from `index` onward to `newIndex` but leaves `_totalQuads` for the
    // caller to adjust.
    if (_totalQuads > index) {
        std::memmove(static_cast<void*>(_quads + newIndex), _quads + index,
                     (_totalQuads - index) * sizeof(V3F_C4B_T2F_Quad));
    }
}

void TextureAtlas::removeQuadAtIndex(size_t index)
{
    removeQuadsAtIndex(index, 1);
}

void TextureAtlas::removeQuadsAtIndex(size_t index, size_t amount)
{
    // When the removed range reaches the end, nothing follows it and only the count drops; `index
    // + amount` must not exceed the count or it wraps.
    if (_totalQuads > index + amount) {
        std::memmove(static_cast<void*>(_quads + index), _quads + index + amount,
                     (_totalQuads - index - amount) * sizeof(V3F_C4B_T2F_Quad));
    }
    _totalQuads -= amount;
}

void TextureAtlas::fillWithEmptyQuadsFromIndex(size_t index, size_t amount)
{
    // Zeroes the quads without touching `_totalQuads`.
    std::memset(static_cast<void*>(_quads + index), 0, amount * sizeof(V3F_C4B_T2F_Quad));
}

bool TextureAtlas::resizeCapacity(size_t capacity)
{
    if (capacity == _capacity) {
        return true;
    }
    const size_t oldCapacity = _capacity;
    // Shrinking drops quads past the new capacity.
    _totalQuads = std::min(_totalQuads, capacity);
    _capacity = capacity;

    if (capacity == 0) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        return true;
    }
    V3F_C4B_T2F_Quad* quads = nullptr;
    uint16_t* indices = nullptr;
    if (representable(capacity)) {
        // Each pointer is only replaced on success, because a failed `realloc` leaves the old
        // block allocated and it must still be freed below.
        quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, capacity * sizeof(V3F_C4B_T2F_Quad)));
        if (quads != nullptr) {
            _quads = quads;
        }
        indices = static_cast<uint16_t*>(std::realloc(_indices, capacity * 6 * sizeof(uint16_t)));
        if (indices != nullptr) {
            _indices = indices;
        }
    }
    // If either block fails, both are freed and the atlas is left empty with capacity 0 rather
    // than half-sized.
    if (quads == nullptr || indices == nullptr) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        _capacity = 0;
        _totalQuads = 0;
        return false;
    }
    if (capacity > oldCapacity) {
        // Only the newly added tail is zeroed; existing quads keep their contents.
        std::memset(static_cast<void*>(_quads + oldCapacity), 0,
                    (capacity - oldCapacity) * sizeof(V3F_C4B_T2F_Quad));
        std::memset(_indices + oldCapacity * 6, 0, (capacity - oldCapacity) * 6 * sizeof(uint16_t));
    }
    // All indices are rewritten, not just the new ones.
    setupIndices();
    return true;
}

} // namespace engine
