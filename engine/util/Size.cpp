/*
 * Implements the component-wise arithmetic and the epsilon comparison of Size; each operator
 * returns a new value, leaves both operands as they were and checks neither signs nor the divisor.
 */
#include "engine/util/Size.h"

#include "engine/util/MathConstants.h"

#include <cmath>

namespace engine {

Size& Size::operator=(Vec2 point)
{
    width = point.x;
    height = point.y;
    return *this;
}

void Size::setSize(float w, float h)
{
    width = w;
    height = h;
}

Size Size::operator+(Size right) const
{
    return Size(width + right.width, height + right.height);
}

Size Size::operator-(Size right) const
{
    return Size(width - right.width, height - right.height);
}

Size Size::operator*(float factor) const
{
    return Size(width * factor, height * factor);
}

Size Size::operator/(float divisor) const
{
    return Size(width / divisor, height / divisor);
}

bool Size::equals(Size target) const
{
    return std::fabs(width - target.width) < kMathEpsilon && std::fabs(height - target.height) < kMathEpsilon;
}

} // namespace engine
