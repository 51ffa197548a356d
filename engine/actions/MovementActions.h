// Interval actions that move, turn, skew and resize a node. The moves, jumps and curves stack: each frame they take
// over what else moved the node since their last frame.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"
#include "engine/util/Vec3.h"

namespace engine {

// Moves by a fixed offset, in 3D when given a Vec3. The offset counts from wherever the node
// stands when the action starts.
class MoveBy : public ActionInterval
{
public:
    static MoveBy* create(float duration, const Vec2& deltaPosition);
    static MoveBy* create(float duration, const Vec3& deltaPosition);
    bool initWithDuration(float duration, const Vec2& deltaPosition);
    bool initWithDuration(float duration, const Vec3& deltaPosition);

    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    MoveBy() = default;

    // The offset reached at t = 1. MoveTo recomputes it on each start.
    Vec3 _positionDelta;
    // The base of the move, shifted each frame by whatever else moved the node.
    Vec3 _startPosition;
    // Where this action last put the node.
    Vec3 _previousPosition;
};

// Reuses MoveBy's update unchanged. Only the start differs, deriving the offset from the goal.
class MoveTo : public MoveBy
{
public:
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create(float duration, const Vec3& position);
    bool initWithDuration(float duration, const Vec2& position);
    bool initWithDuration(float duration, const Vec3& position);

    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;

    Vec3 _endPosition;
};

// Hops along a straight line: each hop rises to the height at its middle.
class JumpBy : public ActionInterval
{
public:
    // Null, with a log line, for a negative number of jumps.
    static JumpBy* create(float duration, const Vec2& position, float height, int jumps);
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    JumpBy() = default;

    Vec2 _startPosition;
    // Total ground displacement over all hops.
    Vec2 _delta;
    // Peak of each hop above the straight line.
    float _height = 0.0f;
    // Number of hops. Zero slides the node without lifting it.
    int _jumps = 0;
    Vec2 _previousPosition;
};

class JumpTo : public JumpBy
{
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    bool initWithDuration(float duration, const Vec2& position, float height, int jumps);

    JumpTo* clone() const override;
    JumpTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    JumpTo() = default;

    // Absolute goal, turned into _delta at start.
    Vec2 _endPosition;
};

// A cubic Bézier curve: end point and two control points.
struct BezierConfig
{
    Vec2 endPosition;
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
};

class BezierBy : public ActionInterval
{
public:
    // The points are relative to where the node stands at start.
    static BezierBy* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);

    BezierBy* clone() const override;
    BezierBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    BezierBy() = default;

    // Points relative to the start. BezierTo fills them at start from _toConfig.
    BezierConfig _config;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

class BezierTo : public BezierBy
{
public:
    // The points are in the parent's space.
    static BezierTo* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);

    BezierTo* clone() const override;
    BezierTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;

protected:
    BezierTo() = default;

    // Absolute points as given to create, kept so that clone and every restart derive _config from
    // them again.
    BezierConfig _toConfig;
};

// Turns to an angle the short way round.
class RotateTo : public ActionInterval
{
public:
    static RotateTo* create(float duration, float dstAngle);
    static RotateTo* create(float duration, float dstAngleX, float dstAngleY);
    static RotateTo* create(float duration, const Vec3& dstAngle3D);
    bool initWithDuration(float duration, float dstAngleX, float dstAngleY);
    bool initWithDuration(float duration, const Vec3& dstAngle3D);

    RotateTo* clone() const override;
    RotateTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateTo() = default;
    // Reduces startAngle in place and writes the short-way difference into diffAngle.
    void calculateAngles(float& startAngle, float& diffAngle, float dstAngle);

    // Chooses between setRotation3D and the skew-based 2D path in update, and which create clone
    // uses.
    bool _is3D = false;
    Vec3 _dstAngle;
    Vec3 _startAngle;
    // Signed short-way difference for each axis, filled at start.
    Vec3 _diffAngle;
};

class RotateBy : public ActionInterval
{
public:
    static RotateBy* create(float duration, float deltaAngle);
    static RotateBy* create(float duration, float deltaAngleZ_X, float deltaAngleZ_Y);
    static RotateBy* create(float duration, const Vec3& deltaAngle3D);
    bool initWithDuration(float duration, float deltaAngleZ_X, float deltaAngleZ_Y);
    bool initWithDuration(float duration, const Vec3& deltaAngle3D);

    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    RotateBy() = default;

    bool _is3D = false;
    Vec3 _deltaAngle;
    Vec3 _startAngle;
};

class SkewTo : public ActionInterval
{
public:
    static SkewTo* create(float duration, float sx, float sy);
    bool initWithDuration(float duration, float sx, float sy);

    SkewTo* clone() const override;
    SkewTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    SkewTo() = default;

    // Only SkewBy uses these, to keep its requested deltas.
    float _skewX = 0.0f, _skewY = 0.0f;
    float _startSkewX = 0.0f, _startSkewY = 0.0f;
    float _endSkewX = 0.0f, _endSkewY = 0.0f;
    // Change over the whole action: the short way for SkewTo, exactly as requested for SkewBy.
    float _deltaX = 0.0f, _deltaY = 0.0f;
};

// Reuses SkewTo's update and replaces only how the deltas are found.
class SkewBy : public SkewTo
{
public:
    static SkewBy* create(float duration, float deltaSkewX, float deltaSkewY);
    bool initWithDuration(float duration, float deltaSkewX, float deltaSkewY);

    SkewBy* clone() const override;
    SkewBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    SkewBy() = default;
};

class ResizeTo : public ActionInterval
{
public:
    static ResizeTo* create(float duration, const Size& finalSize);
    bool initWithDuration(float duration, const Size& finalSize);

    ResizeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ResizeTo() = default;

    Size _initialSize;
    Size _finalSize;
    // Final size minus initial size, computed at start.
    Size _sizeDelta;
};

class ResizeBy : public ActionInterval
{
public:
    static ResizeBy* create(float duration, const Size& deltaSize);
    bool initWithDuration(float duration, const Size& deltaSize);

    ResizeBy* clone() const override;
    ResizeBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ResizeBy() = default;

    Size _sizeDelta;
    // Size read at start. Unlike the moves, it is not adjusted for outside changes.
    Size _startSize;
};

} // namespace engine
