/*
 * Float-array forms of the MathUtil matrix kernels, plus scalar smoothing and linear
 * interpolation. A matrix is 16 floats in column-major order, so element (row r, column c) sits at
 * index 4c + r.
 */
#include "engine/util/MathUtil.h"

namespace engine {

void MathUtil::addMatrix(const float* m, float scalar, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m[i] + scalar;
    }
}

void MathUtil::addMatrix(const float* m1, const float* m2, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m1[i] + m2[i];
    }
}

void MathUtil::subtractMatrix(const float* m1, const float* m2, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m1[i] - m2[i];
    }
}

void MathUtil::multiplyMatrix(const float* m, float scalar, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = m[i] * scalar;
    }
}

void MathUtil::multiplyMatrix(const float* m1, const float* m2, float* dst)
{
    // Both operands are copied first so that dst may be m1 or m2; otherwise writing column 0 into
    // m1 would change the a[r] values that columns 1 to 3 still read.
    float a[16];
    float b[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = m1[i];
        b[i] = m2[i];
    }
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Entry (r, c) is row r of m1 (a[r], a[4+r], a[8+r], a[12+r]) times column c of m2,
            // grouped as (first + second) + (third + fourth).
            const float first = a[r] * b[4 * c];
            const float second = a[4 + r] * b[4 * c + 1];
            const float third = a[8 + r] * b[4 * c + 2];
            const float fourth = a[12 + r] * b[4 * c + 3];
            dst[4 * c + r] = (first + second) + (third + fourth);
        }
    }
}

void MathUtil::negateMatrix(const float* m, float* dst)
{
    for (int i = 0; i < 16; ++i) {
        dst[i] = -m[i];
    }
}

void MathUtil::transposeMatrix(const float* m, float* dst)
{
    float t[16];
    for (int i = 0; i < 16; ++i) {
        t[i] = m[i];
    }
    // Entry (r, c) of dst takes entry (c, r) of the copy, which is why t is filled before any
    // store.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            dst[4 * c + r] = t[4 * r + c];
        }
    }
}

void MathUtil::transformVec4(const float* m, const float* v, float* dst)
{
    const float x = v[0];
    const float y = v[1];
    const float z = v[2];
    const float w = v[3];
    float r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = ((m[i] * x + m[4 + i] * y) + m[8 + i] * z) + m[12 + i] * w;
    }
    dst[0] = r[0];
    dst[1] = r[1];
    dst[2] = r[2];
    dst[3] = r[3];
}

void MathUtil::transformVec4(const float* m, float x, float y, float z, float w, float* dst)
{
    // No fourth row is computed, so dst needs room for only three floats.
    const float r0 = ((m[0] * x + m[4] * y) + m[8] * z) + m[12] * w;
    const float r1 = ((m[1] * x + m[5] * y) + m[9] * z) + m[13] * w;
    const float r2 = ((m[2] * x + m[6] * y) + m[10] * z) + m[14] * w;
    dst[0] = r0;
    dst[1] = r1;
    dst[2] = r2;
}

void MathUtil::crossVec3(const float* v1, const float* v2, float* dst)
{
    const float x = v1[1] * v2[2] - v1[2] * v2[1];
    const float y = v1[2] * v2[0] - v1[0] * v2[2];
    const float z = v1[0] * v2[1] - v1[1] * v2[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

void MathUtil::smooth(float* x, float target, float elapsedTime, float responseTime)
{
    // Example: x 0, target 10, elapsed 0.1 and response 0.3 move x by 10 × 0.1 / 0.4 = 2.5. A
    // response time of 0 jumps straight to target, and the check keeps 0 / 0 away when both times
    // are 0.
    if (elapsedTime > 0.0f) {
        *x += (target - *x) * elapsedTime / (elapsedTime + responseTime);
    }
}

void MathUtil::smooth(float* x, float target, float elapsedTime, float riseTime, float fallTime)
{
    if (elapsedTime > 0.0f) {
        const float delta = target - *x;
        // A delta of exactly 0 takes fallTime, which cannot matter because the step is then zero.
        const float responseTime = delta > 0.0f ? riseTime : fallTime;
        *x += delta * elapsedTime / (elapsedTime + responseTime);
    }
}

float MathUtil::lerp(float from, float to, float alpha)
{
    // For finite inputs, alpha 0 gives from exactly and alpha 1 gives to exactly; alpha outside
    // 0..1 extrapolates.
    return from * (1.0f - alpha) + to * alpha;
}

bool MathUtil::isNeon32Enabled()
{
    return false;
}

bool MathUtil::isNeon64Enabled()
{
    return false;
}

} // namespace engine
