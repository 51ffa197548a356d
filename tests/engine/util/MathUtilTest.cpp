/*
 * Checks the engine's MathUtil kernels for 4x4 column-major float matrices and 4-float vectors,
 * plus its scalar helpers. Each matrix kernel has two forms: one taking four __m128 columns and
 * one taking sixteen floats. The tests require both forms to give the same bits, to use the same
 * rounding order, and to accept a destination that is also one of the inputs. Cross product,
 * smoothing and interpolation get small tables of exact cases. Every random input comes from a
 * fixed-seed generator, so a failing round can be reproduced.
 */
#include "engine/util/MathUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace engine {
namespace {

// Sixteen floats aligned to 16 bytes, so the same storage can be passed to the float-array kernels
// or read as four aligned __m128 columns.
struct alignas(16) Block
{
    float f[16];

    // Column i covers f[4i] to f[4i + 3], which matches the column-major layout the array kernels
    // index.
    const __m128* columns() const { return reinterpret_cast<const __m128*>(f); }
    __m128* columns() { return reinterpret_cast<__m128*>(f); }
};

// Uses memcmp rather than float equality, so 0.0 and -0.0 count as different and a NaN equals an
// identical NaN; this catches any change in rounding or sign between the two kernel forms.
bool sameBits(const float* a, const float* b, int count)
{
    return std::memcmp(a, b, count * sizeof(float)) == 0;
}

// Values in [-100, 100) are large enough that the order of additions changes the rounded result,
// so the bit comparison detects differences in evaluation order.
Block randomBlock(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    Block b;
    for (float& v : b.f) {
        v = dist(rng);
    }
    return b;
}

// Columns (1,2,3,4), (5,6,7,8), (9,10,11,12), (13,14,15,16); with column-major storage the last
// column holds the translation (13, 14, 15).
constexpr Block kCounting = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};

TEST(MathUtil, ColumnKernelsGiveTheSameBitsAsFloatArrayKernels)
{
    // Each case runs one kernel in both forms on (a, b, scalar); the 16 floats of the results must match bit for bit.
    using Kernel = std::function<void(const Block& a, const Block& b, float s, Block* dst)>;
    struct Case
    {
        const char* name;
        Kernel column;
        Kernel array;
    };
    const Case cases[] = {
        {"add scalar",
         [](const Block& a, const Block&, float s, Block* d) { MathUtil::addMatrix(a.columns(), s, d->columns()); },
         [](const Block& a, const Block&, float s, Block* d) { MathUtil::addMatrix(a.f, s, d->f); }},
        {"add matrix",
         [](const Block& a, const Block& b, float, Block* d) {
             MathUtil::addMatrix(a.columns(), b.columns(), d->columns());
         },
         [](const Block& a, const Block& b, float, Block* d) { MathUtil::addMatrix(a.f, b.f, d->f); }},
        {"subtract",
         [](const Block& a, const Block& b, float, Block* d) {
             MathUtil::subtractMatrix(a.columns(), b.columns(), d->columns());
         },
         [](const Block& a, const Block& b, float, Block* d) { MathUtil::subtractMatrix(a.f, b.f, d->f); }},
        {"multiply scalar",
         [](const Block& a, const Block&, float s, Block* d) {
             MathUtil::multiplyMatrix(a.columns(), s, d->columns());
         },
         [](const Block& a, const Block&, float s, Block* d) { MathUtil::multiplyMatrix(a.f, s, d->f); }},
        {"multiply matrix",
         [](const Block& a, const Block& b, float, Block* d) {
             MathUtil::multiplyMatrix(a.columns(), b.columns(), d->columns());
         },
         [](const Block& a, const Block& b, float, Block* d) { MathUtil::multiplyMatrix(a.f, b.f, d->f); }},
        {"negate",
         [](const Block& a, const Block&, float, Block* d) { MathUtil::negateMatrix(a.columns(), d->columns()); },
         [](const Block& a, const Block&, float, Block* d) { MathUtil::negateMatrix(a.f, d->f); }},
        {"transpose",
         [](const Block& a, const Block&, float, Block* d) { MathUtil::transposeMatrix(a.columns(), d->columns()); },
         [](const Block& a, const Block&, float, Block* d) { MathUtil::transposeMatrix(a.f, d->f); }},
        {"transform each column of b",
         [](const Block& a, const Block& b, float, Block* d) {
             // Transforming each column of b by a is a matrix product done with transforms, but it
             // is compared only against the array transform, because transforms and products sum
             // in different orders.
             for (int i = 0; i < 4; ++i) {
                 MathUtil::transformVec4(a.columns(), b.columns()[i], d->columns()[i]);
             }
         },
         [](const Block& a, const Block& b, float, Block* d) {
             for (int i = 0; i < 4; ++i) {
                 MathUtil::transformVec4(a.f, b.f + 4 * i, d->f + 4 * i);
             }
         }},
    };

    // A fixed seed gives the same eight (a, b, s) triples on every run, so the round number in a
    // failure message identifies its inputs.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 8; ++round) {
        const Block a = randomBlock(rng);
        const Block b = randomBlock(rng);
        const float s = std::uniform_real_distribution<float>(-10.0f, 10.0f)(rng);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Block column;
            Block array;
            c.column(a, b, s, &column);
            c.array(a, b, s, &array);
            EXPECT_TRUE(sameBits(column.f, array.f, 16)) << "round " << round;
        }
    }
}

TEST(MathUtil, ProductAppliesTheRightOperandFirst)
{
    // dst[4c + r] = sum over k of m1[4k + r] m2[4c + k]; integer values keep every sum exact.
    Block m2;
    for (int i = 0; i < 16; ++i) {
        m2.f[i] = static_cast<float>(17 + i);
    }
    // Worked example for element 0: 1*17 + 5*18 + 9*19 + 13*20 = 17 + 90 + 171 + 260 = 538;
    // element 4 uses m2's second column, giving 1*21 + 5*22 + 9*23 + 13*24 = 650.
    const float expected[16] = {538, 612, 686, 760, 650, 740, 830, 920, 762, 868, 974, 1080, 874, 996, 1118, 1240};

    Block column;
    Block array;
    MathUtil::multiplyMatrix(kCounting.columns(), m2.columns(), column.columns());
    MathUtil::multiplyMatrix(kCounting.f, m2.f, array.f);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(column.f[i], expected[i]);
        EXPECT_EQ(array.f[i], expected[i]);
    }
}

TEST(MathUtil, ProductSumsPairwiseWhileTransformsSumLeftToRight)
{
    // Row 0 is (1e8, 1, -1e8, 1) against (1, 1, 1, 1): pairwise, (1e8 + 1) + (-1e8 + 1) rounds to 0; left to right,
    // ((1e8 + 1) - 1e8) + 1 gives 1. This pins the evaluation order that keeps results reproducible.
    Block m;
    // Zeroing first makes rows 1 to 3 add nothing, so only row 0's four entries affect the checked
    // element.
    std::memset(m.f, 0, sizeof(m.f));
    m.f[0] = 1e8f;
    m.f[4] = 1.0f;
    m.f[8] = -1e8f;
    m.f[12] = 1.0f;
    Block ones;
    for (float& v : ones.f) {
        v = 1.0f;
    }

    Block product;
    MathUtil::multiplyMatrix(m.columns(), ones.columns(), product.columns());
    // Both product forms must give the pairwise result 0, not the left-to-right result 1.
    EXPECT_EQ(product.f[0], 0.0f);
    MathUtil::multiplyMatrix(m.f, ones.f, product.f);
    EXPECT_EQ(product.f[0], 0.0f);

    alignas(16) float v4[4];
    // The transform forms use the same matrix but must give 1, which shows that they accumulate
    // column by column from the left.
    MathUtil::transformVec4(m.columns(), ones.columns()[0], *reinterpret_cast<__m128*>(v4));
    EXPECT_EQ(v4[0], 1.0f);
    MathUtil::transformVec4(m.f, ones.f, v4);
    EXPECT_EQ(v4[0], 1.0f);
    float v3[3];
    // The scalar overload receives (1, 1, 1, 1) as separate floats and writes only three outputs;
    // it must match the other transforms' order as well.
    MathUtil::transformVec4(m.f, 1.0f, 1.0f, 1.0f, 1.0f, v3);
    EXPECT_EQ(v3[0], 1.0f);
}

TEST(MathUtil, KernelsAllowTheDestinationToBeAnOperand)
{
    // Each case computes into a separate block and into one of its own inputs; both must agree.
    using Kernel = std::function<void(const float* a, const float* b, float* dst)>;
    struct Case
    {
        const char* name;
        Kernel kernel;
        // Selects which input the kernel overwrites: true for the first operand, false for the
        // second.
        bool intoFirst;
    };
    auto columnProduct = [](const float* a, const float* b, float* d) {
        MathUtil::multiplyMatrix(reinterpret_cast<const __m128*>(a), reinterpret_cast<const __m128*>(b),
                                 reinterpret_cast<__m128*>(d));
    };
    auto arrayProduct = [](const float* a, const float* b, float* d) { MathUtil::multiplyMatrix(a, b, d); };
    auto columnTranspose = [](const float* a, const float*, float* d) {
        MathUtil::transposeMatrix(reinterpret_cast<const __m128*>(a), reinterpret_cast<__m128*>(d));
    };
    auto arrayTranspose = [](const float* a, const float*, float* d) { MathUtil::transposeMatrix(a, d); };
    auto columnTransform = [](const float* a, const float* b, float* d) {
        MathUtil::transformVec4(reinterpret_cast<const __m128*>(a), *reinterpret_cast<const __m128*>(b),
                                *reinterpret_cast<__m128*>(d));
    };
    auto arrayTransform = [](const float* a, const float* b, float* d) { MathUtil::transformVec4(a, b, d); };
    // Unpacks the first four floats of b as x, y, z, w; it writes only three floats, so the rest
    // of the aliased block keeps b's values.
    auto threeFloatTransform = [](const float* a, const float* b, float* d) {
        MathUtil::transformVec4(a, b[0], b[1], b[2], b[3], d);
    };
    auto cross = [](const float* a, const float* b, float* d) { MathUtil::crossVec3(a, b, d); };
    const Case cases[] = {
        {"column product into m1", columnProduct, true},
        {"column product into m2", columnProduct, false},
        {"array product into m1", arrayProduct, true},
        {"array product into m2", arrayProduct, false},
        {"column transpose", columnTranspose, true},
        {"array transpose", arrayTranspose, true},
        {"column transform into v", columnTransform, false},
        {"array transform into v", arrayTransform, false},
        {"three-float transform into v", threeFloatTransform, false},
        {"cross into a", cross, true},
        {"cross into b", cross, false},
    };

    std::mt19937 rng(7);
    const Block a = randomBlock(rng);
    const Block b = randomBlock(rng);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The floats a kernel does not write keep the aliased input's values, so start the separate result from it.
        Block separate = c.intoFirst ? a : b;
        c.kernel(a.f, b.f, separate.f);

        Block first = a;
        Block second = b;
        // The same kernel now writes over one of its own inputs. Equal bits mean it finishes
        // reading every operand value before it overwrites any.
        c.kernel(first.f, second.f, c.intoFirst ? first.f : second.f);
        const Block& aliased = c.intoFirst ? first : second;
        EXPECT_TRUE(sameBits(aliased.f, separate.f, 16));
    }
}

TEST(MathUtil, ThreeFloatTransformAppliesTranslationOnlyToPositions)
{
    // kCounting has the translation (13, 14, 15); the fourth output float is never written.
    struct Case
    {
        const char* name;
        float x, y, z, w;
        float expected[3];
    };
    // Mixed example for x: 1*1 - 2*5 + 3*9 - 4*13 = 1 - 10 + 27 - 52 = -34, so w = -4 subtracts
    // four times the translation.
    const Case cases[] = {
        {"position", 1, 0, 0, 1, {14, 16, 18}},
        {"direction", 1, 0, 0, 0, {1, 2, 3}},
        {"mixed", 1, -2, 3, -4, {-34, -36, -38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Presetting dst[3] to 99 lets the check below show that the kernel leaves the fourth
        // float untouched.
        float dst[4] = {0, 0, 0, 99.0f};
        MathUtil::transformVec4(kCounting.f, c.x, c.y, c.z, c.w, dst);
        EXPECT_EQ(dst[0], c.expected[0]);
        EXPECT_EQ(dst[1], c.expected[1]);
        EXPECT_EQ(dst[2], c.expected[2]);
        EXPECT_EQ(dst[3], 99.0f);
    }
}

TEST(MathUtil, CrossVec3IsRightHanded)
{
    struct Case
    {
        const char* name;
        float a[3], b[3], expected[3];
    };
    const Case cases[] = {
        {"x cross y", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"y cross z", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"z cross x", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"general", {1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float dst[3];
        MathUtil::crossVec3(c.a, c.b, dst);
        EXPECT_EQ(dst[0], c.expected[0]);
        EXPECT_EQ(dst[1], c.expected[1]);
        EXPECT_EQ(dst[2], c.expected[2]);
    }
}

TEST(MathUtil, SmoothMovesTowardsTargetOnlyWhenTimeHasPassed)
{
    struct Case
    {
        const char* name;
        float x, target, elapsed, rise, fall;
        float expectedOneTime; // response time = rise
        float expectedRiseFall;
    };
    // The expected values match x += (target - x) * elapsed / (elapsed + response): rising from 0
    // to 10 with elapsed 1 and rise 3 gives 10/4 = 2.5. Falling from 10 gives 7.5 with response 3
    // and 5 with the fall time 1. Zero or negative elapsed time leaves x unchanged.
    const Case cases[] = {
        {"no time passed", 2, 10, 0.0f, 3, 1, 2, 2},
        {"negative time", 2, 10, -1.0f, 3, 1, 2, 2},
        {"rising uses the rise time", 0, 10, 1.0f, 3, 1, 2.5f, 2.5f},
        {"falling uses the fall time", 10, 0, 1.0f, 3, 1, 7.5f, 5.0f},
        {"at the target stays there", 4, 4, 1.0f, 3, 1, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float one = c.x;
        MathUtil::smooth(&one, c.target, c.elapsed, c.rise);
        EXPECT_EQ(one, c.expectedOneTime);
        float two = c.x;
        MathUtil::smooth(&two, c.target, c.elapsed, c.rise, c.fall);
        EXPECT_EQ(two, c.expectedRiseFall);
    }
}

TEST(MathUtil, LerpBlendsFromFirstToSecond)
{
    struct Case
    {
        const char* name;
        float from, to, alpha, expected;
    };
    const Case cases[] = {
        {"start", 2, 6, 0.0f, 2},
        {"end", 2, 6, 1.0f, 6},
        {"quarter", 2, 6, 0.25f, 3},
        {"beyond", 2, 6, 2.0f, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MathUtil::lerp(c.from, c.to, c.alpha), c.expected);
    }
}

} // namespace
} // namespace engine
