#include "app/screen/SignalNumerics.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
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

void stageScalar(float* x, size_t n, size_t half, const StageTable& table)
{
    for (size_t s = 0; s < n; s += 2 * half) {
        for (size_t q = 0; q < half; ++q) {
            butterfly(x, s + q, s + q + half, table.real[2 * q], table.imag[2 * q + 1]);
        }
    }
}

#ifdef QELT_NUMERICS_X86
// Two complex values per step; half ≥ 2.
void stageSse(float* x, size_t n, size_t half, const StageTable& table)
{
    for (size_t s = 0; s < n; s += 2 * half) {
        float* a = x + 2 * s;
        float* b = x + 2 * (s + half);
        for (size_t q = 0; q < half; q += 2) {
            const __m128 xb = _mm_loadu_ps(b + 2 * q);
            const __m128 swapped = _mm_shuffle_ps(xb, xb, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128 t = _mm_add_ps(_mm_mul_ps(xb, _mm_load_ps(table.real + 2 * q)),
                                        _mm_mul_ps(swapped, _mm_load_ps(table.imag + 2 * q)));
            const __m128 xa = _mm_loadu_ps(a + 2 * q);
            _mm_storeu_ps(b + 2 * q, _mm_sub_ps(xa, t));
            _mm_storeu_ps(a + 2 * q, _mm_add_ps(xa, t));
        }
    }
}

// Four complex values per step; half ≥ 4.
__attribute__((target("avx"))) void stageAvx(float* x, size_t n, size_t half, const StageTable& table)
{
    for (size_t s = 0; s < n; s += 2 * half) {
        float* a = x + 2 * s;
        float* b = x + 2 * (s + half);
        for (size_t q = 0; q < half; q += 4) {
            const __m256 xb = _mm256_loadu_ps(b + 2 * q);
            const __m256 swapped = _mm256_permute_ps(xb, _MM_SHUFFLE(2, 3, 0, 1));
            const __m256 t = _mm256_add_ps(_mm256_mul_ps(xb, _mm256_load_ps(table.real + 2 * q)),
                                           _mm256_mul_ps(swapped, _mm256_load_ps(table.imag + 2 * q)));
            const __m256 xa = _mm256_loadu_ps(a + 2 * q);
            _mm256_storeu_ps(b + 2 * q, _mm256_sub_ps(xa, t));
            _mm256_storeu_ps(a + 2 * q, _mm256_add_ps(xa, t));
        }
    }
}

bool hasAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

void runStage(float* x, size_t n, size_t half, const StageTable& table)
{
#ifdef QELT_NUMERICS_X86
    if (half >= 4 && hasAvx()) {
        stageAvx(x, n, half, table);
        return;
    }
    if (half >= 2) {
        stageSse(x, n, half, table);
        return;
    }
#endif
    stageScalar(x, n, half, table);
}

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
    const size_t n = size_t{1} << k;
    bitReverse(data, n);
    StageTable table;
    for (size_t half = 1; half < n; half *= 2) {
        const float theta = static_cast<float>(-std::numbers::pi / static_cast<double>(half));
        const float sinHalf = static_cast<float>(std::sin(0.5 * static_cast<double>(theta)));
        const float wpr = -2.0f * sinHalf * sinHalf;
        const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
        float wr = 1.0f;
        float wi = 0.0f;
        if (half <= static_cast<size_t>(kTableHalfSpan)) {
            for (size_t q = 0; q < half; ++q) {
                table.set(static_cast<long>(q), wr, wi);
                const float previous = wr;
                wr = wr + (wr * wpr - wi * wpi);
                wi = wi + (wi * wpr + previous * wpi);
            }
            runStage(data, n, half, table);
            continue;
        }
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
            runStage(data, n, half, table);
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
