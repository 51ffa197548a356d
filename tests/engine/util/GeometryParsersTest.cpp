/*
 * Checks the text parsers for the brace format. splitWithForm cuts the contents of the first brace
 * pair at commas, and PointFromString, SizeFromString and RectFromString build their values on
 * that format, falling back to zero when the input is malformed. Each table runs its cases under
 * SCOPED_TRACE.
 */
#include "engine/util/GeometryParsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

TEST(GeometryParsers, SplitWithFormWantsTwoPiecesInOneBracePair)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool ok;
        std::vector<std::string> pieces;
    };
    // Only the first brace pair is read, and pieces keep their blanks and are not checked as
    // numbers; converting them is left to the callers.
    const Case cases[] = {
        {"pair", "{1,2}", true, {"1", "2"}},
        {"text around braces ignored", "pos = {1,2} and {3,4}", true, {"1", "2"}},
        {"white space kept", "{ 1 , 2}", true, {" 1 ", " 2"}},
        {"not numbers", "{a,b}", true, {"a", "b"}},
        {"three pieces", "{1,2,3}", false, {}},
        {"one piece", "{12}", false, {}},
        {"empty first piece", "{,2}", false, {}},
        {"empty second piece", "{1,}", false, {}},
        {"two commas only", "{,,}", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding the vector shows two outcomes: a successful call replaces its contents, and a
        // wrong piece count inside a well-formed pair clears it to empty.
        std::vector<std::string> pieces = {"stale"};
        EXPECT_EQ(splitWithForm(c.text, pieces), c.ok);
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(GeometryParsers, SplitWithFormRejectsBrokenBracesUntouched)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    // Unlike a wrong piece count, these inputs have braces that are missing, out of order, empty
    // or nested, and each fails while leaving the vector untouched.
    const Case cases[] = {
        {"empty", ""},
        {"no braces", "1,2"},
        {"missing close", "{1,2"},
        {"missing open", "1,2}"},
        {"close before open", "}{1,2}"},
        {"nothing between", "{}"},
        {"nested open", "{{1,2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces = {"kept"};
        EXPECT_FALSE(splitWithForm(c.text, pieces));
        EXPECT_EQ(pieces, std::vector<std::string>{"kept"});
    }
}

TEST(GeometryParsers, PointAndSizeReadTwoDecimals)
{
    struct Case
    {
        const char* name;
        const char* text;
        float first;
        float second;
    };
    // Points and sizes must agree case for case. A piece that is not a number reads as 0 without
    // failing, while a failed split gives 0 for both values.
    const Case cases[] = {
        {"integers", "{1,2}", 1.0f, 2.0f},
        {"signs and fractions", "{-3.5,0.25}", -3.5f, 0.25f},
        {"prefix and suffix", "offset{7,8}tail", 7.0f, 8.0f},
        {"leading blanks", "{ 5, 6}", 5.0f, 6.0f},
        {"seven decimals kept", "{1.123456789,2}", static_cast<float>(1.1234567), 2.0f},
        {"not numbers read as 0", "{x,9}", 0.0f, 9.0f},
        {"three numbers", "{1,2,3}", 0.0f, 0.0f},
        {"empty piece", "{1,}", 0.0f, 0.0f},
        {"missing close", "{1,2", 0.0f, 0.0f},
        {"empty", "", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 point = PointFromString(c.text);
        EXPECT_EQ(point.x, c.first);
        EXPECT_EQ(point.y, c.second);
        const Size size = SizeFromString(c.text);
        EXPECT_EQ(size.width, c.first);
        EXPECT_EQ(size.height, c.second);
    }
}

TEST(GeometryParsers, RectReadsPointThenSize)
{
    struct Case
    {
        const char* name;
        const char* text;
        Rect expected;
    };
    // The outer pair holds a point pair, a comma and a size pair. Text after the final brace is
    // ignored, so an extra closing brace is accepted, while a missing one gives Rect::ZERO. A
    // piece that is not a number reads as 0.
    const Case cases[] = {
        {"plain", "{{1,2},{3,4}}", Rect(1, 2, 3, 4)},
        {"fractions and signs", "{{-1.5,2.25},{30,40.5}}", Rect(-1.5f, 2.25f, 30, 40.5f)},
        {"text around", "frame={{1,2},{3,4}}; rotated", Rect(1, 2, 3, 4)},
        {"blanks after commas", "{{1, 2}, {3, 4}}", Rect(1, 2, 3, 4)},
        {"extra closing brace", "{{1,2},{3,4}}}", Rect(1, 2, 3, 4)},
        {"not numbers read as 0", "{{a,2},{3,b}}", Rect(0, 2, 3, 0)},
        {"last brace missing", "{{1,2},{3,4}", Rect::ZERO},
        {"empty", "", Rect::ZERO},
        {"no opening brace", "1,2},{3,4}}", Rect::ZERO},
        {"no comma between parts", "{{1,2}{3,4}}", Rect::ZERO},
        {"point with three numbers", "{{1,2,5},{3,4}}", Rect::ZERO},
        {"size without braces", "{{1,2},3,4}}}", Rect::ZERO},
        {"closing braces first", "}}}{{1,2},{3,4}}", Rect::ZERO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = RectFromString(c.text);
        EXPECT_EQ(r.origin.x, c.expected.origin.x);
        EXPECT_EQ(r.origin.y, c.expected.origin.y);
        EXPECT_EQ(r.size.width, c.expected.size.width);
        EXPECT_EQ(r.size.height, c.expected.size.height);
    }
}
