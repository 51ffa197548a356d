// A width and a height in points: window and design sizes, content sizes, texture and frame extents.
#pragma once

#include "engine/util/Vec2.h"

namespace engine {

class Size
{
public:
    float width = 0.0f;
    float height = 0.0f;

    static const Size ZERO;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size(const Size& other) = default;
    // x becomes the width, y the height.
    constexpr explicit Size(Vec2 point) : width(point.x), height(point.y) {}

    Size& operator=(const Size& other) = default;
    Size& operator=(Vec2 point);
    void setSize(float w, float h);

    Size operator+(Size right) const;
    Size operator-(Size right) const;
    Size operator*(float factor) const;
    // Division by zero gives infinite or NaN members.
    Size operator/(float divisor) const;

    // Both components differ by strictly less than the float machine epsilon.
    bool equals(Size target) const;
};

inline constexpr Size Size::ZERO(0.0f, 0.0f);

static_assert(sizeof(Size) == 8);

} // namespace engine
