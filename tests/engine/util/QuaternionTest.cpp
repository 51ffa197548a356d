/*
 * Checks Quaternion, with x, y and z as the vector part and w as the scalar, against worked
 * values. It covers the shared identity and zero constants, axis–angle conversion both ways and
 * products compared with composed rotation matrices. It also covers inverse, conjugate and
 * normalisation with their small-norm limits, reading a rotation out of a matrix, and the lerp,
 * slerp and squad blends. Exact bit comparisons through sameBits cover the shortcuts that return
 * an input unchanged; tolerances cover computed values. Each mutating method is checked against
 * its copying or static counterpart, which must give the same bits.
 */
#include "engine/util/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

#include "engine/util/Mat4.h"

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Rotations built from the same floats agree to about this much.
constexpr float kTolerance = 1e-6f;

// Compares the raw bytes, so unlike == it tells −0.0f from 0.0f and requires a shortcut to hand
// back its input exactly.
bool sameBits(const Quaternion& a, const Quaternion& b)
{
    return std::memcmp(&a, &b, sizeof(Quaternion)) == 0;
}

void expectNear(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The unit quaternion for a turn of angle about +z. Its components carry half the angle, so
// aboutZ(π/2) is (0, 0, sin π/4, cos π/4).
Quaternion aboutZ(float angle)
{
    return Quaternion(0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2));
}

// q and −q give the same rotation; the slerp tests use this to check which sign a blend keeps.
Quaternion negated(const Quaternion& q)
{
    return Quaternion(-q.x, -q.y, -q.z, -q.w);
}

Mat4 rotationMatrix(const Quaternion& q)
{
    Mat4 m;
    Mat4::createRotation(q, &m);
    return m;
}

// A unit quaternion whose squared norm is exactly 1 in float arithmetic.
const Quaternion kExactUnit(0.5f, 0.5f, 0.5f, 0.5f);

TEST(Quaternion, DefaultIsTheIdentityAndIdentityTestsAreExact)
{
    EXPECT_TRUE(sameBits(Quaternion(), Quaternion::identity()));
    EXPECT_TRUE(sameBits(Quaternion::identity(), Quaternion(0, 0, 0, 1)));
    EXPECT_TRUE(sameBits(Quaternion::zero(), Quaternion(0, 0, 0, 0)));
    // identity() and zero() return the same object on each call, not a fresh value.
    EXPECT_EQ(&Quaternion::identity(), &Quaternion::identity());
    EXPECT_EQ(&Quaternion::zero(), &Quaternion::zero());

    Quaternion reset(1, 2, 3, 4);
    reset.setIdentity();
    EXPECT_TRUE(sameBits(reset, Quaternion::identity()));

    struct Case
    {
        const char* name;
        Quaternion q;
        bool identity;
        bool zero;
    };
    // isIdentity and isZero compare exactly. −0.0f equals 0.0f, so a negative-zero vector part
    // still counts, but 1e−30 does not. (0, 0, 0, −1) fails even though it is the same rotation.
    const Case cases[] = {
        {"identity", Quaternion(0, 0, 0, 1), true, false},
        {"negated identity", Quaternion(0, 0, 0, -1), false, false},
        {"negative zero vector part", Quaternion(-0.0f, 0, -0.0f, 1), true, false},
        {"zero", Quaternion(0, 0, 0, 0), false, true},
        {"nearly the identity", Quaternion(0, 0, 1e-30f, 1), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.q.isIdentity(), c.identity);
        EXPECT_EQ(c.q.isZero(), c.zero);
    }
}

TEST(Quaternion, AxisAngleNormalisesTheAxisAndHalvesTheAngle)
{
    struct Case
    {
        const char* name;
        Vec3 axis;
        float angle;
        Quaternion expected;
    };
    const float h = std::sin(kPi / 4);
    // The axis is scaled to unit length and the angle halved, so a half turn about (0, 0, 2) gives
    // (0, 0, sin π/2, cos π/2). A zero axis leaves the vector part zero, but w is still
    // cos(angle/2).
    const Case cases[] = {
        {"half turn about a long z axis", Vec3(0, 0, 2), kPi, Quaternion(0, 0, 1, std::cos(kPi / 2))},
        {"quarter turn about a long x axis", Vec3(3, 0, 0), kPi / 2, Quaternion(h, 0, 0, std::cos(kPi / 4))},
        {"zero axis", Vec3(0, 0, 0), 1.2f, Quaternion(0, 0, 0, std::cos(0.6f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion constructed(c.axis, c.angle);
        expectNear(constructed, c.expected, kTolerance);
        // w is compared exactly, so it must come out of the same float cos(angle/2) as the
        // expected value.
        EXPECT_EQ(constructed.w, c.expected.w);

        Quaternion viaSet;
        viaSet.set(c.axis, c.angle);
        EXPECT_TRUE(sameBits(viaSet, constructed));
        Quaternion viaCreate;
        Quaternion::createFromAxisAngle(c.axis, c.angle, &viaCreate);
        EXPECT_TRUE(sameBits(viaCreate, constructed));
    }
}

TEST(Quaternion, ProductRotatesByTheRightOperandFirst)
{
    const Quaternion q(Vec3(1, 2, 3), 0.7f);
    const Quaternion r(Vec3(-2, 0.5f, 1), 1.9f);

    struct Case
    {
        const char* name;
        Quaternion left, right;
    };
    const Case exact[] = {{"identity times q", Quaternion(), q}, {"q times identity", q, Quaternion()}};
    for (const auto& c : exact) {
        SCOPED_TRACE(c.name);
        Quaternion p;
        Quaternion::multiply(c.left, c.right, &p);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        EXPECT_EQ(p.z, q.z);
        EXPECT_EQ(p.w, q.w);
    }

    Quaternion qr;
    Quaternion::multiply(q, r, &qr);
    // The matrix of q·r is compared element by element with the product of the matrices of q and
    // r. Quaternion and matrix composition must therefore agree in operand order.
    const Mat4 composed = rotationMatrix(q) * rotationMatrix(r);
    const Mat4 fromProduct = rotationMatrix(qr);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(fromProduct.m[i], composed.m[i], kTolerance) << "element " << i;
    }

    Quaternion inPlace = q;
    inPlace.multiply(r);
    EXPECT_TRUE(sameBits(inPlace, qr));
    Quaternion intoSecond = r;
    // The destination is also the second operand, so the test expects both inputs to be read
    // before any component of the result is written.
    Quaternion::multiply(q, intoSecond, &intoSecond);
    EXPECT_TRUE(sameBits(intoSecond, qr));
}

TEST(Quaternion, InverseUndoesTheRotationOrFailsWhenTooSmall)
{
    struct Case
    {
        const char* name;
        Quaternion q;
        bool ok;
        Quaternion expected;
    };
    // The expected results are the conjugate divided by the squared norm. Below a squared norm of
    // 1e−6, inverse returns false and leaves q as it was: 0.0009² = 8.1e−7 fails. (1, 2, 4, 1) has
    // squared norm 22 and becomes (−1, −2, −4, 1)/22.
    const Case cases[] = {
        {"squared norm below 1e-6", Quaternion(0, 0, 0, 0.0009f), false, Quaternion(0, 0, 0, 0.0009f)},
        {"zero", Quaternion(0, 0, 0, 0), false, Quaternion(0, 0, 0, 0)},
        {"scaled identity", Quaternion(0, 0, 0, 2), true, Quaternion(0, 0, 0, 0.5f)},
        {"unit: the conjugate", kExactUnit, true, Quaternion(-0.5f, -0.5f, -0.5f, 0.5f)},
        {"general", Quaternion(1, 2, 4, 1), true,
         Quaternion(-0.0454545468f, -0.0909090936f, -0.181818187f, 0.0454545468f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q = c.q;
        EXPECT_EQ(q.inverse(), c.ok);
        expectNear(q, c.expected, 1e-9f);
        // getInversed gives the same bits as the in-place call, including an unchanged copy when
        // the inverse fails.
        EXPECT_TRUE(sameBits(c.q.getInversed(), q));

        Quaternion conjugated = c.q;
        conjugated.conjugate();
        EXPECT_TRUE(sameBits(conjugated, Quaternion(-c.q.x, -c.q.y, -c.q.z, c.q.w)));
        EXPECT_TRUE(sameBits(c.q.getConjugated(), conjugated));
    }
}

TEST(Quaternion, NormalizeScalesToUnitLengthUnlessTooSmallOrAlreadyUnit)
{
    struct Case
    {
        const char* name;
        Quaternion q;
        Quaternion expected;
    };
    // normalize leaves q alone when its norm, not its squared norm, is below 1e−6. A w of 5e−7
    // stays. A w of 5e−4 still scales to (0, 0, 0, 1), although its square, 2.5e−7, is under the
    // inverse threshold.
    const Case cases[] = {
        {"norm below 1e-6", Quaternion(0, 0, 0, 0.0000005f), Quaternion(0, 0, 0, 0.0000005f)},
        {"squared norm below 1e-6 but norm above", Quaternion(0, 0, 0, 0.0005f), Quaternion(0, 0, 0, 1)},
        {"three-four-five", Quaternion(0, 0, 3, 4), Quaternion(0, 0, 0.6f, 0.8f)},
        {"unit", kExactUnit, kExactUnit},
        {"general", Quaternion(1, -1, 1, -1), Quaternion(0.5f, -0.5f, 0.5f, -0.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q = c.q;
        q.normalize();
        EXPECT_FLOAT_EQ(q.x, c.expected.x);
        EXPECT_FLOAT_EQ(q.y, c.expected.y);
        EXPECT_FLOAT_EQ(q.z, c.expected.z);
        EXPECT_FLOAT_EQ(q.w, c.expected.w);
        EXPECT_TRUE(sameBits(c.q.getNormalized(), q));
    }
    // For exact unit length the test requires identical bits, not just values within four units in
    // the last place as above.
    Quaternion unit = kExactUnit;
    unit.normalize();
    EXPECT_TRUE(sameBits(unit, kExactUnit));
}

TEST(Quaternion, ToAxisAngleRecoversAxisAndAngle)
{
    struct Case
    {
        const char* name;
        Quaternion q;
        Vec3 axis;
        float angle;
    };
    // The scale of 3 drops out, so the quaternion counts as normalised before the angle is read.
    // The angle is twice the half angle held in w, so w = 0 gives a half turn, π. The identity
    // yields a zero axis.
    const Case cases[] = {
        {"identity", Quaternion(), Vec3(0, 0, 0), 0.0f},
        {"scaled quarter turn about z", Quaternion(0, 0, 3 * std::sin(kPi / 4), 3 * std::cos(kPi / 4)), Vec3(0, 0, 1),
         kPi / 2},
        {"half turn about x", Quaternion(1, 0, 0, 0), Vec3(1, 0, 0), kPi},
        {"from an axis and angle", Quaternion(Vec3(1, 2, 2), 0.7f), Vec3(1.0f / 3, 2.0f / 3, 2.0f / 3), 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The axis starts at (9, 9, 9) to show that toAxisAngle overwrites it, even for the
        // identity.
        Vec3 axis(9, 9, 9);
        const float angle = c.q.toAxisAngle(&axis);
        expectNear(axis, c.axis, kTolerance);
        EXPECT_NEAR(angle, c.angle, 1e-5f);
    }
}

TEST(Quaternion, FromMatrixReadsTheRotationPartOrKeepsThePreviousValue)
{
    struct Case
    {
        const char* name;
        Quaternion q;
        Vec3 scale;
    };
    const Case cases[] = {
        {"oblique", Quaternion(Vec3(1, 2, 3), 0.7f), Vec3(1, 1, 1)},
        {"quarter turn about z", aboutZ(kPi / 2), Vec3(1, 1, 1)},
        {"scaled and translated", Quaternion(Vec3(-1, 0.5f, 2), 2.5f), Vec3(2, 0.25f, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The matrix combines a translation, the rotation and a per-axis scale. The expected
        // quaternion ignores the translation and any scale, even a non-uniform one such as (2,
        // 0.25, 5).
        Mat4 m;
        Mat4::createTranslation(4, 5, 6, &m);
        m.rotate(c.q);
        m.scale(c.scale);

        const Quaternion constructed(m);
        expectNear(constructed, c.q, kTolerance);
        Quaternion viaSet;
        viaSet.set(m);
        EXPECT_TRUE(sameBits(viaSet, constructed));
        Quaternion viaCreate;
        Quaternion::createFromRotationMatrix(m, &viaCreate);
        EXPECT_TRUE(sameBits(viaCreate, constructed));
    }

    Mat4 flat;
    Mat4::createScale(0, 1, 1, &flat);
    // With a zero x scale no rotation can be recovered. The constructor yields the identity, while
    // set and createFromRotationMatrix leave their destination as it was.
    EXPECT_TRUE(sameBits(Quaternion(flat), Quaternion::identity()));
    const Quaternion previous(0.1f, 0.2f, 0.3f, 0.4f);
    Quaternion viaSet = previous;
    viaSet.set(flat);
    EXPECT_TRUE(sameBits(viaSet, previous));
    Quaternion viaCreate = previous;
    Quaternion::createFromRotationMatrix(flat, &viaCreate);
    EXPECT_TRUE(sameBits(viaCreate, previous));
}

TEST(Quaternion, LerpReturnsTheEndPointsBitForBitAndBlendsBetween)
{
    // Negative zeros would turn positive in (1 - t) q1 + t q2, so only the end-point shortcut keeps them.
    const Quaternion q1(-0.0f, 0.2f, 0.3f, 0.4f);
    const Quaternion q2(0.7f, -0.0f, 0.9f, 0.1f);
    struct Case
    {
        const char* name;
        Quaternion q1, q2;
        float t;
        Quaternion expected;
    };
    // Away from the ends the result is (1 − t)·q1 + t·q2 with no normalisation. At t = 0.25 this
    // gives 0.75·(0, 0, 0, 4) + 0.25·(8, 0, 0, 0) = (2, 0, 0, 3).
    const Case cases[] = {
        {"start", q1, q2, 0.0f, q1},
        {"end", q1, q2, 1.0f, q2},
        {"halfway, not normalised", Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, 0), 0.5f, Quaternion(0, 0, 0.5f, 0.5f)},
        {"quarter", Quaternion(0, 0, 0, 4), Quaternion(8, 0, 0, 0), 0.25f, Quaternion(2, 0, 0, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        Quaternion::lerp(c.q1, c.q2, c.t, &q);
        EXPECT_TRUE(sameBits(q, c.expected));
    }
}

TEST(Quaternion, SlerpFollowsTheShorterArc)
{
    // A unit quaternion with no zero component, so q and −q differ in every component.
    const Quaternion q = Quaternion(1, 2, 3, 4).getNormalized();
    const float third = 2 * kPi / 3;
    struct Case
    {
        const char* name;
        Quaternion q1, q2;
        float t;
        Quaternion expected;
        float tolerance;
    };
    // When the ends have a negative dot product, the blend takes the shorter arc. So q to −q
    // yields −q for any t above zero. At t = 0, at t = 1 and for equal ends the inputs come back
    // exactly, hence the zero tolerances.
    const Case cases[] = {
        {"halfway to a quarter turn", Quaternion(), aboutZ(kPi / 2), 0.5f, Quaternion(0, 0, 0.38268346f, 0.9238796f),
         kTolerance},
        // The far end given with the other sign: the blend folds it and comes out with q1's sign flipped.
        {"far end negated", Quaternion(), negated(aboutZ(third)), 0.3f, negated(aboutZ(0.3f * third)), kTolerance},
        {"q to -q at 0.25", q, negated(q), 0.25f, negated(q), kTolerance},
        {"q to -q at 0.5", q, negated(q), 0.5f, negated(q), kTolerance},
        {"q to -q at 0.75", q, negated(q), 0.75f, negated(q), kTolerance},
        {"q to -q at 0", q, negated(q), 0.0f, q, 0.0f},
        {"at 1", q, aboutZ(1), 1.0f, aboutZ(1), 0.0f},
        {"equal ends", q, q, 0.4f, q, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion result;
        Quaternion::slerp(c.q1, c.q2, c.t, &result);
        expectNear(result, c.expected, c.tolerance);
    }
}

TEST(Quaternion, SlerpStaysWithinItsApproximationErrorOfTheTrueArc)
{
    // The polynomial stands in for sine and cosine; short of a half turn (where the shorter arc is ambiguous) it stays
    // within 1e-5 of the exact rotation, the error growing with the arc.
    struct Case
    {
        const char* name;
        float start;
    };
    const Case cases[] = {
        {"from the identity", 0.0f}, {"from a rotated start", 0.4f}, {"from a negative start", -2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arcs stop short of 180 degrees, so the dot product cos(arc/2) stays positive and no sign
        // is folded. Two turns about z then blend to a turn by start + t·arc.
        for (int degrees = 10; degrees < 180; degrees += 10) {
            const float arc = static_cast<float>(degrees) * kPi / 180;
            for (int tenth = 1; tenth < 10; ++tenth) {
                const float t = static_cast<float>(tenth) / 10;
                Quaternion result;
                Quaternion::slerp(aboutZ(c.start), aboutZ(c.start + arc), t, &result);
                SCOPED_TRACE(testing::Message() << degrees << " degrees, t " << t);
                expectNear(result, aboutZ(c.start + t * arc), 1e-5f);
            }
        }
    }
}

TEST(Quaternion, SquadBlendsWithoutFoldingTheSign)
{
    const float third = 2 * kPi / 3;
    struct Case
    {
        const char* name;
        // A function object lets one table hold calls to both slerpForSquad and squad, whose
        // argument lists differ.
        std::function<void(Quaternion*)> blend;
        Quaternion expected;
    };
    // Unlike slerp, slerpForSquad does not fold the sign. Opposite ends, where the cosine is −1 or
    // just below it, give the start back, and a negated far end is reached along the longer arc.
    const Case cases[] = {
        {"slerpForSquad of q and -q is q",
         [](Quaternion* d) { Quaternion::slerpForSquad(kExactUnit, negated(kExactUnit), 0.3f, d); }, kExactUnit},
        // (0.8, 0.48, 0.36, 0) has a squared norm just above 1 in float, so the cosine falls just below -1.
        {"slerpForSquad of slightly long q and -q is q",
         [](Quaternion* d) {
             Quaternion::slerpForSquad(Quaternion(0.8f, 0.48f, 0.36f, 0), Quaternion(-0.8f, -0.48f, -0.36f, 0), 0.3f,
                                       d);
         },
         Quaternion(0.8f, 0.48f, 0.36f, 0)},
        {"slerpForSquad of equal ends",
         [](Quaternion* d) { Quaternion::slerpForSquad(kExactUnit, kExactUnit, 0.6f, d); }, kExactUnit},
        {"slerpForSquad part of a third turn",
         [&](Quaternion* d) { Quaternion::slerpForSquad(Quaternion(), aboutZ(third), 0.3f, d); }, aboutZ(0.3f * third)},
        // Halfway along the longer arc to the negated end: a third turn the other way round.
        {"slerpForSquad takes the longer arc",
         [&](Quaternion* d) { Quaternion::slerpForSquad(Quaternion(), negated(aboutZ(third)), 0.5f, d); },
         Quaternion(0, 0, -std::sin(kPi / 3), 0.5f)},
        {"squad of identities",
         [](Quaternion* d) { Quaternion::squad(Quaternion(), Quaternion(), Quaternion(), Quaternion(), 0.4f, d); },
         Quaternion()},
        {"squad with matching control points",
         [&](Quaternion* d) { Quaternion::squad(Quaternion(), aboutZ(third), Quaternion(), aboutZ(third), 0.4f, d); },
         aboutZ(0.4f * third)},
        {"squad at the end",
         [&](Quaternion* d) { Quaternion::squad(Quaternion(), aboutZ(1), aboutZ(0.5f), aboutZ(-0.5f), 1.0f, d); },
         aboutZ(1)},
    };
    // With control points equal to the ends, squad gives the plain blend, 0.4 of the third turn.
    // At t = 1 it lands on the second end whatever the control points.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Quaternion result;
        c.blend(&result);
        expectNear(result, c.expected, kTolerance);
    }
}

} // namespace
} // namespace engine
