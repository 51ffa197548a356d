// The 2D collision shapes: the shared base keeps the engine's own area, mass and moment, the material and the collision
// data over one or more chipmunk shapes; seven kinds build and rescale the geometry.
#pragma once

#include "engine/base/Ref.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <vector>

struct cpBody;
struct cpShape;
struct cpVect;

namespace engine {

class PhysicsBody;

// Main thread only.
class PhysicsShape : public Ref
{
    friend class PhysicsBody;
    friend class PhysicsWorld;

public:
    enum class Type {
        UNKNOWN = 0,
        CIRCLE = 1,
        BOX = 2,
        POLYGON = 3,
        EDGESEGMENT = 4,
        EDGEBOX = 5,
        EDGEPOLYGON = 6,
        EDGECHAIN = 7,
    };

    PhysicsBody* getBody() const { return _body; }
    Type getType() const { return _type; }
    float getArea() const { return _area; }
    float getMass() const { return _mass; }
    // A negative mass is ignored; the body's account follows the change.
    void setMass(float mass);
    float getMoment() const { return _moment; }
    // A negative moment is ignored; the body's account follows the change.
    void setMoment(float moment);
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    float getDensity() const { return _material.density; }
    // A negative density is ignored; otherwise the mass follows it when the shape has an area or it is infinite.
    void setDensity(float density);
    float getRestitution() const { return _material.restitution; }
    // A negative restitution is ignored, with a log line: the library cannot take it.
    void setRestitution(float restitution);
    float getFriction() const { return _material.friction; }
    // A negative friction is ignored, with a log line: the library cannot take it.
    void setFriction(float friction);
    const PhysicsMaterial& getMaterial() const { return _material; }
    void setMaterial(const PhysicsMaterial& material);
    bool isSensor() const { return _sensor; }
    void setSensor(bool sensor);

    virtual float calculateDefaultMoment() { return 0.0f; }
    virtual Vec2 getOffset() { return Vec2::ZERO; }
    virtual Vec2 getCenter() { return getOffset(); }
    virtual float calculateArea() { return 0.0f; }
    // Rescales the geometry relative to the geometry the shape was made with and recomputes area, mass and moment;
    // the body is not told (its own setScale takes the old values off and adds the new ones). A circle takes only
    // uniform scales; a change within FLT_EPSILON is none. A scale of 0 gives the shape no extent, and a later scale
    // brings back the geometry it was made with, scaled.
    virtual void setScale(float scaleX, float scaleY);

    // Whether the point lies inside one of the chipmunk shapes.
    bool containsPoint(const Vec2& point) const;

    // Moves the points so that their centroid lies on the centre.
    static void recenterPoints(Vec2* points, int count, const Vec2& center = Vec2::ZERO);
    static Vec2 getPolygonCenter(const Vec2* points, int count);

    // Stored only: they never reach the chipmunk filters; the world's collision handling reads them.
    void setCategoryBitmask(int bitmask) { _categoryBitmask = bitmask; }
    int getCategoryBitmask() const { return _categoryBitmask; }
    void setContactTestBitmask(int bitmask) { _contactTestBitmask = bitmask; }
    int getContactTestBitmask() const { return _contactTestBitmask; }
    void setCollisionBitmask(int bitmask) { _collisionBitmask = bitmask; }
    int getCollisionBitmask() const { return _collisionBitmask; }
    // A negative group goes into every chipmunk filter, so that the shapes of one negative group never collide; a
    // group of 0 or more is only stored and the filters keep the group they last received.
    void setGroup(int group);
    int getGroup() const { return _group; }

    const std::vector<cpShape*>& getCPShapes() const { return _cpShapes; }
    // The static chipmunk body that holds the chipmunk shapes of every shape without a body; made by the first shape
    // and kept for the life of the process.
    static cpBody* getSharedBody() { return s_sharedBody; }

protected:
    PhysicsShape();
    ~PhysicsShape() override;

    // Moves the chipmunk shapes onto the body's chipmunk body (the shared one for null), taking the shape off the
    // body it belonged to first. Only the body's add and remove operations call it.
    void setBody(PhysicsBody* body);
    // Gives every chipmunk shape that is in no space the chipmunk body of the shape's body (the shared one without).
    // One still in a locked space keeps its body until the world takes it out.
    void placeCPShapes();
    // Registers a chipmunk shape made by a kind's init: user data, filter, list. Null is ignored.
    void addShape(cpShape* shape);
    // Rebuilds the chipmunk geometry from the unscaled geometry times the new scale, then makes the new scale current.
    virtual void updateScale();
    // The solid kinds' common end of init: registration, area, mass from the density, moment, material. False for a
    // shape the library could not make.
    bool finishSolidInit(cpShape* shape, const PhysicsMaterial& material);
    // The edge kinds' common end of init: infinite mass and moment, then the material.
    void finishEdgeInit(const PhysicsMaterial& material);

    PhysicsBody* _body = nullptr;
    std::vector<cpShape*> _cpShapes;
    Type _type = Type::UNKNOWN;
    float _area = 0.0f;
    float _mass = 0.0f;
    float _moment = 0.0f;
    bool _sensor = false;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _newScaleX = 1.0f;
    float _newScaleY = 1.0f;
    PhysicsMaterial _material;
    int _tag = 0;
    int _categoryBitmask = static_cast<int>(0xFFFFFFFFu);
    int _collisionBitmask = static_cast<int>(0xFFFFFFFFu);
    int _contactTestBitmask = 0;
    int _group = 0;
    // The geometry at scale 1, taken by the kinds from their chipmunk shapes at the first rescale and rebuilt from
    // at every one, so that a scale of 0 can be left again: the circle's offset and radius (as x), the polygon's
    // vertices, or both ends of every segment.
    std::vector<cpVect> _unscaled;

    static cpBody* s_sharedBody;
};

class PhysicsShapeCircle : public PhysicsShape
{
public:
    static PhysicsShapeCircle* create(float radius, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                      const Vec2& offset = Vec2::ZERO);
    static float calculateArea(float radius);
    static float calculateMoment(float mass, float radius, const Vec2& offset = Vec2::ZERO);

    float calculateArea() override;
    float calculateDefaultMoment() override;
    float getRadius() const;
    Vec2 getOffset() override;

protected:
    bool init(float radius, const PhysicsMaterial& material, const Vec2& offset);
    void updateScale() override;
};

class PhysicsShapePolygon : public PhysicsShape
{
public:
    // Keeps the convex hull of the points moved by the offset. Null, with a log line, for no points.
    static PhysicsShapePolygon* create(const Vec2* points, int count,
                                       const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                       const Vec2& offset = Vec2::ZERO, float radius = 0.0f);
    static float calculateArea(const Vec2* points, int count);
    static float calculateMoment(float mass, const Vec2* points, int count, const Vec2& offset = Vec2::ZERO,
                                 float radius = 0.0f);

    float calculateArea() override;
    float calculateDefaultMoment() override;
    Vec2 getCenter() override;
    // The vertices the library keeps, in its winding, currently scaled. An index outside them gives (0, 0) and a log
    // line.
    Vec2 getPoint(int i) const;
    void getPoints(Vec2* outPoints) const;
    int getPointsCount() const;

protected:
    bool init(const Vec2* points, int count, const PhysicsMaterial& material, const Vec2& offset, float radius);
    void updateScale() override;
};

class PhysicsShapeBox : public PhysicsShapePolygon
{
public:
    static PhysicsShapeBox* create(const Size& size, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                   const Vec2& offset = Vec2::ZERO, float radius = 0.0f);

    // The side lengths of the current vertex rectangle along x and y.
    Size getSize() const;
    Vec2 getOffset() override { return getCenter(); }

protected:
    bool init(const Size& size, const PhysicsMaterial& material, const Vec2& offset, float radius);
};

class PhysicsShapeEdgeSegment : public PhysicsShape
{
public:
    static PhysicsShapeEdgeSegment* create(const Vec2& a, const Vec2& b,
                                           const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                           float border = 1.0f);

    Vec2 getPointA() const;
    Vec2 getPointB() const;
    Vec2 getCenter() override;

protected:
    bool init(const Vec2& a, const Vec2& b, const PhysicsMaterial& material, float border);
    void updateScale() override;
};

class PhysicsShapeEdgePolygon : public PhysicsShape
{
public:
    // A closed ring of segments through the points; no points give no segments.
    static PhysicsShapeEdgePolygon* create(const Vec2* points, int count,
                                           const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                           float border = 1.0f);

    Vec2 getCenter() override;
    // The first end of every segment.
    void getPoints(Vec2* outPoints) const;
    int getPointsCount() const;

protected:
    bool init(const Vec2* points, int count, const PhysicsMaterial& material, float border);
    void updateScale() override;
};

class PhysicsShapeEdgeBox : public PhysicsShapeEdgePolygon
{
public:
    static PhysicsShapeEdgeBox* create(const Size& size, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                       float border = 1.0f, const Vec2& offset = Vec2::ZERO);

    Vec2 getOffset() override { return getCenter(); }

protected:
    bool init(const Size& size, const PhysicsMaterial& material, float border, const Vec2& offset);
};

class PhysicsShapeEdgeChain : public PhysicsShape
{
public:
    // An open chain of segments through the points; fewer than two points give no segments.
    static PhysicsShapeEdgeChain* create(const Vec2* points, int count,
                                         const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                         float border = 1.0f);

    // The centroid of the chain's points; the origin for a chain without segments.
    Vec2 getCenter() override;
    // The first end of every segment, then the second end of the last; nothing for a chain without segments.
    void getPoints(Vec2* outPoints) const;
    // Segments + 1, or 0 for a chain without segments.
    int getPointsCount() const;

protected:
    bool init(const Vec2* points, int count, const PhysicsMaterial& material, float border);
    void updateScale() override;
};

} // namespace engine
