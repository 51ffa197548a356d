// Static kernels over 16-float column-major matrices, in a 128-bit column form and a plain float-array form.
#pragma once

#include <xmmintrin.h>

namespace engine {

// The column form treats a matrix as four aligned 128-bit columns and is the one Mat4 runs on (inline, in
// MathUtilSSE.h); the float-array form is the portable reference for the same arithmetic, with the same evaluation
// order and so the same results. Every kernel reads all of its inputs before its first store, so dst may be one of the
// operands.
class MathUtil
{
public:
    static void addMatrix(const __m128 m[4], float scalar, __m128 dst[4]);
    static void addMatrix(const float* m, float scalar, float* dst);
    static void addMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]);
    static void addMatrix(const float* m1, const float* m2, float* dst);

    static void subtractMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]);
    static void subtractMatrix(const float* m1, const float* m2, float* dst);

    static void multiplyMatrix(const __m128 m[4], float scalar, __m128 dst[4]);
    static void multiplyMatrix(const float* m, float scalar, float* dst);
    // dst = m1 x m2, the transform that applies m2 first.
    static void multiplyMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]);
    static void multiplyMatrix(const float* m1, const float* m2, float* dst);

    static void negateMatrix(const __m128 m[4], __m128 dst[4]);
    static void negateMatrix(const float* m, float* dst);

    static void transposeMatrix(const __m128 m[4], __m128 dst[4]);
    static void transposeMatrix(const float* m, float* dst);

    static void transformVec4(const __m128 m[4], const __m128& v, __m128& dst);
    static void transformVec4(const float* m, const float* v, float* dst);
    // Writes only dst[0..2]: w = 1 maps a position (translation applied), w = 0 a direction.
    static void transformVec4(const float* m, float x, float y, float z, float w, float* dst);

    static void crossVec3(const float* v1, const float* v2, float* dst);

    // x moves a fraction elapsedTime / (elapsedTime + responseTime) of the way to target; nothing unless time passed.
    static void smooth(float* x, float target, float elapsedTime, float responseTime);
    // As above, with riseTime while target lies above x and fallTime otherwise.
    static void smooth(float* x, float target, float elapsedTime, float riseTime, float fallTime);
    static float lerp(float from, float to, float alpha);

    // No ARM NEON path is built into this engine.
    static bool isNeon32Enabled();
    static bool isNeon64Enabled();
};

} // namespace engine

#include "engine/util/MathUtilSSE.h"
