// Constrained Delaunay triangulation of one simple polygon without holes, on integer coordinates, so that every
// orientation and circle test is exact: ear clipping first, then edge flips until each inner edge is locally
// Delaunay. The automatic polygon generator triangulates its outlines with it.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class PolygonTriangulator
{
public:
    struct Point
    {
        int64_t x = 0;
        int64_t y = 0;
    };

    // Coordinates must lie within ±kMaxCoordinate: the circle test multiplies four coordinate differences, which
    // must fit in 128 bits.
    static constexpr int64_t kMaxCoordinate = int64_t(1) << 28;

    struct Result
    {
        // Index triples into the given points, each counter-clockwise (y up), in no promised order.
        std::vector<uint32_t> indices;
        // False when the outline was not simple (crossing or touching itself): the triangles then still cover it
        // without a hang, but some may overlap and no edge is flipped.
        bool simple = true;
    };

    // The outline is closed (its last point joins its first) and may run either way round. Repeated neighbouring
    // points are skipped. Fewer than three distinct points, a zero area or a coordinate beyond kMaxCoordinate give
    // no triangles.
    static Result triangulate(const std::vector<Point>& outline);

    // Twice the signed area of the triangle: positive when a, b, c turn counter-clockwise.
    static int64_t orientation(const Point& a, const Point& b, const Point& c);
    // Positive when d lies strictly inside the circle through the counter-clockwise triangle a, b, c; zero on it.
    static int inCircle(const Point& a, const Point& b, const Point& c, const Point& d);
};

} // namespace engine
