/*
 * Builds tagged numbers and converts between their kinds: each factory records a Kind together
 * with either the 64-bit integer slot (booleans and integers) or the double slot (reals). Every
 * accessor branches on that kind before converting. propertyList and fromPropertyList map the
 * three kinds one to one onto property-list booleans, integers and reals, so a number keeps its
 * kind across a write and a read.
 */
#include "compat/defaults/Number.h"

#include <cmath>

namespace compat::defaults {

Number Number::numberWithBool(bool value)
{
    return Number(Kind::Boolean, value ? 1 : 0, 0.0);
}

Number Number::numberWithInt(int32_t value)
{
    return Number(Kind::Integer, value, 0.0);
}

Number Number::numberWithFloat(float value)
{
    // Every float is exactly a double, so the value reads back as the same float.
    return Number(Kind::Real, 0, static_cast<double>(value));
}

Number Number::numberWithDouble(double value)
{
    return Number(Kind::Real, 0, value);
}

bool Number::boolValue() const
{
    return _kind == Kind::Real ? _real != 0.0 : _integer != 0;
}

int32_t Number::intValue() const
{
    if (_kind != Kind::Real) {
        return static_cast<int32_t>(_integer);
    }
    // Converting an out-of-range real is undefined in C++; clamp it instead.
    if (std::isnan(_real)) {
        return 0;
    }
    // 2147483648.0 is 2^31, so anything at or above it would truncate past INT32_MAX, while
    // 2147483647.9 still truncates to 2147483647.
    if (_real >= 2147483648.0) {
        return INT32_MAX;
    }
    // Anything above this bound truncates toward zero into range: -2147483648.9 gives INT32_MIN
    // through the final cast.
    if (_real <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(_real);
}

float Number::floatValue() const
{
    return _kind == Kind::Real ? static_cast<float>(_real) : static_cast<float>(_integer);
}

double Number::doubleValue() const
{
    return _kind == Kind::Real ? _real : static_cast<double>(_integer);
}

foundation::PlistValue Number::propertyList() const
{
    switch (_kind) {
    case Kind::Boolean:
        return foundation::PlistValue::boolean(_integer != 0);
    case Kind::Integer:
        return foundation::PlistValue::integer(_integer);
    case Kind::Real:
        break;
    }
    return foundation::PlistValue::real(_real);
}

std::optional<Number> Number::fromPropertyList(const foundation::PlistValue& value)
{
    switch (value.kind()) {
    case foundation::PlistValue::Kind::Boolean:
        return numberWithBool(value.booleanValue());
    case foundation::PlistValue::Kind::Integer:
        // Built directly rather than through numberWithInt so the full 64-bit value is kept;
        // intValue later keeps only its low 32 bits.
        return Number(Kind::Integer, value.integerValue(), 0.0);
    case foundation::PlistValue::Kind::Real:
        return numberWithDouble(value.realValue());
    default:
        return std::nullopt;
    }
}

bool Number::operator==(const Number& other) const
{
    // Kinds must match, so boolean true and integer 1 compare unequal.
    if (_kind != other._kind) {
        return false;
    }
    if (_kind != Kind::Real) {
        return _integer == other._integer;
    }
    return _real == other._real || (std::isnan(_real) && std::isnan(other._real));
}

} // namespace compat::defaults
