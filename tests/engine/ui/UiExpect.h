// Float comparisons of points, sizes and rectangles for the widget tests.
#pragma once

#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <gtest/gtest.h>

// Each argument is evaluated once into a local, so an expression with side effects runs only once.
// Both components are always checked, since EXPECT_FLOAT_EQ does not stop the test, and #actual
// puts the caller's expression text into the failure message. The do-while(0) wrapper makes the
// macro a single statement that takes a trailing semicolon, even under an unbraced if.
#define EXPECT_VEC2(expected, actual)                                                                                  \
    do {                                                                                                               \
        const engine::Vec2 e_ = (expected);                                                                            \
        const engine::Vec2 a_ = (actual);                                                                              \
        EXPECT_FLOAT_EQ(e_.x, a_.x) << "x of " #actual;                                                                \
        EXPECT_FLOAT_EQ(e_.y, a_.y) << "y of " #actual;                                                                \
    } while (0)

// Width and height are compared the same way, with each argument evaluated once.
#define EXPECT_SIZE(expected, actual)                                                                                  \
    do {                                                                                                               \
        const engine::Size e_ = (expected);                                                                            \
        const engine::Size a_ = (actual);                                                                              \
        EXPECT_FLOAT_EQ(e_.width, a_.width) << "width of " #actual;                                                    \
        EXPECT_FLOAT_EQ(e_.height, a_.height) << "height of " #actual;                                                 \
    } while (0)

// The locals are named er_ and ar_ because the nested macros declare e_ and a_: a line like e_ =
// (e_.origin) would read the new, uninitialised variable. Failures therefore report "ar_.origin"
// or "ar_.size", not the caller's text.
#define EXPECT_RECT(expected, actual)                                                                                  \
    do {                                                                                                               \
        const engine::Rect er_ = (expected);                                                                           \
        const engine::Rect ar_ = (actual);                                                                             \
        EXPECT_VEC2(er_.origin, ar_.origin);                                                                           \
        EXPECT_SIZE(er_.size, ar_.size);                                                                               \
    } while (0)
