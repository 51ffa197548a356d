// The 128-bit column form of the MathUtil kernels, inline so that Mat4 keeps whole columns in registers.
#pragma once

#include <xmmintrin.h>

#include "engine/util/MathUtil.h"

namespace engine {

namespace sse {

inline __m128 broadcast0(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
}

inline __m128 broadcast1(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
}

inline __m128 broadcast2(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
}

inline __m128 broadcast3(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
}

// One column of a product: the columns of the left matrix weighted by the four floats of b, summed pairwise.
inline __m128 productColumn(__m128 a0, __m128 a1, __m128 a2, __m128 a3, __m128 b)
{
    const __m128 first = _mm_mul_ps(a0, broadcast0(b));
    const __m128 second = _mm_mul_ps(a1, broadcast1(b));
    const __m128 third = _mm_mul_ps(a2, broadcast2(b));
    const __m128 fourth = _mm_mul_ps(a3, broadcast3(b));
    return _mm_add_ps(_mm_add_ps(first, second), _mm_add_ps(third, fourth));
}

} // namespace sse

inline void MathUtil::addMatrix(const __m128 m[4], float scalar, __m128 dst[4])
{
    const __m128 s = _mm_set1_ps(scalar);
    dst[0] = _mm_add_ps(m[0], s);
    dst[1] = _mm_add_ps(m[1], s);
    dst[2] = _mm_add_ps(m[2], s);
    dst[3] = _mm_add_ps(m[3], s);
}

inline void MathUtil::addMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4])
{
    dst[0] = _mm_add_ps(m1[0], m2[0]);
    dst[1] = _mm_add_ps(m1[1], m2[1]);
    dst[2] = _mm_add_ps(m1[2], m2[2]);
    dst[3] = _mm_add_ps(m1[3], m2[3]);
}

inline void MathUtil::subtractMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4])
{
    dst[0] = _mm_sub_ps(m1[0], m2[0]);
    dst[1] = _mm_sub_ps(m1[1], m2[1]);
    dst[2] = _mm_sub_ps(m1[2], m2[2]);
    dst[3] = _mm_sub_ps(m1[3], m2[3]);
}

inline void MathUtil::multiplyMatrix(const __m128 m[4], float scalar, __m128 dst[4])
{
    const __m128 s = _mm_set1_ps(scalar);
    dst[0] = _mm_mul_ps(m[0], s);
    dst[1] = _mm_mul_ps(m[1], s);
    dst[2] = _mm_mul_ps(m[2], s);
    dst[3] = _mm_mul_ps(m[3], s);
}

inline void MathUtil::multiplyMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4])
{
    // All eight columns are in registers before the first store, so dst may be m1 or m2.
    const __m128 a0 = m1[0];
    const __m128 a1 = m1[1];
    const __m128 a2 = m1[2];
    const __m128 a3 = m1[3];
    const __m128 b0 = m2[0];
    const __m128 b1 = m2[1];
    const __m128 b2 = m2[2];
    const __m128 b3 = m2[3];
    dst[0] = sse::productColumn(a0, a1, a2, a3, b0);
    dst[1] = sse::productColumn(a0, a1, a2, a3, b1);
    dst[2] = sse::productColumn(a0, a1, a2, a3, b2);
    dst[3] = sse::productColumn(a0, a1, a2, a3, b3);
}

inline void MathUtil::negateMatrix(const __m128 m[4], __m128 dst[4])
{
    // Flipping the sign bit is exact negation, as the scalar form does it.
    const __m128 sign = _mm_set1_ps(-0.0f);
    dst[0] = _mm_xor_ps(m[0], sign);
    dst[1] = _mm_xor_ps(m[1], sign);
    dst[2] = _mm_xor_ps(m[2], sign);
    dst[3] = _mm_xor_ps(m[3], sign);
}

inline void MathUtil::transposeMatrix(const __m128 m[4], __m128 dst[4])
{
    __m128 c0 = m[0];
    __m128 c1 = m[1];
    __m128 c2 = m[2];
    __m128 c3 = m[3];
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    dst[0] = c0;
    dst[1] = c1;
    dst[2] = c2;
    dst[3] = c3;
}

inline void MathUtil::transformVec4(const __m128 m[4], const __m128& v, __m128& dst)
{
    const __m128 x = _mm_mul_ps(m[0], sse::broadcast0(v));
    const __m128 y = _mm_mul_ps(m[1], sse::broadcast1(v));
    const __m128 z = _mm_mul_ps(m[2], sse::broadcast2(v));
    const __m128 w = _mm_mul_ps(m[3], sse::broadcast3(v));
    dst = _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), w);
}

} // namespace engine
