// Turns the opaque area of an image into a triangle mesh, so that a sprite draws only the pixels that matter: the
// outline of the pixels above an alpha threshold is traced, simplified, grown by a margin, clipped to the image and
// triangulated, with texture coordinates into the image.
#pragma once

#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/util/Rect.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Image;

class AutoPolygon
{
public:
    // Loads the image. Only RGBA8888 pictures are read; any other format, like a file that cannot be loaded,
    // leaves a 0 × 0 image, whose mesh is empty.
    explicit AutoPolygon(const std::string& filename);
    ~AutoPolygon();
    AutoPolygon(const AutoPolygon&) = delete;
    AutoPolygon& operator=(const AutoPolygon&) = delete;

    // The mesh of the file's opaque area within the rectangle (points; the zero rectangle is the whole image).
    static PolygonInfo generatePolygon(const std::string& filename, const Rect& rect, float epsilon, float threshold);

    PolygonInfo generateTriangles(const Rect& rect, float epsilon, float threshold);

    // The outline (points, y up from the rectangle's bottom) of the first area met whose alpha exceeds the
    // threshold; empty when there is none. The rectangle is in pixels and is cut to the image.
    std::vector<Vec2> trace(const Rect& rect, float threshold);
    // One row below the first opaque pixel in row order; where the search stopped when there is none.
    Vec2 findFirstOpaquePixel(const Rect& rect, float threshold);
    std::vector<Vec2> marchSquares(const Rect& rect, const Vec2& start, float threshold);
    // 1, 2, 4 and 8 for the opaque pixels up-left, up-right, down-left and down-right of the corner (x, y).
    unsigned int squareValueAt(unsigned int x, unsigned int y, const Rect& rect, float threshold);

    std::vector<Vec2> reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon);
    // Ramer–Douglas–Peucker.
    std::vector<Vec2> simplify(const std::vector<Vec2>& points, float epsilon);
    float perpendicularDistance(const Vec2& point, const Vec2& lineStart, const Vec2& lineEnd);

    // Grown by epsilon with mitred corners, then cut to the rectangle's size.
    std::vector<Vec2> expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon);
    // Owned arrays (delete[]), or none with zero counts.
    TrianglesCommand::Triangles triangulate(const std::vector<Vec2>& points);
    void computeTextureCoordinates(const Rect& rect, V3F_C4B_T2F* verts, unsigned int count);

    // Points to pixels with the director's present content scale factor, cut to the image.
    Rect pixelRectFor(const Rect& rect);

    // The alpha byte of the pixel holding the position, and of the pixel with the given index.
    unsigned char alphaAt(const Vec2& position) const;
    unsigned char alphaAt(uint64_t index) const;

    unsigned int getWidth() const { return _width; }
    unsigned int getHeight() const { return _height; }

private:
    bool findOpaque(const Rect& pixels, float threshold, Vec2* start);
    // The rectangle as whole pixels inside the image.
    Rect clampToImage(const Rect& rect) const;

    Image* _image = nullptr;
    const unsigned char* _data = nullptr;
    std::string _filename;
    unsigned int _width = 0;
    unsigned int _height = 0;
    float _scaleFactor = 1.0f;
};

} // namespace engine
