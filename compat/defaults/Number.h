// A stored number and the conversions between number kinds that Foundation's NSNumber makes when it is read back.
#pragma once

#include "compat/foundation/PlistValue.h"

#include <cstdint>
#include <optional>

namespace compat::defaults {

class Number
{
public:
    static Number numberWithBool(bool value);
    static Number numberWithInt(int32_t value);
    static Number numberWithFloat(float value);
    static Number numberWithDouble(double value);

    // False only for zero; a NaN counts as non-zero.
    bool boolValue() const;
    // A real is truncated toward zero, saturating at the 32-bit range, and NaN gives 0; a wider integer keeps its
    // low 32 bits.
    int32_t intValue() const;
    float floatValue() const;
    double doubleValue() const;

    // The number as the property list stores it: a boolean, an integer or a real.
    foundation::PlistValue propertyList() const;
    // The number a property-list boolean, integer or real holds; nothing for every other kind, text included.
    static std::optional<Number> fromPropertyList(const foundation::PlistValue& value);

    // Same kind and value; two NaNs are equal, since a stored NaN keeps neither payload nor identity.
    bool operator==(const Number& other) const;

private:
    enum class Kind {
        Boolean,
        Integer,
        Real,
    };

    Number(Kind kind, int64_t integer, double real) : _kind(kind), _integer(integer), _real(real) {}

    Kind _kind;
    // Booleans and integers; reals keep their value in _real.
    int64_t _integer;
    double _real;
};

} // namespace compat::defaults
