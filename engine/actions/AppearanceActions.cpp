/*
 * Implements interval actions that move a node's scale, visibility, opacity or colour over the
 * action's duration. Each create allocates without throwing and hands the object and the outcome
 * of its init to finishCreate. startWithTarget reads the node's current value and update(t) moves
 * linearly from it to the end value, so startWithTarget must run before update. clone rebuilds an
 * action from its stored parameters and reverse builds the opposite one. A FadeIn or FadeOut made
 * by reverse holds a counted reference to the fade it came from and reads that fade's start
 * opacity at its own start.
 */
#include "engine/actions/AppearanceActions.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

namespace {

// A computed channel truncated toward zero, then cut to its low byte, so values past either end wrap around.
uint8_t lowByteOfTruncated(float value)
{
    // The comparison is false for NaN and for any magnitude an int32_t cannot hold, so both return
    // 0 instead of reaching a cast with an undefined result.
    if (!(std::fabs(value) < 2147483648.0f)) {
        // Not a number, or beyond any integer: nothing sensible to wrap.
        return 0;
    }
    // Conversion to an unsigned byte keeps the value modulo 256: 300.7 truncates to 300 and gives
    // 44, and -10.0 gives 246.
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

} // namespace

// ----- ScaleTo, ScaleBy -----

ScaleTo* ScaleTo::create(float duration, float s)
{
    auto* action = new (std::nothrow) ScaleTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, s));
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy)
{
    auto* action = new (std::nothrow) ScaleTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, sx, sy));
}

ScaleTo* ScaleTo::create(float duration, float sx, float sy, float sz)
{
    auto* action = new (std::nothrow) ScaleTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, sx, sy, sz));
}

bool ScaleTo::initWithDuration(float duration, float s)
{
    // A single factor also sets z, while the two-factor form leaves z at 1.
    return initWithDuration(duration, s, s, s);
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy)
{
    return initWithDuration(duration, sx, sy, 1.0f);
}

bool ScaleTo::initWithDuration(float duration, float sx, float sy, float sz)
{
    // The base result is not checked, so this always reports success.
    ActionInterval::initWithDuration(duration);
    _endScaleX = sx;
    _endScaleY = sy;
    _endScaleZ = sz;
    return true;
}

ScaleTo* ScaleTo::clone() const
{
    return create(_duration, _endScaleX, _endScaleY, _endScaleZ);
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target == nullptr) {
        return;
    }
    // Read at start, so the same action run on another node moves from that node's scale.
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    // Linear: start 1, end 3 and t 0.25 give 1 + 2 × 0.25 = 1.5.
    _target->setScaleX(_startScaleX + _deltaX * t);
    _target->setScaleY(_startScaleY + _deltaY * t);
    _target->setScaleZ(_startScaleZ + _deltaZ * t);
}

ScaleBy* ScaleBy::create(float duration, float s)
{
    auto* action = new (std::nothrow) ScaleBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, s));
}

ScaleBy* ScaleBy::create(float duration, float sx, float sy)
{
    auto* action = new (std::nothrow) ScaleBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, sx, sy));
}

ScaleBy* ScaleBy::create(float duration, float sx, float sy, float sz)
{
    auto* action = new (std::nothrow) ScaleBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, sx, sy, sz));
}

ScaleBy* ScaleBy::clone() const
{
    // A ScaleBy keeps its factors in the end fields, so passing them rebuilds the same factors.
    return create(_duration, _endScaleX, _endScaleY, _endScaleZ);
}

ScaleBy* ScaleBy::reverse() const
{
    // Dividing undoes the factor: a factor of 2 reverses with 0.5.
    return create(_duration, 1.0f / _endScaleX, 1.0f / _endScaleY, 1.0f / _endScaleZ);
}

void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    if (target == nullptr) {
        return;
    }
    // Overwrites the deltas ScaleTo took as absolute ends: start 2 and factor 1.5 give delta 2 ×
    // 1.5 - 2 = 1, ending at 3.
    _deltaX = _startScaleX * _endScaleX - _startScaleX;
    _deltaY = _startScaleY * _endScaleY - _startScaleY;
    _deltaZ = _startScaleZ * _endScaleZ - _startScaleZ;
}

// ----- Blink -----

Blink* Blink::create(float duration, int blinks)
{
    auto* action = new (std::nothrow) Blink();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, blinks));
}

bool Blink::initWithDuration(float duration, int blinks)
{
    if (blinks < 0) {
        log("Blink::initWithDuration error:blinks should be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _times = blinks;
    return true;
}

Blink* Blink::clone() const
{
    return create(_duration, _times);
}

Blink* Blink::reverse() const
{
    // A blink is the same forward and back, so the reverse is an equal blink.
    return create(_duration, _times);
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        _originalState = target->isVisible();
    }
}

void Blink::stop()
{
    // Restored before the base stop runs, while this class still reads the node through _target.
    if (_target != nullptr) {
        _target->setVisible(_originalState);
    }
    ActionInterval::stop();
}

void Blink::update(float t)
{
    // Once done, update no longer touches visibility; stop puts the start visibility back.
    if (_target == nullptr || isDone()) {
        return;
    }
    // Each blink is one slice of t: with 4 blinks the slice is 0.25, so t 0.3 leaves 0.05 (below
    // 0.125, hidden) and t 0.45 leaves 0.2 (visible).
    const float slice = 1.0f / static_cast<float>(_times);
    const float m = std::fmod(t, slice);
    _target->setVisible(m > slice * 0.5f);
}

// ----- FadeTo, FadeIn, FadeOut -----

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    auto* action = new (std::nothrow) FadeTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, opacity));
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity)
{
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const
{
    return create(_duration, _toOpacity);
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        _fromOpacity = target->getOpacity();
        // Lets a linked fade tell a read start opacity from the untouched default of 0.
        _startOpacityRead = true;
    }
}

void FadeTo::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    // Taken as int so a fade downward is negative: from 200 to 50 at t 0.5 gives 200 - 75 = 125.
    const int difference = static_cast<int>(_toOpacity) - static_cast<int>(_fromOpacity);
    const float value = static_cast<float>(_fromOpacity) + static_cast<float>(difference) * t;
    _target->setOpacity(lowByteOfTruncated(value));
}

uint8_t FadeTo::linkedOpacity(const FadeTo* link, uint8_t fallback)
{
    return link != nullptr && link->hasStartOpacity() ? link->getStartOpacity() : fallback;
}

FadeIn* FadeIn::create(float duration)
{
    auto* action = new (std::nothrow) FadeIn();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, 255));
}

FadeIn::~FadeIn()
{
    // Drops the reference taken by setReverseAction.
    setReverseAction(nullptr);
}

FadeIn* FadeIn::clone() const
{
    return create(_duration);
}

FadeTo* FadeIn::reverse() const
{
    FadeOut* action = FadeOut::create(_duration);
    if (action != nullptr) {
        // The cast is needed because reverse is const but retaining changes the count; the new
        // fade then returns to this fade's start opacity, so a FadeIn begun at 100 reverses back
        // to 100 rather than to 0.
        action->setReverseAction(const_cast<FadeIn*>(this));
    }
    return action;
}

void FadeIn::setReverseAction(FadeTo* action)
{
    // Retaining the new link before releasing the old keeps it alive even when the old link held
    // its only other reference.
    if (action == _reverseAction) {
        return;
    }
    if (action != nullptr) {
        action->retain();
    }
    if (_reverseAction != nullptr) {
        _reverseAction->release();
    }
    _reverseAction = action;
}

void FadeIn::startWithTarget(Node* target)
{
    // Chosen at each start, before the base reads the node, so the end changes once the linked
    // fade has run.
    _toOpacity = linkedOpacity(_reverseAction, 255);
    FadeTo::startWithTarget(target);
}

FadeOut* FadeOut::create(float duration)
{
    auto* action = new (std::nothrow) FadeOut();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, 0));
}

FadeOut::~FadeOut()
{
    setReverseAction(nullptr);
}

FadeOut* FadeOut::clone() const
{
    return create(_duration);
}

FadeTo* FadeOut::reverse() const
{
    FadeIn* action = FadeIn::create(_duration);
    if (action != nullptr) {
        action->setReverseAction(const_cast<FadeOut*>(this));
    }
    return action;
}

void FadeOut::setReverseAction(FadeTo* action)
{
    if (action == _reverseAction) {
        return;
    }
    if (action != nullptr) {
        action->retain();
    }
    if (_reverseAction != nullptr) {
        _reverseAction->release();
    }
    _reverseAction = action;
}

void FadeOut::startWithTarget(Node* target)
{
    // Same as FadeIn, with full transparency as the end when the link has not started.
    _toOpacity = linkedOpacity(_reverseAction, 0);
    FadeTo::startWithTarget(target);
}

// ----- TintTo, TintBy -----

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    auto* action = new (std::nothrow) TintTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, red, green, blue));
}

TintTo* TintTo::create(float duration, const Color3B& color)
{
    return create(duration, color.r, color.g, color.b);
}

bool TintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    ActionInterval::initWithDuration(duration);
    _to = Color3B(red, green, blue);
    return true;
}

TintTo* TintTo::clone() const
{
    return create(_duration, _to.r, _to.g, _to.b);
}

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        // Read at start, so the tint moves from the node's colour at that moment.
        _from = target->getColor();
    }
}

void TintTo::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    // The subtraction is done in int, so a falling channel goes below its start: from 200 to 100
    // at t 0.5 gives 150; t between 0 and 1 stays within 0..255.
    auto channel = [t](uint8_t from, uint8_t to) {
        return lowByteOfTruncated(static_cast<float>(from) + static_cast<float>(to - from) * t);
    };
    _target->setColor(Color3B(channel(_from.r, _to.r), channel(_from.g, _to.g), channel(_from.b, _to.b)));
}

TintBy* TintBy::create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    auto* action = new (std::nothrow) TintBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, deltaRed, deltaGreen, deltaBlue));
}

bool TintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    ActionInterval::initWithDuration(duration);
    _deltaR = deltaRed;
    _deltaG = deltaGreen;
    _deltaB = deltaBlue;
    return true;
}

TintBy* TintBy::clone() const
{
    return create(_duration, _deltaR, _deltaG, _deltaB);
}

TintBy* TintBy::reverse() const
{
    // Negated deltas go back by the same amounts, and a channel that wrapped forward wraps back by
    // the same step.
    return create(_duration, static_cast<int16_t>(-_deltaR), static_cast<int16_t>(-_deltaG),
                  static_cast<int16_t>(-_deltaB));
}

void TintBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        const Color3B& color = target->getColor();
        // Stored as signed 16-bit so adding a negative delta does not wrap before the float step.
        _fromR = color.r;
        _fromG = color.g;
        _fromB = color.b;
    }
}

void TintBy::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    auto channel = [t](int16_t from, int16_t delta) {
        // A channel can leave 0..255 and wrap: start 250, delta 10 and t 1 give 260, shown as 4.
        return lowByteOfTruncated(static_cast<float>(from) + static_cast<float>(delta) * t);
    };
    _target->setColor(Color3B(channel(_fromR, _deltaR), channel(_fromG, _deltaG), channel(_fromB, _deltaB)));
}

// ----- DelayTime -----

DelayTime* DelayTime::create(float duration)
{
    auto* action = new (std::nothrow) DelayTime();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration));
}

DelayTime* DelayTime::clone() const
{
    return create(_duration);
}

DelayTime* DelayTime::reverse() const
{
    // Waiting is its own reverse.
    return create(_duration);
}

} // namespace engine
