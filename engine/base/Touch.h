// One touch point (here the left mouse button) with its first, previous and current positions in view coordinates.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Vec2.h"

namespace engine {

class Touch : public Ref
{
public:
    Touch();
    ~Touch() override;

    // The slot number, 0 to 14.
    int getID() const { return _id; }
    // The short form sets both forces to 0. The first call also makes it the start and the previous position.
    void setTouchInfo(int id, float x, float y);
    void setTouchInfo(int id, float x, float y, float force, float maxForce);

    // View coordinates: design points, origin at the top left, y down.
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }
    // The same positions converted to GL coordinates by the director.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;
    float getCurrentForce() const { return _curForce; }
    float getMaxForce() const { return _maxForce; }

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
    float _curForce = 0.0f;
    float _maxForce = 0.0f;
};

} // namespace engine
