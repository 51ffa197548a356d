/*
 * Tests the movement, rotation, skew and resize actions on nodes from the action stage, mostly by
 * starting actions by hand and stepping their progress. runTogether starts several actions on one
 * target and feeds them progress 0, 0.25, 0.5, 0.75 and 1 in lockstep. This shows that the By
 * actions and MoveTo add their changes to the node's current position instead of overwriting it,
 * so moves made between steps survive. The other tests check end points, jump heights, Bézier
 * points, the turn RotateTo picks, and which actions have no reverse.
 */
#include "engine/actions/MovementActions.h"

#include "ActionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using engine::ActionInterval;
using engine::BezierBy;
using engine::BezierConfig;
using engine::JumpBy;
using engine::MoveBy;
using engine::MoveTo;
using engine::Node;
using engine::RotateBy;
using engine::RotateTo;
using engine::Size;
using engine::Vec2;
using engine::Vec3;
using ::testing::HasSubstr;

namespace {

// Positions and angles are compared within a thousandth, which allows for float rounding in the
// curve and rotation formulas.
constexpr float kTolerance = 1e-3f;

class Movement : public actiontest::ActionStage
{
protected:
    // Starts the actions together and runs them to the end in quarter steps, calling between() after each.
    static void runTogether(Node* target, std::initializer_list<ActionInterval*> actions,
                            const std::function<void(int)>& between = {})
    {
        for (ActionInterval* action : actions) {
            action->startWithTarget(target);
        }
        // There are five updates per action. between runs after every action has had that step's
        // update, so step 2 is the halfway point.
        for (int step = 0; step <= 4; ++step) {
            for (ActionInterval* action : actions) {
                action->update(static_cast<float>(step) / 4.0f);
            }
            if (between) {
                between(step);
            }
        }
    }

    static void expectAt(Node* target, float x, float y, float z = 0.0f)
    {
        EXPECT_NEAR(x, target->getPositionX(), kTolerance);
        EXPECT_NEAR(y, target->getPositionY(), kTolerance);
        EXPECT_NEAR(z, target->getPositionZ(), kTolerance);
    }
};

TEST_F(Movement, PositionActionsStackWithEachOtherAndWithOutsideMoves)
{
    Node* target = node();
    // Each MoveBy adds only its own progress since the last step, so together the two reach 100
    // across and 100 up.
    runTogether(target, {MoveBy::create(1.0f, Vec3(100, 0, 0)), MoveBy::create(1.0f, Vec3(0, 100, 0))});
    expectAt(target, 100, 100);

    target->setPosition3D(Vec3(0, 0, 0));
    // MoveBy's 50 upward still lands alongside MoveTo, so the node ends at (200, 50).
    runTogether(target, {MoveTo::create(1.0f, Vec2(200, 0)), MoveBy::create(1.0f, Vec2(0, 50))});
    expectAt(target, 200, 50);

    // Dragged 30 points to the right halfway through a move.
    target->setPosition3D(Vec3(0, 0, 7));
    runTogether(target, {MoveBy::create(1.0f, Vec2(100, 0))}, [&](int step) {
        if (step == 2) {
            target->setPositionX(target->getPositionX() + 30.0f);
        }
    });
    // The 30-point drag survives and the move adds 100 on top of it, ending at 130; a 2D MoveBy
    // leaves z at 7.
    expectAt(target, 130, 0, 7);

    // A MoveTo from a point in 2D brings z to 0.
    runTogether(target, {MoveTo::create(1.0f, Vec2(5, 5))});
    expectAt(target, 5, 5, 0);

    target->setPosition(Vec2(10, 10));
    // The jump ends on its offset with its height back at zero, so it stacks with the MoveBy to
    // reach (110, 30).
    runTogether(target, {JumpBy::create(1.0f, Vec2(100, 0), 40.0f, 1), MoveBy::create(1.0f, Vec2(0, 20))});
    expectAt(target, 110, 30);
}

TEST_F(Movement, JumpsRiseToTheirHeightAndCurvesEndAtTheirEndPoint)
{
    Node* target = node();
    JumpBy* jump = JumpBy::create(1.0f, Vec2(100, 0), 40.0f, 1);
    jump->startWithTarget(target);
    jump->update(0.5f);
    // Halfway through a single jump, the node is halfway across and at the full height of 40.
    expectAt(target, 50, 40);
    jump->update(1.0f);
    expectAt(target, 100, 0);

    testing::internal::CaptureStdout();
    // A negative jump count makes creation fail. The two messages below differ in spacing and are
    // matched exactly as logged.
    EXPECT_EQ(nullptr, JumpBy::create(1.0f, Vec2(), 1.0f, -1));
    EXPECT_EQ(nullptr, engine::JumpTo::create(1.0f, Vec2(), 1.0f, -1));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("JumpBy::initWithDuration error: Number of jumps must be >= 0\n"));
    EXPECT_THAT(log, HasSubstr("JumpTo::initWithDuration error:Number of jumps must be >= 0\n"));

    target->setPosition(Vec2(10, 20));
    BezierBy* curve = BezierBy::create(1.0f, BezierConfig{Vec2(100, 50), Vec2(0, 80), Vec2(100, 80)});
    curve->startWithTarget(target);
    curve->update(0.0f);
    expectAt(target, 10, 20);
    curve->update(0.5f);
    // (1/8)(0) + (3/8)(0) + (3/8)(100) + (1/8)(100) and likewise for y.
    expectAt(target, 60, 20 + 3.0f / 8 * 80 * 2 + 50.0f / 8);
    curve->update(1.0f);
    // At the end, the node is at its start plus the end point: (10 + 100, 20 + 50).
    expectAt(target, 110, 70);

    target->setPosition(Vec2(10, 20));
    engine::BezierTo* to = engine::BezierTo::create(1.0f, BezierConfig{Vec2(300, 300), Vec2(0, 0), Vec2(0, 0)});
    to->startWithTarget(target);
    to->update(1.0f);
    // BezierTo's end point is absolute, so the node lands on (300, 300) whatever its start.
    expectAt(target, 300, 300);
}

TEST_F(Movement, RotateToTakesTheShortTurnWithoutReducingTheDestination)
{
    struct Case
    {
        const char* name;
        float from;
        float to;
        float end;
    };
    // The cases fit a start taken modulo 360 and a difference corrected once by 360 when it lies
    // beyond ±180. For example, 730 starts as 10 and turns -10 to reach 0, while 0 to 720 gives
    // 720 - 360 = 360.
    const Case cases[] = {
        {"350 to 10 goes forward through 360", 350.0f, 10.0f, 370.0f},
        {"-350 to 0 goes back to -360", -350.0f, 0.0f, -360.0f},
        {"0 to 720 makes one whole turn", 0.0f, 720.0f, 360.0f},
        {"730 to 0 comes back 10", 730.0f, 0.0f, 0.0f},
        {"0 to 190 turns back 170", 0.0f, 190.0f, -170.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* target = node();
        target->setRotation(c.from);
        RotateTo* rotate = RotateTo::create(1.0f, c.to);
        rotate->startWithTarget(target);
        rotate->update(1.0f);
        EXPECT_NEAR(c.end, target->getRotation(), kTolerance);
        EXPECT_NEAR(c.end, target->getRotationSkewY(), kTolerance);
    }

    Node* skewed = node();
    skewed->setRotationSkewX(10.0f);
    RotateTo* apart = RotateTo::create(1.0f, 90.0f);
    apart->startWithTarget(skewed);
    apart->update(0.5f);
    // RotateTo turns skew X and Y separately: halfway, X has gone from 10 to 50 and Y from 0 to
    // 45.
    EXPECT_NEAR(50.0f, skewed->getRotationSkewX(), kTolerance);
    EXPECT_NEAR(45.0f, skewed->getRotationSkewY(), kTolerance);

    RotateBy* by = RotateBy::create(1.0f, Vec3(10, 20, 30));
    by->startWithTarget(skewed);
    by->update(1.0f);
    // From (0, 0, 50): the 3D form turns all three axes.
    EXPECT_NEAR(10.0f, skewed->getRotation3D().x, kTolerance);
    EXPECT_NEAR(20.0f, skewed->getRotation3D().y, kTolerance);
    EXPECT_NEAR(80.0f, skewed->getRotation3D().z, kTolerance);
    EXPECT_EQ(nullptr, RotateTo::create(1.0f, 5.0f)->reverse());
}

TEST_F(Movement, SkewAndResizeFollowTheirStartValues)
{
    Node* target = node();
    target->setSkewX(190.0f);
    target->setSkewY(190.0f);
    engine::SkewTo* skew = engine::SkewTo::create(1.0f, 0.0f, 0.0f);
    skew->startWithTarget(target);
    skew->update(0.0f);
    EXPECT_NEAR(10.0f, target->getSkewX(), kTolerance);
    skew->update(1.0f);
    EXPECT_NEAR(0.0f, target->getSkewX(), kTolerance);
    EXPECT_NEAR(360.0f, target->getSkewY(), kTolerance);

    target->setSkewX(5.0f);
    target->setSkewY(5.0f);
    engine::SkewBy* by = engine::SkewBy::create(1.0f, 10.0f, 20.0f);
    by->startWithTarget(target);
    by->update(1.0f);
    // SkewBy adds its amounts to the start values: 5 + 10 and 5 + 20.
    EXPECT_NEAR(15.0f, target->getSkewX(), kTolerance);
    EXPECT_NEAR(25.0f, target->getSkewY(), kTolerance);

    target->setContentSize(Size(0, 0));
    engine::ResizeTo* resize = engine::ResizeTo::create(1.0f, Size(100, 40));
    resize->startWithTarget(target);
    resize->update(0.25f);
    // A quarter of the way from 0 × 0 to 100 × 40 is 25 × 10.
    EXPECT_NEAR(25.0f, target->getContentSize().width, kTolerance);
    EXPECT_NEAR(10.0f, target->getContentSize().height, kTolerance);
    EXPECT_EQ(nullptr, resize->reverse());
}

TEST_F(Movement, ReversesNegateTheChangeAndToActionsHaveNone)
{
    Node* target = node();
    target->setPosition(Vec2(10, 10));
    MoveBy* there = MoveBy::create(1.0f, Vec2(30, 40));
    runTogether(target, {there});
    // The reverse moves by (-30, -40) and brings the node back to (10, 10).
    runTogether(target, {there->reverse()});
    expectAt(target, 10, 10);

    BezierBy* curve = BezierBy::create(1.0f, BezierConfig{Vec2(100, 50), Vec2(0, 80), Vec2(100, 80)});
    runTogether(target, {curve, });
    // The reversed curve undoes the forward one, which ended 100 across and 50 up.
    runTogether(target, {curve->reverse()});
    expectAt(target, 10, 10);

    // Each To action checked here yields nullptr from reverse.
    EXPECT_EQ(nullptr, MoveTo::create(1.0f, Vec2())->reverse());
    EXPECT_EQ(nullptr, engine::JumpTo::create(1.0f, Vec2(), 1.0f, 1)->reverse());
    EXPECT_EQ(nullptr, engine::BezierTo::create(1.0f, BezierConfig{})->reverse());
    EXPECT_EQ(nullptr, engine::SkewTo::create(1.0f, 1.0f, 1.0f)->reverse());
}

} // namespace
