/*
 * Tests the engine's physics shapes against the chipmunk library they wrap. Each case builds
 * shapes through their static create factories and checks the results in one of two ways: through
 * the engine's getters, or by reading the underlying cpShape objects directly. Small helpers turn
 * polygon and edge shapes into point vectors so that geometry can be compared within a tolerance.
 * The cases cover default filters and materials, area, mass, moment and centre, vertex order and
 * hull winding, rejection of non-finite or empty input, setters and how they reach a body,
 * collision groups, scaling (down to zero and back), recentring and point containment.
 */
#include "engine/physics/PhysicsShape.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsBody.h"

#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::PHYSICS_INFINITY;
using engine::PhysicsBody;
using engine::PhysicsMaterial;
using engine::PhysicsShape;
using engine::PhysicsShapeBox;
using engine::PhysicsShapeCircle;
using engine::PhysicsShapeEdgeBox;
using engine::PhysicsShapeEdgeChain;
using engine::PhysicsShapeEdgePolygon;
using engine::PhysicsShapeEdgeSegment;
using engine::PhysicsShapePolygon;
using engine::Size;
using engine::Vec2;

namespace {

// The library computes in double precision and the engine keeps floats.
constexpr float kTolerance = 1e-4f;

// Compares the two components separately against an absolute tolerance. The default kTolerance of
// 1e-4 absorbs the double-to-float rounding.
void expectNear(const Vec2& expected, const Vec2& actual, float tolerance = kTolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
}

// Sizes the vector from getPointsCount before getPoints fills it, so the count and the written
// points must agree.
std::vector<Vec2> polygonPoints(const PhysicsShapePolygon* shape)
{
    std::vector<Vec2> points(static_cast<size_t>(shape->getPointsCount()));
    shape->getPoints(points.data());
    return points;
}

// ASSERT_EQ returns from this helper on a size mismatch, so the loop never indexes past the
// shorter vector. SCOPED_TRACE tags each failure with the index of the point that differs.
void expectPoints(const std::vector<Vec2>& expected, const std::vector<Vec2>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        expectNear(expected[i], actual[i]);
    }
}

// Every test gets its own AutoreleasePool, which lives as long as the test body and covers the
// objects the factories create there.
class PhysicsShapes : public ::testing::Test
{
protected:
    engine::AutoreleasePool pool;
};

// A circle created with no material and no body shows which filter, material and user-data values
// the engine writes by default.
TEST_F(PhysicsShapes, ANewShapeCarriesTheDefaultCollisionData)
{
    PhysicsShapeCircle* shape = PhysicsShapeCircle::create(1.0f);
    ASSERT_NE(nullptr, shape);
    // The cast value has all 32 bits set, matching CP_ALL_CATEGORIES, which is checked on the
    // library side below.
    EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), shape->getCategoryBitmask());
    EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), shape->getCollisionBitmask());
    EXPECT_EQ(0, shape->getContactTestBitmask());
    EXPECT_EQ(0, shape->getGroup());
    EXPECT_EQ(0, shape->getTag());
    EXPECT_FALSE(shape->isSensor());
    EXPECT_EQ(PhysicsShape::Type::CIRCLE, shape->getType());
    // Without a body the chipmunk shape hangs on the shared static body, and it points back at the engine shape.
    ASSERT_EQ(1u, shape->getCPShapes().size());
    cpShape* cpshape = shape->getCPShapes().front();
    EXPECT_EQ(PhysicsShape::getSharedBody(), cpShapeGetBody(cpshape));
    EXPECT_EQ(CP_BODY_TYPE_STATIC, cpBodyGetType(PhysicsShape::getSharedBody()));
    EXPECT_EQ(shape, cpShapeGetUserData(cpshape));
    EXPECT_EQ(CP_ALL_CATEGORIES, cpShapeGetFilter(cpshape).categories);
    EXPECT_EQ(CP_ALL_CATEGORIES, cpShapeGetFilter(cpshape).mask);
    // With no material given, the shape reaches the library with elasticity 0.5 and friction 0.5.
    EXPECT_DOUBLE_EQ(0.5, cpShapeGetElasticity(cpshape));
    EXPECT_DOUBLE_EQ(0.5, cpShapeGetFriction(cpshape));
}

// Worked numbers for the table. The circle has area π·100 ≈ 314.16 and mass 628.3, so its moment
// is m·r²/2 = 31416; the offset (3, 4) adds m·25 because |(3,4)|² = 25. The off-centre box adds
// 8·|(5,5)|² = 400 to 13.33.
TEST_F(PhysicsShapes, SolidKindsComputeAreaMassMomentAndCentre)
{
    const float pi = 3.14159265358979f;
    // The circle of radius 10 and density 2, centred and moved by (3, 4): the moment grows by mass × 25.
    const float circleMass = 2.0f * pi * 100.0f;
    // The box 4 × 2 of density 1: mass 8, moment m (w² + h²) / 12 about its centre, m d² more off it.
    const Vec2 square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The square has density 3, so its mass is 12. Its moment about the origin is 12·8/12 = 8
    // about its centroid, plus 12·|(1,1)|² = 24. The triangle's moment about the origin is 13.5,
    // which is 4.5·3.
    const Vec2 triangle[] = {{0, 0}, {3, 0}, {0, 3}};
    // One row per shape: the expected measures, the centre (the centroid in shape space) and the
    // offset the shape reports.
    struct Case
    {
        const char* name;
        PhysicsShape* shape;
        float area;
        float mass;
        float moment;
        Vec2 center;
        Vec2 offset;
    };
    // Both polygons keep their points where they were given, so their centre is (1, 1) while their
    // offset stays (0, 0).
    const Case cases[] = {
        {"circle", PhysicsShapeCircle::create(10.0f, PhysicsMaterial(2.0f, 0.0f, 0.0f)), pi * 100.0f, circleMass,
         circleMass * 100.0f / 2.0f, Vec2(0, 0), Vec2(0, 0)},
        {"circle off centre", PhysicsShapeCircle::create(10.0f, PhysicsMaterial(2.0f, 0.0f, 0.0f), Vec2(3, 4)),
         pi * 100.0f, circleMass, circleMass * 100.0f / 2.0f + circleMass * 25.0f, Vec2(3, 4), Vec2(3, 4)},
        {"box", PhysicsShapeBox::create(Size(4, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f)), 8.0f, 8.0f,
         8.0f * (16.0f + 4.0f) / 12.0f, Vec2(0, 0), Vec2(0, 0)},
        {"box off centre", PhysicsShapeBox::create(Size(4, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f), Vec2(5, 5)), 8.0f,
         8.0f, 8.0f * (16.0f + 4.0f) / 12.0f + 8.0f * 50.0f, Vec2(5, 5), Vec2(5, 5)},
        {"square polygon", PhysicsShapePolygon::create(square, 4, PhysicsMaterial(3.0f, 0.0f, 0.0f)), 4.0f, 12.0f,
         12.0f * 8.0f / 12.0f + 12.0f * 2.0f, Vec2(1, 1), Vec2(0, 0)},
        {"triangle", PhysicsShapePolygon::create(triangle, 3, PhysicsMaterial(1.0f, 0.0f, 0.0f)), 4.5f, 4.5f,
         4.5f * 3.0f, Vec2(1, 1), Vec2(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.shape);
        // The tolerances are relative, 1e-5 of the expected value, because the magnitudes range
        // from 4.5 to about 31 000.
        EXPECT_NEAR(c.area, c.shape->getArea(), c.area * 1e-5f);
        EXPECT_NEAR(c.mass, c.shape->getMass(), c.mass * 1e-5f);
        EXPECT_NEAR(c.moment, c.shape->getMoment(), c.moment * 1e-5f);
        expectNear(c.center, c.shape->getCenter());
        expectNear(c.offset, c.shape->getOffset());
    }
    // The class-wide helpers agree with the shapes.
    EXPECT_NEAR(pi * 100.0f, PhysicsShapeCircle::calculateArea(10.0f), 1e-3f);
    // The static helper agrees with the off-centre circle: m(r²/2 + 25) = m(50 + 25) = 75m.
    EXPECT_NEAR(circleMass * 75.0f, PhysicsShapeCircle::calculateMoment(circleMass, 10.0f, Vec2(3, 4)), 1.0f);
    // An infinite mass in gives an infinite moment out, never NaN.
    EXPECT_EQ(PHYSICS_INFINITY, PhysicsShapeCircle::calculateMoment(PHYSICS_INFINITY, 10.0f));
    EXPECT_NEAR(4.5f, PhysicsShapePolygon::calculateArea(triangle, 3), 1e-5f);
    // The offset (-1, -1) moves the triangle's centroid onto the origin, and the parallel-axis
    // term drops out: 13.5 − 4.5·2 = 4.5.
    EXPECT_NEAR(4.5f, PhysicsShapePolygon::calculateMoment(4.5f, triangle, 3, Vec2(-1, -1)), 1e-4f);
    EXPECT_EQ(PHYSICS_INFINITY, PhysicsShapePolygon::calculateMoment(PHYSICS_INFINITY, triangle, 3));
}

TEST_F(PhysicsShapes, BoxKeepsItsSizeAndTheLibrarysVertexOrder)
{
    // The trace prints offset.x, which is 0 or 5 and so tells the two runs apart.
    for (const Vec2& offset : {Vec2(0, 0), Vec2(5, 5)}) {
        SCOPED_TRACE(offset.x);
        PhysicsShapeBox* box = PhysicsShapeBox::create(Size(4, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f), offset);
        ASSERT_NE(nullptr, box);
        EXPECT_FLOAT_EQ(4.0f, box->getSize().width);
        EXPECT_FLOAT_EQ(2.0f, box->getSize().height);
        // Counter-clockwise, from the lower left corner.
        const float x = offset.x;
        const float y = offset.y;
        // With offset (5, 5) and half sizes 2 and 1, the expected corners are (3,4), (7,4), (7,6)
        // and (3,6).
        expectPoints({{x - 2, y - 1}, {x + 2, y - 1}, {x + 2, y + 1}, {x - 2, y + 1}}, polygonPoints(box));
    }
}

// An infinite density carries through to mass and moment as PHYSICS_INFINITY.
TEST_F(PhysicsShapes, AnInfiniteDensityGivesAnInfiniteMassAndMoment)
{
    PhysicsShapeBox* box = PhysicsShapeBox::create(Size(4, 2), PhysicsMaterial(PHYSICS_INFINITY, 0.0f, 0.0f));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(PHYSICS_INFINITY, box->getMass());
    EXPECT_EQ(PHYSICS_INFINITY, box->getMoment());
}

TEST_F(PhysicsShapes, PolygonKeepsTheConvexHullInTheLibrarysWinding)
{
    // Clockwise, with an interior point.
    const Vec2 points[] = {{0, 0}, {0, 2}, {1, 1}, {2, 2}, {2, 0}};
    // The dent at (1, 1) falls out of the hull, and the clockwise input comes back
    // counter-clockwise, starting at (0, 0). That is why getPoint(1) is (2, 0).
    PhysicsShapePolygon* polygon = PhysicsShapePolygon::create(points, 5, PhysicsMaterial(1.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, polygon);
    EXPECT_EQ(4, polygon->getPointsCount());
    expectPoints({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, polygonPoints(polygon));
    EXPECT_NEAR(4.0f, polygon->getArea(), 1e-5f);
    expectNear(Vec2(1, 1), polygon->getCenter());
    expectNear(Vec2(2, 0), polygon->getPoint(1));
}

// A count of 0, a null point array and a negative count each make create return nullptr.
TEST_F(PhysicsShapes, PolygonWithoutPointsIsNotMade)
{
    const Vec2 point(1, 1);
    EXPECT_EQ(nullptr, PhysicsShapePolygon::create(&point, 0));
    EXPECT_EQ(nullptr, PhysicsShapePolygon::create(nullptr, 3));
    EXPECT_EQ(nullptr, PhysicsShapePolygon::create(&point, -2));
    // A body made from no polygon has no shape and keeps its defaults.
    PhysicsBody* body = PhysicsBody::createPolygon(&point, 0);
    ASSERT_NE(nullptr, body);
    EXPECT_TRUE(body->getShapes().empty());
    EXPECT_FLOAT_EQ(engine::MASS_DEFAULT, body->getMass());
}

TEST_F(PhysicsShapes, AShapeWithAValueThatIsNotFiniteIsNotMade)
{
    // Made anyway, the library would step such a shape into masses, moments and speeds that are not finite, or meet
    // a body of a mass it cannot solve, and end the process.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const PhysicsMaterial plain(1.0f, 0.0f, 0.0f);
    const Vec2 square[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const Vec2 spoilt[] = {{0, 0}, {2, 0}, {2, nan}, {0, 2}};
    // Each case is deferred in a lambda so that it runs while stdout is captured. Every case must
    // both return nullptr and print the refusal text.
    const std::vector<std::pair<const char*, std::function<PhysicsShape*()>>> cases = {
        {"circle radius", [&] { return PhysicsShapeCircle::create(inf, plain); }},
        {"circle offset", [&] { return PhysicsShapeCircle::create(1.0f, plain, Vec2(nan, 0)); }},
        {"circle density", [&] { return PhysicsShapeCircle::create(1.0f, PhysicsMaterial(nan, 0.0f, 0.0f)); }},
        {"box size", [&] { return PhysicsShapeBox::create(Size(inf, 2), plain); }},
        {"box corner radius", [&] { return PhysicsShapeBox::create(Size(2, 2), plain, Vec2::ZERO, nan); }},
        {"polygon point", [&] { return PhysicsShapePolygon::create(spoilt, 4, plain); }},
        {"polygon restitution", [&] { return PhysicsShapePolygon::create(square, 4, PhysicsMaterial(1, inf, 0)); }},
        {"edge segment end", [&] { return PhysicsShapeEdgeSegment::create(Vec2(0, 0), Vec2(-inf, 0), plain); }},
        {"edge box border", [&] { return PhysicsShapeEdgeBox::create(Size(2, 2), plain, nan); }},
        {"edge polygon point", [&] { return PhysicsShapeEdgePolygon::create(spoilt, 4, plain); }},
        {"edge chain friction", [&] { return PhysicsShapeEdgeChain::create(square, 4, PhysicsMaterial(1, 0, nan)); }},
        // Finite values whose square, area, mass or moment is not.
        {"box of the largest size", [&] { return PhysicsShapeBox::create(Size(FLT_MAX, FLT_MAX), plain); }},
        {"circle of a huge radius", [&] { return PhysicsShapeCircle::create(1e20f, plain); }},
        {"edge segment far out", [&] { return PhysicsShapeEdgeSegment::create(Vec2(0, 0), Vec2(FLT_MAX, 1), plain); }},
        {"box far out", [&] { return PhysicsShapeBox::create(Size(2, 2), plain, Vec2(-FLT_MAX, 0)); }},
        {"box of a huge density",
         [&] { return PhysicsShapeBox::create(Size(1e10f, 1e10f), PhysicsMaterial(1e30f, 0, 0)); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // CaptureStdout sits in gtest's internal namespace; GetCapturedStdout ends the capture and
        // returns the text.
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, make());
        EXPECT_NE(testing::internal::GetCapturedStdout().find("no shape made"), std::string::npos);
    }
}

// Edge shapes are made of chipmunk segments, one per side, with infinite mass and moment and zero
// area.
TEST_F(PhysicsShapes, EdgeKindsBuildTheirSegmentsWithInfiniteMass)
{
    PhysicsShapeEdgeBox* box =
        PhysicsShapeEdgeBox::create(Size(10, 6), engine::PHYSICSBODY_MATERIAL_DEFAULT, 1.0f, Vec2(1, 1));
    ASSERT_NE(nullptr, box);
    // Size 10 × 6 means half-extents 5 and 3 around the offset (1, 1). Segment i runs from
    // corners[i] to corners[(i+1) % 4], and the border 1.0 becomes each segment's radius.
    const std::vector<Vec2> corners = {{-4, -2}, {6, -2}, {6, 4}, {-4, 4}};
    ASSERT_EQ(4u, box->getCPShapes().size());
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        cpShape* segment = box->getCPShapes()[i];
        expectNear(corners[i], Vec2(float(cpSegmentShapeGetA(segment).x), float(cpSegmentShapeGetA(segment).y)));
        const Vec2& next = corners[(i + 1) % 4];
        expectNear(next, Vec2(float(cpSegmentShapeGetB(segment).x), float(cpSegmentShapeGetB(segment).y)));
        EXPECT_DOUBLE_EQ(1.0, cpSegmentShapeGetRadius(segment));
    }
    EXPECT_EQ(PHYSICS_INFINITY, box->getMass());
    EXPECT_EQ(PHYSICS_INFINITY, box->getMoment());
    EXPECT_EQ(0.0f, box->getArea());
    expectNear(Vec2(1, 1), box->getCenter());
    expectNear(Vec2(1, 1), box->getOffset());
    EXPECT_EQ(4, box->getPointsCount());

    const Vec2 pentagon[] = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}};
    PhysicsShapeEdgePolygon* ring = PhysicsShapeEdgePolygon::create(pentagon, 5, PhysicsMaterial(0.0f, 0.2f, 0.3f));
    PhysicsShapeEdgeChain* chain = PhysicsShapeEdgeChain::create(pentagon, 5, PhysicsMaterial(0.0f, 0.2f, 0.3f));
    ASSERT_NE(nullptr, ring);
    ASSERT_NE(nullptr, chain);
    // The edge polygon closes itself with a fifth segment, while the chain leaves the last point
    // unjoined and has four. Both still report all five points.
    EXPECT_EQ(5u, ring->getCPShapes().size());
    EXPECT_EQ(5, ring->getPointsCount());
    EXPECT_EQ(4u, chain->getCPShapes().size());
    EXPECT_EQ(5, chain->getPointsCount());
    std::vector<Vec2> ringPoints(5);
    std::vector<Vec2> chainPoints(5);
    ring->getPoints(ringPoints.data());
    chain->getPoints(chainPoints.data());
    const std::vector<Vec2> expected(pentagon, pentagon + 5);
    expectPoints(expected, ringPoints);
    expectPoints(expected, chainPoints);
    // The closing segment runs back to the first point; the chain stays open.
    expectNear(Vec2(0, 0), Vec2(float(cpSegmentShapeGetB(ring->getCPShapes().back()).x),
                                float(cpSegmentShapeGetB(ring->getCPShapes().back()).y)));
    // The material replaces the 1.0 the segments are made with.
    EXPECT_DOUBLE_EQ(double(0.2f), cpShapeGetElasticity(chain->getCPShapes().front()));
    EXPECT_DOUBLE_EQ(double(0.3f), cpShapeGetFriction(ring->getCPShapes().back()));
    // getPolygonCenter serves as the reference, so both edge kinds take the centroid of their
    // points as their centre.
    const Vec2 centroid = PhysicsShape::getPolygonCenter(pentagon, 5);
    expectNear(centroid, ring->getCenter());
    expectNear(centroid, chain->getCenter());

    // A segment's centre is the midpoint of its ends: ((0+4)/2, (0+2)/2) = (2, 1).
    PhysicsShapeEdgeSegment* segment = PhysicsShapeEdgeSegment::create(Vec2(0, 0), Vec2(4, 2));
    ASSERT_NE(nullptr, segment);
    expectNear(Vec2(2, 1), segment->getCenter());
    expectNear(Vec2(4, 2), segment->getPointB());
}

TEST_F(PhysicsShapes, EdgeShapesWithoutAreaHaveAFiniteCentre)
{
    // A chain of one point has no segment; points on one line enclose no area.
    const Vec2 line[] = {{0, 0}, {2, 0}, {4, 0}};
    PhysicsShapeEdgeChain* lonely = PhysicsShapeEdgeChain::create(line, 1);
    // The three points are collinear and enclose zero area, yet the centre comes out as the finite
    // (2, 0), the middle of the line.
    PhysicsShapeEdgeChain* straight = PhysicsShapeEdgeChain::create(line, 3);
    // Unlike the solid polygon, an edge polygon with no points is still made, reporting 0 points
    // and centre (0, 0).
    PhysicsShapeEdgePolygon* empty = PhysicsShapeEdgePolygon::create(nullptr, 0);
    ASSERT_NE(nullptr, lonely);
    ASSERT_NE(nullptr, straight);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, lonely->getPointsCount());
    expectNear(Vec2(0, 0), lonely->getCenter());
    expectNear(Vec2(2, 0), straight->getCenter());
    EXPECT_EQ(0, empty->getPointsCount());
    expectNear(Vec2(0, 0), empty->getCenter());
}

TEST_F(PhysicsShapes, MassDensityAndMaterialSetters)
{
    PhysicsShapeBox* box = PhysicsShapeBox::create(Size(3, 1), PhysicsMaterial(1.0f, 0.0f, 0.0f));
    ASSERT_NE(nullptr, box);
    // A negative mass is ignored, and the mass stays area 3 × density 1. A negative density is
    // ignored the same way.
    box->setMass(-1.0f);
    EXPECT_FLOAT_EQ(3.0f, box->getMass());
    box->setDensity(-1.0f);
    EXPECT_FLOAT_EQ(1.0f, box->getDensity());
    // Raising the density to 2 rescales the mass from the area: 2 × 3 = 6.
    box->setDensity(2.0f);
    EXPECT_FLOAT_EQ(6.0f, box->getMass());
    // Zero is accepted as a mass, unlike negative values.
    box->setMass(0.0f);
    EXPECT_EQ(0.0f, box->getMass());
    box->setMoment(-1.0f);
    box->setMoment(7.0f);
    EXPECT_FLOAT_EQ(7.0f, box->getMoment());
    box->setDensity(PHYSICS_INFINITY);
    EXPECT_EQ(PHYSICS_INFINITY, box->getMass());

    // Without an area the density is stored and the mass stays.
    PhysicsShapeEdgeSegment* edge = PhysicsShapeEdgeSegment::create(Vec2(0, 0), Vec2(1, 0));
    // A segment has area 0, so its density cannot produce a mass: the density is kept, and the
    // explicit mass of 5 survives.
    edge->setMass(5.0f);
    edge->setDensity(2.0f);
    EXPECT_FLOAT_EQ(2.0f, edge->getDensity());
    EXPECT_FLOAT_EQ(5.0f, edge->getMass());

    // The material setters write straight through to the cpShape as elasticity and friction, and
    // setSensor does the same for the sensor flag.
    box->setRestitution(0.25f);
    box->setFriction(0.75f);
    cpShape* cpshape = box->getCPShapes().front();
    EXPECT_DOUBLE_EQ(0.25, cpShapeGetElasticity(cpshape));
    EXPECT_DOUBLE_EQ(0.75, cpShapeGetFriction(cpshape));
    box->setSensor(true);
    EXPECT_TRUE(cpShapeGetSensor(cpshape));
    EXPECT_TRUE(box->isSensor());
}

TEST_F(PhysicsShapes, ShapeMassChangesFollowThroughTheBody)
{
    // The removal of 4 resets the body to its default, which the addition of 10 then replaces.
    PhysicsBody* body = PhysicsBody::create();
    PhysicsShapeBox* box = PhysicsShapeBox::create(Size(2, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f));
    body->addShape(box);
    // A 2 × 2 box of density 1 gives the body mass 4.
    EXPECT_FLOAT_EQ(4.0f, body->getMass());
    box->setMass(10.0f);
    EXPECT_FLOAT_EQ(10.0f, body->getMass());
    EXPECT_FLOAT_EQ(10.0f, box->getMass());
    const float moment = box->getMoment();
    // A moment change follows through to the body the same way as a mass change does.
    box->setMoment(moment + 5.0f);
    EXPECT_FLOAT_EQ(moment + 5.0f, body->getMoment());
}

TEST_F(PhysicsShapes, NegativeGroupsReachTheFiltersAndStick)
{
    PhysicsShapeEdgeBox* box = PhysicsShapeEdgeBox::create(Size(2, 2));
    // cpGroup is an unsigned pointer-sized value; casting it to intptr_t makes the -2 written into
    // the filter read back as -2.
    const auto groupOf = [](cpShape* shape) { return static_cast<intptr_t>(cpShapeGetFilter(shape).group); };
    box->setGroup(3);
    EXPECT_EQ(3, box->getGroup());
    // A non-negative group is stored on the engine shape but leaves the chipmunk filter group at
    // 0.
    EXPECT_EQ(0, groupOf(box->getCPShapes().front()));
    box->setGroup(-2);
    for (cpShape* shape : box->getCPShapes()) {
        EXPECT_EQ(-2, groupOf(shape));
    }
    // A later group of 0 or more is stored only: the filters keep -2.
    box->setGroup(5);
    EXPECT_EQ(5, box->getGroup());
    for (cpShape* shape : box->getCPShapes()) {
        EXPECT_EQ(-2, groupOf(shape));
    }
}

TEST_F(PhysicsShapes, ScalingRescalesTheGeometry)
{
    // Within FLT_EPSILON nothing happens.
    PhysicsShapeBox* box = PhysicsShapeBox::create(Size(4, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f));
    // The points before the scale are the reference; a scale this close to 1 must leave them
    // unchanged.
    const std::vector<Vec2> before = polygonPoints(box);
    box->setScale(1.00000005f, 1.0f);
    expectPoints(before, polygonPoints(box));

    // A mirror reverses the order so that the winding stays the library's; the area stays positive.
    box->setScale(-1.0f, 1.0f);
    // Negating x turns (-2,-1), (2,-1), (2,1), (-2,1) into (2,-1), (-2,-1), (-2,1), (2,1).
    // Reversed, these give the expected list and keep the winding counter-clockwise.
    expectPoints({{2, 1}, {-2, 1}, {-2, -1}, {2, -1}}, polygonPoints(box));
    EXPECT_FLOAT_EQ(8.0f, box->getArea());
    EXPECT_FLOAT_EQ(8.0f, box->getMass());
    // Scales apply to the unscaled shape, not on top of the last one: 4 × 2 becomes 8 × 6, giving
    // an area of 48.
    box->setScale(-2.0f, 3.0f);
    EXPECT_FLOAT_EQ(48.0f, box->getArea());
    EXPECT_FLOAT_EQ(8.0f, box->getSize().width);
    EXPECT_FLOAT_EQ(6.0f, box->getSize().height);

    // A circle takes uniform scales only.
    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(3.0f, PhysicsMaterial(1.0f, 0.0f, 0.0f), Vec2(1, 2));
    const float area = circle->getArea();
    // A non-uniform scale leaves the radius at 3.
    circle->setScale(2.0f, 3.0f);
    EXPECT_FLOAT_EQ(3.0f, circle->getRadius());
    circle->setScale(2.0f, 2.0f);
    // A uniform scale of 2 doubles both the radius and the offset, and quadruples the area. With
    // density 1, the mass keeps equal to the area.
    EXPECT_FLOAT_EQ(6.0f, circle->getRadius());
    expectNear(Vec2(2, 4), circle->getOffset());
    EXPECT_NEAR(4.0f * area, circle->getArea(), 1e-3f);
    EXPECT_NEAR(circle->getArea(), circle->getMass(), 1e-3f);

    // The first rescale of an edge shape scales its ends and leaves it with mass and moment 0.
    PhysicsShapeEdgeSegment* edge = PhysicsShapeEdgeSegment::create(Vec2(1, 1), Vec2(3, 2));
    // The ends scale component-wise: (1,1) becomes (2,-1) and (3,2) becomes (6,-2). The segment
    // radius of 1 is left as it is.
    edge->setScale(2.0f, -1.0f);
    expectNear(Vec2(2, -1), edge->getPointA());
    expectNear(Vec2(6, -2), edge->getPointB());
    EXPECT_EQ(0.0f, edge->getMass());
    EXPECT_EQ(0.0f, edge->getMoment());
    EXPECT_DOUBLE_EQ(1.0, cpSegmentShapeGetRadius(edge->getCPShapes().front()));
}

// Every point that describes the shape's geometry now, whatever its kind.
std::vector<Vec2> geometryOf(PhysicsShape* shape)
{
    // Normalises every kind to a point list so that one comparison works for all. A circle yields
    // its offset and its radius packed into a vector. Any other type gives an empty list.
    switch (shape->getType()) {
    case PhysicsShape::Type::CIRCLE: {
        auto* circle = static_cast<PhysicsShapeCircle*>(shape);
        return {circle->getOffset(), Vec2(circle->getRadius(), 0.0f)};
    }
    case PhysicsShape::Type::BOX:
    case PhysicsShape::Type::POLYGON:
        return polygonPoints(static_cast<PhysicsShapePolygon*>(shape));
    case PhysicsShape::Type::EDGESEGMENT: {
        auto* segment = static_cast<PhysicsShapeEdgeSegment*>(shape);
        return {segment->getPointA(), segment->getPointB()};
    }
    case PhysicsShape::Type::EDGEBOX:
    case PhysicsShape::Type::EDGEPOLYGON: {
        auto* ring = static_cast<PhysicsShapeEdgePolygon*>(shape);
        std::vector<Vec2> points(static_cast<size_t>(ring->getPointsCount()));
        ring->getPoints(points.data());
        return points;
    }
    case PhysicsShape::Type::EDGECHAIN: {
        auto* chain = static_cast<PhysicsShapeEdgeChain*>(shape);
        std::vector<Vec2> points(static_cast<size_t>(chain->getPointsCount()));
        chain->getPoints(points.data());
        return points;
    }
    default:
        return {};
    }
}

TEST_F(PhysicsShapes, ScalingToNothingAndBackRestoresTheGeometry)
{
    // A pop-in animation scales a node from 0: every kind must come back from a scale of 0 with its geometry, area,
    // mass and moment, and meanwhile have finite ones.
    const Vec2 points[] = {{-4, -3}, {5, -2}, {2, 6}, {-3, 4}};
    const PhysicsMaterial dense(2.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* name;
        std::function<PhysicsShape*()> make;
        float scaleX;
        float scaleY;
    };
    const Case cases[] = {
        {"circle", [&] { return PhysicsShapeCircle::create(3.0f, dense, Vec2(1, 2)); }, 2.0f, 2.0f},
        {"box", [&] { return PhysicsShapeBox::create(Size(4, 2), dense, Vec2(1, 1)); }, 2.0f, -1.0f},
        {"polygon", [&] { return PhysicsShapePolygon::create(points, 4, dense); }, -3.0f, 0.5f},
        {"edge segment", [&] { return PhysicsShapeEdgeSegment::create(Vec2(1, 1), Vec2(3, 2), dense); }, 2.0f, -1.0f},
        {"edge box", [&] { return PhysicsShapeEdgeBox::create(Size(10, 6), dense, 1.0f, Vec2(1, 1)); }, 2.0f, 3.0f},
        {"edge polygon", [&] { return PhysicsShapeEdgePolygon::create(points, 4, dense); }, -1.0f, 2.0f},
        {"edge chain", [&] { return PhysicsShapeEdgeChain::create(points, 4, dense); }, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two shapes are made from one recipe. direct is the reference: it is scaled straight to
        // each target, never through 0.
        PhysicsShape* shape = c.make();
        PhysicsShape* direct = c.make();
        // A first rescale of an edge shape takes its mass and moment to 0: compare after one.
        shape->setScale(0.5f, 0.5f);
        shape->setScale(1.0f, 1.0f);
        direct->setScale(0.5f, 0.5f);
        direct->setScale(1.0f, 1.0f);
        const std::vector<Vec2> unscaled = geometryOf(direct);
        const float area = direct->getArea();
        const float mass = direct->getMass();
        const float moment = direct->getMoment();

        // At scale 0 the area and mass must be exactly 0. The moment, the points and the centre
        // must all stay finite.
        shape->setScale(0.0f, 0.0f);
        EXPECT_EQ(0.0f, shape->getArea());
        EXPECT_EQ(0.0f, shape->getMass());
        EXPECT_TRUE(std::isfinite(shape->getMoment()));
        for (const Vec2& point : geometryOf(shape)) {
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
        }
        EXPECT_TRUE(std::isfinite(shape->getCenter().x) && std::isfinite(shape->getCenter().y));

        shape->setScale(1.0f, 1.0f);
        expectPoints(unscaled, geometryOf(shape));
        EXPECT_FLOAT_EQ(area, shape->getArea());
        EXPECT_FLOAT_EQ(mass, shape->getMass());
        EXPECT_FLOAT_EQ(moment, shape->getMoment());

        // From 0 straight to another scale: as if scaled there from 1.
        shape->setScale(0.0f, 0.0f);
        shape->setScale(c.scaleX, c.scaleY);
        direct->setScale(c.scaleX, c.scaleY);
        expectPoints(geometryOf(direct), geometryOf(shape));
        EXPECT_FLOAT_EQ(direct->getArea(), shape->getArea());
    }
}

TEST_F(PhysicsShapes, RecenterPointsMovesTheCentroidOntoTheCentre)
{
    struct Case
    {
        Vec2 center;
        std::vector<Vec2> expected;
    };
    // The square (0..2) has its centroid at (1, 1). Recentring on (0, 0) shifts every point by
    // (-1, -1); recentring on (5, 5) shifts them by (4, 4).
    const Case cases[] = {
        {Vec2(0, 0), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
        {Vec2(5, 5), {{4, 4}, {6, 4}, {6, 6}, {4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.center.x);
        std::vector<Vec2> points = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
        PhysicsShape::recenterPoints(points.data(), 4, c.center);
        expectPoints(c.expected, points);
    }
}

TEST_F(PhysicsShapes, ContainsPointTestsEveryChipmunkShape)
{
    PhysicsShapeCircle* circle = PhysicsShapeCircle::create(2.0f, engine::PHYSICSBODY_MATERIAL_DEFAULT, Vec2(5, 5));
    EXPECT_TRUE(circle->containsPoint(Vec2(5, 5)));
    EXPECT_FALSE(circle->containsPoint(Vec2(0, 0)));
    PhysicsShapeEdgeBox* box = PhysicsShapeEdgeBox::create(Size(10, 10), engine::PHYSICSBODY_MATERIAL_DEFAULT, 1.0f);
    // The edge box is hollow. (5, 0.5) lies within radius 1 of the right side at x = 5, while (0,
    // 0) in the middle touches no segment.
    EXPECT_TRUE(box->containsPoint(Vec2(5, 0.5f)));
    EXPECT_FALSE(box->containsPoint(Vec2(0, 0)));
    // On a body the shape is where the body puts it.
    PhysicsBody* body = PhysicsBody::create();
    body->addShape(circle);
    // Moving the body to (100, 0) moves the circle's centre from (5, 5) to (105, 5), and the old
    // spot no longer contains it.
    body->setPosition(100.0f, 0.0f);
    EXPECT_TRUE(circle->containsPoint(Vec2(105, 5)));
    EXPECT_FALSE(circle->containsPoint(Vec2(5, 5)));
}

} // namespace
