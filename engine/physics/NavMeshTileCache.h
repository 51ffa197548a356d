// The three objects the Detour tile cache calls back into: its scratch allocator, its layer compressor and the
// step that finishes each rebuilt tile's polygons; and the block of off-mesh connections that step hands on.
#pragma once

#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

#include <cstdint>

namespace engine {

constexpr int MAX_OFFMESH_CONNECTIONS = 256;

// The off-mesh connections read from a geometry file, laid out as the tile builder takes them.
struct OffMeshConnectionSet
{
    float vertices[MAX_OFFMESH_CONNECTIONS * 6];
    float radii[MAX_OFFMESH_CONNECTIONS];
    unsigned char directions[MAX_OFFMESH_CONNECTIONS];
    unsigned char areas[MAX_OFFMESH_CONNECTIONS];
    unsigned short flags[MAX_OFFMESH_CONNECTIONS];
    unsigned int userIds[MAX_OFFMESH_CONNECTIONS];
    int count;
};

// A bump allocator: the tile cache resets it before each tile build, so one buffer holds a build's scratch memory.
class LinearAllocator : public dtTileCacheAlloc
{
public:
    explicit LinearAllocator(int capacity);
    ~LinearAllocator() override;

    void resize(int capacity);
    void reset() override;
    // Null when the buffer is missing or the block does not fit; no alignment is added.
    void* alloc(size_t size) override;
    // Memory comes back only with reset.
    void free(void* ptr) override;

    int getCapacity() const { return _capacity; }
    int getTop() const { return _top; }
    int getPeakUse() const { return _peakUse; }

private:
    unsigned char* _buffer = nullptr;
    int _capacity = 0;
    int _top = 0;
    int _peakUse = 0;
};

// Stores tile layers in the FastLZ block format.
class FastLZCompressor : public dtTileCacheCompressor
{
public:
    ~FastLZCompressor() override = default;

    // The integer part of bufferSize × 1.05.
    int maxCompressedSize(int bufferSize) override;
    // Fails rather than write past maxCompressedSize.
    dtStatus compress(const unsigned char* buffer, int bufferSize, unsigned char* compressed, int maxCompressedSize,
                      int* compressedSize) override;
    // Fails on a malformed block and on one that decompresses to nothing.
    dtStatus decompress(const unsigned char* compressed, int compressedSize, unsigned char* buffer, int maxBufferSize,
                        int* bufferSize) override;
};

// Gives the walkable polygons of each built tile their area and flags, and hands every tile the off-mesh
// connections.
class MeshProcess : public dtTileCacheMeshProcess
{
public:
    explicit MeshProcess(OffMeshConnectionSet* geometry) : _geometry(geometry) {}
    ~MeshProcess() override = default;

    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
    // For a geometry file read again: the block this process hands on is replaced before the old one is freed.
    void setGeometry(OffMeshConnectionSet* geometry) { _geometry = geometry; }

private:
    OffMeshConnectionSet* _geometry;
};

} // namespace engine
