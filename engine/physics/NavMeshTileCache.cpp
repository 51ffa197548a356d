/*
 * Supplies the helpers a Detour tile cache is built with: a bump allocator, a FastLZ compressor,
 * and a mesh process that fixes polygon areas and flags and attaches off-mesh connections. The
 * allocator hands out consecutive slices of one buffer and gets space back only when reset rewinds
 * it. Compression and decompression report failure whenever FastLZ yields no bytes.
 */
#include "engine/physics/NavMeshTileCache.h"

#include "engine/physics/FastLZ.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMeshBuilder.h>

#include <algorithm>

namespace engine {

LinearAllocator::LinearAllocator(int capacity)
{
    resize(capacity);
}

LinearAllocator::~LinearAllocator()
{
    dtFree(_buffer);
}

void LinearAllocator::resize(int capacity)
{
    dtFree(_buffer);
    // A capacity of zero or less, or a failed allocation, leaves no buffer and capacity 0, so
    // every alloc returns null. The old buffer is freed first, so blocks already handed out become
    // invalid.
    _buffer = capacity > 0 ? static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(capacity), DT_ALLOC_PERM))
                           : nullptr;
    _capacity = _buffer != nullptr ? capacity : 0;
}

void LinearAllocator::reset()
{
    // Peak use is kept across resets.
    _peakUse = std::max(_peakUse, _top);
    _top = 0;
}

void* LinearAllocator::alloc(size_t size)
{
    // Comparing against the remaining space avoids overflowing top plus size. For example, with
    // capacity 1024 and top 1000, a size of 24 fits but 25 returns null.
    if (_buffer == nullptr || size > static_cast<size_t>(_capacity - _top)) {
        return nullptr;
    }
    unsigned char* block = _buffer + _top;
    _top += static_cast<int>(size);
    return block;
}

// Single blocks are never freed; space comes back only at reset.
void LinearAllocator::free(void* /*ptr*/) {}

int FastLZCompressor::maxCompressedSize(int bufferSize)
{
    // For example, 1000 bytes give a bound of 1050.
    return static_cast<int>(static_cast<double>(bufferSize) * 1.05);
}

dtStatus FastLZCompressor::compress(const unsigned char* buffer, int bufferSize, unsigned char* compressed,
                                    int maxCompressedSize, int* compressedSize)
{
    const int size = fastlz_compress(buffer, bufferSize, compressed, maxCompressedSize);
    *compressedSize = size;
    return size > 0 ? DT_SUCCESS : DT_FAILURE;
}

dtStatus FastLZCompressor::decompress(const unsigned char* compressed, int compressedSize, unsigned char* buffer,
                                      int maxBufferSize, int* bufferSize)
{
    const int size = fastlz_decompress(compressed, compressedSize, buffer, maxBufferSize);
    *bufferSize = size;
    return size > 0 ? DT_SUCCESS : DT_FAILURE;
}

void MeshProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags)
{
    for (int i = 0; i < params->polyCount; ++i) {
        // The walkable area becomes area 0, and every polygon in area 0 gets flag 1; polygons in
        // other areas keep their flags.
        if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA) {
            polyAreas[i] = 0;
        }
        if (polyAreas[i] == 0) {
            polyFlags[i] = 1;
        }
    }
    // Without geometry, the off-mesh connection fields of params are left as they are.
    if (_geometry == nullptr) {
        return;
    }
    params->offMeshConVerts = _geometry->vertices;
    params->offMeshConRad = _geometry->radii;
    params->offMeshConDir = _geometry->directions;
    params->offMeshConAreas = _geometry->areas;
    params->offMeshConFlags = _geometry->flags;
    params->offMeshConUserID = _geometry->userIds;
    params->offMeshConCount = _geometry->count;
}

} // namespace engine
