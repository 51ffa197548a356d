// Grids: what a grid node draws is captured into the grid's texture and drawn back as a mesh, whose shared vertices
// (Grid3D) or separate tiles (TiledGrid3D) the grid actions move from frame to frame. Main thread only; the
// callbacks run on the main thread while the renderer renders the frame.
#pragma once

#include "engine/base/Director.h"
#include "engine/base/Ref.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Types.h"
#include "engine/util/Color.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"
#include "engine/util/Vec3.h"

#include <cstdint>
#include <vector>

namespace engine {

class Node;
class Texture2D;

namespace backend {
class ProgramState;
}

// The four corners of one tile: bottom-left, bottom-right, top-left, top-right.
struct Quad3
{
    Vec3 bl;
    Vec3 br;
    Vec3 tl;
    Vec3 tr;
};

class GridBase : public Ref
{
public:
    // The largest vertex count of a mesh: its indices are 16 bits wide.
    static constexpr uint32_t MAX_VERTICES = 65536;

    ~GridBase() override;

    virtual void beforeBlit() {}
    virtual void afterBlit() {}
    virtual void blit() = 0;
    virtual void reuse() = 0;
    virtual void calculateVertexPoints() = 0;

    // Makes the grid's own render-target texture, as large as the window rounded up to powers of two.
    bool initWithSize(const Size& gridSize);
    bool initWithSize(const Size& gridSize, const Rect& rect);
    // Draws into the given texture.
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped);
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    // Switching the grid off puts the director's projection back.
    void setActive(bool active);
    bool isActive() const { return _active; }
    int getReuseGrid() const { return _reuseGrid; }
    void setReuseGrid(int reuseGrid) { _reuseGrid = reuseGrid; }
    const Size& getGridSize() const { return _gridSize; }
    const Vec2& getStep() const { return _step; }
    const Rect& getGridRect() const { return _gridRect; }
    // Only stores the rectangle: the vertices stay where they are.
    void setGridRect(const Rect& rect) { _gridRect = rect; }
    bool isTextureFlipped() const { return _isTextureFlipped; }
    // Recomputes the vertices when the value changes.
    void setTextureFlipped(bool flipped);
    void updateBlendState();

    // Called by the grid node around its drawing, in this order: set2DProjection, beforeDraw, the node's drawing,
    // afterDraw.
    void set2DProjection();
    void beforeDraw();
    void afterDraw(Node* target);

    Texture2D* getTexture() const { return _texture; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }

protected:
    GridBase() = default;

    // Vertices the mesh of a grid of that size needs.
    virtual uint64_t vertexCountFor(const Size& gridSize) const = 0;
    // Whole numbers of at least one in each direction, and a mesh that 16-bit indices reach; logs a refusal.
    bool checkGridSize(const char* operation, const Size& gridSize) const;
    // Interleaves the vertices with their texture coordinates into fresh buffers of the draw command and keeps the
    // vertices as the originals.
    void createBuffers();
    // Writes the current vertices and the indices into the draw command's buffers.
    void uploadMesh();
    // With a positive reuse count, the current vertices become the originals and the count goes down by one.
    void reuseVertices();
    // Texture coordinates of a point of the grid rectangle.
    void textureCoordinates(float x, float y, float* u, float* v) const;
    // Queues the mesh with the projection on top of the director's stack.
    void queueMesh();
    // Logs the first position outside the grid; later ones would repeat it every frame.
    void refusePosition(const char* operation, const Vec2& position) const;

    void onBeforeDraw(Director* director, Renderer* renderer);
    void onAfterDraw(Director* director, Renderer* renderer);

    bool _active = false;
    int _reuseGrid = 0;
    Size _gridSize;
    Texture2D* _texture = nullptr;
    Vec2 _step;
    bool _isTextureFlipped = false;
    Director::Projection _directorProjection = Director::Projection::_3D;
    Rect _gridRect;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    GroupCommand _groupCommand;
    CustomCommand _drawCommand;
    CallbackCommand _beforeDrawCommand;
    CallbackCommand _afterDrawCommand;
    CallbackCommand _beforeBlitCommand;
    CallbackCommand _afterBlitCommand;
    RenderTargetFlag _oldRenderTargetFlag = RenderTargetFlag::COLOR;
    Texture2D* _oldColorAttachment = nullptr;
    Texture2D* _oldDepthAttachment = nullptr;
    Texture2D* _oldStencilAttachment = nullptr;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::ProgramState* _programState = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    mutable bool _refusedPosition = false;

    // The mesh of either kind: x, y, z, u, v records, texture coordinates, current and original x, y, z, and
    // 16-bit indices; made anew by each vertex calculation.
    std::vector<float> _vertexData;
    std::vector<float> _texCoordinates;
    std::vector<float> _vertices;
    std::vector<float> _originalVertices;
    std::vector<uint16_t> _indices;
};

// A continuous mesh: neighbouring cells share their corners. The vertex at column x and row y is number
// x·(rows + 1) + y, numbered up each column first.
class Grid3D : public GridBase
{
public:
    static Grid3D* create(const Size& gridSize);
    static Grid3D* create(const Size& gridSize, const Rect& rect);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static Grid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    // The position is (column, row), whole numbers within 0..columns and 0..rows.
    Vec3 getVertex(const Vec2& position) const;
    Vec3 getOriginalVertex(const Vec2& position) const;
    void setVertex(const Vec2& position, const Vec3& vertex);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

protected:
    Grid3D() = default;

    uint64_t vertexCountFor(const Size& gridSize) const override;
    // Index of the vertex's x in the x, y, z arrays, or -1 (logged) outside the grid.
    int vertexIndex(const char* operation, const Vec2& position) const;
};

// A mesh of separate tiles of four vertices each, so that tiles can move apart. The tile at column x and row y is
// number x·rows + y.
class TiledGrid3D : public GridBase
{
public:
    // Four vertices a tile: the tile count that 16-bit indices reach.
    static constexpr uint32_t MAX_TILES = MAX_VERTICES / 4;

    static TiledGrid3D* create(const Size& gridSize);
    static TiledGrid3D* create(const Size& gridSize, const Rect& rect);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped);
    static TiledGrid3D* create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    // The position is (column, row), whole numbers within 0..columns−1 and 0..rows−1.
    Quad3 getTile(const Vec2& position) const;
    Quad3 getOriginalTile(const Vec2& position) const;
    void setTile(const Vec2& position, const Quad3& coords);

    void blit() override;
    void reuse() override;
    void calculateVertexPoints() override;

protected:
    TiledGrid3D() = default;

    uint64_t vertexCountFor(const Size& gridSize) const override;
    // Index of the tile's first float in the vertex arrays, or -1 (logged) outside the grid.
    int tileIndex(const char* operation, const Vec2& position) const;
};

} // namespace engine
