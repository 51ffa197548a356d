/*
 * Turns a set of textured triangles into a render command whose material id, a hash of its
 * texture, program and blend factors, gives commands with equal state equal ids. QuadCommand
 * builds on it by drawing quads through one index array that all quad commands share. That array
 * grows when a command needs more quads than it holds, and the command that replaces it keeps the
 * old array alive until that command is destroyed, because earlier commands may still point at it.
 * Quad commands call prepareIndices first, so the triangles they pass on never index past the
 * shared array.
 */
#include "engine/renderer/TrianglesCommand.h"

#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/ProgramState.h"

#include <xxhash.h>

#include <cstring>
#include <new>

namespace engine {

TrianglesCommand::TrianglesCommand()
{
    _type = Type::TRIANGLES_COMMAND;
}

void TrianglesCommand::init(float globalOrder, Texture2D* texture, const BlendFunc& blendType,
                            const Triangles& triangles, const Mat4& mv, uint32_t flags)
{
    // A null texture passes a null backend texture.
    init(globalOrder, texture != nullptr ? texture->getBackendTexture() : nullptr, blendType, triangles, mv, flags);
}

void TrianglesCommand::init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
                            const Triangles& triangles, const Mat4& mv, uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _triangles = triangles;
    // Index counts are cut to whole triangles; for example, 8 becomes 6.
    _triangles.indexCount -= _triangles.indexCount % 3;
    _mv = mv;

    // The program comes from the pipeline descriptor's program state, so that state must be set
    // before init for its program to count.
    backend::ProgramState* programState = _pipelineDescriptor.programState;
    backend::Program* program = programState != nullptr ? programState->getProgram() : nullptr;
    // The blend descriptor is rebuilt and the id rehashed only when the program, texture or blend
    // factors change.
    if (_program != program || _texture != texture || _blendType.src != blendType.src ||
        _blendType.dst != blendType.dst) {
        _program = program;
        _texture = texture;
        _blendType = blendType;
        backend::BlendDescriptor& blend = _pipelineDescriptor.blendDescriptor;
        // The same factor pair is used for both the colour and the alpha channels.
        blend.blendEnabled = true;
        blend.sourceRGBBlendFactor = blendType.src;
        blend.sourceAlphaBlendFactor = blendType.src;
        blend.destinationRGBBlendFactor = blendType.dst;
        blend.destinationAlphaBlendFactor = blendType.dst;
        generateMaterialID();
    }
}

void TrianglesCommand::generateMaterialID()
{
    // Pointers are hashed, so equal ids mean equal texture, program and factors within one run.
    struct
    {
        void* texture;
        void* program;
        int32_t src;
        int32_t dst;
    } hashMe;
    static_assert(sizeof(hashMe) == 24);
    // Zeroing first fixes every byte of the struct even where the fields leave gaps, so equal
    // fields always hash equal; the size assertion holds with 8-byte pointers.
    std::memset(&hashMe, 0, sizeof(hashMe));
    hashMe.texture = _texture;
    hashMe.program = _program;
    hashMe.src = static_cast<int32_t>(_blendType.src);
    hashMe.dst = static_cast<int32_t>(_blendType.dst);
    _materialID = XXH32(&hashMe, sizeof(hashMe), 0);
}

// ---- Quad command ----

namespace {

// A capacity of -1 means no shared array has been made yet.
unsigned short* s_sharedIndices = nullptr;
int s_sharedIndexCapacity = -1;

constexpr int kMinSharedIndices = 2048;
constexpr int kMaxSharedIndices = 65536;

} // namespace

const unsigned short* QuadCommand::getSharedIndices()
{
    return s_sharedIndices;
}

int QuadCommand::getSharedIndexCapacity()
{
    return s_sharedIndexCapacity;
}

QuadCommand::~QuadCommand()
{
    // Frees only the arrays this command retired from shared use.
    for (unsigned short* indices : _ownedIndices) {
        delete[] indices;
    }
}

void QuadCommand::reIndex(int indicesCount)
{
    // The first request is rounded up to at least 2048 indices.
    if (s_sharedIndexCapacity == -1 && indicesCount < kMinSharedIndices) {
        indicesCount = kMinSharedIndices;
    }
    if (indicesCount > s_sharedIndexCapacity) {
        // The array grows by a quarter; for example, 3000 grows to 3750. The 64-bit product cannot
        // overflow, and the result is capped at 65536.
        int capacity = static_cast<int>(static_cast<int64_t>(indicesCount) * 5 / 4);
        if (capacity > kMaxSharedIndices) {
            capacity = kMaxSharedIndices;
        }
        auto* indices = new (std::nothrow) unsigned short[static_cast<size_t>(capacity)];
        if (indices == nullptr) {
            log("QuadCommand: no memory for %d shared indices", capacity);
            // On failure the old array and capacity stay, and prepareIndices then limits the quad
            // count to them.
            return;
        }
        // Commands made earlier may still point at the old array this frame; this one frees it when it goes.
        if (s_sharedIndices != nullptr) {
            _ownedIndices.push_back(s_sharedIndices);
        }
        s_sharedIndices = indices;
        s_sharedIndexCapacity = capacity;
        _indexSize = capacity;
    } else {
        _indexSize = indicesCount;
    }
    // The whole pattern is rewritten on each call: quad i uses vertices 4i to 4i+3 as the
    // triangles (4i, 4i+1, 4i+2) and (4i+3, 4i+2, 4i+1). At the 65536 cap that is 10922 quads,
    // with a highest vertex of 43687, which fits in 16 bits.
    const int quads = s_sharedIndexCapacity >= 6 ? s_sharedIndexCapacity / 6 : 0;
    for (int i = 0; i < quads; ++i) {
        const auto base = static_cast<unsigned short>(4 * i);
        unsigned short* quad = s_sharedIndices + 6 * i;
        quad[0] = base;
        quad[1] = static_cast<unsigned short>(base + 1);
        quad[2] = static_cast<unsigned short>(base + 2);
        quad[3] = static_cast<unsigned short>(base + 3);
        quad[4] = static_cast<unsigned short>(base + 2);
        quad[5] = static_cast<unsigned short>(base + 1);
    }
}

int QuadCommand::prepareIndices(int quadCount)
{
    if (quadCount < 0) {
        quadCount = 0;
    }
    if (quadCount > kMaxQuads) {
        log("QuadCommand::init: %d quads exceed the %d one command draws; the rest are dropped", quadCount, kMaxQuads);
        quadCount = kMaxQuads;
    }
    // _indexSize is the index count this command last ensured, so needing more than that calls
    // reIndex.
    if (quadCount * 6 > _indexSize) {
        reIndex(quadCount * 6);
    }
    // Never hand out more indices than the shared array holds.
    const int available = s_sharedIndexCapacity > 0 ? s_sharedIndexCapacity / 6 : 0;
    // With no shared array, for example after a failed first allocation left the capacity at -1,
    // this returns 0.
    return quadCount < available ? quadCount : available;
}

void QuadCommand::init(float globalOrder, Texture2D* texture, const BlendFunc& blendType, V3F_C4B_T2F_Quad* quads,
                       int quadCount, const Mat4& mv, uint32_t flags)
{
    init(globalOrder, texture != nullptr ? texture->getBackendTexture() : nullptr, blendType, quads, quadCount, mv,
         flags);
}

void QuadCommand::init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& mv, uint32_t flags)
{
    const int drawn = prepareIndices(quadCount);
    Triangles triangles;
    // The quad array is read as consecutive vertices, four per quad.
    triangles.verts = reinterpret_cast<V3F_C4B_T2F*>(quads);
    triangles.vertCount = static_cast<unsigned int>(drawn) * 4;
    // Every quad command points at this same shared array.
    triangles.indices = s_sharedIndices;
    triangles.indexCount = static_cast<unsigned int>(drawn) * 6;
    TrianglesCommand::init(globalOrder, texture, blendType, triangles, mv, flags);
}

} // namespace engine
