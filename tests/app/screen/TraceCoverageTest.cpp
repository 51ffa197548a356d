// The pixels a line strip or a run of points lights, found on the CPU for the blended faded traces.
#include "app/screen/TraceCoverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// An 8 by 8 raster: pixelsOf turns index 27 into column 27 % 8 = 3, row 27 / 8 = 3, and every
// expected pixel below lies in these columns and rows.
constexpr CoverageRaster kRaster{8, 8};

using Pixels = std::vector<std::pair<int, int>>;

// Column and row of each index, in the order they were appended.
Pixels pixelsOf(const std::vector<uint32_t>& indexes)
{
    Pixels pixels;
    for (uint32_t index : indexes) {
        // Indexes are row-major, index = row * width + column, so 19 becomes (3, 2).
        pixels.emplace_back(static_cast<int>(index % kRaster.width), static_cast<int>(index / kRaster.width));
    }
    return pixels;
}

// Points are x, y pairs, so the vertex count is size / 2. The appended order is kept, and the line
// cases compare that order as well as the pixels.
Pixels strip(std::vector<float> points)
{
    std::vector<uint32_t> out;
    lineStripCoverage(points.data(), points.size() / 2, kRaster, out);
    return pixelsOf(out);
}

TEST(TraceCoverage, LineStripsLightOnePixelPerColumnOrRowUpToTheirEnd)
{
    struct Case
    {
        const char* name;
        std::vector<float> points;
        Pixels expected;
    };
    // For the first case, the column centres 0.5 to 5.5 lie within [0.2, 5.8] and y 3.7 falls in
    // row 3, giving columns 0 to 5. For the leftwards case, 5.5 keeps column 5 and 0.5 drops
    // column 0.
    const Case cases[] = {
        {"flat: the columns whose centre lies from the start up to the end",
         {0.2f, 3.7f, 5.8f, 3.7f},
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"leftwards: the end's column is left out, the start's kept",
         {5.5f, 2.5f, 0.5f, 2.5f},
         {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"a diagonal counts as running across", {0.0f, 0.0f, 4.0f, 4.0f}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"steep: one pixel per row, in the column it crosses",
         {1.5f, 0.2f, 2.0f, 6.0f},
         {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}},
        {"a shared vertex lights its pixel once",
         {0.5f, 0.5f, 3.5f, 0.5f, 6.5f, 0.5f},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {"a step: across, up, across",
         {0.5f, 1.5f, 3.5f, 1.5f, 3.5f, 4.5f, 6.5f, 4.5f},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 4}, {5, 4}}},
        {"cut at the raster's edges",
         {-3.0f, 6.5f, 20.0f, 6.5f},
         {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}}},
        {"above the raster: nothing", {0.0f, 9.0f, 8.0f, 9.5f}, {}},
        {"a segment of no length: nothing", {2.5f, 2.5f, 2.5f, 2.5f}, {}},
        {"a vertex at no number drops both its segments",
         {0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 4.5f, 0.5f, 6.5f, 0.5f},
         {{4, 0}, {5, 0}}},
    };
    // SCOPED_TRACE adds the case name to any failure, so one loop can check every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, strip(c.points));
    }

    // Far-away or infinite vertices cost no more than the raster they cross.
    std::vector<uint32_t> out;
    // The horizontal segment across row 2 covers all 8 columns on its own, so the segments that
    // touch the infinite vertex must add nothing.
    const float far[] = {-1e30f, 2.5f, 1e30f, 2.5f, 3.0f, std::numeric_limits<float>::infinity(), 3.0f, 1e30f};
    lineStripCoverage(far, 4, kRaster, out);
    EXPECT_EQ(8u, out.size());
    out.clear();
    // One vertex, a null pointer and a zero-width raster each append nothing; out was cleared
    // first, so the single emptiness check covers all three calls.
    lineStripCoverage(far, 1, kRaster, out);
    lineStripCoverage(nullptr, 2, kRaster, out);
    lineStripCoverage(far, 2, CoverageRaster{0, 8}, out);
    EXPECT_TRUE(out.empty());
}

TEST(TraceCoverage, PointsLightThePixelsWhoseCentreLiesInTheirSquare)
{
    struct Case
    {
        const char* name;
        float x, y, size;
        Pixels expected;
    };
    // A square of size 2 at (3, 3) spans [2, 4), which holds the centres 2.5 and 3.5. At (3.5,
    // 3.5) it spans [2.5, 4.5), and 4.5 falls on the excluded upper edge. At (0.2, 0.2) it spans
    // [-0.8, 1.2), which holds only centre 0.5.
    const Case cases[] = {
        {"on a pixel corner", 3.0f, 3.0f, 2.0f, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {"on a pixel centre: the square's upper edges are left out",
         3.5f,
         3.5f,
         2.0f,
         {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        {"one pixel across", 5.2f, 1.7f, 1.0f, {{5, 1}}},
        {"in the corner, cut", 0.2f, 0.2f, 2.0f, {{0, 0}}},
        {"outside", -3.0f, 4.0f, 2.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out;
        const float point[] = {c.x, c.y};
        pointCoverage(point, 1, c.size, kRaster, out);
        Pixels pixels = pixelsOf(out);
        // The pixels are sorted by row and then column, so these cases check which pixels are lit
        // and not the order pointCoverage appends them in.
        std::sort(pixels.begin(), pixels.end(), [](const auto& a, const auto& b) {
            return std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first);
        });
        EXPECT_EQ(c.expected, pixels);
    }

    // Two points on one place light its pixels twice, as two draws would blend them twice.
    std::vector<uint32_t> out;
    // Each point lights 4 pixels, and the duplicates are kept, giving 8 entries.
    const float twice[] = {3.0f, 3.0f, 3.0f, 3.0f};
    pointCoverage(twice, 2, 2.0f, kRaster, out);
    EXPECT_EQ(8u, out.size());
}

} // namespace
