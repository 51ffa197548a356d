/*
 * Draws a wide segment on a DrawNode as a rectangle made of two triangles, lengthened by half the
 * width at each end when square caps are asked for.
 */
#include "app/screen/ThickLines.h"

#include "engine/scene/DrawNode.h"

#include <cmath>

void drawThickLine(engine::DrawNode* node, const engine::Vec2& from, const engine::Vec2& to, float width,
                   const engine::Color4F& color, bool squareCaps)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A null node, a length of zero or NaN, or a width that is not above zero draws nothing.
    if (node == nullptr || !(length > 0.0f) || !(width > 0.0f)) {
        return;
    }
    const float half = width / 2.0f;
    // Along the segment (ux, uy) and across it (-uy, ux), each half the width long.
    const float ux = dx / length * half;
    const float uy = dy / length * half;
    const engine::Vec2 start = squareCaps ? engine::Vec2(from.x - ux, from.y - uy) : from;
    const engine::Vec2 end = squareCaps ? engine::Vec2(to.x + ux, to.y + uy) : to;
    // Corners a and b lie on one side of the segment and c and d on the other, so the two
    // triangles share the diagonal ac.
    const engine::Vec2 a(start.x + uy, start.y - ux);
    const engine::Vec2 b(end.x + uy, end.y - ux);
    const engine::Vec2 c(end.x - uy, end.y + ux);
    const engine::Vec2 d(start.x - uy, start.y + ux);
    node->drawTriangle(a, b, c, color);
    node->drawTriangle(a, c, d, color);
}
