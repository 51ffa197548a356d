#include "app/main/TrimmedPicture.h"

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/util/Vec4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Tiles as large as llvmpipe's pixel blocks: smaller ones would not shade fewer blocks.
constexpr int kTile = 4;
// How far, in pixels over the whole picture, its corners may lie from one texel a pixel and still count as that.
constexpr float kWholePixelTolerance = 1e-3f;

} // namespace

TrimmedPicture* TrimmedPicture::create(const std::string& filename)
{
    auto* picture = new (std::nothrow) TrimmedPicture();
    if (picture != nullptr && picture->initWithPictureFile(filename)) {
        picture->autorelease();
        return picture;
    }
    delete picture;
    return nullptr;
}

std::vector<TrimmedPicture::TexelRect> TrimmedPicture::shownTexelRects(const unsigned char* rgba, int width,
                                                                      int height, int tile)
{
    std::vector<TexelRect> rects;
    if (rgba == nullptr || width <= 0 || height <= 0 || tile <= 0) {
        return rects;
    }
    // A linear filter reads the texels either side of a sample: a pixel whose sample falls in one texel can show its
    // neighbours too, so a tile is kept when a texel within one of it has alpha above 0.
    const int columns = (width + tile - 1) / tile;
    const int rows = (height + tile - 1) / tile;
    std::vector<char> kept(static_cast<size_t>(columns) * rows, 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* line = rgba + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            if (line[x * 4 + 3] == 0) {
                continue;
            }
            const int firstRow = std::max(0, y - 1) / tile;
            const int lastRow = std::min(height - 1, y + 1) / tile;
            const int firstColumn = std::max(0, x - 1) / tile;
            const int lastColumn = std::min(width - 1, x + 1) / tile;
            for (int row = firstRow; row <= lastRow; ++row) {
                for (int column = firstColumn; column <= lastColumn; ++column) {
                    kept[static_cast<size_t>(row) * columns + column] = 1;
                }
            }
        }
    }
    // Runs of kept tiles along each row of tiles; a run repeated in the next row grows downwards.
    struct Run
    {
        int first, last, topRow;
    };
    std::vector<Run> open;
    std::vector<Run> next;
    const auto close = [&](const Run& run, int endRow) {
        const int x = run.first * tile;
        const int y = run.topRow * tile;
        rects.push_back({x, y, std::min(width, (run.last + 1) * tile) - x, std::min(height, endRow * tile) - y});
    };
    for (int row = 0; row <= rows; ++row) {
        next.clear();
        for (int column = 0; row < rows && column < columns;) {
            if (kept[static_cast<size_t>(row) * columns + column] == 0) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && kept[static_cast<size_t>(row) * columns + column] != 0) {
                ++column;
            }
            next.push_back({first, column - 1, row});
        }
        for (const Run& run : open) {
            auto same = std::find_if(next.begin(), next.end(),
                                     [&](const Run& r) { return r.first == run.first && r.last == run.last; });
            if (same != next.end()) {
                same->topRow = run.topRow;
            } else {
                close(run, row);
            }
        }
        std::swap(open, next);
    }
    return rects;
}

TrimmedPicture::~TrimmedPicture()
{
    if (_meshTexture != nullptr) {
        _meshTexture->release();
    }
}

bool TrimmedPicture::initWithPictureFile(const std::string& filename)
{
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(filename);
    if (path.empty()) {
        return false;
    }
    auto* image = new (std::nothrow) engine::Image();
    if (image == nullptr) {
        return false;
    }
    if (!image->initWithImageFile(path)) {
        image->release();
        return false;
    }
    const int width = image->getWidth();
    const int height = image->getHeight();
    std::vector<TexelRect> rects;
    if (image->getPixelFormat() == engine::backend::PixelFormat::RGBA8888 &&
        image->getDataLen() == static_cast<int64_t>(width) * height * 4) {
        rects = shownTexelRects(image->getData(), width, height, kTile);
    }
    // The cache's texture for the file, as a sprite made from the file name would draw it.
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    engine::Texture2D* texture = cache->getTextureForKey(path);
    if (texture == nullptr) {
        texture = cache->addImage(image, path);
    }
    image->release();
    if (texture == nullptr || !initWithTexture(texture)) {
        return false;
    }
    // A picture with no visible texel keeps its quad, as does one that cannot be read texel by texel or whose mesh
    // would need more vertices than 16-bit indices reach.
    if (!rects.empty() && rects.size() * 4 <= 65536) {
        buildMesh(rects, width, height);
    }
    return true;
}

void TrimmedPicture::buildMesh(const std::vector<TexelRect>& rects, int texelsWide, int texelsHigh)
{
    _meshQuad = _quad;
    // Held, so that another texture can never take its place unnoticed.
    _texture->retain();
    _meshTexture = _texture;
    const engine::V3F_C4B_T2F& tl = _quad.tl;
    const engine::V3F_C4B_T2F& br = _quad.br;
    const engine::Color4B colour = tl.colors;
    const auto wide = static_cast<float>(texelsWide);
    const auto high = static_cast<float>(texelsHigh);
    // Texel x from the left and y from the top to positions and texture coordinates. One texel a point makes whole
    // positions, and the coordinates are the sprite's own x / width and y / height, so that each tile's plane
    // matches the whole quad's.
    const float pointsAcross = (br.vertices.x - tl.vertices.x) / wide;
    const float pointsDown = (br.vertices.y - tl.vertices.y) / high;
    const auto vertex = [&](int x, int y) {
        const float fx = static_cast<float>(x) / wide;
        const float fy = static_cast<float>(y) / high;
        engine::V3F_C4B_T2F v{};
        v.vertices = engine::Vec3(tl.vertices.x + static_cast<float>(x) * pointsAcross,
                                  tl.vertices.y + static_cast<float>(y) * pointsDown, 0.0f);
        v.colors = colour;
        v.texCoords = {tl.texCoords.u + (br.texCoords.u - tl.texCoords.u) * fx,
                       tl.texCoords.v + (br.texCoords.v - tl.texCoords.v) * fy};
        return v;
    };
    _meshVertices.clear();
    _meshIndices.clear();
    for (const TexelRect& r : rects) {
        const auto base = static_cast<unsigned short>(_meshVertices.size());
        // Top left, bottom left, top right, bottom right.
        _meshVertices.push_back(vertex(r.x, r.y));
        _meshVertices.push_back(vertex(r.x, r.y + r.height));
        _meshVertices.push_back(vertex(r.x + r.width, r.y));
        _meshVertices.push_back(vertex(r.x + r.width, r.y + r.height));
        for (unsigned short i : {0, 1, 2, 3, 2, 1}) {
            _meshIndices.push_back(static_cast<unsigned short>(base + i));
        }
    }
}

void TrimmedPicture::updateColor()
{
    engine::Sprite::updateColor();
    for (engine::V3F_C4B_T2F& v : _meshVertices) {
        v.colors = _quad.bl.colors;
    }
}

bool TrimmedPicture::meshMatchesQuad() const
{
    // Colours aside, the quad is as it was when the mesh was cut.
    const auto sameCorner = [](const engine::V3F_C4B_T2F& a, const engine::V3F_C4B_T2F& b) {
        return std::memcmp(&a.vertices, &b.vertices, sizeof(a.vertices)) == 0 &&
               std::memcmp(&a.texCoords, &b.texCoords, sizeof(a.texCoords)) == 0;
    };
    return _texture == _meshTexture && _renderMode == RenderMode::QUAD && sameCorner(_quad.tl, _meshQuad.tl) &&
           sameCorner(_quad.bl, _meshQuad.bl) && sameCorner(_quad.tr, _meshQuad.tr) &&
           sameCorner(_quad.br, _meshQuad.br);
}

bool TrimmedPicture::texelsOnWholePixels(const engine::Mat4& transform) const
{
    engine::Renderer* renderer = _director->getRenderer();
    if (renderer == nullptr || _texture == nullptr) {
        return false;
    }
    int viewX = 0;
    int viewY = 0;
    unsigned int viewWidth = 0;
    unsigned int viewHeight = 0;
    renderer->getViewPort(&viewX, &viewY, &viewWidth, &viewHeight);
    const engine::Mat4 toClip = _director->getMatrix(engine::Director::MatrixStackType::PROJECTION) * transform;
    bool inFront = true;
    const auto toPixels = [&](float x, float y) {
        engine::Vec4 clip;
        toClip.transformVector(engine::Vec4(x, y, 0.0f, 1.0f), &clip);
        if (!(clip.w > 0.0f)) {
            inFront = false;
            return engine::Vec2();
        }
        return engine::Vec2((clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(viewWidth),
                            (clip.y / clip.w + 1.0f) * 0.5f * static_cast<float>(viewHeight));
    };
    const engine::Vec3& bl = _meshQuad.bl.vertices;
    const engine::Vec3& tr = _meshQuad.tr.vertices;
    const engine::Vec2 origin = toPixels(bl.x, bl.y);
    const engine::Vec2 right = toPixels(tr.x, bl.y);
    const engine::Vec2 up = toPixels(bl.x, tr.y);
    const engine::Vec2 corner = toPixels(tr.x, tr.y);
    if (!inFront) {
        return false;
    }
    const auto wide = static_cast<float>(_texture->getPixelsWide());
    const auto high = static_cast<float>(_texture->getPixelsHigh());
    const auto same = [](float a, float b) { return std::fabs(a - b) <= kWholePixelTolerance; };
    return same(right.x - origin.x, wide) && same(right.y, origin.y) && same(up.x, origin.x) &&
           same(up.y - origin.y, high) && same(corner.x - origin.x, wide) && same(corner.y - origin.y, high);
}

void TrimmedPicture::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags)
{
    _drewMesh = !_meshVertices.empty() && meshMatchesQuad() && texelsOnWholePixels(transform);
    if (!_drewMesh) {
        engine::Sprite::draw(renderer, transform, flags);
        return;
    }
    // The command keeps the arrays it is given until the frame is drawn; the sprite's own quad stays as it is.
    const engine::TrianglesCommand::Triangles whole = _polyInfo.triangles;
    _polyInfo.triangles.verts = _meshVertices.data();
    _polyInfo.triangles.vertCount = static_cast<unsigned int>(_meshVertices.size());
    _polyInfo.triangles.indices = _meshIndices.data();
    _polyInfo.triangles.indexCount = static_cast<unsigned int>(_meshIndices.size());
    engine::Sprite::draw(renderer, transform, flags);
    _polyInfo.triangles = whole;
}
