/*
 * Checks the engine's 4x4 matrix type, which keeps its 16 floats column by column in m while its
 * 16-argument constructor takes them row by row. Helpers build inputs with known answers: counting
 * numbers each element by its storage index, dirty fills every element with 7.25 so that untouched
 * output shows, and scale, translation and translationRotationScale compose basic transforms. Most
 * tests run a case table under SCOPED_TRACE and compare either bit for bit with sameBits or within
 * a tolerance with expectNear. The composition methods append each new step on the right, so the
 * step added last acts on points first.
 */
#include "engine/util/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "engine/util/Quaternion.h"

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// memcmp tells 0.0 from -0.0 and catches any rounding difference, so it is stricter than comparing
// with ==.
bool sameBits(const Mat4& a, const Mat4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// With tolerance 0 this demands exact equality, but unlike sameBits it treats 0.0 and -0.0 as
// equal.
void expectNear(const Mat4& actual, const Mat4& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
    }
}

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectNear(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Elements 1..16 in storage order.
Mat4 counting()
{
    float values[16];
    for (int i = 0; i < 16; ++i) {
        values[i] = static_cast<float>(i + 1);
    }
    // The array constructor copies in storage order, so counting().m[i] is i + 1.
    return Mat4(values);
}

// A matrix whose every element is the same odd value, to show what an operation leaves alone.
Mat4 dirty()
{
    float values[16];
    for (float& v : values) {
        v = 7.25f;
    }
    return Mat4(values);
}

Mat4 scale(float x, float y, float z)
{
    Mat4 m;
    Mat4::createScale(x, y, z, &m);
    return m;
}

Mat4 translation(float x, float y, float z)
{
    Mat4 m;
    Mat4::createTranslation(x, y, z, &m);
    return m;
}

// A point goes through scale first, then rotation, then translation, because each appended step
// acts before the ones already there.
Mat4 translationRotationScale(const Vec3& t, const Quaternion& r, const Vec3& s)
{
    Mat4 m;
    Mat4::createTranslation(t, &m);
    m.rotate(r);
    m.scale(s);
    return m;
}

TEST(Mat4, ConstructionStoresElementsColumnByColumn)
{
    const Mat4 rowMajor(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(rowMajor.m[0], 1.0f);
    EXPECT_EQ(rowMajor.m[1], 5.0f);
    EXPECT_EQ(rowMajor.m[4], 2.0f);
    EXPECT_EQ(rowMajor.m[12], 4.0f);
    EXPECT_EQ(rowMajor.m[15], 16.0f);
    for (int k = 0; k < 16; ++k) {
        // Argument k sits in row k / 4 and column k % 4 and lands at m[4 * column + row]. For
        // example, argument 1 (value 2) goes to m[4], and argument 4 (value 5) goes to m[1].
        EXPECT_EQ(rowMajor.m[4 * (k % 4) + k / 4], static_cast<float>(k + 1)) << "argument " << k;
    }

    // Every other way of filling a matrix, each starting from one that differs everywhere.
    struct Case
    {
        const char* name;
        std::function<void(Mat4*)> fill;
        Mat4 expected;
    };
    const float storage[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const Case cases[] = {
        {"set from 16 values", [](Mat4* m) { m->set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); },
         rowMajor},
        {"constructor from an array", [&](Mat4* m) { *m = Mat4(storage); }, counting()},
        {"set from an array", [&](Mat4* m) { m->set(storage); }, counting()},
        {"copy", [&](Mat4* m) { *m = Mat4(rowMajor); }, rowMajor},
        {"set from a matrix", [&](Mat4* m) { m->set(rowMajor); }, rowMajor},
        {"default", [](Mat4* m) { *m = Mat4(); }, Mat4::IDENTITY},
        {"setIdentity", [](Mat4* m) { m->setIdentity(); }, Mat4::IDENTITY},
        {"setZero", [](Mat4* m) { m->setZero(); }, Mat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from dirty shows that every fill writes all 16 elements.
        Mat4 m = dirty();
        c.fill(&m);
        EXPECT_TRUE(sameBits(m, c.expected));
    }
    EXPECT_EQ(Mat4::IDENTITY.m[0], 1.0f);
    EXPECT_EQ(Mat4::IDENTITY.m[5], 1.0f);
    EXPECT_EQ(Mat4::IDENTITY.m[10], 1.0f);
    EXPECT_EQ(Mat4::IDENTITY.m[15], 1.0f);
}

TEST(Mat4, PerspectiveMapsNearPlaneToDepthZeroAndFarPlaneToOne)
{
    Mat4 p = dirty();
    // With near 1 and far 3, m[10] and m[14] both equal far / (near - far) = -1.5, m[11] puts -z
    // into w, and a 90-degree view gives 1 for m[0] and m[5].
    Mat4::createPerspective(90.0f, 1.0f, 1.0f, 3.0f, &p);
    EXPECT_NEAR(p.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_EQ(p.m[10], -1.5f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[14], -1.5f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) {
        EXPECT_EQ(p.m[i], 0.0f) << "element " << i;
    }
    // A wider view narrows x only.
    Mat4 wide;
    Mat4::createPerspective(90.0f, 2.0f, 1.0f, 3.0f, &wide);
    EXPECT_NEAR(wide.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(wide.m[5], 1.0f, 1e-6f);

    struct Case
    {
        const char* name;
        float z;
        float depth;
    };
    const Case cases[] = {{"near plane", -1.0f, 0.0f}, {"far plane", -3.0f, 1.0f}, {"between", -2.0f, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec4 clip;
        // Worked depth for z -2: clip z = -1.5 * -2 - 1.5 = 1.5 and w = 2, giving depth 0.75. z -1
        // gives 0 / 1, and z -3 gives 3 / 3.
        p.transformVector(Vec4(0.0f, 0.0f, c.z, 1.0f), &clip);
        EXPECT_EQ(clip.w, -c.z);
        EXPECT_FLOAT_EQ(clip.z / clip.w, c.depth);
    }
}

TEST(Mat4, PerspectiveWithoutAFieldOfViewLeavesDestinationUntouched)
{
    struct Case
    {
        const char* name;
        float fieldOfView;
    };
    const Case cases[] = {
        {"zero", 0.0f}, {"half turn", 180.0f}, {"negative half turn", -180.0f}, {"full turn", 360.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 p = dirty();
        // For each of these angles the call writes nothing, so the destination still holds dirty's
        // values.
        Mat4::createPerspective(c.fieldOfView, 1.5f, 1.0f, 100.0f, &p);
        EXPECT_TRUE(sameBits(p, dirty()));
    }
}

TEST(Mat4, OrthographicMapsTheViewBoxToClipSpace)
{
    Mat4 offCenter = dirty();
    // Near -1024 and far 1024 are distances along -z, so view z 1024 maps to depth 0, z -1024 maps
    // to 1 and z 0 maps to 0.5, as the cases check.
    Mat4::createOrthographicOffCenter(0.0f, 960.0f, 0.0f, 640.0f, -1024.0f, 1024.0f, &offCenter);
    Mat4 centred = dirty();
    Mat4::createOrthographic(960.0f, 640.0f, -1024.0f, 1024.0f, &centred);

    struct Case
    {
        const char* name;
        const Mat4& projection;
        Vec3 point;
        Vec3 clip;
    };
    const Case cases[] = {
        {"off-centre bottom left", offCenter, Vec3(0, 0, 0), Vec3(-1, -1, 0.5f)},
        {"off-centre top right", offCenter, Vec3(960, 640, 0), Vec3(1, 1, 0.5f)},
        {"off-centre near plane", offCenter, Vec3(480, 320, 1024), Vec3(0, 0, 0)},
        {"off-centre far plane", offCenter, Vec3(480, 320, -1024), Vec3(0, 0, 1)},
        {"centred bottom left", centred, Vec3(-480, -320, 0), Vec3(-1, -1, 0.5f)},
        {"centred top right", centred, Vec3(480, 320, 0), Vec3(1, 1, 0.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An orthographic projection leaves w at 1: its bottom row is 0, 0, 0, 1.
        EXPECT_EQ(c.projection.m[3], 0.0f);
        EXPECT_EQ(c.projection.m[7], 0.0f);
        EXPECT_EQ(c.projection.m[11], 0.0f);
        EXPECT_EQ(c.projection.m[15], 1.0f);
        Vec3 clip;
        c.projection.transformPoint(c.point, &clip);
        expectNear(clip, c.clip, 1e-6f);
    }
}

TEST(Mat4, LookAtPutsTheEyeAtTheOriginLookingDownNegativeZ)
{
    struct Case
    {
        const char* name;
        Vec3 eye, target, up;
    };
    const Case cases[] = {
        {"along an axis, long up vector", Vec3(1, 2, 3), Vec3(1, 2, -7), Vec3(0, 5, 0)},
        {"oblique", Vec3(3, 4, 5), Vec3(-1, 2, 0), Vec3(0, 1, 0)},
        {"tilted up vector", Vec3(-2, 0, 1), Vec3(4, 1, -3), Vec3(0.2f, 1, 0.1f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 view = dirty();
        Mat4::createLookAt(c.eye, c.target, c.up, &view);
        Mat4 fromFloats = dirty();
        Mat4::createLookAt(c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z,
                           &fromFloats);
        // The vector overload and the float overload must produce identical bits.
        EXPECT_TRUE(sameBits(view, fromFloats));

        Vec3 eye;
        view.transformPoint(c.eye, &eye);
        expectNear(eye, Vec3(0, 0, 0), 1e-5f);
        Vec3 target;
        view.transformPoint(c.target, &target);
        // The target ends up straight ahead, at its distance from the eye.
        expectNear(target, Vec3(0, 0, -c.eye.distance(c.target)), 1e-5f);
        // The up vector lands in the y-z plane, on the upper side.
        Vec3 up;
        view.transformVector(c.up, &up);
        EXPECT_NEAR(up.x, 0.0f, 1e-6f);
        EXPECT_GT(up.y, 0.0f);

        EXPECT_EQ(view.m[3], 0.0f);
        EXPECT_EQ(view.m[7], 0.0f);
        EXPECT_EQ(view.m[11], 0.0f);
        EXPECT_EQ(view.m[15], 1.0f);
        // The rotation part is orthonormal.
        Mat4 rotation = view;
        rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
        // For an orthonormal rotation the transpose is the inverse, so this product is the
        // identity within rounding.
        expectNear(rotation * rotation.getTransposed(), Mat4::IDENTITY, 1e-6f);
    }

    Mat4 axisAligned;
    Mat4::createLookAt(Vec3(1, 2, 3), Vec3(1, 2, -7), Vec3(0, 5, 0), &axisAligned);
    // Looking down -z with a y up vector needs no turn, so the result is bit for bit a translation
    // by minus the eye, and the up vector's length of 5 has no effect.
    EXPECT_TRUE(sameBits(axisAligned, translation(-1, -2, -3)));
}

TEST(Mat4, RotationsTurnCounterClockwiseAboutTheirAxis)
{
    const float s = std::sin(kPi / 4);
    const float c = std::cos(kPi / 4);
    struct Case
    {
        const char* name;
        std::function<void(Mat4*)> create;
        Vec3 from;
        Vec3 to;
    };
    // Each turn is counter-clockwise seen from the positive axis: about x, y goes to z; about y, z
    // goes to x; about z, x goes to y. Axes of any length give the same turn, the 120-degree turn
    // about the diagonal carries x to y, and the quaternion (0, 0, sin 45°, cos 45°), in x, y, z,
    // w order, is a quarter turn about z.
    const Case cases[] = {
        {"about x", [](Mat4* m) { Mat4::createRotationX(kPi / 2, m); }, Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {"about y", [](Mat4* m) { Mat4::createRotationY(kPi / 2, m); }, Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {"about z", [](Mat4* m) { Mat4::createRotationZ(kPi / 2, m); }, Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {"about a long z axis", [](Mat4* m) { Mat4::createRotation(Vec3(0, 0, 2), kPi / 2, m); }, Vec3(1, 0, 0),
         Vec3(0, 1, 0)},
        {"about the diagonal", [](Mat4* m) { Mat4::createRotation(Vec3(1, 1, 1), 2 * kPi / 3, m); }, Vec3(1, 0, 0),
         Vec3(0, 1, 0)},
        {"quaternion about z", [&](Mat4* m) { Mat4::createRotation(Quaternion(0, 0, s, c), m); }, Vec3(1, 0, 0),
         Vec3(0, 1, 0)},
        {"quaternion about x", [&](Mat4* m) { Mat4::createRotation(Quaternion(s, 0, 0, c), m); }, Vec3(0, 1, 0),
         Vec3(0, 0, 1)},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Mat4 r = dirty();
        cs.create(&r);
        Vec3 to;
        r.transformVector(cs.from, &to);
        expectNear(to, cs.to, 1e-6f);
        // A pure rotation keeps volume and handedness, so its determinant is 1, and it adds no
        // translation.
        EXPECT_NEAR(r.determinant(), 1.0f, 1e-6f);
        EXPECT_EQ(r.m[15], 1.0f);
        EXPECT_EQ(r.m[12], 0.0f);
    }

    // A zero axis is not blown up to a direction: only the cosine is left on the diagonal.
    Mat4 noAxis = dirty();
    Mat4::createRotation(Vec3(0, 0, 0), kPi / 3, &noAxis);
    const float c3 = std::cos(kPi / 3);
    // Tolerance 0 means the diagonal equals std::cos(pi / 3) and every other element is exactly 0,
    // apart from the final 1.
    expectNear(noAxis, Mat4(c3, 0, 0, 0, 0, c3, 0, 0, 0, 0, c3, 0, 0, 0, 0, 1), 0.0f);
}

TEST(Mat4, CompositionAppliesTheNewStepBeforeTheExistingTransform)
{
    struct Case
    {
        const char* name;
        Mat4 start;
        std::function<void(Mat4&)> inPlace;
        std::function<void(const Mat4&, Mat4*)> withDst;
        Vec3 point;
        Vec3 expected;
    };
    const Quaternion quarterZ(Vec3(0, 0, 1), kPi / 2);
    // Worked example: scale then translate gives scale * translate, so the origin moves to (1, 0,
    // 0) and then scales to (2, 0, 0). From a translation of x 1, scaling (1, 1, 1) by (2, 3, 4)
    // and then adding 1 to x gives (3, 3, 4). The uniform case gives (3, 3, 3) + (0, 5, 0) = (3,
    // 8, 3), and the axis (0, 0, 3) acts as the unit z axis.
    const Case cases[] = {
        {"translate after scale", scale(2, 2, 2), [](Mat4& m) { m.translate(1, 0, 0); },
         [](const Mat4& m, Mat4* d) { m.translate(1, 0, 0, d); }, Vec3(0, 0, 0), Vec3(2, 0, 0)},
        {"translate by a vector", scale(2, 2, 2), [](Mat4& m) { m.translate(Vec3(1, 0, 0)); },
         [](const Mat4& m, Mat4* d) { m.translate(Vec3(1, 0, 0), d); }, Vec3(0, 0, 0), Vec3(2, 0, 0)},
        {"scale after translate", translation(1, 0, 0), [](Mat4& m) { m.scale(2, 3, 4); },
         [](const Mat4& m, Mat4* d) { m.scale(2, 3, 4, d); }, Vec3(1, 1, 1), Vec3(3, 3, 4)},
        {"scale by a vector", translation(1, 0, 0), [](Mat4& m) { m.scale(Vec3(2, 3, 4)); },
         [](const Mat4& m, Mat4* d) { m.scale(Vec3(2, 3, 4), d); }, Vec3(1, 1, 1), Vec3(3, 3, 4)},
        {"uniform scale", translation(0, 5, 0), [](Mat4& m) { m.scale(3); },
         [](const Mat4& m, Mat4* d) { m.scale(3, d); }, Vec3(1, 1, 1), Vec3(3, 8, 3)},
        {"rotate about z after translate", translation(1, 0, 0), [](Mat4& m) { m.rotateZ(kPi / 2); },
         [](const Mat4& m, Mat4* d) { m.rotateZ(kPi / 2, d); }, Vec3(1, 0, 0), Vec3(1, 1, 0)},
        {"rotate about x", scale(2, 2, 2), [](Mat4& m) { m.rotateX(kPi / 2); },
         [](const Mat4& m, Mat4* d) { m.rotateX(kPi / 2, d); }, Vec3(0, 1, 0), Vec3(0, 0, 2)},
        {"rotate about y", scale(2, 2, 2), [](Mat4& m) { m.rotateY(kPi / 2); },
         [](const Mat4& m, Mat4* d) { m.rotateY(kPi / 2, d); }, Vec3(0, 0, 1), Vec3(2, 0, 0)},
        {"rotate about an axis", translation(0, 0, 1), [](Mat4& m) { m.rotate(Vec3(0, 0, 3), kPi / 2); },
         [](const Mat4& m, Mat4* d) { m.rotate(Vec3(0, 0, 3), kPi / 2, d); }, Vec3(1, 0, 0), Vec3(0, 1, 1)},
        {"rotate by a quaternion", translation(0, 0, 1), [&](Mat4& m) { m.rotate(quarterZ); },
         [&](const Mat4& m, Mat4* d) { m.rotate(quarterZ, d); }, Vec3(1, 0, 0), Vec3(0, 1, 1)},
        {"multiply", translation(0, 0, 1), [](Mat4& m) { m.multiply(scale(2, 2, 2)); },
         [](const Mat4& m, Mat4* d) { m.multiply(scale(2, 2, 2), d); }, Vec3(1, 1, 1), Vec3(2, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 inPlace = c.start;
        c.inPlace(inPlace);
        // The destination forms read the original start matrix and must match the in-place result
        // bit for bit.
        Mat4 withDst = dirty();
        c.withDst(c.start, &withDst);
        EXPECT_TRUE(sameBits(inPlace, withDst));

        Vec3 mapped;
        inPlace.transformPoint(c.point, &mapped);
        expectNear(mapped, c.expected, 1e-6f);
    }
}

TEST(Mat4, MultiplyGivesTheSameProductWhenTheDestinationIsAnOperand)
{
    const Mat4 a(2, 0, 1, 3, 1, 3, 0, 2, 0, 1, 4, 1, 3, 2, 1, 5);
    const Mat4 b = translationRotationScale(Vec3(1, -2, 3), Quaternion(Vec3(1, 2, 3), 0.7f), Vec3(2, 0.5f, 3));

    Mat4 square;
    Mat4::multiply(a, a, &square);
    Mat4 self = a;
    // Multiplying a matrix by itself in place must give the same bits as writing the square into a
    // separate matrix.
    self.multiply(self);
    EXPECT_TRUE(sameBits(self, square));

    Mat4 product;
    Mat4::multiply(a, b, &product);
    Mat4 intoFirst = a;
    // A destination that is also the first operand, or also the second, must not change the
    // product.
    Mat4::multiply(intoFirst, b, &intoFirst);
    EXPECT_TRUE(sameBits(intoFirst, product));
    Mat4 intoSecond = b;
    Mat4::multiply(a, intoSecond, &intoSecond);
    EXPECT_TRUE(sameBits(intoSecond, product));
    EXPECT_TRUE(sameBits(a * b, product));
}

TEST(Mat4, InverseUndoesTheTransform)
{
    struct Case
    {
        const char* name;
        Mat4 m;
    };
    Mat4 perspective;
    Mat4::createPerspective(60.0f, 1.5f, 0.5f, 100.0f, &perspective);
    Mat4 view;
    Mat4::createLookAt(Vec3(3, 4, 5), Vec3(-1, 2, 0), Vec3(0, 1, 0), &view);
    const Case cases[] = {
        {"general", Mat4(2, 0, 1, 3, 1, 3, 0, 2, 0, 1, 4, 1, 3, 2, 1, 5)},
        {"translate, rotate, scale",
         translationRotationScale(Vec3(1, -2, 3), Quaternion(Vec3(1, 2, 3), 0.7f), Vec3(2, 0.5f, -3))},
        {"perspective", perspective},
        {"view", view},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 inverse = c.m;
        // inverse() works in place and reports success, and getInversed must return the same bits
        // as a copy.
        EXPECT_TRUE(inverse.inverse());
        EXPECT_TRUE(sameBits(c.m.getInversed(), inverse));
        // Both orders of multiplication must give the identity within 2e-6.
        expectNear(c.m * inverse, Mat4::IDENTITY, 2e-6f);
        expectNear(inverse * c.m, Mat4::IDENTITY, 2e-6f);
    }

    // Powers of two and translations invert exactly.
    Mat4 scaleInverse = scale(2, 4, -8);
    ASSERT_TRUE(scaleInverse.inverse());
    // scale(2, 4, -8) inverts to (0.5, 0.25, -0.125) with no rounding, and the z element stays
    // negative.
    expectNear(scaleInverse, scale(0.5f, 0.25f, -0.125f), 0.0f);
    Mat4 translationInverse = translation(1, 2, 3);
    ASSERT_TRUE(translationInverse.inverse());
    expectNear(translationInverse, translation(-1, -2, -3), 0.0f);
}

TEST(Mat4, InverseOfNearSingularMatrixFailsAndLeavesItUnchanged)
{
    struct Case
    {
        const char* name;
        Mat4 m;
        bool invertible;
    };
    // A determinant of 2e-37 is refused and 4e-37 is accepted, so the cut-off lies between them.
    // The case 1e-12 * 1e-12 * 1e-13 = 1e-37 shows that tiny scales are refused even though each
    // scale is far above that cut-off. counting() is singular because each column exceeds the one
    // before it by (4, 4, 4, 4).
    const Case cases[] = {
        {"determinant 1e-37", scale(1e-37f, 1, 1), false},
        {"determinant -1e-37", scale(1, -1e-37f, 1), false},
        {"determinant 1e-37 from small scales", scale(1e-12f, 1e-12f, 1e-13f), false},
        {"determinant at the tolerance", scale(2e-37f, 1, 1), false},
        {"zero", Mat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false},
        {"singular", counting(), false},
        {"determinant twice the tolerance", scale(4e-37f, 1, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m = c.m;
        EXPECT_EQ(m.inverse(), c.invertible);
        // A failed inverse leaves the matrix bit for bit as it was, so getInversed on a singular
        // matrix returns an unchanged copy.
        EXPECT_EQ(sameBits(m, c.m), !c.invertible);
        EXPECT_TRUE(sameBits(c.m.getInversed(), m));
    }
}

TEST(Mat4, DeterminantOfKnownMatrices)
{
    struct Case
    {
        const char* name;
        Mat4 m;
        float determinant;
    };
    // These values are compared with ==, so they must come out exact. Swapping x and y gives -1,
    // and the translation in the fifth case adds nothing, leaving 2 * 2 * 2 = 8.
    const Case cases[] = {
        {"identity", Mat4::IDENTITY, 1.0f},
        {"scale", scale(2, 3, 4), 24.0f},
        {"reflecting scale", scale(2, 3, -4), -24.0f},
        {"axis swap", Mat4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -1.0f},
        {"translation does not count", translation(5, 6, 7) * scale(2, 2, 2), 8.0f},
        {"general", Mat4(2, 0, 1, 3, 1, 3, 0, 2, 0, 1, 4, 1, 3, 2, 1, 5), 5.0f},
        {"singular", counting(), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.determinant(), c.determinant);
    }
}

TEST(Mat4, DecomposeSplitsScaleRotationAndTranslation)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        const char* name;
        Mat4 m;
        Vec3 scale;
        Quaternion rotation;
        Vec3 translation;
    };
    Mat4 halfTurnX;
    Mat4::createRotationX(kPi, &halfTurnX);
    Mat4 halfTurnY;
    Mat4::createRotationY(kPi, &halfTurnY);
    Mat4 halfTurnZ;
    Mat4::createRotationZ(kPi, &halfTurnZ);
    const Quaternion oblique = Quaternion(Vec3(1, 2, 3), 0.7f);
    // For scale(2, 3, -4) the reflection comes back as a negative z scale, with the identity as
    // rotation.
    const Case cases[] = {
        {"negative z scale", scale(2, 3, -4), Vec3(2, 3, -4), Quaternion(0, 0, 0, 1), Vec3(0, 0, 0)},
        {"translate, rotate, scale", translationRotationScale(Vec3(1, -2, 3), oblique, Vec3(2, 0.5f, 3)),
         Vec3(2, 0.5f, 3), oblique, Vec3(1, -2, 3)},
        {"quarter turn about z", translationRotationScale(Vec3(4, 5, 6), Quaternion(0, 0, h, h), Vec3(1, 1, 1)),
         Vec3(1, 1, 1), Quaternion(0, 0, h, h), Vec3(4, 5, 6)},
        // Half turns have a zero trace and so take the other three ways to the quaternion.
        {"half turn about x", halfTurnX, Vec3(1, 1, 1), Quaternion(1, 0, 0, 0), Vec3(0, 0, 0)},
        {"half turn about y", halfTurnY, Vec3(1, 1, 1), Quaternion(0, 1, 0, 0), Vec3(0, 0, 0)},
        {"half turn about z", halfTurnZ, Vec3(1, 1, 1), Quaternion(0, 0, 1, 0), Vec3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 s;
        // Filling r with 9s shows that decompose overwrites it.
        Quaternion r(9, 9, 9, 9);
        Vec3 t;
        EXPECT_TRUE(c.m.decompose(&s, &r, &t));
        expectNear(s, c.scale, 1e-6f);
        expectNear(r, c.rotation, 1e-6f);
        // The translation must come back exactly, with no rounding.
        expectNear(t, c.translation, 0.0f);

        Vec3 scaleOnly;
        c.m.getScale(&scaleOnly);
        // Each single getter must agree exactly with the matching output of decompose.
        expectNear(scaleOnly, s, 0.0f);
        Quaternion rotationOnly;
        EXPECT_TRUE(c.m.getRotation(&rotationOnly));
        expectNear(rotationOnly, r, 0.0f);
        Vec3 translationOnly;
        c.m.getTranslation(&translationOnly);
        expectNear(translationOnly, t, 0.0f);
    }
}

TEST(Mat4, DecomposeWithAVanishingScaleFailsOnlyWhenARotationIsAsked)
{
    struct Case
    {
        const char* name;
        Mat4 m;
        Vec3 scale;
    };
    // The scale is still reported when it vanishes, and a y scale of 1e-37 comes back as exactly
    // 0.
    const Case cases[] = {
        {"zero x scale", translation(1, 2, 3) * scale(0, 3, 4), Vec3(0, 3, 4)},
        {"zero z scale", translation(1, 2, 3) * scale(2, 3, 0), Vec3(2, 3, 0)},
        {"y scale below the tolerance", translation(1, 2, 3) * scale(2, 1e-37f, 4), Vec3(2, 0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion untouched(0.1f, 0.2f, 0.3f, 0.4f);
        Vec3 s;
        Quaternion r = untouched;
        Vec3 t;
        // When decompose fails, it still writes the scale and the translation; only the rotation
        // keeps its old value.
        EXPECT_FALSE(c.m.decompose(&s, &r, &t));
        expectNear(r, untouched, 0.0f);
        expectNear(s, c.scale, 0.0f);
        expectNear(t, Vec3(1, 2, 3), 0.0f);

        EXPECT_FALSE(c.m.getRotation(&r));
        expectNear(r, untouched, 0.0f);
        // With no rotation requested, the same matrices decompose successfully, and any output
        // pointer may be null.
        EXPECT_TRUE(c.m.decompose(&s, nullptr, nullptr));
        EXPECT_TRUE(c.m.decompose(nullptr, nullptr, &t));
        EXPECT_TRUE(c.m.decompose(nullptr, nullptr, nullptr));
    }
}

TEST(Mat4, IsIdentityComparesEveryByte)
{
    auto withElement = [](int index, float value) {
        Mat4 m;
        m.m[index] = value;
        return m;
    };
    struct Case
    {
        const char* name;
        Mat4 m;
        bool identity;
    };
    // -0.0 equals 0.0 under ==, yet these matrices still fail the check, so isIdentity compares
    // bytes rather than values.
    const Case cases[] = {
        {"identity", Mat4::IDENTITY, true},
        {"default", Mat4(), true},
        {"product of identities", Mat4::IDENTITY * Mat4::IDENTITY, true},
        {"negative zero off the diagonal", withElement(1, -0.0f), false},
        {"negative zero in the translation", withElement(12, -0.0f), false},
        {"one step above one", withElement(15, std::nextafter(1.0f, 2.0f)), false},
        {"zero", Mat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.isIdentity(), c.identity);
    }
}

TEST(Mat4, BillboardTurnsTowardsTheCameraAndKeepsThePositionInTheBottomRow)
{
    const Vec3 object(1, 2, 3);
    const Vec3 up(0, 1, 0);
    struct Case
    {
        const char* name;
        std::function<void(Mat4*)> create;
        Mat4 expected;
    };
    // Rows of the expected matrices, m[3], m[7], m[11] holding the object position.
    const Mat4 unturned(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    const Mat4 facingPlusZ(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 2, 3, 1);
    // A camera sitting on the object leaves it unturned unless a forward vector is given. A camera
    // along +z from the object turns it half around y, which gives the diagonal -1, 1, -1, and in
    // that case the forward vector has no effect.
    const Case cases[] = {
        {"camera on the object", [&](Mat4* m) { Mat4::createBillboard(object, object, up, m); }, unturned},
        {"camera on the object, looking along -z",
         [&](Mat4* m) { Mat4::createBillboard(object, object, up, Vec3(0, 0, -1), m); }, facingPlusZ},
        {"camera along +z", [&](Mat4* m) { Mat4::createBillboard(object, Vec3(1, 2, 13), up, m); }, facingPlusZ},
        {"camera along +z ignores the forward vector",
         [&](Mat4* m) { Mat4::createBillboard(object, Vec3(1, 2, 13), up, Vec3(1, 0, 0), m); }, facingPlusZ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m = dirty();
        c.create(&m);
        expectNear(m, c.expected, 0.0f);
    }
}

TEST(Mat4, TransformsApplyTranslationToPointsButNotToDirections)
{
    // Worked numbers: (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and shifts to (10, 22,
    // 30). As a direction it stops at (0, 2, 0).
    const Mat4 m = translationRotationScale(Vec3(10, 20, 30), Quaternion(Vec3(0, 0, 1), kPi / 2), Vec3(2, 2, 2));

    Vec3 point(1, 0, 0);
    m.transformPoint(&point);
    expectNear(point, Vec3(10, 22, 30), 1e-5f);
    Vec3 direction(1, 0, 0);
    m.transformVector(&direction);
    expectNear(direction, Vec3(0, 2, 0), 1e-6f);
    Vec4 homogeneous(1, 0, 0, 0.5f);
    // With w 0.5 the translation is added at half weight: (0, 2, 0) + 0.5 * (10, 20, 30) = (5, 12,
    // 15). w itself is unchanged because the bottom row is 0, 0, 0, 1.
    m.transformVector(&homogeneous);
    EXPECT_NEAR(homogeneous.x, 5.0f, 1e-6f);
    EXPECT_NEAR(homogeneous.y, 12.0f, 1e-6f);
    EXPECT_NEAR(homogeneous.z, 15.0f, 1e-6f);
    EXPECT_EQ(homogeneous.w, 0.5f);

    // Every form sums in the same order, so the three-float and four-float paths agree bit for bit.
    const Mat4 general(2.5f, -0.3f, 1.7f, 3.1f, 1.1f, 3.9f, -0.2f, 2.6f, 0.4f, 1.3f, 4.7f, -1.9f, 0, 0, 0, 1);
    struct Case
    {
        const char* name;
        float w;
    };
    const Case cases[] = {{"point", 1.0f}, {"direction", 0.0f}};
    const Vec3 v(0.7f, -1.3f, 2.9f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec4 full;
        // A w of 1 treats v as a point, and a w of 0 treats it as a direction.
        general.transformVector(Vec4(v.x, v.y, v.z, c.w), &full);
        Vec3 three;
        general.transformVector(v.x, v.y, v.z, c.w, &three);
        EXPECT_EQ(three.x, full.x);
        EXPECT_EQ(three.y, full.y);
        EXPECT_EQ(three.z, full.z);

        Vec3 named;
        Vec3 inPlace = v;
        if (c.w == 1.0f) {
            general.transformPoint(v, &named);
            general.transformPoint(&inPlace);
        } else {
            general.transformVector(v, &named);
            general.transformVector(&inPlace);
        }
        expectNear(named, three, 0.0f);
        expectNear(inPlace, three, 0.0f);

        const Vec4 product = general * Vec4(v.x, v.y, v.z, c.w);
        // Comparing with memcmp requires operator * to round exactly as transformVector does.
        EXPECT_EQ(std::memcmp(&product, &full, sizeof(Vec4)), 0);
    }
}

TEST(Mat4, ElementWiseOperationsActOnEveryElement)
{
    // Each operation starts from m = counting(), which holds i + 1 at index i, and leaves its result in m.
    struct Case
    {
        const char* name;
        void (*operation)(Mat4* m);
        float (*expected)(int i);
    };
    // Subtracting the identity changes only indices 0, 5, 10 and 15, which are those with i % 5 ==
    // 0. A transpose moves the value at index 4 * (i % 4) + i / 4 to index i, so index 1 receives
    // 5.
    const Case cases[] = {
        {"add a scalar in place", [](Mat4* m) { m->add(1.0f); }, [](int i) { return i + 2.0f; }},
        {"add a scalar into dst", [](Mat4* m) { counting().add(1.0f, m); }, [](int i) { return i + 2.0f; }},
        {"add a matrix in place", [](Mat4* m) { m->add(counting()); }, [](int i) { return 2.0f * (i + 1); }},
        {"add matrices into dst", [](Mat4* m) { Mat4::add(counting(), counting(), m); },
         [](int i) { return 2.0f * (i + 1); }},
        {"operator +", [](Mat4* m) { *m = *m + counting(); }, [](int i) { return 2.0f * (i + 1); }},
        {"operator +=", [](Mat4* m) { *m += counting(); }, [](int i) { return 2.0f * (i + 1); }},
        {"subtract in place", [](Mat4* m) { m->subtract(Mat4::IDENTITY); },
         [](int i) { return i + 1.0f - (i % 5 == 0 ? 1.0f : 0.0f); }},
        {"subtract into dst", [](Mat4* m) { Mat4::subtract(counting(), Mat4::IDENTITY, m); },
         [](int i) { return i + 1.0f - (i % 5 == 0 ? 1.0f : 0.0f); }},
        {"operator -", [](Mat4* m) { *m = *m - counting(); }, [](int) { return 0.0f; }},
        {"operator -=", [](Mat4* m) { *m -= counting(); }, [](int) { return 0.0f; }},
        {"multiply by a scalar in place", [](Mat4* m) { m->multiply(0.5f); }, [](int i) { return (i + 1) * 0.5f; }},
        {"multiply by a scalar into dst", [](Mat4* m) { counting().multiply(0.5f, m); },
         [](int i) { return (i + 1) * 0.5f; }},
        {"static multiply by a scalar", [](Mat4* m) { Mat4::multiply(counting(), 0.5f, m); },
         [](int i) { return (i + 1) * 0.5f; }},
        {"operator * scalar", [](Mat4* m) { *m = *m * 0.5f; }, [](int i) { return (i + 1) * 0.5f; }},
        {"operator *= scalar", [](Mat4* m) { *m *= 0.5f; }, [](int i) { return (i + 1) * 0.5f; }},
        {"negate", [](Mat4* m) { m->negate(); }, [](int i) { return -(i + 1.0f); }},
        {"getNegated", [](Mat4* m) { *m = m->getNegated(); }, [](int i) { return -(i + 1.0f); }},
        {"unary operator -", [](Mat4* m) { *m = -*m; }, [](int i) { return -(i + 1.0f); }},
        {"transpose", [](Mat4* m) { m->transpose(); },
         [](int i) { return static_cast<float>(4 * (i % 4) + i / 4 + 1); }},
        {"getTransposed", [](Mat4* m) { *m = m->getTransposed(); },
         [](int i) { return static_cast<float>(4 * (i % 4) + i / 4 + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mat4 m = counting();
        c.operation(&m);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(m.m[i], c.expected(i)) << "element " << i;
        }
    }

    Mat4 product = counting();
    product *= scale(2, 2, 2);
    // *= with a matrix must give the same bits as the binary product.
    EXPECT_TRUE(sameBits(product, counting() * scale(2, 2, 2)));
}

TEST(Mat4, AxisVectorsReadTheFirstThreeColumns)
{
    const Mat4 a = counting();
    struct Case
    {
        const char* name;
        Vec3 actual;
        Vec3 expected;
    };
    // Right, up and back read columns 0, 1 and 2 of counting, which are m[0..2], m[4..6] and
    // m[8..10]; left, down and forward negate those columns.
    const Case cases[] = {
        {"right", a.getRightVector(), Vec3(1, 2, 3)}, {"left", a.getLeftVector(), Vec3(-1, -2, -3)},
        {"up", a.getUpVector(), Vec3(5, 6, 7)},       {"down", a.getDownVector(), Vec3(-5, -6, -7)},
        {"back", a.getBackVector(), Vec3(9, 10, 11)}, {"forward", a.getForwardVector(), Vec3(-9, -10, -11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.actual, c.expected, 0.0f);
    }
}

} // namespace
} // namespace engine
