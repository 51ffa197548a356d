// Joints between two 2D physics bodies: the base keeps the library constraints, a cache of the parameters set before
// the constraints exist and the tasks that hand them over; eleven kinds make the constraints.
#pragma once

#include "engine/util/Vec2.h"

#include <cfloat>
#include <functional>
#include <memory>
#include <new>
#include <vector>

struct cpConstraint;

namespace engine {

class PhysicsBody;
class PhysicsWorld;

// Not reference counted: the world deletes a joint it was told to destroy, a body deletes its joints when it goes,
// and until then whoever made it owns it. Main thread only.
class PhysicsJoint
{
    friend class PhysicsWorld;
    friend class PhysicsBody;

public:
    virtual ~PhysicsJoint() = 0;
    PhysicsJoint(const PhysicsJoint&) = delete;
    PhysicsJoint& operator=(const PhysicsJoint&) = delete;

    PhysicsWorld* getWorld() const { return _world; }
    PhysicsBody* getBodyA() const { return _bodyA; }
    PhysicsBody* getBodyB() const { return _bodyB; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    bool isEnabled() const { return _enable; }
    // Takes the joint in and out of its world; without a world only the flag is stored.
    void setEnable(bool enable);
    bool isCollisionEnabled() const { return _collisionEnable; }
    // While off, the shapes of the two bodies do not collide.
    void setCollisionEnable(bool enable) { _collisionEnable = enable; }
    // Leaves the world without being destroyed.
    void removeFromWorld();
    // Given to every constraint, now or as soon as they exist. A negative force is refused with a log line.
    void setMaxForce(float force);
    float getMaxForce() const { return _maxForce; }
    // Empty until the world has taken the joint in; the first one is the main constraint.
    const std::vector<cpConstraint*>& getConstraints() const { return _cpConstraints; }

protected:
    // Every value a setter can store before the constraints exist; zero until stored.
    struct ParameterCache
    {
        Vec2 grooveA;
        Vec2 grooveB;
        Vec2 anchr1;
        Vec2 anchr2;
        float min = 0.0f;
        float max = 0.0f;
        float distance = 0.0f;
        float restLength = 0.0f;
        float restAngle = 0.0f;
        float stiffness = 0.0f;
        float damping = 0.0f;
        float angle = 0.0f;
        float phase = 0.0f;
        float ratchet = 0.0f;
        float ratio = 0.0f;
        float rate = 0.0f;
    };

    PhysicsJoint();

    // The kinds' factories: allocation, the kind's own fields, then the links to both bodies. A missing body gives
    // null and a log line: the library cannot put a constraint on no body into a space.
    template <class Kind, class SetFields> static Kind* make(PhysicsBody* a, PhysicsBody* b, SetFields setFields)
    {
        if (!bothBodies(a, b)) {
            return nullptr;
        }
        auto* joint = new (std::nothrow) Kind();
        if (joint != nullptr) {
            setFields(joint);
            joint->init(a, b);
        }
        return joint;
    }

    // Links the joint to both bodies.
    bool init(PhysicsBody* a, PhysicsBody* b);
    // False, with a log line, when either body is missing or both are the same body.
    static bool bothBodies(const PhysicsBody* a, const PhysicsBody* b);
    // The library ends the process on values it cannot compute with (an infinity where it is no open end of a limit,
    // a gear ratio of 0, a negative damping, a groove whose ends are one point), or ignores the joint for one that is
    // not a number: the factories and setters refuse them. False, with a log line naming the operation and the
    // requirement, when the value is not usable.
    static bool accept(const char* operation, bool usable, const char* requirement);
    static bool finite(float value);
    static bool finite(const Vec2& value);
    // Makes the library constraints of the kind; false when the library cannot.
    virtual bool createConstraints() { return false; }
    // Creates the constraints and puts them into the world's space, once. A joint taken out of a world without being
    // destroyed keeps its constraints: they go back into the space and the joint back into its bodies' lists.
    bool initJoint();
    void flushDelayTasks();

    // Stores the value in the cache entry and queues the library call while the constraints do not exist yet;
    // afterwards calls the library on the main constraint at once.
    template <class T, class Apply> void setParameter(T ParameterCache::*entry, T value, Apply apply)
    {
        if (_initDirty) {
            (*_cache).*entry = value;
            _delayTasks.emplace_back([this, value, apply] { apply(_cpConstraints.front(), value); });
        } else {
            apply(_cpConstraints.front(), value);
        }
    }
    // The cache entry while the constraints do not exist yet, the library's value afterwards.
    template <class T, class Read> T getParameter(T ParameterCache::*entry, Read read) const
    {
        return _initDirty ? (*_cache).*entry : read(_cpConstraints.front());
    }
    // Appends a constraint the library made; false for none.
    bool keep(cpConstraint* constraint);

    std::vector<cpConstraint*> _cpConstraints;
    std::vector<std::function<void()>> _delayTasks;
    PhysicsBody* _bodyA = nullptr;
    PhysicsBody* _bodyB = nullptr;
    PhysicsWorld* _world = nullptr;
    std::unique_ptr<ParameterCache> _cache;
    bool _enable = false;
    bool _collisionEnable = true;
    bool _destroyMark = false;
    int _tag = 0;
    float _maxForce = FLT_MAX;
    bool _initDirty = true;
};

// Holds the two bodies together at one world point and keeps their rotations equal; they do not collide.
class PhysicsJointFixed : public PhysicsJoint
{
public:
    // Both nodes move to the anchor when the world takes the joint in.
    static PhysicsJointFixed* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr);

protected:
    bool createConstraints() override;
    Vec2 _anchr;
};

// A pivot: one world point, or an anchor on each body.
class PhysicsJointPin : public PhysicsJoint
{
public:
    static PhysicsJointPin* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& pivot);
    static PhysicsJointPin* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2);

protected:
    bool createConstraints() override;
    bool _useSpecificAnchr = false;
    Vec2 _anchr1;
    Vec2 _anchr2;
};

// Keeps the anchors' distance between a minimum and a maximum.
class PhysicsJointLimit : public PhysicsJoint
{
public:
    static PhysicsJointLimit* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2,
                                        float min, float max);
    // From 0 up to the anchors' distance now.
    static PhysicsJointLimit* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2);

    Vec2 getAnchr1() const;
    void setAnchr1(const Vec2& anchr);
    Vec2 getAnchr2() const;
    void setAnchr2(const Vec2& anchr);
    float getMin() const;
    void setMin(float min);
    float getMax() const;
    void setMax(float max);

protected:
    bool createConstraints() override;
    Vec2 _anchr1;
    Vec2 _anchr2;
    float _min = 0.0f;
    float _max = 0.0f;
};

// Keeps the anchors at the distance they have when the world takes the joint in.
class PhysicsJointDistance : public PhysicsJoint
{
public:
    static PhysicsJointDistance* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2);

    float getDistance() const;
    void setDistance(float distance);

protected:
    bool createConstraints() override;
    Vec2 _anchr1;
    Vec2 _anchr2;
};

// A damped spring between the anchors, at rest at their distance when the world takes the joint in.
class PhysicsJointSpring : public PhysicsJoint
{
public:
    static PhysicsJointSpring* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2,
                                         float stiffness, float damping);

    Vec2 getAnchr1() const;
    void setAnchr1(const Vec2& anchr);
    Vec2 getAnchr2() const;
    void setAnchr2(const Vec2& anchr);
    float getRestLength() const;
    void setRestLength(float restLength);
    float getStiffness() const;
    void setStiffness(float stiffness);
    float getDamping() const;
    void setDamping(float damping);

protected:
    bool createConstraints() override;
    Vec2 _anchr1;
    Vec2 _anchr2;
    float _stiffness = 0.0f;
    float _damping = 0.0f;
};

// Body B's anchor slides along a groove on body A.
class PhysicsJointGroove : public PhysicsJoint
{
public:
    static PhysicsJointGroove* construct(PhysicsBody* a, PhysicsBody* b, const Vec2& grooveA, const Vec2& grooveB,
                                         const Vec2& anchr2);

    Vec2 getGrooveA() const;
    void setGrooveA(const Vec2& grooveA);
    Vec2 getGrooveB() const;
    void setGrooveB(const Vec2& grooveB);
    Vec2 getAnchr2() const;
    void setAnchr2(const Vec2& anchr2);

protected:
    bool createConstraints() override;
    Vec2 _grooveA;
    Vec2 _grooveB;
    Vec2 _anchr2;
    // The ends as the last factory or setter call left them: a groove of no length is refused.
    Vec2 _grooveALatest;
    Vec2 _grooveBLatest;
};

// A damped rotary spring, at rest at the bodies' relative angle when the world takes the joint in. Angles in radians.
class PhysicsJointRotarySpring : public PhysicsJoint
{
public:
    static PhysicsJointRotarySpring* construct(PhysicsBody* a, PhysicsBody* b, float stiffness, float damping);

    float getRestAngle() const;
    void setRestAngle(float restAngle);
    float getStiffness() const;
    void setStiffness(float stiffness);
    float getDamping() const;
    void setDamping(float damping);

protected:
    bool createConstraints() override;
    float _stiffness = 0.0f;
    float _damping = 0.0f;
};

// Keeps the bodies' relative angle between a minimum and a maximum, in radians.
class PhysicsJointRotaryLimit : public PhysicsJoint
{
public:
    static PhysicsJointRotaryLimit* construct(PhysicsBody* a, PhysicsBody* b, float min, float max);
    // Both limits 0.
    static PhysicsJointRotaryLimit* construct(PhysicsBody* a, PhysicsBody* b);

    float getMin() const;
    void setMin(float min);
    float getMax() const;
    void setMax(float max);

protected:
    bool createConstraints() override;
    float _min = 0.0f;
    float _max = 0.0f;
};

// A rotary ratchet.
class PhysicsJointRatchet : public PhysicsJoint
{
public:
    static PhysicsJointRatchet* construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet);

    float getAngle() const;
    void setAngle(float angle);
    float getPhase() const;
    void setPhase(float phase);
    float getRatchet() const;
    void setRatchet(float ratchet);

protected:
    bool createConstraints() override;
    float _phase = 0.0f;
    float _ratchet = 0.0f;
};

// Keeps the bodies' angular velocities in a ratio.
class PhysicsJointGear : public PhysicsJoint
{
public:
    static PhysicsJointGear* construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratio);

    float getPhase() const;
    void setPhase(float phase);
    float getRatio() const;
    void setRatio(float ratio);

protected:
    bool createConstraints() override;
    float _phase = 0.0f;
    float _ratio = 0.0f;
};

// Keeps the bodies' relative angular velocity at a rate.
class PhysicsJointMotor : public PhysicsJoint
{
public:
    static PhysicsJointMotor* construct(PhysicsBody* a, PhysicsBody* b, float rate);

    float getRate() const;
    void setRate(float rate);

protected:
    bool createConstraints() override;
    float _rate = 0.0f;
};

} // namespace engine
