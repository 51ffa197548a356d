/*
 * Drives wrapping and instant actions by hand on nodes from the ActionStage fixture. Each test
 * calls startWithTarget, then step or update, and checks one of these: the node's position,
 * visibility or flip, an inner probe's recorded updates, or isDone. step feeds elapsed time
 * through the action, while update jumps straight to a fraction of the run, and the tests use the
 * difference to show what each wrapper passes on. Refused construction is checked by capturing
 * stdout around create, expecting nullptr and matching the logged line.
 */
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/Follow.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/actions/Speed.h"
#include "engine/actions/TimeActions.h"
#include "engine/scene/Sprite.h"

#include "ActionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using actiontest::ProbeInterval;
using engine::ActionFloat;
using engine::Follow;
using engine::MoveBy;
using engine::Node;
using engine::Rect;
using engine::ReverseTime;
using engine::Speed;
using engine::TargetedAction;
using engine::Vec2;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Empty fixture that only gives these tests their own suite name over the shared ActionStage.
class SpeedFollowTime : public actiontest::ActionStage
{
};

TEST_F(SpeedFollowTime, SpeedScalesTheStepsOfItsInnerAction)
{
    Node* target = node();
    ProbeInterval* inner = ProbeInterval::create(1.0f, "i", nullptr);
    Speed* fast = Speed::create(inner, 2.0f);
    fast->startWithTarget(target);
    // The first step primes the run at 0. Each later step is doubled before it reaches the inner
    // action, so step(0.25) moves the 1 s probe to 0.5.
    fast->step(0.0f);
    fast->step(0.25f);
    // update on the Speed itself is not passed on: the probe records only 0 and 0.5, not 0.9.
    fast->update(0.9f);
    EXPECT_THAT(inner->updates, ElementsAre(0.0f, 0.5f));
    // A second 0.25 s step becomes 0.5 s for the inner action, bringing it to 1.0 of its 1 s, so
    // the Speed is done too.
    fast->step(0.25f);
    EXPECT_TRUE(fast->isDone());

    // At speed 0 every step is scaled to nothing, so ten one-second steps leave the inner action
    // at its start and it never finishes.
    Speed* frozen = Speed::create(ProbeInterval::create(1.0f, "f", nullptr), 0.0f);
    frozen->startWithTarget(target);
    for (int i = 0; i < 10; ++i) {
        frozen->step(1.0f);
    }
    EXPECT_FALSE(frozen->isDone());

    // With no inner action, create returns nullptr and logs the error to stdout, where it is
    // captured and matched.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, Speed::create(nullptr, 1.0f));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Speed::initWithAction error: action is nullptr!\n"));
}

TEST_F(SpeedFollowTime, FollowKeepsTheFollowedNodeAtTheCentreWithinTheWorld)
{
    // The stage's window is 960 x 640.
    struct Case
    {
        const char* name;
        Rect world;
        Vec2 followed;
        Vec2 expected;
    };
    // The window centre is (480, 320), and the layer goes to the centre minus the followed
    // position, clamped to the world when one is given. Without a world that is 480 − 100 = 380
    // and 320 − 100 = 220. In the 1920-wide world x may range from 960 − 1920 = −960 to 0, so 380
    // is held at 0, −1420 is held at −960, and −520 stays. That world is as high as the window, so
    // y is 0.
    const Case cases[] = {
        {"no world: centred", Rect::ZERO, Vec2(100, 100), Vec2(380, 220)},
        {"world twice as wide: x held at 0 on the left", Rect(0, 0, 1920, 640), Vec2(100, 100), Vec2(0, 0)},
        {"world twice as wide: x held at -960 on the right", Rect(0, 0, 1920, 640), Vec2(1900, 600), Vec2(-960, 0)},
        {"world twice as wide: free in between", Rect(0, 0, 1920, 640), Vec2(1000, 600), Vec2(-520, 0)},
        {"world the screen's size: never moved", Rect(0, 0, 960, 640), Vec2(1000, 600), Vec2(7, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* layer = node();
        // The layer starts at (7, 7) so that a case which leaves it alone can be told from one
        // that moves it to the origin.
        layer->setPosition(Vec2(7, 7));
        Node* hero = node();
        hero->setPosition(c.followed);
        Follow* follow = Follow::create(hero, c.world);
        follow->startWithTarget(layer);
        follow->step(0.1f);
        EXPECT_FLOAT_EQ(c.expected.x, layer->getPositionX());
        EXPECT_FLOAT_EQ(c.expected.y, layer->getPositionY());
        // It ends only when the followed node is not running.
        EXPECT_TRUE(follow->isDone());
    }
    // The frame that switches the scene in drains the pool: the layer comes after it.
    Node* hero = runScene("scene");
    Node* layer = node();
    // The layer goes to the window centre (480, 320), moved by the offset (10, −20), less the
    // followed node's position. The expected (490, 300) is what that gives with the followed node
    // at the origin.
    Follow* offset = Follow::createWithOffset(hero, 10.0f, -20.0f);
    offset->startWithTarget(layer);
    offset->step(0.0f);
    EXPECT_FLOAT_EQ(490.0f, layer->getPositionX());
    EXPECT_FLOAT_EQ(300.0f, layer->getPositionY());
    // The followed node belongs to the running scene, so unlike the cases above the follow keeps
    // going.
    EXPECT_FALSE(offset->isDone());
    EXPECT_NE(nullptr, offset->clone());

    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, Follow::create(nullptr));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Follow::initWithTarget error: followedNode is nullptr!\n"));
}

TEST_F(SpeedFollowTime, ReverseTimePlaysACopyBackwards)
{
    Node* target = node();
    MoveBy* move = MoveBy::create(1.0f, Vec2(100, 0));
    ReverseTime* back = ReverseTime::create(move);
    back->startWithTarget(target);
    // The inner move is played at 1 − t. The first step gives update(1), moving the node the full
    // 100, and a 1 s step then gives update(0), which takes it back to 0.
    back->step(0.0f);
    EXPECT_FLOAT_EQ(100.0f, target->getPositionX());
    back->step(1.0f);
    EXPECT_FLOAT_EQ(0.0f, target->getPositionX());
    // The reverse is a MoveBy, not another ReverseTime.
    EXPECT_NE(nullptr, dynamic_cast<MoveBy*>(back->reverse()));
    EXPECT_EQ(nullptr, dynamic_cast<ReverseTime*>(back->reverse()));

    // A clone runs on its own copy alongside the original.
    ReverseTime* twin = back->clone();
    Node* other = node();
    // Both restart on their own nodes from x = 0. update(0.5) plays the original's move at 0.5 (x
    // 50), while update(0) plays the clone's at 1 (x 100).
    back->startWithTarget(target);
    twin->startWithTarget(other);
    back->update(0.5f);
    twin->update(0.0f);
    EXPECT_FLOAT_EQ(50.0f, target->getPositionX());
    EXPECT_FLOAT_EQ(100.0f, other->getPositionX());

    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, ReverseTime::create(nullptr));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("ReverseTime::initWithAction error: action is null or action equal to _other\n"));
}

TEST_F(SpeedFollowTime, TargetedActionMovesItsForcedTargetAndNeedsAnAction)
{
    Node* runner = node();
    Node* forced = node();
    TargetedAction* targeted = TargetedAction::create(forced, MoveBy::create(1.0f, Vec2(10, 0)));
    // The wrapper is started on runner but its MoveBy runs on forced, so update(1) moves forced
    // the full 10 points and leaves runner at 0.
    targeted->startWithTarget(runner);
    targeted->update(1.0f);
    EXPECT_FLOAT_EQ(10.0f, forced->getPositionX());
    EXPECT_FLOAT_EQ(0.0f, runner->getPositionX());
    // After stop the wrapper still reports runner as its target. A MoveBy inside gives a reverse,
    // but wrapping a MoveTo the reverse is nullptr.
    targeted->stop();
    EXPECT_EQ(runner, targeted->getTarget());
    EXPECT_NE(nullptr, targeted->reverse());
    EXPECT_EQ(nullptr, TargetedAction::create(forced, engine::MoveTo::create(1.0f, Vec2()))->reverse());

    // Without a forced target the inner action starts on no node and changes nothing.
    TargetedAction* nowhere = TargetedAction::create(nullptr, MoveBy::create(1.0f, Vec2(10, 0)));
    nowhere->startWithTarget(runner);
    nowhere->update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, runner->getPositionX());

    testing::internal::CaptureStdout();
    // The forced target may be null, but the inner action may not: create returns nullptr and
    // logs.
    EXPECT_EQ(nullptr, TargetedAction::create(forced, nullptr));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("TargetedAction::initWithTarget error"));
}

TEST_F(SpeedFollowTime, ActionFloatCountsFromOneValueToTheOther)
{
    std::vector<float> values;
    // The callback gets values from 0 to 10 over 1 s. The first step counts as time 0 whatever its
    // delta, so three half-second steps give 0, then 0.5 → 5, then 1.0 → 10.
    ActionFloat* count = ActionFloat::create(1.0f, 0.0f, 10.0f, [&](float value) { values.push_back(value); });
    count->startWithTarget(node());
    count->step(0.5f);
    count->step(0.5f);
    count->step(0.5f);
    EXPECT_THAT(values, ElementsAre(0.0f, 5.0f, 10.0f));
    values.clear();
    // The reverse counts from 10 down to 0 through the same callback, which still appends to
    // values.
    ActionFloat* down = count->reverse();
    down->startWithTarget(node());
    down->step(0.0f);
    down->step(1.0f);
    EXPECT_THAT(values, ElementsAre(10.0f, 0.0f));

    // With no callback the count still runs to its end and finishes.
    ActionFloat* silent = ActionFloat::create(1.0f, 0.0f, 1.0f, nullptr);
    silent->startWithTarget(node());
    silent->step(0.0f);
    silent->step(1.0f);
    EXPECT_TRUE(silent->isDone());
}

TEST_F(SpeedFollowTime, FlipsRefuseANodeThatIsNoSprite)
{
    Node* plain = node();
    testing::internal::CaptureStdout();
    engine::FlipX* flip = engine::FlipX::create(true);
    // On a node that is no sprite, start logs the error and leaves the action without a target,
    // though the original target is kept. The step still completes the instant action.
    flip->startWithTarget(plain);
    flip->step(0.0f);
    engine::FlipY* flipY = engine::FlipY::create(false);
    flipY->startWithTarget(plain);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("FlipX::startWithTarget error: target is not a sprite\n"));
    EXPECT_THAT(log, HasSubstr("FlipY::startWithTarget error: target is not a sprite\n"));
    EXPECT_TRUE(flip->isDone());
    EXPECT_EQ(nullptr, flip->getTarget());
    EXPECT_EQ(plain, flip->getOriginalTarget());
}

TEST_F(SpeedFollowTime, FlipsTurnASpriteAndTheirReversesTurnItBack)
{
    engine::Sprite* sprite = engine::Sprite::create();
    struct Case
    {
        const char* name;
        engine::ActionInstant* action;
        bool flippedX;
        bool flippedY;
    };
    engine::FlipX* flipX = engine::FlipX::create(true);
    engine::FlipY* flipY = engine::FlipY::create(true);
    // All cases act on the one sprite in this order, so each expectation includes the flips before
    // it: FlipX(true), FlipY(true), then FlipX's reverse and FlipY's reverse, each setting false.
    const Case cases[] = {
        {"FlipX", flipX, true, false},
        {"FlipY", flipY, true, true},
        {"FlipX reversed", flipX->reverse(), false, true},
        {"FlipY reversed", flipY->reverse(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.action->startWithTarget(sprite);
        EXPECT_EQ(sprite, c.action->getTarget());
        c.action->step(0.0f);
        EXPECT_EQ(c.flippedX, sprite->isFlippedX());
        EXPECT_EQ(c.flippedY, sprite->isFlippedY());
    }
}

} // namespace

namespace {

class Instants : public actiontest::ActionStage
{
};

TEST_F(Instants, EachDoesItsEffectInItsFirstStep)
{
    struct Case
    {
        const char* name;
        engine::ActionInstant* action;
        bool startVisible;
        std::function<bool(Node*)> effect;
    };
    // Each case gets a fresh node whose starting visibility makes the effect show: hide and toggle
    // start visible, show starts hidden.
    const Case cases[] = {
        {"hide", engine::Hide::create(), true, [](Node* n) { return !n->isVisible(); }},
        {"show", engine::Show::create(), false, [](Node* n) { return n->isVisible(); }},
        {"toggle", engine::ToggleVisibility::create(), true, [](Node* n) { return !n->isVisible(); }},
        {"place", engine::Place::create(Vec2(3, 4)), true,
         [](Node* n) { return n->getPositionX() == 3.0f && n->getPositionY() == 4.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* target = node();
        target->setVisible(c.startVisible);
        c.action->startWithTarget(target);
        c.action->step(0.0f);
        EXPECT_TRUE(c.action->isDone());
        EXPECT_TRUE(c.effect(target));
    }

    Node* twice = node();
    // Two separate toggles on one node flip its visibility twice, back to visible.
    for (int i = 0; i < 2; ++i) {
        engine::ToggleVisibility* toggle = engine::ToggleVisibility::create();
        toggle->startWithTarget(twice);
        toggle->step(0.0f);
    }
    EXPECT_TRUE(twice->isVisible());
    // Show reverses to Hide, and FlipX reverses to a FlipX.
    EXPECT_NE(nullptr, dynamic_cast<engine::Hide*>(engine::Show::create()->reverse()));
    EXPECT_NE(nullptr, dynamic_cast<engine::FlipX*>(engine::FlipX::create(true)->reverse()));

    // An empty function completes without effect.
    engine::CallFunc* empty = engine::CallFunc::create(nullptr);
    empty->startWithTarget(twice);
    empty->step(0.0f);
    EXPECT_TRUE(empty->isDone());
}

TEST_F(Instants, CallFuncNPassesTheNodeThatRunsItAlsoWhenNested)
{
    Node* runner = node();
    Node* seen = nullptr;
    // A zero delay sits inside an inner sequence, which sits inside an outer one. A single step(0)
    // gets through the delay to the CallFuncN, which receives runner, the node the outer sequence
    // was started on. Each create list ends with nullptr.
    engine::Sequence* nested = engine::Sequence::create(
        engine::Sequence::create(engine::DelayTime::create(0.0f),
                                 engine::CallFuncN::create([&](Node* n) { seen = n; }), nullptr),
        nullptr);
    nested->startWithTarget(runner);
    nested->step(0.0f);
    EXPECT_EQ(runner, seen);
    // Its reverse is a CallFuncN too.
    EXPECT_NE(nullptr, dynamic_cast<engine::CallFuncN*>(engine::CallFuncN::create(nullptr)->reverse()));
}

} // namespace
