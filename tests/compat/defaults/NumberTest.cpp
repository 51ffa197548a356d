/*
 * Checks how Number converts between kinds. Each row of the first table builds a number of one
 * kind and states what boolValue, intValue, floatValue and doubleValue must answer, covering
 * truncation toward zero, saturation at the int32 limits, negative zero and NaN. The second table
 * feeds property-list values to fromPropertyList and expects only a boolean, an integer or a real
 * to give a number, one that turns back into the same property-list value.
 */
#include "compat/defaults/Number.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using compat::defaults::Number;
using compat::foundation::PlistValue;

namespace {

// Equal values, with two NaNs counting as equal.
template <typename T> void expectSame(T expected, T actual)
{
    // NaN never compares equal to itself, so EXPECT_EQ alone would fail every NaN row; two NaNs
    // count as a match here.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_EQ(expected, actual);
    }
}

} // namespace

TEST(Number, ReadsBackUnderEveryKindAsNSNumberDoes)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        Number number;
        bool boolValue;
        int32_t intValue;
        float floatValue;
        double doubleValue;
    };
    // Worked rows: -2.75f truncates toward zero to -2. -2147483648.9 truncates to -2147483648,
    // which is INT32_MIN itself, so that row stays in range without saturating. 1e10 lies above
    // INT32_MAX and is clamped to it.
    const Case cases[] = {
        {"true", Number::numberWithBool(true), true, 1, 1.0f, 1.0},
        {"false", Number::numberWithBool(false), false, 0, 0.0f, 0.0},
        {"integer 2 is true", Number::numberWithInt(2), true, 2, 2.0f, 2.0},
        {"negative integer", Number::numberWithInt(INT32_MIN), true, INT32_MIN, -2147483648.0f, -2147483648.0},
        {"integer 0 is false", Number::numberWithInt(0), false, 0, 0.0f, 0.0},
        {"float truncates toward zero", Number::numberWithFloat(-2.75f), true, -2, -2.75f, -2.75},
        {"float below one is still true", Number::numberWithFloat(0.5f), true, 0, 0.5f, 0.5},
        {"float widens exactly", Number::numberWithFloat(0.1f), true, 0, 0.1f, static_cast<double>(0.1f)},
        {"double narrows to float", Number::numberWithDouble(0.1), true, 0, 0.1f, 0.1},
        {"negative zero is false", Number::numberWithDouble(-0.0), false, 0, -0.0f, -0.0},
        {"above the int range saturates", Number::numberWithDouble(1e10), true, INT32_MAX, 1e10f, 1e10},
        {"below the int range saturates", Number::numberWithDouble(-1e10), true, INT32_MIN, -1e10f, -1e10},
        {"infinity", Number::numberWithDouble(infinity), true, INT32_MAX, static_cast<float>(infinity), infinity},
        {"NaN is true and integer 0", Number::numberWithDouble(nan), true, 0, static_cast<float>(nan), nan},
        {"int range edge truncates", Number::numberWithDouble(-2147483648.9), true, INT32_MIN, -2147483648.9f,
         -2147483648.9},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE puts the row's name into every failure message, since all rows share the
        // same four expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.number.boolValue(), c.boolValue);
        EXPECT_EQ(c.number.intValue(), c.intValue);
        expectSame(c.floatValue, c.number.floatValue());
        expectSame(c.doubleValue, c.number.doubleValue());
    }
}

TEST(Number, ComesFromPropertyListNumbersOnly)
{
    struct Case
    {
        const char* name;
        PlistValue value;
        bool isNumber;
        int32_t intValue;
        double doubleValue;
    };
    // The wide integer 0x100000007 is 4294967303. intValue keeps only its low 32 bits, giving 7,
    // while doubleValue keeps the whole value.
    const Case cases[] = {
        {"boolean", PlistValue::boolean(true), true, 1, 1.0},
        {"integer", PlistValue::integer(-5), true, -5, -5.0},
        {"wide integer keeps its low 32 bits", PlistValue::integer(0x100000007LL), true, 7, 4294967303.0},
        {"real", PlistValue::real(2.5), true, 2, 2.5},
        {"text of digits", PlistValue::string("12"), false, 0, 0.0},
        {"data", PlistValue::data("AAEC"), false, 0, 0.0},
        {"list", PlistValue::array(), false, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Number> number = Number::fromPropertyList(c.value);
        ASSERT_EQ(number.has_value(), c.isNumber);
        if (number) {
            EXPECT_EQ(number->intValue(), c.intValue);
            EXPECT_EQ(number->doubleValue(), c.doubleValue);
            // A number read from a property list must give back an equal value, so the round trip
            // keeps both the kind and the full 64-bit integer.
            EXPECT_EQ(number->propertyList(), c.value);
        }
    }
}
