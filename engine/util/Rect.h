// An axis-aligned rectangle in points (origin, then size): viewports, scissor boxes, frames, bounds and hit areas.
#pragma once

#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

namespace engine {

// With a non-negative size the origin is the bottom-left corner. Negative sizes are allowed; only unionWithRect
// puts the edges in order, and a rectangle with a negative size contains no point.
class Rect
{
public:
    Vec2 origin;
    Size size;

    static const Rect ZERO;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(Vec2 pos, Size dimension) : origin(pos), size(dimension) {}
    constexpr Rect(const Rect& other) = default;

    Rect& operator=(const Rect& other) = default;
    void setRect(float x, float y, float width, float height);

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width * 0.5f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height * 0.5f; }
    float getMaxY() const { return origin.y + size.height; }

    // Origins equal by Vec2::equals and sizes within the float machine epsilon.
    bool equals(const Rect& rect) const;
    // Edges and corners count as inside.
    bool containsPoint(Vec2 point) const;
    // Rectangles that only share an edge or a corner intersect.
    bool intersectsRect(const Rect& rect) const;
    bool intersectsCircle(Vec2 center, float radius) const;
    // Grows this rectangle to cover the other; the right and top edges are taken as x + width and y + height, so
    // the result is the bounding box only when both sizes are non-negative.
    void merge(const Rect& rect);
    // The bounding box of both, whatever the signs of their sizes.
    Rect unionWithRect(const Rect& rect) const;
};

inline constexpr Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

static_assert(sizeof(Rect) == 16);

} // namespace engine
