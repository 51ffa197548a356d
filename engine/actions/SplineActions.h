// Interval actions that move a node along a cardinal spline through a list of control points: to points in the
// parent's space, or by points relative to where the node stands at start. Like the moves, they stack with whatever
// else moves the node.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Vec2.h"

namespace engine {

class PointArray;

class CardinalSplineTo : public ActionInterval
{
public:
    // The points are shared, not copied: changing them while the action runs changes the path. Null, with a log
    // line, without points.
    static CardinalSplineTo* create(float duration, PointArray* points, float tension);
    bool initWithDuration(float duration, PointArray* points, float tension);

    ~CardinalSplineTo() override;

    CardinalSplineTo* clone() const override;
    // The same spline over the points in the opposite order.
    CardinalSplineTo* reverse() const override;
    void startWithTarget(Node* target) override;
    // Leaves the node where it is while the list holds fewer than two points.
    void update(float t) override;

    virtual void updatePosition(const Vec2& newPosition);

protected:
    CardinalSplineTo() = default;

    PointArray* _points = nullptr;
    float _deltaT = 0.0f;
    float _tension = 0.0f;
    // Where this action last put the node, and everything that moved it since the start besides this action.
    Vec2 _previousPosition;
    Vec2 _accumulatedDiff;
};

class CardinalSplineBy : public CardinalSplineTo
{
public:
    static CardinalSplineBy* create(float duration, PointArray* points, float tension);

    CardinalSplineBy* clone() const override;
    // Retraces the path backwards from where this action ends.
    CardinalSplineBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void updatePosition(const Vec2& newPosition) override;

protected:
    CardinalSplineBy() = default;

    Vec2 _startPosition;
};

// A cardinal spline of tension 0.5.
class CatmullRomTo : public CardinalSplineTo
{
public:
    static CatmullRomTo* create(float duration, PointArray* points);
    bool initWithDuration(float duration, PointArray* points);

    CatmullRomTo* clone() const override;
    CatmullRomTo* reverse() const override;

protected:
    CatmullRomTo() = default;
};

class CatmullRomBy : public CardinalSplineBy
{
public:
    static CatmullRomBy* create(float duration, PointArray* points);
    bool initWithDuration(float duration, PointArray* points);

    CatmullRomBy* clone() const override;
    CatmullRomBy* reverse() const override;

protected:
    CatmullRomBy() = default;
};

} // namespace engine
