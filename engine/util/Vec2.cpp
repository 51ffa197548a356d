/*
 * Implements Vec2 arithmetic, normalisation, rotation and angles, and the 2D line and segment
 * tests. The line tests share four helpers. A pair of equal points is rejected as having no
 * direction. A zero cross product of the directions means parallel, and sNumerator and tNumerator
 * are the numerators of the parameters along A-B and C-D. Intersection, parallelism and overlap
 * are decided by which of these are zero, with exact float comparisons. isSegmentOverlap then
 * takes the common part axis by axis with isOneDimensionSegmentOverlap.
 */
#include "engine/util/Vec2.h"

#include <algorithm>
#include <cmath>

#include "engine/util/MathConstants.h"

namespace engine {

namespace {

// The shared stretch of two intervals [a, b] and [c, d] given in either direction; intervals that only touch share
// one point.
bool isOneDimensionSegmentOverlap(float a, float b, float c, float d, float* start, float* end)
{
    const float lo1 = std::min(a, b);
    const float hi1 = std::max(a, b);
    const float lo2 = std::min(c, d);
    const float hi2 = std::max(c, d);

    if (lo2 > hi1 || lo1 > hi2) {
        return false;
    }

    float s;
    float e;
    // [0, 4] and [2, 6] take the second branch and give 2..4. [0, 10] and [3, 5] fall to the last
    // branch and give 3..5.
    if (lo2 <= lo1 && lo1 <= hi2) {
        s = lo1;
        e = std::min(hi2, hi1);
    } else if (lo2 <= hi1 && hi1 <= hi2) {
        s = lo2;
        e = hi1;
    } else {
        s = lo2;
        e = hi2;
    }
    if (start != nullptr) {
        *start = s;
    }
    if (end != nullptr) {
        *end = e;
    }
    return true;
}

// A line given by two equal points has no direction.
bool isDegenerate(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D)
{
    return (A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y);
}

// Cross product of the two directions: zero when the lines are parallel.
float crossOfDirections(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D)
{
    return (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
}

float sNumerator(const Vec2& A, const Vec2& C, const Vec2& D)
{
    return (D.x - C.x) * (A.y - C.y) - (D.y - C.y) * (A.x - C.x);
}

float tNumerator(const Vec2& A, const Vec2& B, const Vec2& C)
{
    return (B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x);
}

} // namespace

void Vec2::add(const Vec2& v1, const Vec2& v2, Vec2* dst)
{
    dst->x = v1.x + v2.x;
    dst->y = v1.y + v2.y;
}

void Vec2::subtract(const Vec2& v1, const Vec2& v2, Vec2* dst)
{
    dst->x = v1.x - v2.x;
    dst->y = v1.y - v2.y;
}

void Vec2::clamp(const Vec2& min, const Vec2& max)
{
    if (x < min.x) {
        x = min.x;
    }
    if (x > max.x) {
        x = max.x;
    }
    if (y < min.y) {
        y = min.y;
    }
    if (y > max.y) {
        y = max.y;
    }
}

void Vec2::clamp(const Vec2& v, const Vec2& min, const Vec2& max, Vec2* dst)
{
    *dst = v;
    dst->clamp(min, max);
}

float Vec2::dot(const Vec2& v1, const Vec2& v2)
{
    return v1.x * v2.x + v1.y * v2.y;
}

float Vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

float Vec2::distance(const Vec2& v) const
{
    const float dx = v.x - x;
    const float dy = v.y - y;
    return std::sqrt(dx * dx + dy * dy);
}

void Vec2::normalize()
{
    float n = x * x + y * y;
    // Already unit length: keep it bit for bit.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    // Too short to have a direction.
    if (n < kMathTolerance) {
        return;
    }
    n = 1.0f / n;
    x *= n;
    y *= n;
}

Vec2 Vec2::getNormalized() const
{
    Vec2 v(*this);
    v.normalize();
    return v;
}

float Vec2::angle(const Vec2& v1, const Vec2& v2)
{
    const float dz = v1.x * v2.y - v1.y * v2.x;
    // The first argument is never negative, so atan2 stays within 0..pi, and the cross and dot
    // products need no normalising, since only their ratio matters.
    return std::atan2(std::fabs(dz) + kMathAngleBias, dot(v1, v2));
}

bool Vec2::equals(const Vec2& target) const
{
    return std::fabs(x - target.x) < kMathEpsilon && std::fabs(y - target.y) < kMathEpsilon;
}

bool Vec2::fuzzyEquals(const Vec2& b, float var) const
{
    return x - var <= b.x && b.x <= x + var && y - var <= b.y && b.y <= y + var;
}

void Vec2::rotate(const Vec2& point, float angle)
{
    const float sinAngle = std::sin(angle);
    const float cosAngle = std::cos(angle);

    if (point.x == 0.0f && point.y == 0.0f) {
        // x is saved in tempX because y still needs the old x.
        const float tempX = x * cosAngle - y * sinAngle;
        y = x * sinAngle + y * cosAngle;
        x = tempX;
    } else {
        const float tempX = x - point.x;
        const float tempY = y - point.y;
        // Rotating (1, 0) by pi/2 about (1, 1) offsets by (0, -1) and gives (2, 1).
        x = tempX * cosAngle - tempY * sinAngle + point.x;
        y = tempX * sinAngle + tempY * cosAngle + point.y;
    }
}

Vec2 Vec2::rotateByAngle(const Vec2& pivot, float angle) const
{
    const float sinAngle = std::sin(angle);
    const float cosAngle = std::cos(angle);
    const float dx = x - pivot.x;
    const float dy = y - pivot.y;
    return Vec2(dx * cosAngle - dy * sinAngle + pivot.x, dx * sinAngle + dy * cosAngle + pivot.y);
}

float Vec2::getAngle(const Vec2& other) const
{
    // A zero vector stays zero after normalising and gives atan2(0, 0), which is 0. (1, 0) to (0,
    // 1) gives cross 1 and dot 0, which is pi/2.
    const Vec2 a = getNormalized();
    const Vec2 b = other.getNormalized();
    const float angle = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    if (std::fabs(angle) < kMathEpsilon) {
        return 0.0f;
    }
    return angle;
}

bool Vec2::isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T)
{
    if (isDegenerate(A, B, C, D)) {
        return false;
    }
    const float denom = crossOfDirections(A, B, C, D);
    if (denom == 0.0f) {
        return false;
    }
    // A(0,0), B(2,0), C(1,-1) and D(1,1) give denom 4 and both numerators 2, so S = T = 0.5 and
    // the lines meet at (1, 0).
    if (S != nullptr) {
        *S = sNumerator(A, C, D) / denom;
    }
    if (T != nullptr) {
        *T = tNumerator(A, B, C) / denom;
    }
    return true;
}

bool Vec2::isLineParallel(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D)
{
    if (isDegenerate(A, B, C, D)) {
        return false;
    }
    // When the lines are collinear, both numerators are zero, so nonzero numerators mean the two
    // lines are distinct.
    return crossOfDirections(A, B, C, D) == 0.0f && sNumerator(A, C, D) != 0.0f && tNumerator(A, B, C) != 0.0f;
}

bool Vec2::isLineOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D)
{
    if (isDegenerate(A, B, C, D)) {
        return false;
    }
    // A zero numerator puts A on the line through C-D, and since the directions are parallel the
    // lines coincide.
    return crossOfDirections(A, B, C, D) == 0.0f && (sNumerator(A, C, D) == 0.0f || tNumerator(A, B, C) == 0.0f);
}

bool Vec2::isSegmentOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, Vec2* S, Vec2* E)
{
    if (!isLineOverlap(A, B, C, D)) {
        return false;
    }
    // The common part is clipped on each axis separately. A(0,0)-B(4,4) and C(2,2)-D(6,6) give x
    // 2..4 and y 2..4, so S is (2, 2) and E is (4, 4).
    return isOneDimensionSegmentOverlap(A.x, B.x, C.x, D.x, S != nullptr ? &S->x : nullptr,
                                        E != nullptr ? &E->x : nullptr) &&
           isOneDimensionSegmentOverlap(A.y, B.y, C.y, D.y, S != nullptr ? &S->y : nullptr,
                                        E != nullptr ? &E->y : nullptr);
}

bool Vec2::isSegmentIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D)
{
    float s;
    float t;
    // Collinear segments have a zero denominator and count as not intersecting here;
    // isSegmentOverlap covers them.
    return isLineIntersect(A, B, C, D, &s, &t) && s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

Vec2 Vec2::getIntersectPoint(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D)
{
    float s;
    float t;
    if (isLineIntersect(A, B, C, D, &s, &t)) {
        // The point is found from S along A-B.
        return Vec2(A.x + s * (B.x - A.x), A.y + s * (B.y - A.y));
    }
    return Vec2::ZERO;
}

} // namespace engine
