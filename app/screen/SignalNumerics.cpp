#include "app/screen/SignalNumerics.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QELT_NUMERICS_X86 1
#endif

namespace {

// Twiddle factors of one butterfly stage are gathered in stack tables up to this half-span; longer stages advance the
// factor inside the butterfly loop instead.
constexpr long kTableHalfSpan = 2048;
constexpr int kMaxLog2 = 30;

// The handle that addresses element `first` of a block at index 0 is the block moved back by `first` elements. It is
// formed through integer arithmetic: for most bounds it lies outside the block, where pointer arithmetic is not
// defined.
template <typename T> T* shifted(T* pointer, long elements)
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pointer) + static_cast<uintptr_t>(elements) * sizeof(T));
}

// Element count of lo..hi, or 0 when the range is empty or too large to allocate.
size_t rangeCount(long lo, long hi, size_t elementSize)
{
    long span = 0;
    if (hi < lo || __builtin_sub_overflow(hi, lo, &span) || span == std::numeric_limits<long>::max()) {
        return 0;
    }
    const size_t count = static_cast<size_t>(span) + 1;
    if (count > std::numeric_limits<size_t>::max() / elementSize) {
        return 0;
    }
    return count;
}

template <typename T> T* newVector(long lo, long hi, const char* failure)
{
    const size_t count = rangeCount(lo, hi, sizeof(T));
    T* block = count == 0 ? nullptr : static_cast<T*>(std::malloc(count * sizeof(T)));
    if (block == nullptr) {
        numerics_error(failure);
        return nullptr;
    }
    return shifted(block, -lo);
}

template <typename T> void freeVector(T* v, long lo)
{
    if (v != nullptr) {
        std::free(shifted(v, lo));
    }
}

template <typename T> T** newMatrix(long rl, long rh, long cl, long ch, const char* failure1, const char* failure2)
{
    const size_t rows = rangeCount(rl, rh, sizeof(T*));
    T** table = rows == 0 ? nullptr : static_cast<T**>(std::malloc(rows * sizeof(T*)));
    if (table == nullptr) {
        numerics_error(failure1);
        return nullptr;
    }
    T** m = shifted(table, -rl);
    const size_t columns = rangeCount(cl, ch, sizeof(T));
    for (size_t r = 0; r < rows; ++r) {
        T* row = columns == 0 ? nullptr : static_cast<T*>(std::malloc(columns * sizeof(T)));
        if (row == nullptr) {
            // Give back what was made so far: the caller gets nothing half-built.
            for (size_t done = r; done > 0; --done) {
                std::free(table[done - 1]);
            }
            std::free(table);
            numerics_error(failure2);
            return nullptr;
        }
        table[r] = shifted(row, -cl);
    }
    return m;
}

template <typename T> void freeMatrix(T** m, long rl, long rh, long cl)
{
    if (m == nullptr) {
        return;
    }
    for (long r = rh; r >= rl; --r) {
        std::free(shifted(m[r], cl));
    }
    std::free(shifted(m, rl));
}

// Reorders the N complex values into bit-reversed order, each pair exchanged once.
void bitReverse(float* x, size_t n)
{
    size_t j = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i < j) {
            swap_words(&x[2 * i], &x[2 * j]);
            swap_words(&x[2 * i + 1], &x[2 * j + 1]);
        }
        size_t bit = n >> 1;
        while (bit != 0 && (j & bit) != 0) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

// One butterfly: a = x[i], t = w·x[j]; x[j] = a − t, x[i] = a + t.
inline void butterfly(float* x, size_t i, size_t j, float wr, float wi)
{
    const float tr = wr * x[2 * j] - wi * x[2 * j + 1];
    const float ti = wr * x[2 * j + 1] + wi * x[2 * j];
    x[2 * j] = x[2 * i] - tr;
    x[2 * j + 1] = x[2 * i + 1] - ti;
    x[2 * i] = x[2 * i] + tr;
    x[2 * i + 1] = x[2 * i + 1] + ti;
}

// The twiddle factors of one stage, laid out for the vector kernels: for offset q, real[2q] = real[2q + 1] = w_r and
// imag[2q] = −w_i, imag[2q + 1] = w_i, so that t = x·real + swap(x)·imag is w·x with the same roundings as the scalar
// form (x_r·w_r + x_i·(−w_i) equals w_r·x_r − w_i·x_i exactly).
struct StageTable
{
    alignas(32) float real[2 * kTableHalfSpan];
    alignas(32) float imag[2 * kTableHalfSpan];

    void set(long q, float wr, float wi)
    {
        real[2 * q] = wr;
        real[2 * q + 1] = wr;
        imag[2 * q] = -wi;
        imag[2 * q + 1] = wi;
    }
};

void stageScalar(float* x, size_t n, size_t half, const float* real, const float* imag)
{
    for (size_t s = 0; s < n; s += 2 * half) {
        for (size_t q = 0; q < half; ++q) {
            butterfly(x, s + q, s + q + half, real[2 * q], imag[2 * q + 1]);
        }
    }
}

#ifdef QELT_NUMERICS_X86
// Two complex values per step; half ≥ 2.
void stageSse(float* x, size_t n, size_t half, const float* real, const float* imag)
{
    for (size_t s = 0; s < n; s += 2 * half) {
        float* a = x + 2 * s;
        float* b = x + 2 * (s + half);
        for (size_t q = 0; q < half; q += 2) {
            const __m128 xb = _mm_loadu_ps(b + 2 * q);
            const __m128 swapped = _mm_shuffle_ps(xb, xb, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128 t = _mm_add_ps(_mm_mul_ps(xb, _mm_loadu_ps(real + 2 * q)),
                                        _mm_mul_ps(swapped, _mm_loadu_ps(imag + 2 * q)));
            const __m128 xa = _mm_loadu_ps(a + 2 * q);
            _mm_storeu_ps(b + 2 * q, _mm_sub_ps(xa, t));
            _mm_storeu_ps(a + 2 * q, _mm_add_ps(xa, t));
        }
    }
}

// Four complex values per step, read from src and written to the same places in dst (which may be src); half ≥ 4.
__attribute__((target("avx"))) void stageAvx(const float* src, float* dst, size_t n, size_t half, const float* real,
                                             const float* imag)
{
    for (size_t s = 0; s < n; s += 2 * half) {
        const size_t a = 2 * s;
        const size_t b = 2 * (s + half);
        for (size_t q = 0; q < 2 * half; q += 8) {
            const __m256 xb = _mm256_loadu_ps(src + b + q);
            const __m256 swapped = _mm256_permute_ps(xb, _MM_SHUFFLE(2, 3, 0, 1));
            const __m256 t = _mm256_add_ps(_mm256_mul_ps(xb, _mm256_loadu_ps(real + q)),
                                           _mm256_mul_ps(swapped, _mm256_loadu_ps(imag + q)));
            const __m256 xa = _mm256_loadu_ps(src + a + q);
            _mm256_storeu_ps(dst + b + q, _mm256_sub_ps(xa, t));
            _mm256_storeu_ps(dst + a + q, _mm256_add_ps(xa, t));
        }
    }
}

// w·x for four complex values x, with the factors in the StageTable layout.
__attribute__((target("avx"))) inline __m256 twiddleAvx(__m256 x, const float* real, const float* imag)
{
    const __m256 swapped = _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_add_ps(_mm256_mul_ps(x, _mm256_loadu_ps(real)), _mm256_mul_ps(swapped, _mm256_loadu_ps(imag)));
}

// The bit-reversed reordering and the stages of half-span 1 and 2 in one pass from src to dst: output group g (values
// 4g to 4g + 3) gathers the values R, R + n/2, R + n/4 and R + 3n/4 of src, R being g's k − 2 bits reversed, and goes
// through both stages in a register. a − t is computed as a + (−t), which IEEE arithmetic defines to be the same
// number.
__attribute__((target("avx"))) void firstStagesAvx(const float* src, float* dst, size_t n, const uint32_t* reversed,
                                                   const float* real1, const float* imag1, const float* real2,
                                                   const float* imag2)
{
    const __m256 negateHigh = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, INT32_MIN, INT32_MIN, 0, 0, INT32_MIN,
                                                                     INT32_MIN));
    const __m256 negateUpper = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN,
                                                                      INT32_MIN));
    // Factor of half-span 1 for both pairs; factors 0 and 1 of half-span 2 in each 128-bit half.
    alignas(32) float w1r[8];
    alignas(32) float w1i[8];
    alignas(32) float w2r[8];
    alignas(32) float w2i[8];
    for (int lane = 0; lane < 2; ++lane) {
        for (int e = 0; e < 4; ++e) {
            w1r[4 * lane + e] = real1[e % 2];
            w1i[4 * lane + e] = imag1[e % 2];
            w2r[4 * lane + e] = real2[e];
            w2i[4 * lane + e] = imag2[e];
        }
    }
    const size_t quarter = n / 4;
    for (size_t g = 0; g < quarter; ++g) {
        const double* base = reinterpret_cast<const double*>(src) + reversed[g];
        const __m128 first = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(base), base + n / 2));
        const __m128 second = _mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(base + n / 4), base + 3 * n / 4));
        const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(first), second, 1);
        // Half-span 1: (c0, c1) and (c2, c3).
        const __m256 lo = _mm256_permute_ps(v, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 hi = _mm256_permute_ps(v, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 t1 = twiddleAvx(hi, w1r, w1i);
        const __m256 a = _mm256_add_ps(lo, _mm256_xor_ps(t1, negateHigh));
        // Half-span 2: (a0, a2) and (a1, a3).
        const __m256 front = _mm256_permute2f128_ps(a, a, 0x00);
        const __m256 back = _mm256_permute2f128_ps(a, a, 0x11);
        const __m256 t2 = twiddleAvx(back, w2r, w2i);
        _mm256_storeu_ps(dst + 8 * g, _mm256_add_ps(front, _mm256_xor_ps(t2, negateUpper)));
    }
}

// The stages of half-spans L and 2L in one pass: each group of four values L apart goes through both butterflies
// while it is in registers. L ≥ 4 and 4L ≤ n.
__attribute__((target("avx"))) void stagePairAvx(const float* src, float* dst, size_t n, size_t half,
                                                 const float* realL, const float* imagL, const float* real2L,
                                                 const float* imag2L)
{
    const size_t span = 2 * half;
    for (size_t s = 0; s < 2 * n; s += 4 * span) {
        for (size_t o = 0; o < span; o += 2 * 4) {
            const size_t i0 = s + o;
            const __m256 a = _mm256_loadu_ps(src + i0);
            const __m256 b = _mm256_loadu_ps(src + i0 + span);
            const __m256 c = _mm256_loadu_ps(src + i0 + 2 * span);
            const __m256 d = _mm256_loadu_ps(src + i0 + 3 * span);
            const __m256 tb = twiddleAvx(b, realL + o, imagL + o);
            const __m256 td = twiddleAvx(d, realL + o, imagL + o);
            const __m256 a1 = _mm256_add_ps(a, tb);
            const __m256 b1 = _mm256_sub_ps(a, tb);
            const __m256 c1 = _mm256_add_ps(c, td);
            const __m256 d1 = _mm256_sub_ps(c, td);
            const __m256 tc = twiddleAvx(c1, real2L + o, imag2L + o);
            const __m256 tdd = twiddleAvx(d1, real2L + o + span, imag2L + o + span);
            _mm256_storeu_ps(dst + i0, _mm256_add_ps(a1, tc));
            _mm256_storeu_ps(dst + i0 + 2 * span, _mm256_sub_ps(a1, tc));
            _mm256_storeu_ps(dst + i0 + span, _mm256_add_ps(b1, tdd));
            _mm256_storeu_ps(dst + i0 + 3 * span, _mm256_sub_ps(b1, tdd));
        }
    }
}

// w·x for eight complex values x.
__attribute__((target("avx512f"))) inline __m512 twiddleAvx512(__m512 x, const float* real, const float* imag)
{
    const __m512 swapped = _mm512_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm512_add_ps(_mm512_mul_ps(x, _mm512_loadu_ps(real)), _mm512_mul_ps(swapped, _mm512_loadu_ps(imag)));
}

// stagePairAvx with eight complex values per step; L ≥ 8.
__attribute__((target("avx512f"))) void stagePairAvx512(const float* src, float* dst, size_t n, size_t half,
                                                 const float* realL, const float* imagL, const float* real2L,
                                                 const float* imag2L)
{
    const size_t span = 2 * half;
    for (size_t s = 0; s < 2 * n; s += 4 * span) {
        for (size_t o = 0; o < span; o += 2 * 8) {
            const size_t i0 = s + o;
            const __m512 a = _mm512_loadu_ps(src + i0);
            const __m512 b = _mm512_loadu_ps(src + i0 + span);
            const __m512 c = _mm512_loadu_ps(src + i0 + 2 * span);
            const __m512 d = _mm512_loadu_ps(src + i0 + 3 * span);
            const __m512 tb = twiddleAvx512(b, realL + o, imagL + o);
            const __m512 td = twiddleAvx512(d, realL + o, imagL + o);
            const __m512 a1 = _mm512_add_ps(a, tb);
            const __m512 b1 = _mm512_sub_ps(a, tb);
            const __m512 c1 = _mm512_add_ps(c, td);
            const __m512 d1 = _mm512_sub_ps(c, td);
            const __m512 tc = twiddleAvx512(c1, real2L + o, imag2L + o);
            const __m512 tdd = twiddleAvx512(d1, real2L + o + span, imag2L + o + span);
            _mm512_storeu_ps(dst + i0, _mm512_add_ps(a1, tc));
            _mm512_storeu_ps(dst + i0 + 2 * span, _mm512_sub_ps(a1, tc));
            _mm512_storeu_ps(dst + i0 + span, _mm512_add_ps(b1, tdd));
            _mm512_storeu_ps(dst + i0 + 3 * span, _mm512_sub_ps(b1, tdd));
        }
    }
}

bool hasAvx512()
{
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    return avx512;
}

bool hasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

void runStage(float* x, size_t n, size_t half, const float* real, const float* imag)
{
#ifdef QELT_NUMERICS_X86
    if (half >= 4 && hasAvx()) {
        stageAvx(x, x, n, half, real, imag);
        return;
    }
    if (half >= 2) {
        stageSse(x, n, half, real, imag);
        return;
    }
#endif
    stageScalar(x, n, half, real, imag);
}

// The factors of fft_in_place's stage of half-span `half`: w starts at 1 + 0i and advances by the single-precision
// recurrence w ← w + w·(w_pr + i·w_pi), with θ = −π / half rounded to single precision, w_pr = −2·sin²(θ/2) and
// w_pi = sin θ. Written in the layout of StageTable.
void recurrenceFactors(size_t half, float* real, float* imag)
{
    const float theta = static_cast<float>(-std::numbers::pi / static_cast<double>(half));
    const float sinHalf = static_cast<float>(std::sin(0.5 * static_cast<double>(theta)));
    const float wpr = -2.0f * sinHalf * sinHalf;
    const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
    float wr = 1.0f;
    float wi = 0.0f;
    for (size_t q = 0; q < half; ++q) {
        real[2 * q] = wr;
        real[2 * q + 1] = wr;
        imag[2 * q] = -wi;
        imag[2 * q + 1] = wi;
        const float previous = wr;
        wr = wr + (wr * wpr - wi * wpi);
        wi = wi + (wi * wpr + previous * wpi);
    }
}

// The factors depend on the half-span alone and the bit-reversed order on the size alone: both are made once per size
// (up to kCachedLog2) and kept for the life of the process, which spares the transform its serial recurrence and its
// branchy reordering on every call. A size whose tables cannot be allocated is transformed without them.
constexpr int kCachedLog2 = 12;

struct CachedFactors
{
    std::once_flag once;
    std::unique_ptr<float[]> values;
};

const float* cachedFactors(size_t half)
{
    static CachedFactors stages[kCachedLog2];
    const int level = std::countr_zero(half);
    if (level >= kCachedLog2) {
        return nullptr;
    }
    CachedFactors& stage = stages[level];
    std::call_once(stage.once, [&] {
        stage.values.reset(new (std::nothrow) float[4 * half]);
        if (stage.values != nullptr) {
            recurrenceFactors(half, stage.values.get(), stage.values.get() + 2 * half);
        }
    });
    return stage.values.get();
}

struct CachedReversal
{
    std::once_flag once;
    std::unique_ptr<uint32_t[]> values;
};

// For n = 2^k values, g's k − 2 bits reversed, for g below n / 4: the first value of group g in bit-reversed order.
const uint32_t* cachedReversal(int k)
{
    static CachedReversal sizes[kCachedLog2 + 1];
    if (k < 2 || k > kCachedLog2) {
        return nullptr;
    }
    CachedReversal& size = sizes[k];
    std::call_once(size.once, [&] {
        const size_t quarter = size_t{1} << (k - 2);
        size.values.reset(new (std::nothrow) uint32_t[quarter]);
        if (size.values == nullptr) {
            return;
        }
        for (size_t g = 0; g < quarter; ++g) {
            uint32_t r = 0;
            for (int bit = 0; bit < k - 2; ++bit) {
                r |= static_cast<uint32_t>((g >> bit) & 1) << (k - 3 - bit);
            }
            size.values[g] = r;
        }
    });
    return size.values.get();
}

#ifdef QELT_NUMERICS_X86
// The transform through the vector kernels, for 16 ≤ n ≤ 2^kCachedLog2 values with every table at hand: the reordering
// and the first two stages go from data into a work buffer, the stages then run two at a time, the last pass writing
// back into data. False, with data untouched, when the processor or a table is missing.
bool fftVector(float* data, int k)
{
    const size_t n = size_t{1} << k;
    if (k < 4 || k > kCachedLog2 || !hasAvx()) {
        return false;
    }
    const uint32_t* reversed = cachedReversal(k);
    const float* factors[kCachedLog2] = {};
    for (int level = 0; level < k; ++level) {
        factors[level] = cachedFactors(size_t{1} << level);
        if (factors[level] == nullptr) {
            return false;
        }
    }
    if (reversed == nullptr) {
        return false;
    }
    alignas(64) float work[2 << kCachedLog2];
    firstStagesAvx(data, work, n, reversed, factors[0], factors[0] + 2, factors[1], factors[1] + 4);
    int level = 2;
    while (level < k) {
        const size_t half = size_t{1} << level;
        const float* fl = factors[level];
        if (level + 1 < k) {
            const float* f2l = factors[level + 1];
            float* dst = level + 2 == k ? data : work;
            if (half >= 8 && hasAvx512()) {
                stagePairAvx512(work, dst, n, half, fl, fl + 2 * half, f2l, f2l + 4 * half);
            } else {
                stagePairAvx(work, dst, n, half, fl, fl + 2 * half, f2l, f2l + 4 * half);
            }
            level += 2;
        } else {
            stageAvx(work, data, n, half, fl, fl + 2 * half);
            level += 1;
        }
    }
    return true;
}
#endif


} // namespace

float* vector(long lo, long hi)
{
    return newVector<float>(lo, hi, "allocation failure in vector()");
}

int32_t* ivector(long lo, long hi)
{
    return newVector<int32_t>(lo, hi, "allocation failure in ivector()");
}

double* dvector(long lo, long hi)
{
    return newVector<double>(lo, hi, "allocation failure in dvector()");
}

float** matrix(long rl, long rh, long cl, long ch)
{
    return newMatrix<float>(rl, rh, cl, ch, "allocation failure 1 in matrix()", "allocation failure 2 in matrix()");
}

double** dmatrix(long rl, long rh, long cl, long ch)
{
    return newMatrix<double>(rl, rh, cl, ch, "allocation failure 1 in dmatrix()",
                             "allocation failure 2 in dmatrix()");
}

int32_t** imatrix(long rl, long rh, long cl, long ch)
{
    return newMatrix<int32_t>(rl, rh, cl, ch, "allocation failure 1 in imatrix()",
                              "allocation failure 2 in imatrix()");
}

float** submatrix(float** a, long oldrl, long oldrh, long oldcl, long /*oldch*/, long newrl, long newcl)
{
    const size_t rows = a == nullptr ? 0 : rangeCount(oldrl, oldrh, sizeof(float*));
    float** table = rows == 0 ? nullptr : static_cast<float**>(std::malloc(rows * sizeof(float*)));
    if (table == nullptr) {
        numerics_error("allocation failure in submatrix()");
        return nullptr;
    }
    for (size_t i = 0; i < rows; ++i) {
        table[i] = shifted(a[oldrl + static_cast<long>(i)], oldcl - newcl);
    }
    return shifted(table, -newrl);
}

float** convert_matrix(float* a, long rl, long rh, long cl, long ch)
{
    const size_t rows = a == nullptr ? 0 : rangeCount(rl, rh, sizeof(float*));
    const size_t columns = rangeCount(cl, ch, sizeof(float));
    float** table = rows == 0 || columns == 0 ? nullptr : static_cast<float**>(std::malloc(rows * sizeof(float*)));
    if (table == nullptr) {
        numerics_error("allocation failure in convert_matrix()");
        return nullptr;
    }
    for (size_t i = 0; i < rows; ++i) {
        table[i] = shifted(a + i * columns, -cl);
    }
    return shifted(table, -rl);
}

void free_vector(float* v, long lo, long /*hi*/)
{
    freeVector(v, lo);
}

void free_ivector(int32_t* v, long lo, long /*hi*/)
{
    freeVector(v, lo);
}

void free_dvector(double* v, long lo, long /*hi*/)
{
    freeVector(v, lo);
}

void free_matrix(float** m, long rl, long rh, long cl, long /*ch*/)
{
    freeMatrix(m, rl, rh, cl);
}

void free_dmatrix(double** m, long rl, long rh, long cl, long /*ch*/)
{
    freeMatrix(m, rl, rh, cl);
}

void free_imatrix(int32_t** m, long rl, long rh, long cl, long /*ch*/)
{
    freeMatrix(m, rl, rh, cl);
}

void free_submatrix(float** b, long rl, long /*rh*/, long /*cl*/, long /*ch*/)
{
    if (b != nullptr) {
        std::free(shifted(b, rl));
    }
}

void free_convert_matrix(float** b, long rl, long /*rh*/, long /*cl*/, long /*ch*/)
{
    if (b != nullptr) {
        std::free(shifted(b, rl));
    }
}

void numerics_error(const char* message)
{
    std::fprintf(stderr, "Numerical Recipes run-time error...\n%s\n", message != nullptr ? message : "");
    std::fflush(stderr);
}

void swap_words(float* a, float* b)
{
    const float t = *a;
    *a = *b;
    *b = t;
}

void fft_in_place(int /*sign*/, float* data, int k)
{
    if (data == nullptr || k < 0 || k > kMaxLog2) {
        return;
    }
#ifdef QELT_NUMERICS_X86
    if (fftVector(data, k)) {
        return;
    }
#endif
    const size_t n = size_t{1} << k;
    bitReverse(data, n);
    size_t half = 1;
    std::unique_ptr<StageTable> table;
    for (; half < n; half *= 2) {
        if (const float* factors = cachedFactors(half)) {
            runStage(data, n, half, factors, factors + 2 * half);
            continue;
        }
        if (half <= static_cast<size_t>(kTableHalfSpan)) {
            if (table == nullptr) {
                table.reset(new (std::nothrow) StageTable);
            }
            if (table != nullptr) {
                recurrenceFactors(half, table->real, table->imag);
                runStage(data, n, half, table->real, table->imag);
                continue;
            }
        }
        // Without a table the factor advances inside the butterfly loop.
        const float theta = static_cast<float>(-std::numbers::pi / static_cast<double>(half));
        const float sinHalf = static_cast<float>(std::sin(0.5 * static_cast<double>(theta)));
        const float wpr = -2.0f * sinHalf * sinHalf;
        const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
        float wr = 1.0f;
        float wi = 0.0f;
        for (size_t q = 0; q < half; ++q) {
            for (size_t s = 0; s < n; s += 2 * half) {
                butterfly(data, s + q, s + q + half, wr, wi);
            }
            const float previous = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + previous * wpi);
        }
    }
}

void fft_direct(int sign, float* data, int k)
{
    if (data == nullptr || k <= 0 || k > kMaxLog2) {
        return;
    }
    const size_t n = size_t{1} << k;
    const double direction = sign < 0 ? -1.0 : 1.0;
    bitReverse(data, n);
    StageTable table;
    for (size_t half = 1; half < n; half *= 2) {
        auto factor = [&](size_t q, float* wr, float* wi) {
            const float phi =
                static_cast<float>(direction * std::numbers::pi * static_cast<double>(q) / static_cast<double>(half));
            ::sincosf(phi, wi, wr);
        };
        if (half <= static_cast<size_t>(kTableHalfSpan)) {
            for (size_t q = 0; q < half; ++q) {
                float wr = 0.0f;
                float wi = 0.0f;
                factor(q, &wr, &wi);
                table.set(static_cast<long>(q), wr, wi);
            }
            runStage(data, n, half, table.real, table.imag);
            continue;
        }
        for (size_t q = 0; q < half; ++q) {
            float wr = 0.0f;
            float wi = 0.0f;
            factor(q, &wr, &wi);
            for (size_t s = 0; s < n; s += 2 * half) {
                butterfly(data, s + q, s + q + half, wr, wi);
            }
        }
    }
}

bool spline_coefficients(unsigned count, float** points, float** /*unused*/, float** coefficients)
{
    if (count < 2 || points == nullptr || coefficients == nullptr) {
        return false;
    }
    const long last = static_cast<long>(count) - 1;
    // h[i]: chord from point i − 1 to point i; M: second derivatives; lambda, mu, diag, rhs: the interior rows.
    float* h = vector(1, last);
    float* M = vector(0, last);
    float* lambda = vector(0, last);
    float* diag = vector(0, last);
    float* rhs = vector(0, last);
    const bool allocated = h != nullptr && M != nullptr && lambda != nullptr && diag != nullptr && rhs != nullptr;
    if (allocated) {
        for (long i = 1; i <= last; ++i) {
            const float dx = points[i][0] - points[i - 1][0];
            const float dy = points[i][1] - points[i - 1][1];
            h[i] = std::sqrt(dx * dx + dy * dy);
        }
        // Interior rows i = 1 .. last − 1: mu·M[i − 1] + 2·M[i] + lambda·M[i + 1] = rhs, eliminated downwards as they
        // are built, without pivoting.
        for (long i = 1; i < last; ++i) {
            const float l = h[i + 1] / (h[i] + h[i + 1]);
            const float mu = 1.0f - l;
            const float rising = (points[i + 1][1] - points[i][1]) / (h[i + 1] * h[i + 1]);
            const float falling = (points[i][1] - points[i - 1][1]) / (h[i] * h[i]);
            lambda[i] = l;
            diag[i] = 2.0f;
            rhs[i] = 6.0f * (rising * l - falling * mu);
            if (i > 1) {
                const float multiplier = mu / diag[i - 1];
                diag[i] = diag[i] - multiplier * lambda[i - 1];
                rhs[i] = rhs[i] - multiplier * rhs[i - 1];
            }
        }
        M[0] = 0.0f;
        M[last] = 0.0f;
        for (long i = last - 1; i >= 1; --i) {
            M[i] = (rhs[i] - lambda[i] * M[i + 1]) / diag[i];
        }
        for (long i = 0; i < last; ++i) {
            const float h2 = h[i + 1] * h[i + 1];
            const long s = i + 1;
            coefficients[1][s] = points[i][1];
            coefficients[2][s] = (points[i + 1][1] - points[i][1]) - h2 * M[i] / 3.0f - h2 * M[i + 1] / 6.0f;
            coefficients[3][s] = h2 * M[i] / 2.0f;
            coefficients[4][s] = h2 * (M[i + 1] - M[i]) / 6.0f;
        }
    }
    free_vector(rhs, 0, last);
    free_vector(diag, 0, last);
    free_vector(lambda, 0, last);
    free_vector(M, 0, last);
    free_vector(h, 1, last);
    return allocated;
}

bool gauss_jordan(float** a, int n, float** b, int m)
{
    if (a == nullptr || n < 1 || (m > 0 && b == nullptr)) {
        return false;
    }
    int32_t* indxc = ivector(1, n);
    int32_t* indxr = ivector(1, n);
    int32_t* ipiv = ivector(1, n);
    bool solved = indxc != nullptr && indxr != nullptr && ipiv != nullptr;
    for (int j = 1; solved && j <= n; ++j) {
        ipiv[j] = 0;
    }
    for (int i = 1; solved && i <= n; ++i) {
        float big = 0.0f;
        int irow = 0;
        int icol = 0;
        for (int j = 1; solved && j <= n; ++j) {
            if (ipiv[j] == 1) {
                continue;
            }
            for (int k = 1; k <= n; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    numerics_error("GAUSSJ: Singular Matrix-1");
                    solved = false;
                    break;
                }
            }
        }
        if (!solved) {
            break;
        }
        // No usable pivot at all (every candidate not a number) counts as a zero pivot.
        if (irow == 0 || a[irow][icol] == 0.0f) {
            numerics_error("GAUSSJ: Singular Matrix-2");
            solved = false;
            break;
        }
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 1; l <= n; ++l) {
                swap_words(&a[irow][l], &a[icol][l]);
            }
            for (int l = 1; l <= m; ++l) {
                swap_words(&b[irow][l], &b[icol][l]);
            }
        }
        indxr[i] = irow;
        indxc[i] = icol;
        const float pivinv = 1.0f / a[icol][icol];
        a[icol][icol] = 1.0f;
        for (int l = 1; l <= n; ++l) {
            a[icol][l] *= pivinv;
        }
        for (int l = 1; l <= m; ++l) {
            b[icol][l] *= pivinv;
        }
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol) {
                continue;
            }
            const float dum = a[ll][icol];
            a[ll][icol] = 0.0f;
            for (int l = 1; l <= n; ++l) {
                a[ll][l] -= a[icol][l] * dum;
            }
            for (int l = 1; l <= m; ++l) {
                b[ll][l] -= b[icol][l] * dum;
            }
        }
    }
    if (solved) {
        for (int l = n; l >= 1; --l) {
            if (indxr[l] != indxc[l]) {
                for (int k = 1; k <= n; ++k) {
                    swap_words(&a[k][indxr[l]], &a[k][indxc[l]]);
                }
            }
        }
    }
    free_ivector(ipiv, 1, n);
    free_ivector(indxr, 1, n);
    free_ivector(indxc, 1, n);
    return solved;
}
