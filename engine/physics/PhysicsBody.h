// The component that gives a node a 2D rigid body: one chipmunk body, its shapes, the engine's own account of mass,
// moment, area and density, and the exchange of position and rotation with the node around every step.
#pragma once

#include "engine/base/Vector.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/scene/Component.h"
#include "engine/util/Mat4.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"
#include "engine/util/Vec3.h"

#include <vector>

struct cpBody;

namespace engine {

class PhysicsJoint;
class PhysicsWorld;

// Mass and moment of a body whose mass or moment has not been given or summed.
constexpr float MASS_DEFAULT = 1.0f;
constexpr float MOMENT_DEFAULT = 200.0f;

// Main thread only; the velocity function runs inside the world's step on the thread that steps it.
class PhysicsBody : public Component
{
    friend class PhysicsWorld;
    friend class PhysicsJoint;

public:
    static constexpr const char* COMPONENT_NAME = "PhysicsBody";

    static PhysicsBody* create();
    // The mass is given, not a default: the first shape's mass adds to it.
    static PhysicsBody* create(float mass);
    static PhysicsBody* create(float mass, float moment);
    static PhysicsBody* createCircle(float radius, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                     const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createBox(const Size& size, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                  const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createPolygon(const Vec2* points, int count,
                                      const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                      const Vec2& offset = Vec2::ZERO);
    // The edge bodies are kinematic, with infinite mass, density and moment.
    static PhysicsBody* createEdgeSegment(const Vec2& a, const Vec2& b,
                                          const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                          float border = 1.0f);
    static PhysicsBody* createEdgeBox(const Size& size, const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                      float border = 1.0f, const Vec2& offset = Vec2::ZERO);
    static PhysicsBody* createEdgePolygon(const Vec2* points, int count,
                                          const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                          float border = 1.0f);
    static PhysicsBody* createEdgeChain(const Vec2* points, int count,
                                        const PhysicsMaterial& material = PHYSICSBODY_MATERIAL_DEFAULT,
                                        float border = 1.0f);

    bool init() override;
    // Enabling and disabling move the body in and out of its world, through the world's delayed lists.
    void setEnabled(bool enabled) override;
    // The per-frame damping of the velocities, when damping is on.
    void update(float delta) override;
    void onEnter() override;
    void onExit() override;
    void onAdd() override;
    void onRemove() override;

    // Shapes. Adding a shape that belongs to another body takes it off that body first; adding it twice or removing
    // one the body does not hold changes nothing.
    virtual PhysicsShape* addShape(PhysicsShape* shape, bool addMassAndMoment = true);
    void removeShape(PhysicsShape* shape, bool reduceMassAndMoment = true);
    void removeShape(int tag, bool reduceMassAndMoment = true);
    void removeAllShapes(bool reduceMassAndMoment = true);
    const Vector<PhysicsShape*>& getShapes() const { return _shapes; }
    PhysicsShape* getFirstShape() const { return _shapes.empty() ? nullptr : _shapes.at(0); }
    PhysicsShape* getShape(int tag) const;

    // Forces and motion.
    // Only on a dynamic body of finite mass.
    virtual void applyForce(const Vec2& force, const Vec2& offset = Vec2::ZERO);
    // Clears the force; the torque stays.
    virtual void resetForces();
    virtual void applyImpulse(const Vec2& impulse, const Vec2& offset = Vec2::ZERO);
    // Replaces the accumulated torque.
    virtual void applyTorque(float torque);
    virtual void setVelocity(const Vec2& velocity);
    virtual Vec2 getVelocity();
    // Radians per second.
    virtual void setAngularVelocity(float velocity);
    virtual Vec2 getVelocityAtLocalPoint(const Vec2& point);
    virtual Vec2 getVelocityAtWorldPoint(const Vec2& point);
    virtual float getAngularVelocity();
    // Speed limits, applied by every step; PHYSICS_INFINITY for none. A negative limit, or one that is not a number,
    // is refused with a log line: no speed lies within it.
    virtual void setVelocityLimit(float limit);
    virtual float getVelocityLimit() { return _velocityLimit; }
    virtual void setAngularVelocityLimit(float limit);
    virtual float getAngularVelocityLimit() { return _angularVelocityLimit; }

    // Placement: the position with the position offset added goes to the chipmunk body; rotations in degrees,
    // clockwise, with the rotation offset added.
    virtual void setPosition(float x, float y);
    Vec2 getPosition() const;
    void setPositionOffset(const Vec2& offset);
    const Vec2& getPositionOffset() const { return _positionOffset; }
    virtual void setRotation(float rotation);
    float getRotation();
    // Changes of half a degree or less are ignored.
    void setRotationOffset(float rotation);
    float getRotationOffset() const { return _rotationOffset; }
    // Rescales every shape and re-accounts their area, mass and moment.
    virtual void setScale(float scaleX, float scaleY);

    // Mass and moment. A non-positive mass is ignored.
    void setMass(float mass);
    float getMass() const { return _mass; }
    // Adds to the mass: the default is replaced by the first mass that arrives, and a mass that would drop to zero or
    // below returns to the default.
    void addMass(float mass);
    // A moment of zero or below is ignored, with a log line: a dynamic body cannot be simulated without a positive
    // moment.
    void setMoment(float moment);
    float getMoment() const { return _moment; }
    void addMoment(float moment);
    float getArea() const { return _area; }
    float getDensity() const { return _density; }
    // Inside a step or query the chipmunk body changes its type as soon as the space is unlocked.
    void setDynamic(bool dynamic);
    bool isDynamic() const { return _dynamic; }
    void setRotationEnable(bool enable);
    bool isRotationEnabled() const { return _rotationEnabled; }
    void setGravityEnable(bool enable) { _gravityEnabled = enable; }
    bool isGravityEnabled() const { return _gravityEnabled; }

    // Rates per second of the per-frame damping; damping is on while either is non-zero.
    void setLinearDamping(float damping);
    float getLinearDamping() const { return _linearDamping; }
    void setAngularDamping(float damping);
    float getAngularDamping() const { return _angularDamping; }

    bool isResting() const;
    // Sends an awake body to sleep, or wakes a sleeping one. The library can put a body to sleep only when it is
    // dynamic and in an unlocked space that has a sleep time threshold; otherwise the request is dropped with a log
    // line.
    void setResting(bool rest);

    Vec2 world2Local(const Vec2& point);
    Vec2 local2World(const Vec2& point);

    // Collision data lives in the shapes: the setters write every current shape, the getters read the first one.
    void setCategoryBitmask(int bitmask);
    int getCategoryBitmask() const;
    void setContactTestBitmask(int bitmask);
    int getContactTestBitmask() const;
    void setCollisionBitmask(int bitmask);
    int getCollisionBitmask() const;
    void setGroup(int group);
    int getGroup() const;

    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    Node* getNode() const { return _owner; }
    PhysicsWorld* getWorld() const { return _world; }
    cpBody* getCPBody() const { return _cpBody; }

    // The joints linked to this body; the body deletes them when it goes.
    const std::vector<PhysicsJoint*>& getJoints() const { return _joints; }
    // Unlinks the joint (its first occurrence); nothing when absent.
    void removeJoint(PhysicsJoint* joint);

    // Joins or leaves the world of the scene the owner is in at this moment; nothing without one.
    void removeFromWorld();

    // Around every step: node scale, rotation and position into the body; the simulated position and rotation back
    // into the node.
    void beforeSimulation(const Mat4& parentToWorld, const Mat4& nodeToWorld, float scaleX, float scaleY,
                          float rotation);
    void afterSimulation(const Mat4& parentToWorld, float parentRotation);

protected:
    PhysicsBody();
    ~PhysicsBody() override;

    void addToPhysicsWorld();
    void removeFromPhysicsWorld();
    // Gives the chipmunk body the type the dynamic flag says, with the mass and moment of a dynamic body.
    void applyBodyType();
    // Takes the shape out of the space that holds it, through that space's world (queued while it is locked).
    void leaveSpace(PhysicsShape* shape);

    Vector<PhysicsShape*> _shapes;
    std::vector<PhysicsJoint*> _joints;
    PhysicsWorld* _world = nullptr;
    cpBody* _cpBody = nullptr;
    bool _dynamic = true;
    bool _rotationEnabled = true;
    bool _gravityEnabled = true;
    bool _massDefault = true;
    bool _momentDefault = true;
    float _mass = MASS_DEFAULT;
    float _area = 0.0f;
    float _density = 0.0f;
    float _moment = MOMENT_DEFAULT;
    float _velocityLimit = PHYSICS_INFINITY;
    float _angularVelocityLimit = PHYSICS_INFINITY;
    bool _isDamping = false;
    float _linearDamping = 0.0f;
    float _angularDamping = 0.0f;
    int _tag = 0;
    bool _massSetByUser = false;
    bool _momentSetByUser = false;
    Vec2 _positionOffset;
    float _rotationOffset = 0.0f;
    float _recordedRotation = 0.0f;
    double _recordedAngle = 0.0;
    Vec3 _ownerCenterOffset;
    Vec2 _offset;
    float _recordScaleX = 1.0f;
    float _recordScaleY = 1.0f;
    float _recordPosX = 0.0f;
    float _recordPosY = 0.0f;
};

} // namespace engine
