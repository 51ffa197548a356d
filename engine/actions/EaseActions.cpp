/*
 * Wraps an interval action so that the progress t is bent by a tweenfunc curve before it reaches
 * that action, while start and stop pass through. ActionEase holds the inner action and gives the
 * common start, stop and identity update; EaseRateAction adds a rate, and EaseElastic adds a
 * period. The macros give each ease class its create, clone, reverse and, except for the elastic
 * eases, its update; reverse wraps the inner action's reverse in the class named as its reverse.
 * EaseBezierAction keeps four control values set after creation, which clone copies and reverse
 * turns end for end.
 */
#include "engine/actions/EaseActions.h"

#include "engine/base/Log.h"
#include "engine/util/TweenFunction.h"

#include <new>

namespace engine {

namespace {

constexpr float kDefaultElasticPeriod = 0.3f;

// The inner action's reverse as an interval action, or null when it has none.
ActionInterval* reversedInner(ActionInterval* inner)
{
    // When this is null, the ease's create fails too, since initWithAction refuses a null action.
    return dynamic_cast<ActionInterval*>(inner->reverse());
}

// The in and out elastic curves divide by the period; the in-out curve has its own stand-in for 0.
float usablePeriod(float period)
{
    return period == 0.0f ? kDefaultElasticPeriod : period;
}

} // namespace

// ----- ActionEase -----

bool ActionEase::initWithAction(ActionInterval* action)
{
    // The ease takes the inner action's duration; a null action or a failed base init leaves
    // nothing stored.
    if (action == nullptr || !ActionInterval::initWithDuration(action->getDuration())) {
        return false;
    }
    // Retained before the old inner action is released, so passing the current inner action again
    // keeps it alive.
    action->retain();
    if (_inner != nullptr) {
        _inner->release();
    }
    _inner = action;
    return true;
}

ActionEase::~ActionEase()
{
    // Drops the one reference initWithAction took.
    if (_inner != nullptr) {
        _inner->release();
    }
}

void ActionEase::startWithTarget(Node* target)
{
    // Without both a target and an inner action, neither starts; the log line is the only sign.
    if (target == nullptr || _inner == nullptr) {
        log("ActionEase::startWithTarget error: target or _inner is nullptr!");
        return;
    }
    ActionInterval::startWithTarget(target);
    // The inner action starts after the ease, with the same target, so both count time from the
    // same start.
    _inner->startWithTarget(target);
}

void ActionEase::stop()
{
    // The inner action stops first, then the ease's own state.
    if (_inner != nullptr) {
        _inner->stop();
    }
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    // The plain ease passes t unchanged; each subclass replaces this with a curve of t.
    _inner->update(t);
}

ActionInterval* ActionEase::getInnerAction()
{
    // Returns the held pointer without a retain; the ease keeps ownership.
    return _inner;
}

// ----- EaseRateAction, EaseElastic -----

EaseRateAction* EaseRateAction::create(ActionInterval* action, float rate)
{
    auto* ease = new (std::nothrow) EaseRateAction();
    return finishCreate(ease, ease != nullptr && ease->initWithAction(action, rate));
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    // The rate is only stored once the base init has succeeded.
    if (!ActionEase::initWithAction(action)) {
        return false;
    }
    // Clone keeps the rate and reverse uses 1 / rate: an EaseIn of rate 2 reverses to an EaseIn of
    // rate 0.5 around the reversed inner action.
    _rate = rate;
    return true;
}

bool EaseElastic::initWithAction(ActionInterval* action, float period)
{
    if (!ActionEase::initWithAction(action)) {
        return false;
    }
    // Clone and reverse keep the period; EaseElasticIn and EaseElasticOut reverse to each other,
    // and EaseElasticInOut reverses to itself.
    _period = period;
    return true;
}

// ----- eases without parameter -----

#define ENGINE_DEFINE_EASE(Name, Curve, Reverse)                                                                       \
    Name* Name::create(ActionInterval* action)                                                                         \
    {                                                                                                                  \
        auto* ease = new (std::nothrow) Name();                                                                        \
        return finishCreate(ease, ease != nullptr && ease->initWithAction(action));                                    \
    }                                                                                                                  \
    Name* Name::clone() const                                                                                          \
    {                                                                                                                  \
        return _inner != nullptr ? create(_inner->clone()) : nullptr;                                                  \
    }                                                                                                                  \
    ActionEase* Name::reverse() const                                                                                  \
    {                                                                                                                  \
        return _inner != nullptr ? Reverse::create(reversedInner(_inner)) : nullptr;                                   \
    }                                                                                                                  \
    void Name::update(float t)                                                                                         \
    {                                                                                                                  \
        _inner->update(tweenfunc::Curve(t));                                                                           \
    }

// The exponential, sine, bounce and back eases swap in and out on reverse, and each in-out
// reverses to its own class; clone and reverse give null when the ease has no inner action.
ENGINE_DEFINE_EASE(EaseExponentialIn, expoEaseIn, EaseExponentialOut)
ENGINE_DEFINE_EASE(EaseExponentialOut, expoEaseOut, EaseExponentialIn)
ENGINE_DEFINE_EASE(EaseExponentialInOut, expoEaseInOut, EaseExponentialInOut)
ENGINE_DEFINE_EASE(EaseSineIn, sineEaseIn, EaseSineOut)
ENGINE_DEFINE_EASE(EaseSineOut, sineEaseOut, EaseSineIn)
ENGINE_DEFINE_EASE(EaseSineInOut, sineEaseInOut, EaseSineInOut)
ENGINE_DEFINE_EASE(EaseBounceIn, bounceEaseIn, EaseBounceOut)
ENGINE_DEFINE_EASE(EaseBounceOut, bounceEaseOut, EaseBounceIn)
ENGINE_DEFINE_EASE(EaseBounceInOut, bounceEaseInOut, EaseBounceInOut)
ENGINE_DEFINE_EASE(EaseBackIn, backEaseIn, EaseBackOut)
ENGINE_DEFINE_EASE(EaseBackOut, backEaseOut, EaseBackIn)
ENGINE_DEFINE_EASE(EaseBackInOut, backEaseInOut, EaseBackInOut)
// The polynomial and circle eases reverse to their own class: an in stays an in.
ENGINE_DEFINE_EASE(EaseQuadraticActionIn, quadraticIn, EaseQuadraticActionIn)
ENGINE_DEFINE_EASE(EaseQuadraticActionOut, quadraticOut, EaseQuadraticActionOut)
ENGINE_DEFINE_EASE(EaseQuadraticActionInOut, quadraticInOut, EaseQuadraticActionInOut)
ENGINE_DEFINE_EASE(EaseQuarticActionIn, quartEaseIn, EaseQuarticActionIn)
ENGINE_DEFINE_EASE(EaseQuarticActionOut, quartEaseOut, EaseQuarticActionOut)
ENGINE_DEFINE_EASE(EaseQuarticActionInOut, quartEaseInOut, EaseQuarticActionInOut)
ENGINE_DEFINE_EASE(EaseQuinticActionIn, quintEaseIn, EaseQuinticActionIn)
ENGINE_DEFINE_EASE(EaseQuinticActionOut, quintEaseOut, EaseQuinticActionOut)
ENGINE_DEFINE_EASE(EaseQuinticActionInOut, quintEaseInOut, EaseQuinticActionInOut)
ENGINE_DEFINE_EASE(EaseCircleActionIn, circEaseIn, EaseCircleActionIn)
ENGINE_DEFINE_EASE(EaseCircleActionOut, circEaseOut, EaseCircleActionOut)
ENGINE_DEFINE_EASE(EaseCircleActionInOut, circEaseInOut, EaseCircleActionInOut)
ENGINE_DEFINE_EASE(EaseCubicActionIn, cubicEaseIn, EaseCubicActionIn)
ENGINE_DEFINE_EASE(EaseCubicActionOut, cubicEaseOut, EaseCubicActionOut)
ENGINE_DEFINE_EASE(EaseCubicActionInOut, cubicEaseInOut, EaseCubicActionInOut)

#undef ENGINE_DEFINE_EASE

// ----- rate eases -----

#define ENGINE_DEFINE_RATE_EASE(Name, Curve)                                                                           \
    Name* Name::create(ActionInterval* action, float rate)                                                             \
    {                                                                                                                  \
        auto* ease = new (std::nothrow) Name();                                                                        \
        return finishCreate(ease, ease != nullptr && ease->initWithAction(action, rate));                              \
    }                                                                                                                  \
    Name* Name::clone() const                                                                                          \
    {                                                                                                                  \
        return _inner != nullptr ? create(_inner->clone(), _rate) : nullptr;                                           \
    }                                                                                                                  \
    Name* Name::reverse() const                                                                                        \
    {                                                                                                                  \
        return _inner != nullptr ? create(reversedInner(_inner), 1.0f / _rate) : nullptr;                              \
    }                                                                                                                  \
    void Name::update(float t)                                                                                         \
    {                                                                                                                  \
        _inner->update(tweenfunc::Curve(t, _rate));                                                                    \
    }

ENGINE_DEFINE_RATE_EASE(EaseIn, easeIn)
ENGINE_DEFINE_RATE_EASE(EaseOut, easeOut)
ENGINE_DEFINE_RATE_EASE(EaseInOut, easeInOut)

#undef ENGINE_DEFINE_RATE_EASE

// ----- elastic eases -----

#define ENGINE_DEFINE_ELASTIC_EASE(Name, Reverse)                                                                      \
    Name* Name::create(ActionInterval* action, float period)                                                           \
    {                                                                                                                  \
        auto* ease = new (std::nothrow) Name();                                                                        \
        return finishCreate(ease, ease != nullptr && ease->initWithAction(action, period));                            \
    }                                                                                                                  \
    Name* Name::clone() const                                                                                          \
    {                                                                                                                  \
        return _inner != nullptr ? create(_inner->clone(), _period) : nullptr;                                         \
    }                                                                                                                  \
    EaseElastic* Name::reverse() const                                                                                 \
    {                                                                                                                  \
        return _inner != nullptr ? Reverse::create(reversedInner(_inner), _period) : nullptr;                          \
    }

ENGINE_DEFINE_ELASTIC_EASE(EaseElasticIn, EaseElasticOut)
ENGINE_DEFINE_ELASTIC_EASE(EaseElasticOut, EaseElasticIn)
ENGINE_DEFINE_ELASTIC_EASE(EaseElasticInOut, EaseElasticInOut)

#undef ENGINE_DEFINE_ELASTIC_EASE

void EaseElasticIn::update(float t)
{
    // A period of 0 becomes 0.3 before it reaches the curve; any other period goes through as
    // given.
    _inner->update(tweenfunc::elasticEaseIn(t, usablePeriod(_period)));
}

void EaseElasticOut::update(float t)
{
    _inner->update(tweenfunc::elasticEaseOut(t, usablePeriod(_period)));
}

void EaseElasticInOut::update(float t)
{
    _inner->update(tweenfunc::elasticEaseInOut(t, _period));
}

// ----- EaseBezierAction -----

EaseBezierAction* EaseBezierAction::create(ActionInterval* action)
{
    // create sets no control values; they come only from setBezierParameters.
    auto* ease = new (std::nothrow) EaseBezierAction();
    return finishCreate(ease, ease != nullptr && ease->initWithAction(action));
}

EaseBezierAction* EaseBezierAction::clone() const
{
    if (_inner == nullptr) {
        return nullptr;
    }
    // The copy gets the same four control values after it is created, since create takes none.
    EaseBezierAction* copy = create(_inner->clone());
    if (copy != nullptr) {
        copy->setBezierParameters(_p0, _p1, _p2, _p3);
    }
    return copy;
}

EaseBezierAction* EaseBezierAction::reverse() const
{
    if (_inner == nullptr) {
        return nullptr;
    }
    EaseBezierAction* reversed = create(reversedInner(_inner));
    if (reversed != nullptr) {
        // The control values run end for end: (0, 0.2, 0.9, 1) becomes (1, 0.9, 0.2, 0).
        reversed->setBezierParameters(_p3, _p2, _p1, _p0);
    }
    return reversed;
}

void EaseBezierAction::update(float t)
{
    // The four control values and t go to tweenfunc::bezieratFunction, and its result becomes the
    // inner action's progress.
    _inner->update(tweenfunc::bezieratFunction(_p0, _p1, _p2, _p3, t));
}

void EaseBezierAction::setBezierParameters(float p0, float p1, float p2, float p3)
{
    // The values are only stored; they take effect at the next update.
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

} // namespace engine
