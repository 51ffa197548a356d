/*
 * Tests AutoPolygon, which turns an image's alpha into a triangle mesh: it traces an outline round
 * pixels whose alpha is above a threshold, reduces the outline, grows it by epsilon and cuts it to
 * the rectangle, then triangulates it. The fixture writes RGBA PNGs with alpha given per pixel
 * into a temporary home and captures stdout to check the messages. Exact outlines are compared as
 * text, and the helpers twiceArea and meshCovers check area and coverage geometrically. Rectangles
 * handed to the generator are in points and are turned into pixels at the director's content
 * scale, which several tests change.
 */
#include "engine/scene/AutoPolygon.h"

#include "engine/base/Director.h"

#include "support/DirectorScope.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using engine::AutoPolygon;
using engine::PolygonInfo;
using engine::Rect;
using engine::Vec2;
using Outline = std::vector<Vec2>;

namespace {

// Each coordinate is printed with six decimals, so a string compare is exact to that precision and
// a mismatch shows every point.
std::string describe(const Outline& outline)
{
    std::string text;
    for (const Vec2& p : outline) {
        text += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
    }
    return text;
}

void expectOutline(const Outline& expected, const Outline& actual)
{
    EXPECT_EQ(describe(expected), describe(actual));
}

// Twice the signed area of a closed outline.
double twiceArea(const Outline& outline)
{
    // This is the shoelace sum; it is positive for a counter-clockwise outline with y up. The unit
    // square (0,0),(1,0),(1,1),(0,1) gives 2.
    double sum = 0.0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vec2& p = outline[i];
        // The modulo closes the outline from the last point to the first; an empty outline gives
        // 0.
        const Vec2& q = outline[(i + 1) % outline.size()];
        sum += double(p.x) * q.y - double(q.x) * p.y;
    }
    return sum;
}

// Whether the point lies in (or on) one of the mesh's triangles.
bool meshCovers(const PolygonInfo& info, Vec2 p)
{
    const auto& t = info.triangles;
    // The bound i + 2 < indexCount visits whole triangles only.
    for (unsigned int i = 0; i + 2 < t.indexCount; i += 3) {
        const Vec2 a(t.verts[t.indices[i]].vertices.x, t.verts[t.indices[i]].vertices.y);
        const Vec2 b(t.verts[t.indices[i + 1]].vertices.x, t.verts[t.indices[i + 1]].vertices.y);
        const Vec2 c(t.verts[t.indices[i + 2]].vertices.x, t.verts[t.indices[i + 2]].vertices.y);
        // side is the cross product of the edge with the point's offset. All three with the same
        // sign means inside for either winding, and a zero counts, so points on an edge are
        // covered.
        auto side = [&](Vec2 u, Vec2 v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
        const float ab = side(a, b);
        const float bc = side(b, c);
        const float ca = side(c, a);
        if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0)) {
            return true;
        }
    }
    return false;
}

class AutoPolygons : public ::testing::Test
{
protected:
    // An RGBA picture whose alpha is given per pixel (row 0 at the top) over white.
    std::string writeMask(const std::string& name, uint32_t width, uint32_t height,
                          const std::function<unsigned char(uint32_t, uint32_t)>& alpha)
    {
        testsupport::PngPicture picture;
        picture.width = width;
        picture.height = height;
        picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Colour is always white; only alpha varies.
                picture.pixels.insert(picture.pixels.end(), {255, 255, 255, alpha(x, y)});
            }
        }
        const testsupport::Bytes png = testsupport::makePng(picture);
        return home.writeFile(name, std::string(png.begin(), png.end()));
    }

    std::string opaque(const std::string& name, uint32_t width, uint32_t height)
    {
        return writeMask(name, width, height, [](uint32_t, uint32_t) { return 255; });
    }

    // A disc of full alpha on a clear ground.
    std::string disc(const std::string& name, uint32_t width, uint32_t height, float cx, float cy, float radius)
    {
        return writeMask(name, width, height, [=](uint32_t x, uint32_t y) {
            // The distance is taken from the pixel centre, half a pixel in from the corner.
            const float dx = float(x) + 0.5f - cx;
            const float dy = float(y) + 0.5f - cy;
            return dx * dx + dy * dy <= radius * radius ? 255 : 0;
        });
    }

    template <typename Work>
    static std::string logged(Work&& work)
    {
        testing::internal::CaptureStdout();
        work();
        return testing::internal::GetCapturedStdout();
    }

    // Members are built in order, so the director exists before the home, and tear down in
    // reverse.
    testsupport::DirectorScope director;
    qelt::test::TempHome home;
};

TEST_F(AutoPolygons, TracesAFullyOpaqueImageFromOneRowBelowItsFirstPixel)
{
    AutoPolygon generator(opaque("full.png", 4, 4));
    const Rect whole(0, 0, 4, 4);
    // The search starts one row below the first opaque pixel, so y is 1 for an image opaque from
    // row 0.
    const Vec2 start = generator.findFirstOpaquePixel(whole, 0.0f);
    EXPECT_EQ(0.0f, start.x);
    EXPECT_EQ(1.0f, start.y);
    // Corners only, y up, ending on the start; the last column and row stay out of the squares.
    const Outline outline = generator.trace(whole, 0.0f);
    expectOutline({{0, 1}, {3, 1}, {3, 4}, {0, 4}, {0, 3}}, outline);
    // 18 is twice the 3×3 area, and its positive sign means the outline runs counter-clockwise.
    EXPECT_DOUBLE_EQ(18.0, twiceArea(outline));
}

TEST_F(AutoPolygons, OnlyAlphaAboveTheThresholdIsOpaque)
{
    // Columns 0-3 have alpha 254, columns 4-7 alpha 255.
    AutoPolygon generator(writeMask("steps.png", 8, 4, [](uint32_t x, uint32_t) { return x < 4 ? 254 : 255; }));
    struct Case
    {
        float threshold;
        Outline outline;
    };
    // A pixel counts only if its alpha is above the threshold: 253 takes every column, 254 only
    // columns 4 to 7, and 255 none, which gives an empty outline.
    const Case cases[] = {
        {253.0f, {{0, 1}, {7, 1}, {7, 4}, {0, 4}, {0, 3}}},
        {254.0f, {{4, 1}, {7, 1}, {7, 4}, {4, 4}, {4, 3}}},
        {255.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        expectOutline(c.outline, generator.trace(Rect(0, 0, 8, 4), c.threshold));
    }
}

TEST_F(AutoPolygons, SaddlesAreLeftOneWayAndThenTheOther)
{
    struct Pixel
    {
        uint32_t x, y;
    };
    struct Case
    {
        const char* name;
        std::vector<Pixel> opaque;
        Outline outline;
    };
    const Case cases[] = {
        // A ring round the pixel (3, 3), whose rising diagonal meets the outside at the corner (3, 3) (code 6):
        // the walk turns right there first, round the ring's outside, and left the second time, round the hole.
        {"code 6: passed twice",
         {{3, 1}, {3, 2}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {2, 3}},
         {{3, 3}, {4, 3}, {4, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 1}, {5, 1}, {5, 4}, {4, 4}, {4, 5}, {3, 5}, {3, 4}}},
        // Two pixels on a falling diagonal (code 9 at (2, 2)): the first pass turns up, back round the first
        // pixel, and the walk closes without the second.
        {"code 9: passed once", {{1, 1}, {2, 2}}, {{2, 4}, {2, 5}, {1, 5}, {1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own mask under the same name before the generator reads it.
        AutoPolygon generator(writeMask("saddle.png", 6, 6, [&](uint32_t x, uint32_t y) {
            for (const Pixel& p : c.opaque) {
                if (p.x == x && p.y == y) {
                    return 255;
                }
            }
            return 0;
        }));
        expectOutline(c.outline, generator.trace(Rect(0, 0, 6, 6), 0.0f));
    }
}

TEST_F(AutoPolygons, ShortOutlinesPassReduceWithTheirMessage)
{
    const std::string path = opaque("short.png", 4, 4);
    AutoPolygon generator(path);
    struct Case
    {
        size_t points;
        bool kept;
        std::string message;
    };
    // Every count logs a message. With fewer than 3 points the result is empty; with 3 or more the
    // input comes back unchanged.
    const Case cases[] = {
        {0, false, "AUTOPOLYGON: cannot reduce points for " + path + " that has less than 3 points in input, e: 2.500000\n"},
        {2, false, "AUTOPOLYGON: cannot reduce points for " + path + " that has less than 3 points in input, e: 2.500000\n"},
        {3, true, "AUTOPOLYGON: cannot reduce points for " + path + " e: 2.500000\n"},
        {8, true, "AUTOPOLYGON: cannot reduce points for " + path + " e: 2.500000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        Outline points;
        for (size_t i = 0; i < c.points; ++i) {
            // The y values i² mod 5 run 0, 1, 4, 4, 1, 0, so the points are not all on one line.
            points.emplace_back(float(i), float(i * i % 5));
        }
        Outline reduced;
        EXPECT_EQ(c.message, logged([&] { reduced = generator.reduce(points, Rect(0, 0, 4, 4), 2.5f); }));
        expectOutline(c.kept ? points : Outline{}, reduced);
    }
}

TEST_F(AutoPolygons, ReduceClampsEpsilonToHalfTheSmallerSide)
{
    const std::string path = opaque("clamp.png", 4, 4);
    // A bump 25 points high on a straight run; the point at (30, 0) is 15.9 off the line to the bump.
    const Outline points{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 25}, {50, 0}, {60, 0}, {70, 0}, {80, 0}};
    const Outline flat{{0, 0}, {80, 0}};
    const Outline bump{{0, 0}, {40, 25}, {80, 0}};
    const Outline corners{{0, 0}, {30, 0}, {40, 25}, {50, 0}, {80, 0}};
    struct Case
    {
        const char* name;
        float scale;
        Rect pixels;
        float epsilon;
        Outline reduced;
    };
    // The limit is half the smaller side of the rectangle in points: 40/2 = 20, 60/2 = 30, and 40
    // pixels at scale 2 are 20 points, giving 10. Epsilon 16 removes (30, 0) at 15.9, 30 also
    // removes the bump of 25, and 10 or less keeps both, while points on a straight run go at any
    // epsilon.
    const Case cases[] = {
        {"within the limit of 20", 1.0f, Rect(0, 0, 100, 40), 16.0f, bump},
        {"1000 acts as the limit of 20", 1.0f, Rect(0, 0, 100, 40), 1000.0f, bump},
        {"a taller rectangle allows 30", 1.0f, Rect(0, 0, 100, 60), 1000.0f, flat},
        {"the limit is in points: 10 at scale 2", 2.0f, Rect(0, 0, 100, 40), 1000.0f, corners},
        {"negative acts as 0", 1.0f, Rect(0, 0, 100, 40), -4.0f, corners},
        {"NaN acts as 0", 1.0f, Rect(0, 0, 100, 40), std::nanf(""), corners},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Director::getInstance()->setContentScaleFactor(c.scale);
        AutoPolygon generator(path);
        expectOutline(c.reduced, generator.reduce(points, c.pixels, c.epsilon));
    }
}

TEST_F(AutoPolygons, SimplifyKeepsTheCornersOfASquareAndDropsThePointsBetween)
{
    AutoPolygon generator(opaque("square.png", 4, 4));
    const Outline square{{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}};
    // Epsilon 0 removes only points lying on the line between their neighbours; two points come
    // back unchanged.
    expectOutline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, generator.simplify(square, 0.0f));
    expectOutline({{0, 0}, {10, 0}}, generator.simplify({{0, 0}, {10, 0}}, 0.0f));
}

TEST_F(AutoPolygons, ReduceJoinsTheTwoEndsOfTheEdgeWhereTheWalkStarted)
{
    AutoPolygon generator(opaque("ends.png", 4, 4));
    // The walk's first point is the bottom of the left edge it started on, its last point the start just above.
    const Outline points{{0, 9}, {0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 25}, {5, 25}, {0, 20}, {0, 10}};
    const Rect pixels(0, 0, 40, 40);
    // With epsilon 4 the ends, 1 apart, are within 4/2 = 2 and join at (0, 10).
    expectOutline({{0, 10}, {0, 0}, {20, 0}, {20, 20}, {5, 25}}, generator.reduce(points, pixels, 4.0f));
    // Ends further apart than half of epsilon stay as they are.
    const Outline fine = generator.reduce(points, pixels, 1.0f);
    ASSERT_GE(fine.size(), 2u);
    expectOutline({{0, 9}}, {fine.front()});
    expectOutline({{0, 10}}, {fine.back()});
}

TEST_F(AutoPolygons, PerpendicularDistances)
{
    AutoPolygon generator(opaque("lines.png", 4, 4));
    struct Case
    {
        const char* name;
        Vec2 point, start, end;
        float distance;
    };
    // The distance is to the whole line through start and end: (4, 0) lies 4/√2 ≈ 2.828 from y =
    // x.
    const Case cases[] = {
        {"vertical line", {7, 1}, {2, 0}, {2, 5}, 5.0f},
        {"horizontal line", {1, -1}, {0, 3}, {4, 3}, 4.0f},
        {"diagonal", {4, 0}, {0, 0}, {4, 4}, 2.8284271f},
        {"on the line", {1, 3}, {0, 1}, {2, 5}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.distance, generator.perpendicularDistance(c.point, c.start, c.end));
    }
}

TEST_F(AutoPolygons, ExpandGrowsTheOutlineAndCutsItToTheRectangle)
{
    const std::string path = opaque("expand.png", 4, 4);
    AutoPolygon generator(path);
    const Outline square{{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    struct Case
    {
        const char* name;
        float epsilon;
        Rect bounds; // of the result
        std::string message;
    };
    // Epsilon 2 grows the 20×20 square to 24×24 with square corners; 15 would reach −5 to 45, so
    // it is cut to 0–40; −20 leaves nothing, and the input square comes back with the message.
    const Case cases[] = {
        {"mitred corners stay square", 2.0f, Rect(8, 8, 24, 24), ""},
        {"cut to the rectangle", 15.0f, Rect(0, 0, 40, 40), ""},
        {"shrunk to nothing: the input comes back", -20.0f, Rect(10, 10, 20, 20),
         "AUTOPOLYGON: Clipper failed to expand the points\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outline grown;
        EXPECT_EQ(c.message, logged([&] { grown = generator.expand(square, Rect(0, 0, 40, 40), c.epsilon); }));
        ASSERT_EQ(4u, grown.size());
        for (const Vec2& p : grown) {
            EXPECT_TRUE(p.x == c.bounds.getMinX() || p.x == c.bounds.getMaxX()) << p.x;
            EXPECT_TRUE(p.y == c.bounds.getMinY() || p.y == c.bounds.getMaxY()) << p.y;
        }
        EXPECT_DOUBLE_EQ(2.0 * c.bounds.size.width * c.bounds.size.height, std::fabs(twiceArea(grown)));
    }
    // The result is preset to one point, so the empty check proves it was cleared.
    Outline none{{1, 1}};
    EXPECT_EQ("AUTOPOLYGON: cannot expand points for " + path + " with less than 3 points, e: 2.000000\n",
              logged([&] { none = generator.expand({{1, 1}, {2, 2}}, Rect(0, 0, 40, 40), 2.0f); }));
    EXPECT_TRUE(none.empty());
}

TEST_F(AutoPolygons, TriangulateMakesSharedVerticesOnce)
{
    const std::string path = opaque("mesh.png", 4, 4);
    AutoPolygon generator(path);
    PolygonInfo square;
    // The square's two triangles share two corners, so 4 vertices and 6 indices are expected.
    square.triangles = generator.triangulate({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ASSERT_EQ(4u, square.triangles.vertCount);
    ASSERT_EQ(6u, square.triangles.indexCount);
    EXPECT_FLOAT_EQ(100.0f, square.getArea());
    for (unsigned int i = 0; i < square.triangles.vertCount; ++i) {
        const engine::V3F_C4B_T2F& v = square.triangles.verts[i];
        EXPECT_EQ(0.0f, v.vertices.z);
        EXPECT_EQ(255, v.colors.r);
        EXPECT_EQ(255, v.colors.a);
    }

    struct Case
    {
        const char* name;
        Outline points;
        std::string message;
    };
    Outline circle;
    // 70000 points on a circle of radius 20000 are more vertices than 16-bit indices can address.
    for (int i = 0; i < 70000; ++i) {
        const double angle = 2.0 * M_PI * i / 70000;
        circle.emplace_back(float(20000.0 * std::cos(angle)), float(20000.0 * std::sin(angle)));
    }
    const Case cases[] = {
        {"two points", {{0, 0}, {1, 1}}, "AUTOPOLYGON: cannot triangulate " + path + " with less than 3 points\n"},
        {"more vertices than 16-bit indices address", circle,
         "AUTOPOLYGON: cannot triangulate " + path + " with 70000 vertices, 16-bit indices address 65535\n"},
        {"a point beyond any image", {{0, 0}, {1e30f, 0}, {0, 10}},
         "AUTOPOLYGON: cannot triangulate " + path + ", a point lies out of range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each failure must leave the triangles with null arrays and zero counts.
        engine::TrianglesCommand::Triangles none;
        EXPECT_EQ(c.message, logged([&] { none = generator.triangulate(c.points); }));
        EXPECT_EQ(nullptr, none.verts);
        EXPECT_EQ(nullptr, none.indices);
        EXPECT_EQ(0u, none.vertCount);
        EXPECT_EQ(0u, none.indexCount);
    }
}

TEST_F(AutoPolygons, MeshCoversEveryOpaquePixelAndMapsTheTexture)
{
    const std::string path = disc("disc.png", 64, 48, 30.0f, 24.0f, 14.0f);
    // Rect::ZERO means the whole image, as the check of (0, 0, 64, 48) below shows.
    const PolygonInfo info = AutoPolygon::generatePolygon(path, Rect::ZERO, 2.0f, 0.0f);
    EXPECT_EQ(path, info.getFilename());
    EXPECT_TRUE(info.getRect().equals(Rect(0, 0, 64, 48)));
    EXPECT_TRUE(info.ownsArrays());
    const auto& t = info.triangles;
    ASSERT_GE(t.vertCount, 3u);
    ASSERT_EQ(0u, t.indexCount % 3);
    // A single simple outline of n points triangulates into n − 2 triangles.
    EXPECT_EQ(t.vertCount - 2, info.getTrianglesCount()) << "one outline, so n - 2 triangles";
    for (unsigned int i = 0; i < t.indexCount; ++i) {
        ASSERT_LT(t.indices[i], t.vertCount);
    }
    // Counter-clockwise, larger than the disc, smaller than the disc grown by epsilon and the simplification.
    const float discArea = float(M_PI) * 14.0f * 14.0f;
    EXPECT_GT(info.getArea(), discArea);
    EXPECT_LT(info.getArea(), float(M_PI) * 18.0f * 18.0f);
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const float dx = float(x) + 0.5f - 30.0f;
            const float dy = float(y) + 0.5f - 24.0f;
            // Rows run down in the image but y runs up in the mesh, so the centre of row y is at
            // 48 − y − 0.5.
            const Vec2 centre(float(x) + 0.5f, 48.0f - float(y) - 0.5f);
            if (dx * dx + dy * dy <= 14.0f * 14.0f) {
                EXPECT_TRUE(meshCovers(info, centre)) << "opaque pixel " << x << ", " << y;
            } else if (dx * dx + dy * dy > 19.0f * 19.0f) {
                EXPECT_FALSE(meshCovers(info, centre)) << "far pixel " << x << ", " << y;
            }
        }
    }
    for (unsigned int i = 0; i < t.vertCount; ++i) {
        const engine::V3F_C4B_T2F& v = t.verts[i];
        // Texture coordinates are the position over the image size, with v measured from the top:
        // (48 − y) / 48.
        EXPECT_FLOAT_EQ(v.vertices.x / 64.0f, v.texCoords.u);
        EXPECT_FLOAT_EQ((48.0f - v.vertices.y) / 48.0f, v.texCoords.v);
    }
}

TEST_F(AutoPolygons, RectanglesAreInPointsAtTheContentScale)
{
    engine::Director::getInstance()->setContentScaleFactor(2.0f);
    const std::string path = disc("scaled.png", 64, 64, 24.0f, 20.0f, 10.0f);
    AutoPolygon generator(path);
    // Points (4, 4, 16, 12) are pixels (8, 8, 32, 24): the disc spans pixels 14-34 across, 10-30 down.
    const Rect pixels = generator.pixelRectFor(Rect(4, 4, 16, 12));
    EXPECT_TRUE(pixels.equals(Rect(8, 8, 32, 24)));
    const PolygonInfo info = generator.generateTriangles(Rect(4, 4, 16, 12), 1.0f, 0.0f);
    EXPECT_TRUE(info.getRect().equals(pixels));
    const auto& t = info.triangles;
    ASSERT_GE(t.vertCount, 3u);
    for (unsigned int i = 0; i < t.vertCount; ++i) {
        const engine::V3F_C4B_T2F& v = t.verts[i];
        EXPECT_GE(v.vertices.x, 0.0f);
        EXPECT_LE(v.vertices.x, 16.0f);
        EXPECT_GE(v.vertices.y, 0.0f);
        EXPECT_LE(v.vertices.y, 12.0f);
        // u is the point scaled to pixels plus the rectangle's pixel origin, over the width: x =
        // 16 gives (32 + 8) / 64 = 0.625. v counts down from the rectangle's top at pixel 8 + 24 =
        // 32.
        EXPECT_FLOAT_EQ((v.vertices.x * 2.0f + 8.0f) / 64.0f, v.texCoords.u);
        EXPECT_FLOAT_EQ((8.0f + 24.0f - v.vertices.y * 2.0f) / 64.0f, v.texCoords.v);
    }
}

TEST_F(AutoPolygons, ImagesItCannotReadAndRectanglesBeyondThemGiveSafeResults)
{
    const std::string rgb = home.writeFile("rgb.png", [] {
        testsupport::PngPicture picture;
        picture.width = 8;
        picture.height = 8;
        picture.pixels.assign(8 * 8 * 3, 200);
        const testsupport::Bytes png = testsupport::makePng(picture);
        return std::string(png.begin(), png.end());
    }());
    const std::string disc40 = disc("disc40.png", 40, 40, 20.0f, 20.0f, 12.0f);
    struct Case
    {
        const char* name;
        std::string path;
        Rect rect;
        Rect pixels;
        bool mesh;
        std::string firstLine;
    };
    // An RGB picture and a missing file give an empty rectangle, a rectangle reaching out of the
    // image is cut to it, and one beside the image is pushed to x = 40 with width 0. Every case
    // without a mesh logs the less-than-3-points message.
    const Case cases[] = {
        {"RGB picture", rgb, Rect::ZERO, Rect(0, 0, 0, 0), false,
         "AUTOPOLYGON: " + rgb + " is not an RGBA8888 image, its outline cannot be traced"},
        {"missing file", home.path() + "/missing.png", Rect::ZERO, Rect(0, 0, 0, 0), false, ""},
        {"rectangle reaching out of the image", disc40, Rect(-10, -10, 1000, 1000), Rect(0, 0, 40, 40), true, ""},
        {"rectangle beside the image", disc40, Rect(50, 0, 10, 10), Rect(40, 0, 0, 10), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonInfo info;
        const std::string log = logged([&] { info = AutoPolygon::generatePolygon(c.path, c.rect, 2.0f, 0.0f); });
        if (!c.firstLine.empty()) {
            // Only the first line is compared, as later lines come from the steps that follow.
            EXPECT_EQ(c.firstLine, log.substr(0, log.find('\n')));
        }
        EXPECT_TRUE(info.getRect().equals(c.pixels)) << info.getRect().origin.x << " " << info.getRect().size.width;
        EXPECT_EQ(c.mesh, info.triangles.indexCount > 0);
        if (!c.mesh) {
            EXPECT_EQ(0u, info.triangles.vertCount);
            EXPECT_NE(std::string::npos, log.find("with less than 3 points")) << log;
        }
    }
}

TEST_F(AutoPolygons, NoisyMaskShrunkToNothingEndsWithAMeshOfItsOwnVertices)
{
    // Found by fuzzing: with epsilon 0 the outline keeps every corner and touches itself; a negative epsilon
    // shrinks it to nothing, so the outline itself is triangulated, which once took cubic time.
    engine::Director::getInstance()->setContentScaleFactor(2.0f);
    // The row width 44 is not a multiple of 3, so the three alpha values shift by one column on
    // each row.
    const unsigned char pattern[] = {0x95, 0x00, 0x3f};
    const std::string path =
        writeMask("noise.png", 44, 45, [&](uint32_t x, uint32_t y) { return pattern[(y * 44 + x) % 3]; });
    PolygonInfo info;
    const std::string log = logged([&] { info = AutoPolygon::generatePolygon(path, Rect::ZERO, -26.75f, 0.0f); });
    // Expanding fails, so the mesh below is made from the outline itself, and every index must
    // still address a vertex.
    EXPECT_NE(std::string::npos, log.find("AUTOPOLYGON: Clipper failed to expand the points")) << log;
    const auto& t = info.triangles;
    EXPECT_GT(t.indexCount, 0u);
    EXPECT_EQ(0u, t.indexCount % 3);
    for (unsigned int i = 0; i < t.indexCount; ++i) {
        ASSERT_LT(t.indices[i], t.vertCount);
    }
}

} // namespace
