/*
 * Exercises PointArray and the cardinal-spline actions built on it. PointArray keeps an ordered
 * list whose reads clamp to its ends and whose edits refuse out-of-range indexes with a log line.
 * cardinalSplineAt blends four consecutive points by a tension, the To actions follow absolute
 * points, and the By actions follow offsets from where the node started. pointsOf and coords
 * convert brace lists to PointArrays and back to comparable pairs, and startedAt places a node and
 * starts an action before the test drives it with update fractions.
 */
#include "engine/actions/SplineActions.h"

#include "engine/actions/MovementActions.h"
#include "engine/actions/PointArray.h"

#include "ActionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeindex>

using engine::ActionInterval;
using engine::CardinalSplineBy;
using engine::CardinalSplineTo;
using engine::CatmullRomBy;
using engine::CatmullRomTo;
using engine::MoveBy;
using engine::Node;
using engine::PointArray;
using engine::Vec2;
using ::testing::HasSubstr;

namespace {

// Builds a PointArray from a brace list, reserving room for every point. The size is cast because
// create takes a signed capacity, which may even be negative.
PointArray* pointsOf(std::initializer_list<Vec2> points)
{
    PointArray* array = PointArray::create(static_cast<std::ptrdiff_t>(points.size()));
    for (const Vec2& point : points) {
        array->addControlPoint(point);
    }
    return array;
}

using Coords = std::vector<std::pair<float, float>>;

// Flattens points to (x, y) pairs so whole lists compare with EXPECT_EQ and print readably on
// failure.
Coords coords(const std::vector<Vec2>& points)
{
    Coords out;
    for (const Vec2& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// Compares a point's coordinates exactly. The copy into p_ evaluates point once, and the do-while
// lets the macro stand as a single statement.
#define EXPECT_POINT(ex, ey, point)                                                                                    \
    do {                                                                                                               \
        const Vec2 p_ = (point);                                                                                       \
        EXPECT_EQ(float(ex), p_.x);                                                                                    \
        EXPECT_EQ(float(ey), p_.y);                                                                                    \
    } while (0)

// Compares a node's position within gtest's float tolerance, for values reached through spline
// arithmetic.
#define EXPECT_AT(x, y, node)                                                                                          \
    do {                                                                                                               \
        EXPECT_FLOAT_EQ((x), (node)->getPositionX());                                                                  \
        EXPECT_FLOAT_EQ((y), (node)->getPositionY());                                                                  \
    } while (0)

class Splines : public actiontest::ActionStage
{
protected:
    // A node at the given place with the action started on it.
    Node* startedAt(ActionInterval* action, const Vec2& position)
    {
        Node* target = node();
        target->setPosition(position);
        action->startWithTarget(target);
        return target;
    }
};

TEST_F(Splines, PointArrayKeepsAnOrderedListAndClampsReads)
{
    PointArray* points = pointsOf({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    EXPECT_EQ(5, points->count());
    // Reads clamp instead of failing: −5 gives the first point and count + 3 the last.
    EXPECT_POINT(1, 1, points->getControlPointAtIndex(-5));
    EXPECT_POINT(5, 5, points->getControlPointAtIndex(points->count() + 3));
    EXPECT_POINT(3, 3, points->getControlPointAtIndex(2));

    // reverse() makes a new list and leaves this one; reverseInline swaps 0 with 4 and 1 with 3 and leaves 2.
    PointArray* reversed = points->reverse();
    points->reverseInline();
    const Coords backwards = {{5, 5}, {4, 4}, {3, 3}, {2, 2}, {1, 1}};
    EXPECT_EQ(backwards, coords(points->getControlPoints()));
    EXPECT_EQ(backwards, coords(reversed->getControlPoints()));
    reversed->reverseInline();
    EXPECT_POINT(1, 1, reversed->getControlPointAtIndex(0));
    EXPECT_POINT(5, 5, points->getControlPointAtIndex(0));

    // A clone owns its copy.
    PointArray* copy = points->clone();
    points->addControlPoint(Vec2(9, 9));
    EXPECT_EQ(5, copy->count());

    // The list starts as 5, 4, 3, 2, 1, 9. Inserting at 0 and at count, which appends, gives 0, 5,
    // 4, 3, 2, 1, 9, 10. Replacing index 1 puts 7 in place of 5, and removing index 2 drops the 4.
    points->insertControlPoint(Vec2(0, 0), 0);
    points->insertControlPoint(Vec2(10, 10), points->count());
    points->replaceControlPoint(Vec2(7, 7), 1);
    points->removeControlPointAtIndex(2);
    const Coords edited = {{0, 0}, {7, 7}, {3, 3}, {2, 2}, {1, 1}, {9, 9}, {10, 10}};
    EXPECT_EQ(edited, coords(points->getControlPoints()));

    // Indexes outside the list are refused, each with a log line, and change nothing.
    testing::internal::CaptureStdout();
    // Insert accepts indexes 0 to count, while replace and remove accept only 0 to count − 1.
    points->insertControlPoint(Vec2(-1, -1), points->count() + 1);
    points->insertControlPoint(Vec2(-1, -1), -1);
    points->replaceControlPoint(Vec2(-1, -1), points->count());
    points->removeControlPointAtIndex(points->count());
    points->removeControlPointAtIndex(-1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("PointArray::insertControlPoint error"));
    EXPECT_THAT(log, HasSubstr("PointArray::replaceControlPoint error"));
    EXPECT_THAT(log, HasSubstr("PointArray::removeControlPointAtIndex error"));
    EXPECT_EQ(edited, coords(points->getControlPoints()));

    // An empty list reads as the origin; a negative capacity reserves nothing.
    PointArray* empty = PointArray::create(-3);
    ASSERT_NE(nullptr, empty);
    EXPECT_POINT(0, 0, empty->getControlPointAtIndex(0));
    // A single point answers for every index, here 7.
    empty->setControlPoints({{4, 2}});
    EXPECT_POINT(4, 2, empty->getControlPointAtIndex(7));
}

TEST_F(Splines, CardinalSplineAtRunsFromTheSecondPointToTheThird)
{
    struct Case
    {
        const char* name;
        Vec2 p0, p1, p2, p3;
        float tension, t;
        Vec2 expected;
    };
    // With s = (1 − tension) / 2, the curve runs from p1 at t = 0 to p2 at t = 1 and leans toward
    // p0 and p3 by s. In the bend case s = 0.25, so y = 100 × (1/2 + 1/32) × 2 = 106.25 and x =
    // 100 × (1/2 + 1/32) − 100 × 1/32 = 50. Tension 1 gives s = 0, so only p1 and p2 count, each
    // half. The weights add up to one, so four equal points give that point at any t.
    const Case cases[] = {
        {"tension 0, halfway along a straight run", {0, 0}, {0, 0}, {100, 0}, {100, 0}, 0.0f, 0.5f, {50, 0}},
        {"t = 0 is the second point", {-40, 7}, {3, 4}, {90, -2}, {5, 5}, 0.3f, 0.0f, {3, 4}},
        {"t = 1 is the third point", {-40, 7}, {3, 4}, {90, -2}, {5, 5}, 0.3f, 1.0f, {90, -2}},
        // Weights -s/8, 1/2 + s/8, 1/2 + s/8, -s/8 at the middle; s = 0.25 for tension 0.5.
        {"tension 0.5, middle of a bend", {0, 0}, {0, 100}, {100, 100}, {100, 0}, 0.5f, 0.5f, {50, 106.25f}},
        // Tension 1 keeps to the straight segment.
        {"tension 1 ignores the neighbours", {-500, 300}, {0, 0}, {100, 50}, {900, -900}, 1.0f, 0.5f, {50, 25}},
        {"all points one place", {6, 6}, {6, 6}, {6, 6}, {6, 6}, 0.2f, 0.37f, {6, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 at = engine::cardinalSplineAt(c.p0, c.p1, c.p2, c.p3, c.tension, c.t);
        EXPECT_NEAR(c.expected.x, at.x, 1e-4f);
        EXPECT_NEAR(c.expected.y, at.y, 1e-4f);
    }
}

TEST_F(Splines, ActionsPassThroughTheirPointsAtTheSegmentEnds)
{
    using Make = std::function<ActionInterval*(PointArray*)>;
    struct Case
    {
        const char* name;
        Make make;
        Vec2 start;
        Vec2 atHalf, atEnd;
    };
    // Three points: two segments, so t = 0.5 is exactly the middle point.
    const Case cases[] = {
        {"cardinal to",
         [](PointArray* p) { return CardinalSplineTo::create(1.0f, p, 0.0f); },
         {7, 7},
         {100, 0},
         {100, 100}},
        {"catmull-rom to", [](PointArray* p) { return CatmullRomTo::create(1.0f, p); }, {7, 7}, {100, 0}, {100, 100}},
        {"cardinal by",
         [](PointArray* p) { return CardinalSplineBy::create(1.0f, p, 0.3f); },
         {10, 20},
         {110, 20},
         {110, 120}},
        {"catmull-rom by",
         [](PointArray* p) { return CatmullRomBy::create(1.0f, p); },
         {10, 20},
         {110, 20},
         {110, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The By cases add each point to the start, e.g. (10, 20) + (100, 0) = (110, 20). The To
        // cases go to the points themselves, so the start (7, 7) never shows.
        ActionInterval* action = c.make(pointsOf({{0, 0}, {100, 0}, {100, 100}}));
        Node* target = startedAt(action, c.start);
        action->update(0.5f);
        EXPECT_AT(c.atHalf.x, c.atHalf.y, target);
        action->update(1.0f);
        EXPECT_AT(c.atEnd.x, c.atEnd.y, target);
    }

    // A quarter of the way the curve dips below the first segment; Catmull-Rom (tension 0.5) half as far as tension 0.
    CardinalSplineTo* loose = CardinalSplineTo::create(1.0f, pointsOf({{0, 0}, {100, 0}, {100, 100}}), 0.0f);
    CatmullRomTo* taut = CatmullRomTo::create(1.0f, pointsOf({{0, 0}, {100, 0}, {100, 100}}));
    Node* looseNode = startedAt(loose, {0, 0});
    Node* tautNode = startedAt(taut, {0, 0});
    loose->update(0.25f);
    taut->update(0.25f);
    EXPECT_AT(50, -6.25f, looseNode);
    EXPECT_AT(50, -3.125f, tautNode);
}

TEST_F(Splines, ReversesRetraceThePath)
{
    // The relative reversal of (0, 0), (50, 0), (50, 50) is (0, 0), (0, -50), (-50, -50): run after the forward
    // action it brings the node back.
    struct Case
    {
        const char* name;
        std::function<ActionInterval*(PointArray*)> make;
        std::type_index type;
    };
    const Case cases[] = {
        {"cardinal by", [](PointArray* p) { return CardinalSplineBy::create(1.0f, p, 0.2f); },
         typeid(CardinalSplineBy)},
        {"catmull-rom by", [](PointArray* p) { return CatmullRomBy::create(1.0f, p); }, typeid(CatmullRomBy)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionInterval* forward = c.make(pointsOf({{0, 0}, {50, 0}, {50, 50}}));
        Node* target = startedAt(forward, {10, 10});
        // The forward path adds up to (50, 50), ending at (60, 60). The reverse starts there,
        // passes (60, 10) at its middle point and ends back at (10, 10).
        forward->update(1.0f);
        EXPECT_AT(60, 60, target);
        auto* back = dynamic_cast<ActionInterval*>(forward->reverse());
        ASSERT_NE(nullptr, back);
        // The reverse keeps the concrete class of the action it came from.
        EXPECT_EQ(c.type, std::type_index(typeid(*back)));
        back->startWithTarget(target);
        back->update(0.5f);
        EXPECT_AT(60, 10, target);
        back->update(1.0f);
        EXPECT_AT(10, 10, target);
    }

    // A path that does not start at its origin: the steps are retraced from minus the first point, (-10, 0),
    // here to (10, -50) and (-40, -50).
    CardinalSplineBy* offset = CardinalSplineBy::create(1.0f, pointsOf({{10, 0}, {60, 0}, {60, 50}}), 0.0f);
    ActionInterval* offsetBack = offset->reverse();
    // From (100, 100) the retraced steps put the node at 100 − 10 = 90 at the start, at (100 + 10,
    // 100 − 50) at the middle and at (100 − 40, 100 − 50) at the end.
    Node* moved = startedAt(offsetBack, {100, 100});
    offsetBack->update(0.0f);
    EXPECT_AT(90, 100, moved);
    offsetBack->update(0.5f);
    EXPECT_AT(110, 50, moved);
    offsetBack->update(1.0f);
    EXPECT_AT(60, 50, moved);

    // The absolute splines reverse over the points in the opposite order, with their class and tension.
    CatmullRomTo* there = CatmullRomTo::create(2.0f, pointsOf({{0, 0}, {100, 0}, {100, 100}}));
    // The reverse keeps the 2 s duration. Its points run (100, 100), (100, 0), (0, 0), so its
    // middle point is (100, 0).
    CatmullRomTo* home = there->reverse();
    EXPECT_EQ(2.0f, home->getDuration());
    Node* walker = startedAt(home, {100, 100});
    home->update(0.5f);
    EXPECT_AT(100, 0, walker);
    home->update(1.0f);
    EXPECT_AT(0, 0, walker);
    // CardinalSplineTo reverses to exactly its own class.
    EXPECT_EQ(std::type_index(typeid(CardinalSplineTo)),
              std::type_index(typeid(*CardinalSplineTo::create(1.0f, pointsOf({{0, 0}, {1, 1}}), 0.1f)->reverse())));
}

TEST_F(Splines, ClonesRunOnTheirOwnCopyOfThePoints)
{
    PointArray* points = pointsOf({{0, 0}, {100, 0}, {100, 100}});
    CardinalSplineTo* original = CardinalSplineTo::create(1.0f, points, 0.0f);
    // The clone copies the list now, so the edit below does not reach it and it still ends at
    // (100, 100).
    CardinalSplineTo* copy = original->clone();
    Node* a = startedAt(original, {0, 0});
    Node* b = startedAt(copy, {0, 0});
    // The original shares the caller's list, so changing it changes the original's path only.
    points->replaceControlPoint(Vec2(0, 300), 2);
    original->update(1.0f);
    copy->update(1.0f);
    EXPECT_AT(0, 300, a);
    EXPECT_AT(100, 100, b);
    // Cloning a CatmullRomBy keeps its concrete class as well.
    EXPECT_EQ(std::type_index(typeid(CatmullRomBy)),
              std::type_index(typeid(*CatmullRomBy::create(1.0f, points)->clone())));
}

TEST_F(Splines, StackWithOtherMovesAndLeaveNodesAloneWithoutAPath)
{
    // Running beside a move, and dragged by hand halfway: both offsets stay with the node to the end.
    Node* target = node();
    CardinalSplineTo* spline = CardinalSplineTo::create(1.0f, pointsOf({{0, 0}, {100, 0}, {100, 100}}), 0.0f);
    MoveBy* lift = MoveBy::create(1.0f, Vec2(0, 50));
    spline->startWithTarget(target);
    lift->startWithTarget(target);
    // Five updates at t = 0, 0.25, … 1. The expected (130, 150) is the path's end (100, 100) plus
    // the lift (0, 50) plus the drag (30, 0), so neither action overwrites what the other or the
    // drag did.
    for (int step = 0; step <= 4; ++step) {
        const float t = static_cast<float>(step) / 4.0f;
        spline->update(t);
        lift->update(t);
        if (step == 2) {
            target->setPositionX(target->getPositionX() + 30.0f);
        }
    }
    EXPECT_AT(130, 150, target);

    // One drag alone, with nothing else moving the node: the offset stays for every later frame too.
    Node* dragged = node();
    CatmullRomBy* path = CatmullRomBy::create(1.0f, pointsOf({{0, 0}, {100, 0}, {100, 100}}));
    path->startWithTarget(dragged);
    // The path ends at (100, 100), and the drag made after the quarter-way update raises that to
    // the expected (100, 130).
    for (int step = 0; step <= 4; ++step) {
        path->update(static_cast<float>(step) / 4.0f);
        if (step == 1) {
            dragged->setPositionY(dragged->getPositionY() + 30.0f);
        }
    }
    EXPECT_AT(100, 130, dragged);

    // No path in fewer than two points: the node keeps its place, without a NaN anywhere.
    for (PointArray* points : {pointsOf({}), pointsOf({{40, 40}})}) {
        SCOPED_TRACE(points->count());
        for (ActionInterval* action : {static_cast<ActionInterval*>(CardinalSplineTo::create(1.0f, points, 0.5f)),
                                       static_cast<ActionInterval*>(CatmullRomBy::create(1.0f, points))}) {
            Node* still = startedAt(action, {3, 4});
            for (float t : {0.0f, 0.5f, 1.0f}) {
                action->update(t);
            }
            EXPECT_AT(3, 4, still);
            EXPECT_NE(nullptr, action->reverse());
        }
    }

    // Without points there is no action.
    testing::internal::CaptureStdout();
    // Both classes return nullptr for a null list. Only the CardinalSplineTo log line is matched.
    EXPECT_EQ(nullptr, CardinalSplineTo::create(1.0f, nullptr, 0.0f));
    EXPECT_EQ(nullptr, CatmullRomBy::create(1.0f, nullptr));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("CardinalSplineTo::initWithDuration error: points is nullptr!\n"));
}

} // namespace
