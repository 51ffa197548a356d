// The 2D affine map between a node's space and its parent's, and the functions that build, combine and apply it.
#pragma once

#include "engine/util/Mat4.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

namespace engine {

// Maps (x, y) to (a x + c y + tx, b x + d y + ty): as a 3 x 3 matrix on column vectors, rows (a, c, tx), (b, d, ty).
struct AffineTransform
{
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;

    static const AffineTransform IDENTITY;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

static_assert(sizeof(AffineTransform) == 24);

AffineTransform AffineTransformMake(float a, float b, float c, float d, float tx, float ty);
AffineTransform AffineTransformMakeIdentity();

// Evaluated in double precision and rounded to float once.
Vec2 PointApplyAffineTransform(Vec2 point, AffineTransform t);
// The linear part only: a size has no position to translate.
Size SizeApplyAffineTransform(Size size, AffineTransform t);
// The bounding rectangle of the four mapped corners.
Rect RectApplyAffineTransform(const Rect& rect, AffineTransform t);

// The point (x, y, 0) mapped as a position (w = 1); x and y of the result.
Vec2 PointApplyTransform(Vec2 point, const Mat4& transform);
// The bounding rectangle of the four corners mapped as positions.
Rect RectApplyTransform(const Rect& rect, const Mat4& transform);

// Each of these applies its new step before the given transform, in the transform's local space.
AffineTransform AffineTransformTranslate(AffineTransform t, float tx, float ty);
AffineTransform AffineTransformScale(AffineTransform t, float sx, float sy);
AffineTransform AffineTransformRotate(AffineTransform t, float angle);

// t1 followed by t2.
AffineTransform AffineTransformConcat(AffineTransform t1, AffineTransform t2);
// m1 x m2, so m2 applies first.
Mat4 TransformConcat(const Mat4& m1, const Mat4& m2);

// Exact comparison of all six members.
bool AffineTransformEqualToTransform(AffineTransform t1, AffineTransform t2);
// The determinant is not checked: a singular transform gives infinite or NaN members.
AffineTransform AffineTransformInvert(AffineTransform t);

// Writes the transform as a column-major 4 x 4 matrix, translation in elements 12 and 13.
void CGAffineToGL(AffineTransform t, float* m);
// Reads elements 0, 1, 4, 5, 12 and 13; the other ten are ignored.
void GLToCGAffine(const float* m, AffineTransform* t);

} // namespace engine
