/*
 * Renders a node through a grid. beforeDraw and afterDraw wrap the node's drawing in a render
 * group. The group's first command sends colour output into a window-sized texture, and its last
 * command restores the old target, projection and viewport. blit then draws that texture over a
 * mesh built from the grid's vertices. GridBase holds the texture, program state, vertex,
 * texture-coordinate and index arrays, and the original vertices. Grid3D builds one shared vertex
 * per grid point and TiledGrid3D four separate vertices per tile. initWithSize must succeed before
 * any draw; actions change _vertices, and each blit uploads them.
 */
#include "engine/actions/GridBase.h"

#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/util/Mat4.h"
#include "engine/util/Utils.h"

#include <cmath>
#include <new>

namespace engine {

namespace {

// x, y, z, u, v
constexpr uint32_t kFloatsPerRecord = 5;
// 20 bytes per vertex: three position floats at byte 0 and two texture floats at byte 12.
constexpr uint32_t kRecordSize = kFloatsPerRecord * sizeof(float);

// A render-target texture of the device as large as the window, rounded up to powers of two; null, with a log
// line, when it cannot be made.
Texture2D* makeWindowTarget()
{
    const Size window = Director::getInstance()->getWinSizeInPixels();
    // Example: a 1000 × 600 pixel window gives a 1024 × 1024 target.
    const int width = nextPowerOfTwo(static_cast<int>(window.width));
    const int height = nextPowerOfTwo(static_cast<int>(window.height));
    backend::Device* device = backend::Device::getInstance();
    if (width <= 0 || height <= 0 || device == nullptr) {
        log("GridBase::initWithSize: no render target for a window of %d x %d pixels", width, height);
        return nullptr;
    }
    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = backend::PixelFormat::RGBA8888;
    descriptor.textureUsage = backend::TextureUsage::RENDER_TARGET;
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    descriptor.depth = 0;
    descriptor.samplerDescriptor.magFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.minFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    backend::TextureBackend* backendTexture = device->newTexture(descriptor);
    if (backendTexture == nullptr) {
        log("GridBase::initWithSize: the device made no %d x %d render target", width, height);
        return nullptr;
    }
    // The new Texture2D carries one reference for the caller; initWithSize retains it and then
    // drops this one.
    auto* texture = new (std::nothrow) Texture2D();
    if (texture != nullptr) {
        texture->initWithBackendTexture(backendTexture);
    } else {
        log("GridBase::initWithSize: no memory for the render target");
    }
    // The reference from newTexture is dropped on both paths.
    backendTexture->release();
    return texture;
}

bool isWholeAtLeastOne(float value)
{
    return value >= 1.0f && std::floor(value) == value;
}

} // namespace

// ----- GridBase -----

GridBase::~GridBase()
{
    if (_texture != nullptr) {
        _texture->release();
    }
    if (_programState != nullptr) {
        _programState->release();
    }
}

bool GridBase::checkGridSize(const char* operation, const Size& gridSize) const
{
    if (!isWholeAtLeastOne(gridSize.width) || !isWholeAtLeastOne(gridSize.height)) {
        log("%s: a grid of %g x %g is refused; columns and rows are whole numbers of at least 1", operation,
            static_cast<double>(gridSize.width), static_cast<double>(gridSize.height));
        return false;
    }
    // The per-side limits are checked first, so the float-to-integer casts in vertexCountFor see
    // values no larger than MAX_VERTICES before the product is formed. Example: a 10 × 10 grid
    // needs 121 vertices as a Grid3D and 400 as a TiledGrid3D.
    if (gridSize.width > static_cast<float>(MAX_VERTICES) || gridSize.height > static_cast<float>(MAX_VERTICES) ||
        vertexCountFor(gridSize) > MAX_VERTICES) {
        log("%s: a grid of %g x %g is refused; its mesh needs more than %u vertices", operation,
            static_cast<double>(gridSize.width), static_cast<double>(gridSize.height), MAX_VERTICES);
        return false;
    }
    return true;
}

bool GridBase::initWithSize(const Size& gridSize)
{
    return initWithSize(gridSize, Rect::ZERO);
}

bool GridBase::initWithSize(const Size& gridSize, const Rect& rect)
{
    // The size is checked before the render target is made, so a refused size allocates nothing.
    if (!checkGridSize("GridBase::initWithSize", gridSize)) {
        return false;
    }
    Texture2D* texture = makeWindowTarget();
    if (texture == nullptr) {
        return false;
    }
    // Passing false here makes _isTextureFlipped true for this window target.
    const bool done = initWithSize(gridSize, texture, false, rect);
    texture->release();
    return done;
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped)
{
    return initWithSize(gridSize, texture, flipped, Rect::ZERO);
}

bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    if (!checkGridSize("GridBase::initWithSize", gridSize)) {
        return false;
    }
    if (texture == nullptr) {
        log("GridBase::initWithSize: no texture to draw into");
        return false;
    }
    // A second init on the same grid starts it inactive with no reuse count.
    _active = false;
    _reuseGrid = 0;
    _gridSize = gridSize;
    // Retaining before releasing the old texture keeps it alive when re-initialising with the same
    // texture.
    texture->retain();
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
    // A texture the grid draws into itself holds the picture with its top row first.
    _isTextureFlipped = !flipped;
    // A zero rectangle means the whole content size of the texture.
    if (rect.equals(Rect::ZERO)) {
        const Size content = _texture->getContentSize();
        _gridRect = Rect(0.0f, 0.0f, content.width, content.height);
    } else {
        _gridRect = rect;
    }
    // Example: a 480 × 320 rectangle on a 10 × 8 grid gives cells of 48 × 40.
    _step = Vec2(_gridRect.size.width / _gridSize.width, _gridRect.size.height / _gridSize.height);
    // Lets the out-of-range message be logged again for the newly built grid.
    _refusedPosition = false;

    // A program state from an earlier init is released before a new one is made.
    if (_programState != nullptr) {
        _programState->release();
        _programState = nullptr;
    }
    _programState =
        new (std::nothrow) backend::ProgramState(shaders::positionTexture_vert, shaders::positionTexture_frag);
    if (_programState == nullptr) {
        log("GridBase::initWithSize: no memory for the program state");
        return false;
    }
    PipelineDescriptor& pipeline = _drawCommand.getPipelineDescriptor();
    pipeline.programState = _programState;
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_texture");

    pipeline.vertexLayout = backend::VertexLayout();
    const auto attributes = _programState->getProgram()->getActiveAttributes();
    // An attribute the program does not report is left out of the layout; the stride stays 20
    // bytes either way.
    if (const auto it = attributes.find("a_position"); it != attributes.end()) {
        pipeline.vertexLayout.setAttribute("a_position", it->second.location, backend::VertexFormat::FLOAT3, 0, false);
    }
    if (const auto it = attributes.find("a_texCoord"); it != attributes.end()) {
        pipeline.vertexLayout.setAttribute("a_texCoord", it->second.location, backend::VertexFormat::FLOAT2,
                                           3 * sizeof(float), false);
    }
    pipeline.vertexLayout.setLayout(kRecordSize, backend::VertexStepMode::VERTEX);

    // Virtual. The subclass builds the mesh from _gridRect, _step and _texture, which must all be
    // set by now, and creates the buffers.
    calculateVertexPoints();
    // Premultiplied textures get premultiplied blending and others non-premultiplied; a null
    // texture takes the latter.
    updateBlendState();
    return true;
}

void GridBase::setActive(bool active)
{
    _active = active;
    if (!active) {
        Director* director = Director::getInstance();
        // Switching off re-applies the director's current projection setting; switching on changes
        // nothing else.
        director->setProjection(director->getProjection());
    }
}

void GridBase::setTextureFlipped(bool flipped)
{
    // Rebuilding the mesh flattens the vertices and overwrites the originals, so only a real
    // change triggers it.
    if (_isTextureFlipped != flipped) {
        _isTextureFlipped = flipped;
        calculateVertexPoints();
    }
}

void GridBase::updateBlendState()
{
    _blendFunc = _texture != nullptr && _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                                            : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void GridBase::set2DProjection()
{
    Director* director = Director::getInstance();
    const Size size = director->getWinSizeInPixels();
    director->loadIdentityMatrix(Director::MatrixStackType::PROJECTION);
    Mat4 orthoMatrix;
    // One unit per window pixel with the origin at the bottom left, z from −1 to 1, and an
    // identity model-view.
    Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -1.0f, 1.0f, &orthoMatrix);
    director->multiplyMatrix(Director::MatrixStackType::PROJECTION, orthoMatrix);
    director->loadIdentityMatrix(Director::MatrixStackType::MODELVIEW);
}

void GridBase::beforeDraw()
{
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    // Everything the node draws after this lands in the group until afterDraw pops it, so the two
    // calls must come in pairs.
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());
    // The lambdas run when the renderer processes the command, not now. The command objects are
    // members, reused every frame.
    _beforeDrawCommand.func = [this, director, renderer] { onBeforeDraw(director, renderer); };
    renderer->addCommand(&_beforeDrawCommand);
    renderer->clear(ClearFlag::COLOR, _clearColor, 1.0f, 0, 0.0f);
}

void GridBase::afterDraw(Node*)
{
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    _afterDrawCommand.func = [this, director, renderer] { onAfterDraw(director, renderer); };
    renderer->addCommand(&_afterDrawCommand);
    // The restore command is the last in the group. The blit commands follow outside it, so the
    // mesh is drawn to the restored target.
    renderer->popGroup();
    _beforeBlitCommand.func = [this] { beforeBlit(); };
    renderer->addCommand(&_beforeBlitCommand);
    blit();
    _afterBlitCommand.func = [this] { afterBlit(); };
    renderer->addCommand(&_afterBlitCommand);
}

void GridBase::onBeforeDraw(Director* director, Renderer* renderer)
{
    // Saved so that onAfterDraw can put the director's projection back.
    _directorProjection = director->getProjection();
    set2DProjection();
    const Size size = director->getWinSizeInPixels();
    renderer->setViewPort(0, 0, static_cast<unsigned int>(size.width), static_cast<unsigned int>(size.height));
    // The current attachments and flag are saved here, at render time, and restored by
    // onAfterDraw.
    _oldColorAttachment = renderer->getColorAttachment();
    _oldDepthAttachment = renderer->getDepthAttachment();
    _oldStencilAttachment = renderer->getStencilAttachment();
    _oldRenderTargetFlag = renderer->getRenderTargetFlag();
    renderer->setRenderTarget(RenderTargetFlag::COLOR, _texture, nullptr, nullptr);
}

void GridBase::onAfterDraw(Director* director, Renderer* renderer)
{
    director->setProjection(_directorProjection);
    const Viewport& viewport = Camera::getDefaultViewport();
    // The viewport goes back to the camera's default viewport, not to a saved one.
    renderer->setViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
    renderer->setRenderTarget(_oldRenderTargetFlag, _oldColorAttachment, _oldDepthAttachment, _oldStencilAttachment);
}

void GridBase::textureCoordinates(float x, float y, float* u, float* v) const
{
    // Positions are divided by the texture's full pixel width and height, so the image covers only
    // the part of the texture its content size fills.
    const auto width = static_cast<float>(_texture->getPixelsWide());
    const auto height = static_cast<float>(_texture->getPixelsHigh());
    // Example: a 1024-pixel-high texture holds a 600-pixel image. Flipped, y 0 gives v = 600/1024
    // ≈ 0.59 and y 600 gives 0; unflipped, the two are swapped.
    const float imageHeight = _texture->getContentSizeInPixels().height;
    *u = x / width;
    *v = _isTextureFlipped ? (imageHeight - y) / height : y / height;
}

void GridBase::createBuffers()
{
    // _vertices holds three floats per vertex; _texCoordinates must hold two per vertex.
    const size_t vertexCount = _vertices.size() / 3;
    _vertexData.assign(vertexCount * kFloatsPerRecord, 0.0f);
    for (size_t i = 0; i < vertexCount; ++i) {
        float* record = &_vertexData[i * kFloatsPerRecord];
        record[0] = _vertices[i * 3];
        record[1] = _vertices[i * 3 + 1];
        record[2] = _vertices[i * 3 + 2];
        record[3] = _texCoordinates[i * 2];
        record[4] = _texCoordinates[i * 2 + 1];
    }
    const auto vertices = static_cast<uint32_t>(vertexCount);
    const auto indices = static_cast<uint32_t>(_indices.size());
    // The buffers are DYNAMIC because each blit rewrites them. Indices are 16-bit, so vertex
    // numbers above 65535 cannot be addressed.
    _drawCommand.createVertexBuffer(kRecordSize, vertices, backend::BufferUsage::DYNAMIC);
    _drawCommand.updateVertexBuffer(_vertexData.data(), vertices * kRecordSize);
    _drawCommand.createIndexBuffer(backend::IndexFormat::U_SHORT, indices, backend::BufferUsage::DYNAMIC);
    _drawCommand.updateIndexBuffer(_indices.data(), indices * static_cast<uint32_t>(sizeof(uint16_t)));
    // A fresh mesh becomes its own original, the rest state that getOriginalVertex and
    // getOriginalTile return.
    _originalVertices = _vertices;
}

void GridBase::uploadMesh()
{
    const size_t vertexCount = _vertices.size() / 3;
    // Only positions are rewritten; the texture coordinates in _vertexData stay as createBuffers
    // wrote them. The vertex count must match the one createBuffers used.
    for (size_t i = 0; i < vertexCount; ++i) {
        float* record = &_vertexData[i * kFloatsPerRecord];
        record[0] = _vertices[i * 3];
        record[1] = _vertices[i * 3 + 1];
        record[2] = _vertices[i * 3 + 2];
    }
    _drawCommand.updateVertexBuffer(_vertexData.data(), static_cast<uint32_t>(vertexCount * kRecordSize));
    _drawCommand.updateIndexBuffer(_indices.data(), static_cast<uint32_t>(_indices.size() * sizeof(uint16_t)));
}

void GridBase::reuseVertices()
{
    // Example: after ReuseGrid(2), the next two reuses each take the current, moved vertices as
    // the originals, so the next effect starts from where the last one ended. A third reuse does
    // nothing.
    if (_reuseGrid > 0) {
        _originalVertices = _vertices;
        --_reuseGrid;
    }
}

void GridBase::queueMesh()
{
    Director* director = Director::getInstance();
    // The uniform takes the projection on the director's stack at the moment the mesh is queued;
    // the texture is bound to unit 0.
    director->getRenderer()->addCommand(&_drawCommand);
    const Mat4& projection = director->getMatrix(Director::MatrixStackType::PROJECTION);
    _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    _programState->setTexture(_textureLocation, 0, _texture->getBackendTexture());
}

void GridBase::refusePosition(const char* operation, const Vec2& position) const
{
    // Only the first bad position after each init is logged, so an effect that steps out of range
    // every frame does not flood the log.
    if (_refusedPosition) {
        return;
    }
    _refusedPosition = true;
    log("%s: (%g, %g) lies outside the %g x %g grid and is ignored (later ones are not logged)", operation,
        static_cast<double>(position.x), static_cast<double>(position.y), static_cast<double>(_gridSize.width),
        static_cast<double>(_gridSize.height));
}

// ----- Grid3D -----

Grid3D* Grid3D::create(const Size& gridSize)
{
    auto* grid = new (std::nothrow) Grid3D();
    // The overloads that take only a grid size draw into a new window-sized target; the texture
    // overloads use the given texture.
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize));
}

Grid3D* Grid3D::create(const Size& gridSize, const Rect& rect)
{
    auto* grid = new (std::nothrow) Grid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize, rect));
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    auto* grid = new (std::nothrow) Grid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize, texture, flipped));
}

Grid3D* Grid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    auto* grid = new (std::nothrow) Grid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize, texture, flipped, rect));
}

uint64_t Grid3D::vertexCountFor(const Size& gridSize) const
{
    // Grid points, one more than cells on each side: a 4 × 3 grid has 5 × 4 = 20.
    return (static_cast<uint64_t>(gridSize.width) + 1) * (static_cast<uint64_t>(gridSize.height) + 1);
}

int Grid3D::vertexIndex(const char* operation, const Vec2& position) const
{
    // Bounds are inclusive, 0 to width and 0 to height; a NaN coordinate fails every comparison
    // and is refused.
    if (!(position.x >= 0.0f && position.x <= _gridSize.width && position.y >= 0.0f &&
          position.y <= _gridSize.height)) {
        refusePosition(operation, position);
        return -1;
    }
    // Vertices are numbered column by column. Example on a 4 × 3 grid: (2, 1) is vertex 4 × 2 + 1
    // = 9, starting at float 27.
    return static_cast<int>(((_gridSize.height + 1.0f) * position.x + position.y) * 3.0f);
}

Vec3 Grid3D::getVertex(const Vec2& position) const
{
    const int index = vertexIndex("Grid3D::getVertex", position);
    if (index < 0) {
        return Vec3();
    }
    return Vec3(_vertices[index], _vertices[index + 1], _vertices[index + 2]);
}

Vec3 Grid3D::getOriginalVertex(const Vec2& position) const
{
    const int index = vertexIndex("Grid3D::getOriginalVertex", position);
    if (index < 0) {
        return Vec3();
    }
    return Vec3(_originalVertices[index], _originalVertices[index + 1], _originalVertices[index + 2]);
}

void Grid3D::setVertex(const Vec2& position, const Vec3& vertex)
{
    const int index = vertexIndex("Grid3D::setVertex", position);
    if (index < 0) {
        return;
    }
    _vertices[index] = vertex.x;
    _vertices[index + 1] = vertex.y;
    _vertices[index + 2] = vertex.z;
}

void Grid3D::calculateVertexPoints()
{
    const float columns = _gridSize.width;
    const float rows = _gridSize.height;
    // Example: a 2 × 2 grid has 9 vertices, 4 cells and 24 indices.
    const auto vertexCount = static_cast<uint32_t>((columns + 1.0f) * (rows + 1.0f));
    const auto cellCount = static_cast<uint32_t>(columns * rows);

    _vertices.assign(vertexCount * 3, 0.0f);
    _texCoordinates.assign(vertexCount * 2, 0.0f);
    _indices.assign(cellCount * 6, 0);

    for (float x = 0.0f; x < columns; x += 1.0f) {
        for (float y = 0.0f; y < rows; y += 1.0f) {
            const float x1 = x * _step.x + _gridRect.origin.x;
            const float x2 = x1 + _step.x;
            const float y1 = y * _step.y + _gridRect.origin.y;
            const float y2 = y1 + _step.y;

            // Corners a, b, c and d run bottom-left, bottom-right, top-right, top-left, numbered
            // as vertexIndex numbers them. Example on a 2 × 2 grid: cell (1, 0) has a = 3, b = 6,
            // c = 7, d = 4.
            const auto a = static_cast<uint16_t>(x * (rows + 1.0f) + y);
            const auto b = static_cast<uint16_t>((x + 1.0f) * (rows + 1.0f) + y);
            const auto c = static_cast<uint16_t>((x + 1.0f) * (rows + 1.0f) + (y + 1.0f));
            const auto d = static_cast<uint16_t>(x * (rows + 1.0f) + (y + 1.0f));
            // Cells are numbered along the rows in the index array.
            const auto cell = static_cast<size_t>(columns * y + x);
            // Two triangles per cell, a-b-d and b-c-d, sharing the diagonal b-d.
            const uint16_t cellIndices[6] = {a, b, d, b, c, d};
            for (size_t i = 0; i < 6; ++i) {
                _indices[cell * 6 + i] = cellIndices[i];
            }

            const uint16_t corners[4] = {a, b, c, d};
            const float positions[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
            for (size_t i = 0; i < 4; ++i) {
                // Corners shared by neighbouring cells are written again with the same position
                // and texture coordinate.
                const size_t vertex = corners[i];
                _vertices[vertex * 3] = positions[i][0];
                _vertices[vertex * 3 + 1] = positions[i][1];
                _vertices[vertex * 3 + 2] = 0.0f;
                textureCoordinates(positions[i][0], positions[i][1], &_texCoordinates[vertex * 2],
                                   &_texCoordinates[vertex * 2 + 1]);
            }
        }
    }

    createBuffers();
}

void Grid3D::blit()
{
    uploadMesh();
    // The draw command is re-initialised with depth 0 and the current blend function at every
    // blit.
    _drawCommand.init(0.0f, _blendFunc);
    queueMesh();
}

void Grid3D::reuse()
{
    reuseVertices();
}

// ----- TiledGrid3D -----

TiledGrid3D* TiledGrid3D::create(const Size& gridSize)
{
    auto* grid = new (std::nothrow) TiledGrid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize));
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, const Rect& rect)
{
    auto* grid = new (std::nothrow) TiledGrid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize, rect));
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped)
{
    auto* grid = new (std::nothrow) TiledGrid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize, texture, flipped));
}

TiledGrid3D* TiledGrid3D::create(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    auto* grid = new (std::nothrow) TiledGrid3D();
    return finishCreate(grid, grid != nullptr && grid->initWithSize(gridSize, texture, flipped, rect));
}

uint64_t TiledGrid3D::vertexCountFor(const Size& gridSize) const
{
    // Four unshared vertices per tile: a 4 × 3 grid has 48.
    return static_cast<uint64_t>(gridSize.width) * static_cast<uint64_t>(gridSize.height) * 4;
}

int TiledGrid3D::tileIndex(const char* operation, const Vec2& position) const
{
    // Tiles run from 0 to width − 1 and from 0 to height − 1, inclusive.
    if (!(position.x >= 0.0f && position.x <= _gridSize.width - 1.0f && position.y >= 0.0f &&
          position.y <= _gridSize.height - 1.0f)) {
        refusePosition(operation, position);
        return -1;
    }
    // Twelve floats per tile, numbered column by column. Example on a 4 × 3 grid: tile (2, 1) is
    // tile 3 × 2 + 1 = 7, starting at float 84.
    return static_cast<int>((_gridSize.height * position.x + position.y) * 4.0f * 3.0f);
}

namespace {

Quad3 quadAt(const std::vector<float>& vertices, int index)
{
    const float* v = &vertices[static_cast<size_t>(index)];
    return Quad3{Vec3(v[0], v[1], v[2]), Vec3(v[3], v[4], v[5]), Vec3(v[6], v[7], v[8]), Vec3(v[9], v[10], v[11])};
}

} // namespace

Quad3 TiledGrid3D::getTile(const Vec2& position) const
{
    const int index = tileIndex("TiledGrid3D::getTile", position);
    return index < 0 ? Quad3{} : quadAt(_vertices, index);
}

Quad3 TiledGrid3D::getOriginalTile(const Vec2& position) const
{
    const int index = tileIndex("TiledGrid3D::getOriginalTile", position);
    return index < 0 ? Quad3{} : quadAt(_originalVertices, index);
}

void TiledGrid3D::setTile(const Vec2& position, const Quad3& coords)
{
    const int index = tileIndex("TiledGrid3D::setTile", position);
    if (index < 0) {
        return;
    }
    float* v = &_vertices[static_cast<size_t>(index)];
    // Written in the corner order calculateVertexPoints uses: bottom-left, bottom-right, top-left,
    // top-right.
    const Vec3 corners[4] = {coords.bl, coords.br, coords.tl, coords.tr};
    for (const Vec3& corner : corners) {
        *v++ = corner.x;
        *v++ = corner.y;
        *v++ = corner.z;
    }
}

void TiledGrid3D::calculateVertexPoints()
{
    const float columns = _gridSize.width;
    const float rows = _gridSize.height;
    const auto tileCount = static_cast<uint32_t>(columns * rows);

    _vertices.assign(tileCount * 12, 0.0f);
    _texCoordinates.assign(tileCount * 8, 0.0f);
    _indices.assign(tileCount * 6, 0);

    size_t vertex = 0;
    for (float x = 0.0f; x < columns; x += 1.0f) {
        for (float y = 0.0f; y < rows; y += 1.0f) {
            const float x1 = x * _step.x + _gridRect.origin.x;
            const float x2 = x1 + _step.x;
            const float y1 = y * _step.y + _gridRect.origin.y;
            const float y2 = y1 + _step.y;
            // Each tile's four vertices are consecutive, so tile t starts at vertex 4t; the
            // column-major loop matches tileIndex.
            const float positions[4][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
            for (const auto& position : positions) {
                _vertices[vertex * 3] = position[0];
                _vertices[vertex * 3 + 1] = position[1];
                _vertices[vertex * 3 + 2] = 0.0f;
                textureCoordinates(position[0], position[1], &_texCoordinates[vertex * 2],
                                   &_texCoordinates[vertex * 2 + 1]);
                ++vertex;
            }
        }
    }

    for (uint32_t tile = 0; tile < tileCount; ++tile) {
        const auto first = static_cast<uint16_t>(tile * 4);
        // Triangles bl-br-tl and br-tl-tr.
        const uint16_t tileIndices[6] = {first,
                                         static_cast<uint16_t>(first + 1),
                                         static_cast<uint16_t>(first + 2),
                                         static_cast<uint16_t>(first + 1),
                                         static_cast<uint16_t>(first + 2),
                                         static_cast<uint16_t>(first + 3)};
        for (size_t i = 0; i < 6; ++i) {
            _indices[tile * 6 + i] = tileIndices[i];
        }
    }

    createBuffers();
}

void TiledGrid3D::blit()
{
    uploadMesh();
    // The tile mesh keeps the blend state it was made with: tiles are drawn without blending.
    queueMesh();
}

void TiledGrid3D::reuse()
{
    // As in Grid3D, the reuse count decides whether the current tiles become the originals.
    reuseVertices();
}

} // namespace engine
