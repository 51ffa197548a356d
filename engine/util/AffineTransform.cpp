/*
 * Builds 2D affine transforms, applies them to points, sizes and rects, composes and inverts them,
 * and converts them to and from a 16-float matrix array. The rect mappers share boundsOf, which
 * turns four mapped corners into one axis-aligned rect. Every function takes its transforms by
 * value and returns a new result.
 */
#include "engine/util/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Smallest axis-aligned rect that holds the four points; corners (0,0), (2,1), (-1,3), (1,4) give
// Rect(-1, 0, 3, 4).
Rect boundsOf(const Vec2 (&corners)[4])
{
    const float minX = std::min(std::min(corners[0].x, corners[1].x), std::min(corners[2].x, corners[3].x));
    const float maxX = std::max(std::max(corners[0].x, corners[1].x), std::max(corners[2].x, corners[3].x));
    const float minY = std::min(std::min(corners[0].y, corners[1].y), std::min(corners[2].y, corners[3].y));
    const float maxY = std::max(std::max(corners[0].y, corners[1].y), std::max(corners[2].y, corners[3].y));
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty)
{
    return AffineTransform{a, b, c, d, tx, ty};
}

AffineTransform AffineTransformMakeIdentity()
{
    return AffineTransform::IDENTITY;
}

Vec2 PointApplyAffineTransform(Vec2 point, AffineTransform t)
{
    const double x = point.x;
    const double y = point.y;
    // Works in double and narrows to float once at the end. With a=2, d=3, tx=1 and the rest 0,
    // the point (1,1) maps to (3,3).
    const double mappedX = (static_cast<double>(t.a) * x + static_cast<double>(t.c) * y) + t.tx;
    const double mappedY = (static_cast<double>(t.b) * x + static_cast<double>(t.d) * y) + t.ty;
    return Vec2(static_cast<float>(mappedX), static_cast<float>(mappedY));
}

Size SizeApplyAffineTransform(Size size, AffineTransform t)
{
    const double w = size.width;
    const double h = size.height;
    // Sizes are treated as vectors, so tx and ty never apply; a flip or rotation can make the
    // width or height negative.
    const double mappedW = static_cast<double>(t.a) * w + static_cast<double>(t.c) * h;
    const double mappedH = static_cast<double>(t.b) * w + static_cast<double>(t.d) * h;
    return Size(static_cast<float>(mappedW), static_cast<float>(mappedH));
}

Rect RectApplyAffineTransform(const Rect& rect, AffineTransform t)
{
    // Rotation or shear can carry any corner to an extreme, so all four are mapped; the bounds can
    // be larger than the turned rect.
    const Vec2 corners[4] = {
        PointApplyAffineTransform(Vec2(rect.getMinX(), rect.getMinY()), t),
        PointApplyAffineTransform(Vec2(rect.getMaxX(), rect.getMinY()), t),
        PointApplyAffineTransform(Vec2(rect.getMinX(), rect.getMaxY()), t),
        PointApplyAffineTransform(Vec2(rect.getMaxX(), rect.getMaxY()), t),
    };
    return boundsOf(corners);
}

Vec2 PointApplyTransform(Vec2 point, const Mat4& transform)
{
    Vec3 mapped;
    // The point is lifted to z = 0 and the mapped z is dropped.
    transform.transformPoint(Vec3(point.x, point.y, 0.0f), &mapped);
    return Vec2(mapped.x, mapped.y);
}

Rect RectApplyTransform(const Rect& rect, const Mat4& transform)
{
    const Vec2 corners[4] = {
        PointApplyTransform(Vec2(rect.getMinX(), rect.getMinY()), transform),
        PointApplyTransform(Vec2(rect.getMaxX(), rect.getMinY()), transform),
        PointApplyTransform(Vec2(rect.getMinX(), rect.getMaxY()), transform),
        PointApplyTransform(Vec2(rect.getMaxX(), rect.getMaxY()), transform),
    };
    return boundsOf(corners);
}

AffineTransform AffineTransformTranslate(AffineTransform t, float tx, float ty)
{
    // The offset passes through the linear part before it is added, so it moves in the transform's
    // own space; under a scale of 2, translating by (1,0) adds 2 to tx.
    return AffineTransform{t.a, t.b, t.c, t.d, t.tx + t.a * tx + t.c * ty, t.ty + t.b * tx + t.d * ty};
}

AffineTransform AffineTransformScale(AffineTransform t, float sx, float sy)
{
    // Scales the first column by sx and the second by sy, so the scale acts before the existing
    // transform; translation is kept.
    return AffineTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

AffineTransform AffineTransformRotate(AffineTransform t, float angle)
{
    const float s = std::sin(angle);
    const float k = std::cos(angle);
    // angle is in radians; as with scale, the rotation acts before the existing transform and tx,
    // ty stay as they are.
    return AffineTransform{t.a * k + t.c * s, t.b * k + t.d * s, t.c * k - t.a * s, t.d * k - t.b * s, t.tx, t.ty};
}

AffineTransform AffineTransformConcat(AffineTransform t1, AffineTransform t2)
{
    // The result applies t1 first and then t2.
    return AffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

Mat4 TransformConcat(const Mat4& m1, const Mat4& m2)
{
    Mat4 product(m1);
    product.multiply(m2);
    return product;
}

bool AffineTransformEqualToTransform(AffineTransform t1, AffineTransform t2)
{
    // Exact float comparison, so values that differ only by rounding compare unequal.
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

AffineTransform AffineTransformInvert(AffineTransform t)
{
    // r is one over the determinant. For a=2, d=4, tx=2, ty=4 it is 1/8, giving a=0.5, d=0.25,
    // tx=-1, ty=-1.
    const float r = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform{
        t.d * r, -t.b * r, -t.c * r, t.a * r, (t.c * t.ty - t.d * t.tx) * r, (t.b * t.tx - t.a * t.ty) * r};
}

void CGAffineToGL(AffineTransform t, float* m)
{
    // Column-major layout: the linear part sits at elements 0, 1, 4 and 5, translation at 12 and
    // 13, and z passes through via element 10; m must hold 16 floats.
    m[0] = t.a;
    m[1] = t.b;
    m[2] = 0.0f;
    m[3] = 0.0f;
    m[4] = t.c;
    m[5] = t.d;
    m[6] = 0.0f;
    m[7] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = 1.0f;
    m[11] = 0.0f;
    m[12] = t.tx;
    m[13] = t.ty;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void GLToCGAffine(const float* m, AffineTransform* t)
{
    // Reads only elements 0, 1, 4, 5, 12 and 13, undoing CGAffineToGL; z and perspective entries
    // are ignored.
    t->a = m[0];
    t->b = m[1];
    t->c = m[4];
    t->d = m[5];
    t->tx = m[12];
    t->ty = m[13];
}

} // namespace engine
