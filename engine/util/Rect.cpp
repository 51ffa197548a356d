/*
 * Implements the rectangle's setter, its epsilon equality, inclusive point and rectangle hit
 * tests, a circle test and two ways to grow a bounding box. Each test reads the edges through
 * getMinX to getMaxY, that is origin and origin plus size. Only unionWithRect first puts each pair
 * of edges in order itself.
 */
#include "engine/util/Rect.h"

#include "engine/util/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Rect::setRect(float x, float y, float width, float height)
{
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

bool Rect::equals(const Rect& rect) const
{
    return origin.equals(rect.origin) && std::fabs(size.width - rect.size.width) < kMathEpsilon &&
           std::fabs(size.height - rect.size.height) < kMathEpsilon;
}

bool Rect::containsPoint(Vec2 point) const
{
    // Inclusive on all four sides, so a rectangle of zero width and height contains exactly its
    // origin.
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const
{
    // They miss only when one lies strictly past the other on some axis; (0, 0, 10, 10) and (10,
    // 0, 5, 5) share x = 10, and 10 > 10 is false, so they intersect.
    return !(rect.getMinX() > getMaxX() || getMinX() > rect.getMaxX() || rect.getMinY() > getMaxY() ||
             getMinY() > rect.getMaxY());
}

bool Rect::intersectsCircle(Vec2 center, float radius) const
{
    const Vec2 half(size.width * 0.5f, size.height * 0.5f);
    const Vec2 middle = origin + half;
    const float dx = std::fabs(center.x - middle.x);
    const float dy = std::fabs(center.y - middle.y);

    if (dx > radius + half.x || dy > radius + half.y) {
        return false;
    }
    // The centre lies within a band through the rectangle, so it reaches an edge.
    if (dx <= half.x || dy <= half.y) {
        return true;
    }
    // Otherwise it must reach the nearest corner.
    const float cornerX = dx - half.x;
    const float cornerY = dy - half.y;
    // Example: rectangle (0, 0, 2, 2) and a circle at (3, 3) with radius 1.5: dx = dy = 2 passes
    // both tests above, the corner offsets are 1 and 1, and 2 <= 2.25 gives true.
    return cornerX * cornerX + cornerY * cornerY <= radius * radius;
}

void Rect::merge(const Rect& rect)
{
    const float minX = std::min(getMinX(), rect.getMinX());
    const float minY = std::min(getMinY(), rect.getMinY());
    const float maxX = std::max(getMaxX(), rect.getMaxX());
    const float maxY = std::max(getMaxY(), rect.getMaxY());
    setRect(minX, minY, maxX - minX, maxY - minY);
}

Rect Rect::unionWithRect(const Rect& rect) const
{
    // Each side is the min or max of the origin and the origin plus the size; (5, 0, -3, 2) gives
    // left 2 and right 5.
    const float thisLeft = std::min(origin.x, origin.x + size.width);
    const float thisRight = std::max(origin.x, origin.x + size.width);
    const float thisBottom = std::min(origin.y, origin.y + size.height);
    const float thisTop = std::max(origin.y, origin.y + size.height);

    const float otherLeft = std::min(rect.origin.x, rect.origin.x + rect.size.width);
    const float otherRight = std::max(rect.origin.x, rect.origin.x + rect.size.width);
    const float otherBottom = std::min(rect.origin.y, rect.origin.y + rect.size.height);
    const float otherTop = std::max(rect.origin.y, rect.origin.y + rect.size.height);

    const float left = std::min(thisLeft, otherLeft);
    const float bottom = std::min(thisBottom, otherBottom);
    const float right = std::max(thisRight, otherRight);
    const float top = std::max(thisTop, otherTop);
    return Rect(left, bottom, right - left, top - bottom);
}

} // namespace engine
