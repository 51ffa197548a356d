/*
 * Implements the conversions between the byte and float colour types, their comparisons and the
 * float arithmetic. Byte to float divides by 255. Float to byte goes through toByte, which
 * multiplies by 255, truncates and keeps the low 8 bits. A mixed comparison converts one side to
 * the other's form first, and the left operand's type decides which side is converted. Arithmetic
 * works per channel and never clamps.
 */
#include "engine/util/Color.h"

#include <cmath>

namespace engine {

namespace {

// Channel x 255 truncated toward zero, keeping the low 8 bits, so 1.01 wraps to 1 and -0.1 to 231.
// Every float product of magnitude 2^31 or more is a multiple of 256 and so wraps to 0; NaN gives 0 as well.
// Checking first keeps the conversion to an integer defined for any input.
uint8_t toByte(float channel)
{
    const float scaled = channel * 255.0f;
    if (!(std::fabs(scaled) < 2147483648.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu);
}

float toFloat(uint8_t channel)
{
    // 255 maps to exactly 1.0 and 0 to 0.0.
    return channel / 255.0f;
}

} // namespace

// Color3B

Color3B::Color3B(Color4B color) : r(color.r), g(color.g), b(color.b) {}

// Each channel goes through toByte, so 1.0 gives 255 and 0.5 gives 127 (127.5 truncated).
Color3B::Color3B(Color4F color) : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)) {}

bool Color3B::operator==(Color3B right) const
{
    return r == right.r && g == right.g && b == right.b;
}

bool Color3B::operator==(Color4B right) const
{
    // A byte colour without alpha counts as opaque, so it matches only alpha 255.
    return r == right.r && g == right.g && b == right.b && right.a == 255;
}

bool Color3B::operator==(Color4F right) const
{
    // The bytes are turned into floats and compared exactly, so a channel matches only a float
    // equal to n / 255. The alpha must be exactly 1.
    return right.a == 1.0f && toFloat(r) == right.r && toFloat(g) == right.g && toFloat(b) == right.b;
}

bool Color3B::operator!=(Color3B right) const
{
    return !(*this == right);
}

bool Color3B::operator!=(Color4B right) const
{
    return !(*this == right);
}

bool Color3B::operator!=(Color4F right) const
{
    return !(*this == right);
}

// Color4B

Color4B::Color4B(Color4F color) : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a)) {}

bool Color4B::operator==(Color4B right) const
{
    return r == right.r && g == right.g && b == right.b && a == right.a;
}

bool Color4B::operator==(Color3B right) const
{
    return r == right.r && g == right.g && b == right.b && a == 255;
}

bool Color4B::operator==(Color4F right) const
{
    // The floats are turned into bytes, so every float that truncates to the same byte matches:
    // 0.999 and 0.997 both give 254.
    return r == toByte(right.r) && g == toByte(right.g) && b == toByte(right.b) && a == toByte(right.a);
}

bool Color4B::operator!=(Color4B right) const
{
    return !(*this == right);
}

bool Color4B::operator!=(Color3B right) const
{
    return !(*this == right);
}

bool Color4B::operator!=(Color4F right) const
{
    return !(*this == right);
}

// Color4F

Color4F::Color4F(Color3B color, float alpha) : r(toFloat(color.r)), g(toFloat(color.g)), b(toFloat(color.b)), a(alpha)
{
}

Color4F::Color4F(Color4B color) : r(toFloat(color.r)), g(toFloat(color.g)), b(toFloat(color.b)), a(toFloat(color.a)) {}

bool Color4F::operator==(Color4F right) const
{
    return r == right.r && g == right.g && b == right.b && a == right.a;
}

bool Color4F::operator==(Color3B right) const
{
    // Converts its own floats to bytes, so any float that truncates to the right byte matches,
    // once the alpha is exactly 1.
    return a == 1.0f && right.r == toByte(r) && right.g == toByte(g) && right.b == toByte(b);
}

bool Color4F::operator==(Color4B right) const
{
    // Bytes are turned into floats and compared exactly, the alpha byte included.
    return r == toFloat(right.r) && g == toFloat(right.g) && b == toFloat(right.b) && a == toFloat(right.a);
}

bool Color4F::operator!=(Color4F right) const
{
    return !(*this == right);
}

bool Color4F::operator!=(Color3B right) const
{
    return !(*this == right);
}

bool Color4F::operator!=(Color4B right) const
{
    return !(*this == right);
}

// Channels add independently and the alpha is added like the others, so sums above 1 stay as they
// are.
Color4F& Color4F::operator+=(Color4F right)
{
    r += right.r;
    g += right.g;
    b += right.b;
    a += right.a;
    return *this;
}

Color4F& Color4F::operator-=(Color4F right)
{
    r -= right.r;
    g -= right.g;
    b -= right.b;
    a -= right.a;
    return *this;
}

Color4F& Color4F::operator*=(Color4F right)
{
    r *= right.r;
    g *= right.g;
    b *= right.b;
    a *= right.a;
    return *this;
}

Color4F& Color4F::operator/=(Color4F right)
{
    // A zero channel in right gives infinity or NaN in that channel, by float rules.
    r /= right.r;
    g /= right.g;
    b /= right.b;
    a /= right.a;
    return *this;
}

Color4F& Color4F::operator*=(float value)
{
    r *= value;
    g *= value;
    b *= value;
    a *= value;
    return *this;
}

Color4F& Color4F::operator/=(float value)
{
    r /= value;
    g /= value;
    b /= value;
    a /= value;
    return *this;
}

Color4F operator+(Color4F left, Color4F right)
{
    // left is taken by value, so the compound operator changes only the copy that is returned.
    return left += right;
}

Color4F operator-(Color4F left, Color4F right)
{
    return left -= right;
}

Color4F operator*(Color4F left, Color4F right)
{
    return left *= right;
}

Color4F operator/(Color4F left, Color4F right)
{
    return left /= right;
}

Color4F operator*(Color4F left, float value)
{
    return left *= value;
}

Color4F operator/(Color4F left, float value)
{
    return left /= value;
}

// A default-constructed string with static storage, so references to it stay valid for the whole
// run.
const std::string STD_STRING_EMPTY;

} // namespace engine
