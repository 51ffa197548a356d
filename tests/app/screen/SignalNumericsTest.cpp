/*
 * Tests the numeric routines the screen code relies on. Two FFT entry points are checked against
 * an O(n²) double-precision DFT, and fft_in_place is also checked bit for bit against a
 * single-precision butterfly written out below. Further tests cover a parametric natural cubic
 * spline, Gauss–Jordan elimination with its singular report, and index-range arrays whose
 * subscripts run between a chosen low and high bound. Complex data is interleaved, real then
 * imaginary, and transform sizes are passed as their base-2 logarithm. Errors go to stderr under a
 * fixed heading, which is captured and compared word for word.
 */
#include "app/screen/SignalNumerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// Reference transform in double precision, out[k] = Σ x[j]·e^(sign·2πi·jk/n), over n complex
// values stored as 2n interleaved floats; its O(n²) cost keeps the sizes small.
std::vector<std::complex<double>> directDft(const std::vector<float>& x, int sign)
{
    const size_t n = x.size() / 2;
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j) {
            // j·k reduced modulo n keeps the angle exact for large sizes.
            const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
            sum += std::complex<double>(x[2 * j], x[2 * j + 1]) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

std::vector<float> randomSignal(size_t n, unsigned seed)
{
    // A fixed seed makes each size's input repeatable; n complex values take 2n floats.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(2 * n);
    for (float& v : x) {
        v = dist(rng);
    }
    return x;
}

// Largest deviation from the reference relative to the largest reference magnitude.
double relativeError(const std::vector<float>& got, const std::vector<std::complex<double>>& want)
{
    double worst = 0.0;
    double scale = 0.0;
    for (size_t k = 0; k < want.size(); ++k) {
        worst = std::max(worst, std::abs(std::complex<double>(got[2 * k], got[2 * k + 1]) - want[k]));
        scale = std::max(scale, std::abs(want[k]));
    }
    return worst / scale;
}

} // namespace

TEST(SignalNumerics, FftMatchesDirectDftForEverySize)
{
    // k is the log2 size, 2 to 4096 points; fft_in_place must stay within 5e-6 and fft_direct
    // within 1e-6 of the largest reference magnitude.
    for (int k = 1; k <= 12; ++k) {
        SCOPED_TRACE("N = " + std::to_string(1 << k));
        const std::vector<float> input = randomSignal(size_t{1} << k, 7u + static_cast<unsigned>(k));
        const std::vector<std::complex<double>> want = directDft(input, -1);

        std::vector<float> recurrence = input;
        fft_in_place(-1, recurrence.data(), k);
        EXPECT_LT(relativeError(recurrence, want), 5e-6);

        std::vector<float> direct = input;
        fft_direct(-1, direct.data(), k);
        EXPECT_LT(relativeError(direct, want), 1e-6);

        // The positive exponent is the unnormalised inverse of the negative one.
        std::vector<float> inverse = input;
        fft_direct(+1, inverse.data(), k);
        EXPECT_LT(relativeError(inverse, directDft(input, +1)), 1e-6);
    }
}

namespace {

// The transform written out plainly, one butterfly at a time: the vector kernels must give exactly these numbers.
void referenceFft(std::vector<float>& x, int k)
{
    const size_t n = size_t{1} << k;
    // j tracks the bit reversal of i: adding one to i adds one to j from the top bit down,
    // clearing set bits until it sets a clear one. For n = 8, i = 1 gives j = 4 and i = 3 gives j
    // = 6, and each pair swaps once, when i < j.
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i < j) {
            std::swap(x[2 * i], x[2 * j]);
            std::swap(x[2 * i + 1], x[2 * j + 1]);
        }
        size_t bit = n >> 1;
        while (bit != 0 && (j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    // Each stage joins blocks of 2·half points; θ = −π/half is the twiddle step, always with the
    // negative exponent.
    for (size_t half = 1; half < n; half *= 2) {
        const float theta = static_cast<float>(-std::numbers::pi / static_cast<double>(half));
        const float sinHalf = static_cast<float>(std::sin(0.5 * static_cast<double>(theta)));
        // wpr = −2·sin²(θ/2) = cos θ − 1, so each step w ← w + w·(wpr + i·wpi) multiplies w by
        // e^(iθ) without calling sin or cos per butterfly; the exact comparison pins down this
        // recurrence's rounding.
        const float wpr = -2.0f * sinHalf * sinHalf;
        const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
        float wr = 1.0f;
        float wi = 0.0f;
        // The twiddle stays the same for every butterfly at offset q within a block and advances
        // once per q.
        for (size_t q = 0; q < half; ++q) {
            for (size_t s = q; s < n; s += 2 * half) {
                const size_t t = s + half;
                const float tr = wr * x[2 * t] - wi * x[2 * t + 1];
                const float ti = wr * x[2 * t + 1] + wi * x[2 * t];
                x[2 * t] = x[2 * s] - tr;
                x[2 * t + 1] = x[2 * s + 1] - ti;
                x[2 * s] = x[2 * s] + tr;
                x[2 * s + 1] = x[2 * s + 1] + ti;
            }
            // previous keeps the old real part, which the wi update still needs after wr is
            // overwritten.
            const float previous = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + previous * wpi);
        }
    }
}

} // namespace

TEST(SignalNumerics, FftFollowsTheSinglePrecisionRecurrenceExactly)
{
    // k = 0 is a single point. memcmp demands identical bits, so fft_in_place must perform the
    // same float operations in the same order.
    for (int k = 0; k <= 13; ++k) {
        SCOPED_TRACE("N = " + std::to_string(1 << k));
        std::vector<float> got = randomSignal(size_t{1} << k, 100u + static_cast<unsigned>(k));
        for (float& v : got) {
            v *= 1000.0f;
        }
        std::vector<float> want = got;
        fft_in_place(-1, got.data(), k);
        referenceFft(want, k);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
    }
}

TEST(SignalNumerics, FftRunsWithTheNegativeExponentWhateverTheSign)
{
    std::vector<float> negative = randomSignal(64, 3);
    std::vector<float> positive = negative;
    fft_in_place(-1, negative.data(), 6);
    fft_in_place(+1, positive.data(), 6);
    // fft_in_place ignores its sign argument: +1 gives the same forward transform as −1.
    EXPECT_EQ(negative, positive);
}

TEST(SignalNumerics, FftOfPureTonesHitsExactBins)
{
    constexpr int k = 10;
    constexpr size_t n = size_t{1} << k;
    struct Case
    {
        const char* name;
        size_t bin;
        float amplitude;
        bool complexTone;
    };
    const Case cases[] = {
        {"one cosine cycle", 1, 1.0f, false},
        {"cosine of 37 cycles", 37, 2.5f, false},
        {"cosine at half the rate", n / 2, 0.5f, false},
        {"complex exponential of 100 cycles", 100, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x(2 * n, 0.0f);
        for (size_t j = 0; j < n; ++j) {
            const double angle = 2.0 * std::numbers::pi * static_cast<double>((c.bin * j) % n) / n;
            x[2 * j] = c.amplitude * static_cast<float>(std::cos(angle));
            x[2 * j + 1] = c.complexTone ? c.amplitude * static_cast<float>(std::sin(angle)) : 0.0f;
        }
        fft_in_place(-1, x.data(), k);
        for (size_t bin = 0; bin < n; ++bin) {
            const float magnitude = std::hypot(x[2 * bin], x[2 * bin + 1]);
            float expected = 0.0f;
            if (c.complexTone) {
                // A complex exponential puts all its energy, amplitude·n, in one bin. A cosine
                // splits it as amplitude·n/2 between bin and n − bin, except at n/2, where the two
                // bins coincide and the halves add up to amplitude·n.
                expected = bin == c.bin ? c.amplitude * n : 0.0f;
            } else if (c.bin == n / 2) {
                expected = bin == c.bin ? c.amplitude * n : 0.0f;
            } else if (bin == c.bin || bin == n - c.bin) {
                expected = c.amplitude * n / 2.0f;
            }
            ASSERT_NEAR(magnitude, expected, 2e-3f * c.amplitude * n / 2.0f) << "bin " << bin;
        }
    }
}

TEST(SignalNumerics, FftOfConstantImpulseAndSingleValue)
{
    std::vector<float> constant(2 * 256, 0.0f);
    for (size_t j = 0; j < 256; ++j) {
        constant[2 * j] = 0.75f;
    }
    fft_in_place(-1, constant.data(), 8);
    // The DC bin is the plain sum, 0.75 × 256 = 192, and every other bin is zero.
    EXPECT_FLOAT_EQ(constant[0], 192.0f);
    EXPECT_FLOAT_EQ(constant[1], 0.0f);
    for (size_t j = 1; j < 256; ++j) {
        ASSERT_NEAR(std::hypot(constant[2 * j], constant[2 * j + 1]), 0.0f, 1e-4f) << "bin " << j;
    }

    std::vector<float> impulse(2 * 128, 0.0f);
    impulse[0] = 1.0f;
    fft_in_place(-1, impulse.data(), 7);
    for (size_t j = 0; j < 128; ++j) {
        // An impulse at 0 transforms to exactly 1 in every bin, with no rounding allowed.
        ASSERT_EQ(impulse[2 * j], 1.0f) << "bin " << j;
        ASSERT_EQ(impulse[2 * j + 1], 0.0f) << "bin " << j;
    }

    float single[2] = {3.5f, -1.25f};
    // With k = 0 both routines leave the single value unchanged.
    fft_in_place(-1, single, 0);
    EXPECT_EQ(single[0], 3.5f);
    EXPECT_EQ(single[1], -1.25f);
    fft_direct(-1, single, 0);
    EXPECT_EQ(single[0], 3.5f);
    // A null buffer with a nonzero size must return without failing.
    fft_in_place(-1, nullptr, 4);
    fft_direct(-1, nullptr, 4);
}

namespace {

// Natural cubic spline of the points; coefficients[1..4][1..n−1].
struct Spline
{
    // Knots fill rows 0..n−1 of points. Row r, column s of coefficients holds the r-th coefficient
    // of segment s, which runs from knot s−1 to knot s. The checks below treat each segment as
    // y(t) = c1 + c2·t + c3·t² + c4·t³ for t from 0 to 1.
    explicit Spline(const std::vector<std::pair<float, float>>& knots) : n(static_cast<long>(knots.size()))
    {
        points = matrix(0, n, 0, 1);
        coefficients = matrix(1, 4, 1, n + 1);
        for (long j = 0; j < n; ++j) {
            points[j][0] = knots[j].first;
            points[j][1] = knots[j].second;
        }
        solved = spline_coefficients(static_cast<unsigned>(n), points, nullptr, coefficients);
    }
    ~Spline()
    {
        // free_matrix receives the same ranges the matrices were allocated with.
        free_matrix(coefficients, 1, 4, 1, n + 1);
        free_matrix(points, 0, n, 0, 1);
    }
    float c(int row, long segment) const { return coefficients[row][segment]; }
    float chord(long segment) const
    {
        // The straight distance between knots segment−1 and segment; it turns per-parameter
        // derivatives into per-length ones.
        return std::hypot(points[segment][0] - points[segment - 1][0], points[segment][1] - points[segment - 1][1]);
    }

    long n;
    float** points = nullptr;
    float** coefficients = nullptr;
    bool solved = false;
};

} // namespace

TEST(SignalNumerics, SplinePassesThroughItsKnotsWithNaturalEnds)
{
    const std::vector<std::pair<float, float>> knots = {
        {0.0f, 0.0f}, {1.0f, 2.0f}, {2.0f, -1.0f}, {3.0f, 0.5f}, {4.0f, 4.0f}, {5.0f, 3.0f}, {6.0f, 3.1f},
    };
    Spline spline(knots);
    ASSERT_TRUE(spline.solved);
    for (long s = 1; s < spline.n; ++s) {
        SCOPED_TRACE("segment " + std::to_string(s));
        // c1 is the segment's start value, and the four coefficients summed give its value at t =
        // 1, the end knot.
        EXPECT_EQ(spline.c(1, s), knots[s - 1].second);
        EXPECT_NEAR(spline.c(1, s) + spline.c(2, s) + spline.c(3, s) + spline.c(4, s), knots[s].second, 1e-5f);
        if (s + 1 < spline.n) {
            // The slope per unit of chord length and the curvature carry over into the next segment.
            const float slopeEnd = (spline.c(2, s) + 2 * spline.c(3, s) + 3 * spline.c(4, s)) / spline.chord(s);
            const float slopeStart = spline.c(2, s + 1) / spline.chord(s + 1);
            EXPECT_NEAR(slopeEnd, slopeStart, 1e-4f);
            const float chordEnd = spline.chord(s);
            const float chordNext = spline.chord(s + 1);
            // The second derivative 2c3 + 6c4 at t = 1, divided by the chord squared, is compared
            // with 2c3 at t = 0 of the next segment.
            const float curvatureEnd = (2 * spline.c(3, s) + 6 * spline.c(4, s)) / (chordEnd * chordEnd);
            const float curvatureStart = 2 * spline.c(3, s + 1) / (chordNext * chordNext);
            EXPECT_NEAR(curvatureEnd, curvatureStart, 1e-4f);
        }
    }
    // Natural ends: no curvature at the first and the last point.
    EXPECT_EQ(spline.c(3, 1), 0.0f);
    const long last = spline.n - 1;
    // At the end of the last segment, t = 1, the second derivative 2c3 + 6c4 must vanish.
    EXPECT_NEAR(2 * spline.c(3, last) + 6 * spline.c(4, last), 0.0f, 1e-5f);
}

TEST(SignalNumerics, SplineOfTwoPointsAndOfCollinearPointsIsStraight)
{
    Spline two({{0.0f, 1.0f}, {1.0f, 4.0f}});
    ASSERT_TRUE(two.solved);
    // From (0,1) to (1,4) the segment is y = 1 + 3t, with no curved terms.
    EXPECT_EQ(two.c(1, 1), 1.0f);
    EXPECT_EQ(two.c(2, 1), 3.0f);
    EXPECT_EQ(two.c(3, 1), 0.0f);
    EXPECT_EQ(two.c(4, 1), 0.0f);

    Spline line({{0.0f, 0.0f}, {1.0f, 0.5f}, {2.0f, 1.0f}, {3.0f, 1.5f}});
    ASSERT_TRUE(line.solved);
    for (long s = 1; s <= 3; ++s) {
        // Each collinear step rises 0.5, so every segment is the straight y = c1 + 0.5t.
        EXPECT_NEAR(line.c(2, s), 0.5f, 1e-6f);
        EXPECT_NEAR(line.c(3, s), 0.0f, 1e-6f);
        EXPECT_NEAR(line.c(4, s), 0.0f, 1e-6f);
    }
}

TEST(SignalNumerics, GaussJordanSolvesAndInverts)
{
    // Rows and columns both run 1..3, so the test copies its 0-based arrays in with an offset of
    // one.
    float** a = matrix(1, 3, 1, 3);
    float** b = matrix(1, 3, 1, 2);
    const float system[3][3] = {{2.0f, 1.0f, -1.0f}, {-3.0f, -1.0f, 2.0f}, {-2.0f, 1.0f, 2.0f}};
    const float rhs[3][2] = {{8.0f, 1.0f}, {-11.0f, 0.0f}, {-3.0f, 0.0f}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            a[r + 1][c + 1] = system[r][c];
        }
        b[r + 1][1] = rhs[r][0];
        b[r + 1][2] = rhs[r][1];
    }
    // gauss_jordan replaces b with the solutions and a with its inverse; the first right-hand side
    // solves to (2, 3, −1).
    ASSERT_TRUE(gauss_jordan(a, 3, b, 2));
    EXPECT_NEAR(b[1][1], 2.0f, 1e-5f);
    EXPECT_NEAR(b[2][1], 3.0f, 1e-5f);
    EXPECT_NEAR(b[3][1], -1.0f, 1e-5f);
    // a now holds the inverse: system × a = identity.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) {
                sum += system[r][k] * a[k + 1][c + 1];
            }
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
            // The second column of b solved for e1: the first column of the inverse.
            if (c == 0) {
                EXPECT_NEAR(b[r + 1][2], a[r + 1][1], 1e-6f);
            }
        }
    }

    // Solving with the identity must leave a and b exactly as they were.
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            a[r][c] = r == c ? 1.0f : 0.0f;
        }
        b[r][1] = static_cast<float>(r);
    }
    ASSERT_TRUE(gauss_jordan(a, 3, b, 1));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(b[r][1], static_cast<float>(r));
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(a[r][c], r == c ? 1.0f : 0.0f);
        }
    }
    free_matrix(b, 1, 3, 1, 2);
    free_matrix(a, 1, 3, 1, 3);
}

TEST(SignalNumerics, SingularMatrixIsReportedAndReturned)
{
    struct Case
    {
        const char* name;
        float values[2][2];
    };
    const Case cases[] = {
        {"zero matrix", {{0.0f, 0.0f}, {0.0f, 0.0f}}},
        {"dependent rows", {{1.0f, 2.0f}, {2.0f, 4.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float** a = matrix(1, 2, 1, 2);
        float** b = matrix(1, 2, 1, 1);
        for (int r = 0; r < 2; ++r) {
            for (int k = 0; k < 2; ++k) {
                a[r + 1][k + 1] = c.values[r][k];
            }
            b[r + 1][1] = 1.0f;
        }
        testing::internal::CaptureStderr();
        // The zero matrix and the dependent rows both give false and the same stderr report, and
        // the test still frees a and b itself.
        EXPECT_FALSE(gauss_jordan(a, 2, b, 1));
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(report, "Numerical Recipes run-time error...\nGAUSSJ: Singular Matrix-2\n");
        free_matrix(b, 1, 2, 1, 1);
        free_matrix(a, 1, 2, 1, 2);
    }
}

TEST(SignalNumerics, IndexRangeArraysAddressTheirOwnRanges)
{
    // vector(-3, 4) gives eight floats addressed −3..4, laid out contiguously, so v[4] sits seven
    // places past v[-3].
    float* v = vector(-3, 4);
    ASSERT_NE(v, nullptr);
    for (long i = -3; i <= 4; ++i) {
        v[i] = static_cast<float>(i);
    }
    EXPECT_EQ(&v[4] - &v[-3], 7);
    EXPECT_EQ(v[-3], -3.0f);
    free_vector(v, -3, 4);

    double* d = dvector(1, 1);
    ASSERT_NE(d, nullptr);
    d[1] = 2.5;
    free_dvector(d, 1, 1);

    int32_t** im = imatrix(2, 4, -1, 1);
    ASSERT_NE(im, nullptr);
    for (long r = 2; r <= 4; ++r) {
        for (long c = -1; c <= 1; ++c) {
            im[r][c] = static_cast<int32_t>(10 * r + c);
        }
    }
    // Traced: 10·4 + (−1) = 39.
    EXPECT_EQ(im[4][-1], 39);
    free_imatrix(im, 2, 4, -1, 1);

    // A block of 2 × 3 floats seen as rows 1..2, columns 1..3, and a window onto its lower right corner.
    float block[6] = {1, 2, 3, 4, 5, 6};
    float** m = convert_matrix(block, 1, 2, 1, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[1][1], 1.0f);
    EXPECT_EQ(m[2][3], 6.0f);
    // submatrix takes rows 2..2 and columns 2..3 of m and re-indexes them from 0, 0. It shares
    // storage, so corner[0][1] is m[2][3], which is block[5].
    float** corner = submatrix(m, 2, 2, 2, 3, 0, 0);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner[0][0], 5.0f);
    corner[0][1] = 60.0f;
    EXPECT_EQ(block[5], 60.0f);
    // It is freed with the ranges the submatrix was given, 0..0 and 0..1.
    free_submatrix(corner, 0, 0, 0, 1);
    free_convert_matrix(m, 1, 2, 1, 3);

    float a = 1.0f;
    float b = 2.0f;
    swap_words(&a, &b);
    EXPECT_EQ(a, 2.0f);
    EXPECT_EQ(b, 1.0f);
}

TEST(SignalNumerics, FailedAllocationIsReportedAndReturnsNull)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer.
        bool (*allocate)();
        const char* message;
    };
    // Each call asks for a range whose high bound is below its low bound, or passes a null source;
    // it returns null and prints its own line. For the matrices the failure number follows the
    // reversed range: 1 for rows, 2 for columns.
    const Case cases[] = {
        {"vector", [] { return vector(5, 2) == nullptr; }, "allocation failure in vector()"},
        {"ivector", [] { return ivector(1, 0) == nullptr; }, "allocation failure in ivector()"},
        {"dvector", [] { return dvector(3, -3) == nullptr; }, "allocation failure in dvector()"},
        {"matrix rows", [] { return matrix(2, 1, 0, 3) == nullptr; }, "allocation failure 1 in matrix()"},
        {"matrix columns", [] { return matrix(0, 3, 4, 0) == nullptr; }, "allocation failure 2 in matrix()"},
        {"dmatrix columns", [] { return dmatrix(0, 1, 1, 0) == nullptr; }, "allocation failure 2 in dmatrix()"},
        {"imatrix rows", [] { return imatrix(1, 0, 0, 0) == nullptr; }, "allocation failure 1 in imatrix()"},
        {"convert_matrix", [] { return convert_matrix(nullptr, 0, 1, 0, 1) == nullptr; },
         "allocation failure in convert_matrix()"},
        {"submatrix", [] { return submatrix(nullptr, 0, 1, 0, 1, 0, 0) == nullptr; },
         "allocation failure in submatrix()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(c.allocate());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Numerical Recipes run-time error...\n") + c.message + "\n");
    }
}
