/*
 * Tests makeDistanceMap, which turns a w by h byte-per-pixel bitmap into a distance map of (w + 6)
 * by (h + 6) bytes, adding a three-pixel margin on every side. Maps are released with std::free
 * through the Map wrapper. The cases cover an empty bitmap, a solid block's edges and symmetry, a
 * single pixel and a negative size.
 */
#include "engine/text/DistanceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Lets unique_ptr release each map with std::free instead of delete[].
struct FreeDeleter
{
    void operator()(unsigned char* p) const { std::free(p); }
};
using Map = std::unique_ptr<unsigned char[], FreeDeleter>;

Map distanceMap(const std::vector<unsigned char>& bitmap, long w, long h)
{
    return Map(engine::makeDistanceMap(bitmap.data(), w, h));
}

TEST(DistanceMapTest, EmptyBitmapIsFarOutsideEverywhere)
{
    // A 5 × 4 input gives an 11 × 10 map; with no pixel set, every byte is 0.
    const Map map = distanceMap(std::vector<unsigned char>(5 * 4, 0), 5, 4);
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 11 * 10; ++i) {
        ASSERT_EQ(map[size_t(i)], 0) << i;
    }
}

TEST(DistanceMapTest, SolidBlockIsInsideInTheMiddleAndHalfOnItsEdgesAlikeOnEverySide)
{
    // The margin is three pixels a side, so the 24 × 20 block covers columns 3 to 26 and rows 3 to
    // 22 of the 30 × 26 map.
    const int w = 24, h = 20, W = w + 6, H = h + 6;
    const Map map = distanceMap(std::vector<unsigned char>(size_t(w * h), 255), w, h);
    ASSERT_NE(map, nullptr);
    auto at = [&](int x, int y) { return int(map[size_t(y * W + x)]); };
    // More than 8 pixels from every edge: saturated inside.
    EXPECT_EQ(at(W / 2, H / 2), 255);
    // The block's first and last rows and columns straddle the edge value.
    for (int y = 6; y < H - 6; ++y) {
        SCOPED_TRACE(y);
        // Column 3 is the block's first column, just above the edge value; column 2 is the margin
        // beside it, just below.
        EXPECT_NEAR(at(3, y), 136, 10);
        EXPECT_NEAR(at(2, y), 120, 10);
        // Each left column must equal its mirror on the right: 3 pairs with W - 4 = 26.
        EXPECT_EQ(at(3, y), at(W - 4, y));
        EXPECT_EQ(at(2, y), at(W - 3, y));
        EXPECT_LT(at(0, y), at(1, y));
        EXPECT_LT(at(1, y), at(2, y));
    }
    for (int x = 6; x < W - 6; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 3), at(x, H - 4));
        EXPECT_EQ(at(x, 0), at(x, H - 1));
        EXPECT_LT(at(x, 0), at(x, 2));
    }
    // Values fall monotonically from the middle out through the margin.
    for (int x = W / 2; x > 0; --x) {
        EXPECT_GE(at(x, H / 2), at(x - 1, H / 2));
    }
}

TEST(DistanceMapTest, OnePixelGrowsToSevenBySeven)
{
    // A 1 × 1 input gives a 7 × 7 map with the pixel at (3, 3).
    const Map map = distanceMap({255}, 1, 1);
    ASSERT_NE(map, nullptr);
    // Centre above the edge value, corners far below it.
    EXPECT_GT(map[3 * 7 + 3], 128);
    EXPECT_LT(map[0], map[3 * 7 + 3]);
    EXPECT_EQ(map[0], map[6 * 7 + 6]);
}

TEST(DistanceMapTest, NegativeSizeIsRefused)
{
    const unsigned char pixel = 0;
    // A negative width yields null instead of a map.
    EXPECT_EQ(engine::makeDistanceMap(&pixel, -1, 1), nullptr);
}

} // namespace
