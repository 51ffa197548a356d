// Triangles that the renderer batches with their neighbours of the same material, and the quad form over a shared
// index array.
#pragma once

#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/VertexTypes.h"
#include "engine/util/Color.h"

#include <cstdint>
#include <vector>

namespace engine {

class Texture2D;

namespace backend {
class Program;
class TextureBackend;
}

class TrianglesCommand : public RenderCommand
{
public:
    // Neither pointer is owned.
    struct Triangles
    {
        V3F_C4B_T2F* verts = nullptr;
        unsigned short* indices = nullptr;
        unsigned int vertCount = 0;
        unsigned int indexCount = 0;
    };

    TrianglesCommand();

    // The pipeline descriptor's program state must be set first. The index count is cut to a multiple of 3; the
    // material id is recomputed only when the program, texture or blend function changed.
    void init(float globalOrder, Texture2D* texture, const BlendFunc& blendType, const Triangles& triangles,
              const Mat4& mv, uint32_t flags);
    void init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
              const Triangles& triangles, const Mat4& mv, uint32_t flags);
    // xxHash32 of the texture, program and blend factors.
    void generateMaterialID();

    uint32_t getMaterialID() const { return _materialID; }
    backend::TextureBackend* getTexture() const { return _texture; }
    backend::Program* getProgram() const { return _program; }
    const BlendFunc& getBlendType() const { return _blendType; }
    const Triangles& getTriangles() const { return _triangles; }
    unsigned int getVertexCount() const { return _triangles.vertCount; }
    unsigned int getIndexCount() const { return _triangles.indexCount; }
    const V3F_C4B_T2F* getVertices() const { return _triangles.verts; }
    const unsigned short* getIndices() const { return _triangles.indices; }
    const Mat4& getModelView() const { return _mv; }

protected:
    uint32_t _materialID = 0;
    Triangles _triangles;
    Mat4 _mv;
    BlendFunc _blendType = BlendFunc::DISABLE;
    backend::Program* _program = nullptr;
    backend::TextureBackend* _texture = nullptr;
};

// The most quads one command draws: the shared index array holds at most 65,536 indices.
class QuadCommand : public TrianglesCommand
{
public:
    static constexpr int kMaxQuads = 65536 / 6;

    QuadCommand() = default;
    ~QuadCommand() override;
    QuadCommand(const QuadCommand&) = delete;
    QuadCommand& operator=(const QuadCommand&) = delete;

    // A count above kMaxQuads draws the first kMaxQuads quads and logs the rest as dropped.
    void init(float globalOrder, Texture2D* texture, const BlendFunc& blendType, V3F_C4B_T2F_Quad* quads,
              int quadCount, const Mat4& mv, uint32_t flags);
    void init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, int quadCount, const Mat4& mv, uint32_t flags);

    // The process-wide shared index array and its capacity in indices (-1 before the first quad command).
    static const unsigned short* getSharedIndices();
    static int getSharedIndexCapacity();
    int getKnownIndexCapacity() const { return _indexSize; }

private:
    // Returns the number of quads that fit, after growing the shared array when needed.
    int prepareIndices(int quadCount);
    void reIndex(int indicesCount);

    int _indexSize = -1;
    std::vector<unsigned short*> _ownedIndices;
};

} // namespace engine
