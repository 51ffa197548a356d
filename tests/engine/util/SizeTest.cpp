/*
 * Checks engine::Size: construction, including from a Vec2, assignment from a Vec2, component-wise
 * arithmetic with another size or a float, and epsilon equality, each compared field by field with
 * exact float equality.
 */
#include "engine/util/Size.h"

#include <gtest/gtest.h>

using engine::Size;
using engine::Vec2;

namespace {

void expectSize(Size s, float width, float height)
{
    EXPECT_EQ(s.width, width);
    EXPECT_EQ(s.height, height);
}

} // namespace

TEST(Size, ConstructsAndAssignsWidthBeforeHeight)
{
    expectSize(Size(), 0.0f, 0.0f);
    expectSize(Size::ZERO, 0.0f, 0.0f);
    expectSize(Size(3.0f, -4.0f), 3.0f, -4.0f);
    expectSize(Size(Vec2(5.0f, 6.0f)), 5.0f, 6.0f);

    Size s(1.0f, 2.0f);
    // Assigning a Vec2 puts x into width and y into height.
    s = Vec2(7.0f, 8.0f);
    expectSize(s, 7.0f, 8.0f);
    s.setSize(9.0f, 10.0f);
    expectSize(s, 9.0f, 10.0f);
    const Size copy = s;
    expectSize(copy, 9.0f, 10.0f);
}

TEST(Size, ArithmeticIsComponentWise)
{
    const Size p(6.0f, -3.0f);
    const Size q(2.0f, 4.0f);
    struct Case
    {
        const char* name;
        Size result;
        float width;
        float height;
    };
    const Case cases[] = {
        {"+", p + q, 8.0f, 1.0f},
        {"-", p - q, 4.0f, -7.0f},
        {"* float", p * 0.5f, 3.0f, -1.5f},
        {"/ float", p / 4.0f, 1.5f, -0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSize(c.result, c.width, c.height);
    }
}

TEST(Size, EqualsWithinStrictEpsilon)
{
    const float epsilon = 1.1920929e-7f;
    struct Case
    {
        const char* name;
        Size left;
        Size right;
        bool expected;
    };
    // A difference of 0.99 epsilon passes and one of exactly epsilon fails, so the bound is
    // strict; every case is also checked with the operands swapped.
    const Case cases[] = {
        {"same", Size(1.5f, 2.5f), Size(1.5f, 2.5f), true},
        {"width just inside", Size(0.0f, 0.0f), Size(epsilon * 0.99f, 0.0f), true},
        {"width exactly epsilon", Size(0.0f, 0.0f), Size(epsilon, 0.0f), false},
        {"height exactly epsilon", Size(0.0f, 0.0f), Size(0.0f, -epsilon), false},
        {"width differs", Size(1.0f, 2.0f), Size(2.0f, 2.0f), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left.equals(c.right), c.expected);
        EXPECT_EQ(c.right.equals(c.left), c.expected);
    }
}
