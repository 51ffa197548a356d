/*
 * Implements interval actions that change a node's position, rotation, skew or content size in
 * step with the progress t passed to update. Each action has a create factory that allocates with
 * nothrow and passes the object, with whether its init succeeded, to finishCreate; clone and
 * reverse build new actions through create. startWithTarget records the node's starting state. The
 * To variants then turn their absolute goal into a relative delta so that they can reuse the By
 * variant's update. Moves, jumps and curves also remember where they last put the node, so that
 * moves made by other code carry forward.
 */
#include "engine/actions/MovementActions.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/util/TweenFunction.h"

#include <cmath>

namespace engine {

namespace {

// Brings an angle difference into -180..180 (a difference of exactly ±180 keeps its sign).
float shortestTurn(float difference)
{
    // Only one correction is applied in each direction. For example, 270 becomes -90 and -200
    // becomes 160.
    if (difference > 180.0f) {
        difference -= 360.0f;
    }
    if (difference < -180.0f) {
        difference += 360.0f;
    }
    return difference;
}

// The remainder keeps the sign of the angle.
float reduceAngle(float angle, float period)
{
    // The result lies strictly between -period and period. With a period of 360, 450 becomes 90
    // and -450 becomes -90.
    return angle > 0.0f ? std::fmod(angle, period) : std::fmod(angle, -period);
}

} // namespace

// ----- MoveBy, MoveTo -----

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    // The 2D overload puts the delta at z = 0, so the move leaves depth unchanged.
    return create(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

MoveBy* MoveBy::create(float duration, const Vec3& deltaPosition)
{
    auto* action = new (std::nothrow) MoveBy();
    // init is called only on a non-null object, and finishCreate gets false if either the
    // allocation or the init failed.
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, deltaPosition));
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition)
{
    return initWithDuration(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

bool MoveBy::initWithDuration(float duration, const Vec3& deltaPosition)
{
    // Always succeeds, because nothing in the delta is checked.
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const
{
    return create(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const
{
    // Negating the whole delta, including z, gives a move that undoes this one over the same
    // duration.
    return create(_duration, -_positionDelta);
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        // Start and previous both begin at the node's current spot, so the first update sees no
        // outside motion.
        _previousPosition = _startPosition = target->getPosition3D();
    }
}

void MoveBy::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    const Vec3 current = _target->getPosition3D();
    // Any change since this action's last write came from elsewhere, and it is added to the start
    // so that the two motions add up. For example: start (0,0), delta (100,0), and at t = 0.5 the
    // node is at (50,0). If another action then moves it to (60,0), the start becomes (10,0) and t
    // = 1 ends at (110,0).
    _startPosition = _startPosition + (current - _previousPosition);
    // At t = 1 the node stands exactly one delta past the shifted start.
    const Vec3 position = _startPosition + _positionDelta * t;
    _target->setPosition3D(position);
    // Saved so that the next frame can tell this action's own move apart from other moves.
    _previousPosition = position;
}

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    return create(duration, Vec3(position.x, position.y, 0.0f));
}

MoveTo* MoveTo::create(float duration, const Vec3& position)
{
    auto* action = new (std::nothrow) MoveTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, position));
}

bool MoveTo::initWithDuration(float duration, const Vec2& position)
{
    return initWithDuration(duration, Vec3(position.x, position.y, 0.0f));
}

bool MoveTo::initWithDuration(float duration, const Vec3& position)
{
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const
{
    return create(_duration, _endPosition);
}

void MoveTo::startWithTarget(Node* target)
{
    // MoveBy's start must run first, because it stores the start positions that the inherited
    // update relies on. The delta is then taken from the same position. For example, a node at
    // (30,40) with goal (100,40) gives a delta of (70,0).
    MoveBy::startWithTarget(target);
    if (target != nullptr) {
        _positionDelta = _endPosition - target->getPosition3D();
    }
}

// ----- JumpBy, JumpTo -----

JumpBy* JumpBy::create(float duration, const Vec2& position, float height, int jumps)
{
    auto* action = new (std::nothrow) JumpBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, position, height, jumps));
}

bool JumpBy::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    // A negative count is refused before any field changes. Zero is allowed and gives a plain
    // slide with no hops.
    if (jumps < 0) {
        log("JumpBy::initWithDuration error: Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _delta = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpBy* JumpBy::clone() const
{
    return create(_duration, _delta, _height, _jumps);
}

JumpBy* JumpBy::reverse() const
{
    // Height and hop count stay the same and only the ground displacement flips, so the hops still
    // rise upward.
    return create(_duration, -_delta, _height, _jumps);
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        // Jumps work in 2D only, so z is never touched.
        _previousPosition = _startPosition = target->getPosition();
    }
}

void JumpBy::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    // frac is the progress inside the current hop. With 2 jumps, t = 0.25 gives 0.5 and t = 0.5
    // gives 0 again.
    const float frac = std::fmod(static_cast<float>(_jumps) * t, 1.0f);
    // The term 4·h·frac·(1−frac) is 0 at both ends of a hop and h at frac = 0.5, and the straight
    // climb delta.y·t is added on top. With h = 50 and 2 jumps, t = 0.25 adds 50 plus a quarter of
    // delta.y.
    const float y = (1.0f - frac) * (_height * 4.0f * frac) + _delta.y * t;
    const float x = _delta.x * t;
    const Vec2 current = _target->getPosition();
    // Same stacking as MoveBy: outside moves shift the base of the arc.
    _startPosition = _startPosition + (current - _previousPosition);
    const Vec2 position = _startPosition + Vec2(x, y);
    _target->setPosition(position);
    _previousPosition = position;
}

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps)
{
    auto* action = new (std::nothrow) JumpTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, position, height, jumps));
}

bool JumpTo::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    // JumpBy's init is not called here, so the check is repeated and the fields are set directly.
    if (jumps < 0) {
        log("JumpTo::initWithDuration error:Number of jumps must be >= 0");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpTo* JumpTo::clone() const
{
    return create(_duration, _endPosition, _height, _jumps);
}

void JumpTo::startWithTarget(Node* target)
{
    JumpBy::startWithTarget(target);
    if (target != nullptr) {
        // Uses the start that JumpBy's start has just stored, turning the absolute goal into the
        // delta that JumpBy's update expects.
        _delta = _endPosition - _startPosition;
    }
}

// ----- BezierBy, BezierTo -----

BezierBy* BezierBy::create(float duration, const BezierConfig& config)
{
    auto* action = new (std::nothrow) BezierBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, config));
}

bool BezierBy::initWithDuration(float duration, const BezierConfig& config)
{
    ActionInterval::initWithDuration(duration);
    _config = config;
    return true;
}

BezierBy* BezierBy::clone() const
{
    return create(_duration, _config);
}

BezierBy* BezierBy::reverse() const
{
    BezierConfig reversed;
    reversed.endPosition = -_config.endPosition;
    // The reversed curve starts at the old end, so each point is shifted by minus the old end and
    // the two control points swap. For example, end (100,0), c1 (0,50), c2 (100,50) become end
    // (-100,0), c1 (0,50), c2 (-100,50).
    reversed.controlPoint_1 = _config.controlPoint_2 + (-_config.endPosition);
    reversed.controlPoint_2 = _config.controlPoint_1 + (-_config.endPosition);
    return create(_duration, reversed);
}

void BezierBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        _previousPosition = _startPosition = target->getPosition();
    }
}

void BezierBy::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    // Each axis is evaluated with a start value of 0, so x and y are offsets from _startPosition
    // rather than positions.
    const float x = tweenfunc::bezieratFunction(0.0f, _config.controlPoint_1.x, _config.controlPoint_2.x,
                                                _config.endPosition.x, t);
    const float y = tweenfunc::bezieratFunction(0.0f, _config.controlPoint_1.y, _config.controlPoint_2.y,
                                                _config.endPosition.y, t);
    const Vec2 current = _target->getPosition();
    // As in MoveBy, outside moves carry the whole curve along.
    _startPosition = _startPosition + (current - _previousPosition);
    const Vec2 position = _startPosition + Vec2(x, y);
    _target->setPosition(position);
    _previousPosition = position;
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config)
{
    auto* action = new (std::nothrow) BezierTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, config));
}

bool BezierTo::initWithDuration(float duration, const BezierConfig& config)
{
    ActionInterval::initWithDuration(duration);
    _toConfig = config;
    return true;
}

BezierTo* BezierTo::clone() const
{
    return create(_duration, _toConfig);
}

void BezierTo::startWithTarget(Node* target)
{
    BezierBy::startWithTarget(target);
    if (target != nullptr) {
        // Subtracting the start turns the absolute points into the relative ones that BezierBy's
        // update reads. Until the action starts, _config keeps its default values.
        _config.controlPoint_1 = _toConfig.controlPoint_1 - _startPosition;
        _config.controlPoint_2 = _toConfig.controlPoint_2 - _startPosition;
        _config.endPosition = _toConfig.endPosition - _startPosition;
    }
}

// ----- RotateTo, RotateBy -----

RotateTo* RotateTo::create(float duration, float dstAngle)
{
    // A single angle sets both axes alike, which lets update take the single setRotation path.
    return create(duration, dstAngle, dstAngle);
}

RotateTo* RotateTo::create(float duration, float dstAngleX, float dstAngleY)
{
    auto* action = new (std::nothrow) RotateTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, dstAngleX, dstAngleY));
}

RotateTo* RotateTo::create(float duration, const Vec3& dstAngle3D)
{
    auto* action = new (std::nothrow) RotateTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, dstAngle3D));
}

bool RotateTo::initWithDuration(float duration, float dstAngleX, float dstAngleY)
{
    ActionInterval::initWithDuration(duration);
    _dstAngle.x = dstAngleX;
    _dstAngle.y = dstAngleY;
    return true;
}

bool RotateTo::initWithDuration(float duration, const Vec3& dstAngle3D)
{
    ActionInterval::initWithDuration(duration);
    _dstAngle = dstAngle3D;
    // Only this overload sets _is3D. The two-angle overload leaves it false, so clone picks the
    // matching create.
    _is3D = true;
    return true;
}

RotateTo* RotateTo::clone() const
{
    return _is3D ? create(_duration, _dstAngle) : create(_duration, _dstAngle.x, _dstAngle.y);
}

void RotateTo::calculateAngles(float& startAngle, float& diffAngle, float dstAngle)
{
    // The start is reduced below a full turn before the difference is taken, so the turn goes the
    // short way. For example, start 350 and goal 10 give 10 − 350 = −340, which is corrected to
    // 20.
    startAngle = reduceAngle(startAngle, 360.0f);
    diffAngle = shortestTurn(dstAngle - startAngle);
}

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target == nullptr) {
        return;
    }
    if (_is3D) {
        // In 3D, all three axes come from getRotation3D. In 2D only x and y are read, and z keeps
        // what it held before.
        _startAngle = target->getRotation3D();
    } else {
        _startAngle.x = target->getRotationSkewX();
        _startAngle.y = target->getRotationSkewY();
    }
    calculateAngles(_startAngle.x, _diffAngle.x, _dstAngle.x);
    calculateAngles(_startAngle.y, _diffAngle.y, _dstAngle.y);
    // z is processed even in 2D, but update reads it only in 3D.
    calculateAngles(_startAngle.z, _diffAngle.z, _dstAngle.z);
}

void RotateTo::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    if (_is3D) {
        _target->setRotation3D(Vec3(_startAngle.x + _diffAngle.x * t, _startAngle.y + _diffAngle.y * t,
                                    _startAngle.z + _diffAngle.z * t));
    } else if (_startAngle.x == _startAngle.y && _diffAngle.x == _diffAngle.y) {
        // When both skew axes match, a single rotation call is made. Otherwise each skew axis is
        // set on its own.
        _target->setRotation(_startAngle.x + _diffAngle.x * t);
    } else {
        _target->setRotationSkewX(_startAngle.x + _diffAngle.x * t);
        _target->setRotationSkewY(_startAngle.y + _diffAngle.y * t);
    }
}

RotateBy* RotateBy::create(float duration, float deltaAngle)
{
    return create(duration, deltaAngle, deltaAngle);
}

RotateBy* RotateBy::create(float duration, float deltaAngleZ_X, float deltaAngleZ_Y)
{
    auto* action = new (std::nothrow) RotateBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, deltaAngleZ_X, deltaAngleZ_Y));
}

RotateBy* RotateBy::create(float duration, const Vec3& deltaAngle3D)
{
    auto* action = new (std::nothrow) RotateBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, deltaAngle3D));
}

bool RotateBy::initWithDuration(float duration, float deltaAngleZ_X, float deltaAngleZ_Y)
{
    ActionInterval::initWithDuration(duration);
    _deltaAngle.x = deltaAngleZ_X;
    _deltaAngle.y = deltaAngleZ_Y;
    return true;
}

bool RotateBy::initWithDuration(float duration, const Vec3& deltaAngle3D)
{
    ActionInterval::initWithDuration(duration);
    _deltaAngle = deltaAngle3D;
    _is3D = true;
    return true;
}

RotateBy* RotateBy::clone() const
{
    return _is3D ? create(_duration, _deltaAngle) : create(_duration, _deltaAngle.x, _deltaAngle.y);
}

RotateBy* RotateBy::reverse() const
{
    // Each axis is negated. The 2D form keeps its two-angle shape, so the reverse stays in the
    // same mode as the original.
    return _is3D ? create(_duration, -_deltaAngle) : create(_duration, -_deltaAngle.x, -_deltaAngle.y);
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target == nullptr) {
        return;
    }
    if (_is3D) {
        _startAngle = target->getRotation3D();
    } else {
        _startAngle.x = target->getRotationSkewX();
        _startAngle.y = target->getRotationSkewY();
    }
}

void RotateBy::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    if (_is3D) {
        // Unlike RotateTo, the start is not reduced and the delta is used as given, so a delta of
        // 720 turns twice.
        _target->setRotation3D(_startAngle + _deltaAngle * t);
    } else if (_startAngle.x == _startAngle.y && _deltaAngle.x == _deltaAngle.y) {
        _target->setRotation(_startAngle.x + _deltaAngle.x * t);
    } else {
        _target->setRotationSkewX(_startAngle.x + _deltaAngle.x * t);
        _target->setRotationSkewY(_startAngle.y + _deltaAngle.y * t);
    }
}

// ----- SkewTo, SkewBy -----

SkewTo* SkewTo::create(float duration, float sx, float sy)
{
    auto* action = new (std::nothrow) SkewTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, sx, sy));
}

bool SkewTo::initWithDuration(float duration, float sx, float sy)
{
    ActionInterval::initWithDuration(duration);
    _endSkewX = sx;
    _endSkewY = sy;
    return true;
}

SkewTo* SkewTo::clone() const
{
    return create(_duration, _endSkewX, _endSkewY);
}

void SkewTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target == nullptr) {
        return;
    }
    // Skew X is reduced by half a turn, skew Y by a whole one.
    _startSkewX = reduceAngle(target->getSkewX(), 180.0f);
    // The skew goes the short way. For example, start 10 and goal 300 give 290, which is corrected
    // to −70.
    _deltaX = shortestTurn(_endSkewX - _startSkewX);
    _startSkewY = reduceAngle(target->getSkewY(), 360.0f);
    _deltaY = shortestTurn(_endSkewY - _startSkewY);
}

void SkewTo::update(float t)
{
    if (_target == nullptr) {
        return;
    }
    _target->setSkewX(_startSkewX + _deltaX * t);
    _target->setSkewY(_startSkewY + _deltaY * t);
}

SkewBy* SkewBy::create(float duration, float deltaSkewX, float deltaSkewY)
{
    auto* action = new (std::nothrow) SkewBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, deltaSkewX, deltaSkewY));
}

bool SkewBy::initWithDuration(float duration, float deltaSkewX, float deltaSkewY)
{
    // SkewTo's init stores the deltas as end skews, but only as placeholders that start
    // overwrites.
    SkewTo::initWithDuration(duration, deltaSkewX, deltaSkewY);
    // The requested deltas are kept separately because SkewTo's start replaces _deltaX and
    // _deltaY.
    _skewX = deltaSkewX;
    _skewY = deltaSkewY;
    return true;
}

SkewBy* SkewBy::clone() const
{
    return create(_duration, _skewX, _skewY);
}

SkewBy* SkewBy::reverse() const
{
    return create(_duration, -_skewX, -_skewY);
}

void SkewBy::startWithTarget(Node* target)
{
    SkewTo::startWithTarget(target);
    if (target == nullptr) {
        return;
    }
    // Overwrites the shortened difference that SkewTo computed, so a delta of 270 stays 270
    // instead of becoming −90. The end is then start plus delta.
    _deltaX = _skewX;
    _deltaY = _skewY;
    _endSkewX = _startSkewX + _deltaX;
    _endSkewY = _startSkewY + _deltaY;
}

// ----- ResizeTo, ResizeBy -----

ResizeTo* ResizeTo::create(float duration, const Size& finalSize)
{
    auto* action = new (std::nothrow) ResizeTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, finalSize));
}

bool ResizeTo::initWithDuration(float duration, const Size& finalSize)
{
    ActionInterval::initWithDuration(duration);
    _finalSize = finalSize;
    return true;
}

ResizeTo* ResizeTo::clone() const
{
    return create(_duration, _finalSize);
}

void ResizeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        _initialSize = target->getContentSize();
        // The delta is fixed at start. Unlike the moves, resizing does not stack, so other size
        // changes are overwritten on the next update.
        _sizeDelta = _finalSize - _initialSize;
    }
}

void ResizeTo::update(float t)
{
    if (_target != nullptr) {
        _target->setContentSize(_initialSize + _sizeDelta * t);
    }
}

ResizeBy* ResizeBy::create(float duration, const Size& deltaSize)
{
    auto* action = new (std::nothrow) ResizeBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, deltaSize));
}

bool ResizeBy::initWithDuration(float duration, const Size& deltaSize)
{
    ActionInterval::initWithDuration(duration);
    _sizeDelta = deltaSize;
    return true;
}

ResizeBy* ResizeBy::clone() const
{
    return create(_duration, _sizeDelta);
}

ResizeBy* ResizeBy::reverse() const
{
    // The reverse size is built from the negated width and height.
    return create(_duration, Size(-_sizeDelta.width, -_sizeDelta.height));
}

void ResizeBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target != nullptr) {
        // Only the start size is recorded, with no tracking of the previous size, so other size
        // changes during the action are overwritten.
        _startSize = target->getContentSize();
    }
}

void ResizeBy::update(float t)
{
    if (_target != nullptr) {
        _target->setContentSize(_startSize + _sizeDelta * t);
    }
}

} // namespace engine
