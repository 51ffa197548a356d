/*
 * Tests fades, tints, blinking and scaling by starting each action on a fixture node, driving
 * update to a chosen progress, and reading back opacity, colour, visibility or scale. The expected
 * values fix the rounding: channels are truncated, not rounded, and TintBy wraps each channel
 * modulo 256.
 */
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"

#include "ActionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using engine::Blink;
using engine::Color3B;
using engine::FadeIn;
using engine::FadeOut;
using engine::FadeTo;
using engine::Node;
using engine::ScaleBy;
using engine::ScaleTo;
using engine::TintBy;
using engine::TintTo;
using ::testing::HasSubstr;

namespace {

class Appearance : public actiontest::ActionStage
{
};

TEST_F(Appearance, FadesAndTintsTruncateAndTintByWrapsEachChannel)
{
    struct Case
    {
        const char* name;
        engine::ActionInterval* action;
        uint8_t startOpacity;
        Color3B startColor;
        float t;
        uint8_t opacity;
        Color3B color;
    };
    const Color3B white(255, 255, 255);
    // Worked values: 0 to 255 at half is 127.5, truncated to 127; 255 x 0.001 left of a fade out
    // truncates to 0; 200 + 100 = 300 wraps to 44; 10 - 20 = -10 wraps to 246.
    const Case cases[] = {
        {"fade to 255 from 0 at half", FadeTo::create(1, 255), 0, white, 0.5f, 127, white},
        {"fade out from 255 just before the end", FadeOut::create(1), 255, white, 0.999f, 0, white},
        {"fade in from 100 to the end", FadeIn::create(1), 100, white, 1.0f, 255, white},
        {"tint red to blue at half", TintTo::create(1, Color3B(0, 0, 255)), 255, Color3B(255, 0, 0), 0.5f, 255,
         Color3B(127, 0, 127)},
        {"tint by +100 wraps past 255", TintBy::create(1, 100, 0, 0), 255, Color3B(200, 0, 0), 1.0f, 255,
         Color3B(44, 0, 0)},
        {"tint by -20 wraps below 0", TintBy::create(1, -20, 0, 0), 255, Color3B(10, 0, 0), 1.0f, 255,
         Color3B(246, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* target = node();
        target->setOpacity(c.startOpacity);
        target->setColor(c.startColor);
        c.action->startWithTarget(target);
        c.action->update(c.t);
        EXPECT_EQ(c.opacity, target->getOpacity());
        EXPECT_EQ(c.color, target->getColor());
    }
}

TEST_F(Appearance, FadeReverseGoesBackToWhereTheFadeStarted)
{
    Node* target = node();
    target->retain();
    target->setOpacity(100);
    FadeIn* in = FadeIn::create(1.0f);
    // The sequence gives each action half the run, so at 0.5 the fade in has reached 255 and at
    // 1.0 the reverse has brought opacity back to 100, the fade's starting value.
    engine::Sequence* there = engine::Sequence::create(in, in->reverse(), nullptr);
    there->startWithTarget(target);
    there->update(0.5f);
    EXPECT_EQ(255, target->getOpacity());
    there->update(1.0f);
    EXPECT_EQ(100, target->getOpacity());

    // A clone fades to the usual end.
    target->setOpacity(40);
    FadeIn* copy = in->clone();
    copy->startWithTarget(target);
    copy->update(1.0f);
    EXPECT_EQ(255, target->getOpacity());

    // The reverse keeps its fade alive: the link outlives everything else that held it.
    target->setOpacity(200);
    FadeTo* back = nullptr;
    {
        FadeOut* out = FadeOut::create(1.0f);
        out->startWithTarget(target);
        back = out->reverse();
        back->retain();
    }
    // Clearing the pool drops out's autoreleased reference, leaving the reverse as its only
    // holder; the reverse still fades back to 200, out's starting opacity.
    pool.clear();
    target->setOpacity(0);
    back->startWithTarget(target);
    back->update(1.0f);
    EXPECT_EQ(200, target->getOpacity());
    back->release();

    // A reverse whose fade never started fades to the usual end too.
    FadeTo* unstarted = FadeOut::create(1.0f)->reverse();
    target->setOpacity(0);
    unstarted->startWithTarget(target);
    unstarted->update(1.0f);
    EXPECT_EQ(255, target->getOpacity());
    target->release();
}

TEST_F(Appearance, BlinkHidesFirstInEachSliceAndRestoresVisibilityOnStop)
{
    struct Case
    {
        float t;
        bool visible;
    };
    // Two blinks give slices of 0.5; the node is hidden in the first half of each slice and shown
    // in the second, so 0.25 is hidden, 0.3 shown, and 0.7 (0.2 into the second slice) hidden
    // again.
    const Case twoBlinks[] = {{0.0f, false}, {0.25f, false}, {0.3f, true}, {0.5f, false}, {0.7f, false}, {0.8f, true}};
    Node* target = node();
    Blink* blink = Blink::create(1.0f, 2);
    blink->startWithTarget(target);
    for (const Case& c : twoBlinks) {
        SCOPED_TRACE(c.t);
        blink->update(c.t);
        EXPECT_EQ(c.visible, target->isVisible());
    }
    // 0.6 hides the node, so the visibility after stop comes from stop itself.
    blink->update(0.6f);
    blink->stop();
    EXPECT_TRUE(target->isVisible());

    // With no blinks the node stays hidden for the whole run until stop shows it again.
    Blink* none = Blink::create(1.0f, 0);
    none->startWithTarget(target);
    none->update(0.9f);
    EXPECT_FALSE(target->isVisible());
    none->stop();
    EXPECT_TRUE(target->isVisible());

    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, Blink::create(1.0f, -1));
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Blink::initWithDuration error:blinks should be >= 0\n"));
}

TEST_F(Appearance, ScalesReachTheirEndAndScaleByReversesByTheInverse)
{
    Node* target = node();
    target->setScaleZ(2.0f);
    // ScaleTo with two factors sets z to 1 as well, replacing the 2 set above.
    ScaleTo* to = ScaleTo::create(1.0f, 3.0f, 4.0f);
    to->startWithTarget(target);
    to->update(1.0f);
    EXPECT_FLOAT_EQ(3.0f, target->getScaleX());
    EXPECT_FLOAT_EQ(4.0f, target->getScaleY());
    EXPECT_FLOAT_EQ(1.0f, target->getScaleZ());

    target->setScale(1.5f);
    ScaleBy* by = ScaleBy::create(1.0f, 2.0f);
    by->startWithTarget(target);
    by->update(1.0f);
    EXPECT_FLOAT_EQ(3.0f, target->getScaleX());
    // The reverse scales by 1 / 2, taking 3 back to 1.5.
    ScaleBy* back = by->reverse();
    back->startWithTarget(target);
    back->update(1.0f);
    EXPECT_FLOAT_EQ(1.5f, target->getScaleX());

    // A factor of 0 reverses to infinite factors.
    ScaleBy* infinite = ScaleBy::create(1.0f, 0.0f)->reverse();
    target->setScale(1.0f);
    infinite->startWithTarget(target);
    infinite->update(1.0f);
    EXPECT_TRUE(std::isinf(target->getScaleX()));
}

} // namespace
