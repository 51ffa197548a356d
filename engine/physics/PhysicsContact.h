// A touching pair of 2D physics shapes delivered as an event at each phase of the contact, the views of the library's
// contact state handed to the pre-solve and post-solve callbacks, and the listeners that filter the pairs.
#pragma once

#include "engine/base/EventCustom.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <functional>

struct cpArbiter;

namespace engine {

class PhysicsBody;
class PhysicsShape;
class PhysicsWorld;

struct PhysicsContactData
{
    static constexpr int POINT_MAX = 4;
    Vec2 points[POINT_MAX];
    int32_t count = 0;
    Vec2 normal;
};

// Made by the world when two shapes start touching and deleted by it when they separate. Main thread only.
class PhysicsContact : public EventCustom
{
    friend class PhysicsWorld;
    friend class EventListenerPhysicsContact;
    friend struct PhysicsWorldHandlers;

public:
    enum class EventCode : int {
        NONE = 0,
        BEGIN = 1,
        PRESOLVE = 2,
        POSTSOLVE = 3,
        SEPARATE = 4,
    };

    static constexpr const char* EVENT_NAME = "PhysicsContactEvent";

    // Null when either shape is null.
    static PhysicsContact* construct(PhysicsShape* a, PhysicsShape* b);
    bool init(PhysicsShape* a, PhysicsShape* b);
    ~PhysicsContact() override;

    // The contact points (on shape A's side) and normal as the library reports them now; the previous generation is
    // kept. Nothing without the library's contact state.
    void generateContactData();

    PhysicsShape* getShapeA() const { return _shapeA; }
    PhysicsShape* getShapeB() const { return _shapeB; }
    EventCode getEventCode() const { return _eventCode; }
    PhysicsWorld* getWorld() const { return _world; }
    // Null until a listener's filter has let the pair through.
    const PhysicsContactData* getContactData() const { return _contactData; }
    const PhysicsContactData* getPreContactData() const { return _preContactData; }
    // Carried with the contact; not owned.
    void* getData() const { return _data; }
    void setData(void* data) { _data = data; }
    bool getResult() const { return _result; }
    void setResult(bool result) { _result = result; }
    bool isNotificationEnabled() const { return _notificationEnable; }

protected:
    PhysicsContact();

    PhysicsWorld* _world = nullptr;
    PhysicsShape* _shapeA = nullptr;
    PhysicsShape* _shapeB = nullptr;
    EventCode _eventCode = EventCode::NONE;
    bool _notificationEnable = true;
    bool _result = true;
    void* _data = nullptr;
    cpArbiter* _contactInfo = nullptr;
    PhysicsContactData* _contactData = nullptr;
    PhysicsContactData* _preContactData = nullptr;
};

// The library's state of a contact before it is solved; changes apply to this step.
class PhysicsContactPreSolve
{
    friend class EventListenerPhysicsContact;

public:
    float getRestitution() const;
    float getFriction() const;
    Vec2 getSurfaceVelocity() const;
    void setRestitution(float restitution);
    void setFriction(float friction);
    void setSurfaceVelocity(const Vec2& velocity);
    // The library ignores the pair until it separates.
    void ignore();

protected:
    explicit PhysicsContactPreSolve(cpArbiter* arbiter) : _contactInfo(arbiter) {}

    cpArbiter* _contactInfo;
};

// The library's state of a contact after it was solved.
class PhysicsContactPostSolve
{
    friend class EventListenerPhysicsContact;

public:
    float getRestitution() const;
    float getFriction() const;
    Vec2 getSurfaceVelocity() const;

protected:
    explicit PhysicsContactPostSolve(cpArbiter* arbiter) : _contactInfo(arbiter) {}

    cpArbiter* _contactInfo;
};

// Hears every contact. Each begin and pre-solve event it receives sets the contact's answer: the callback's when the
// callback is set and the pair passes the filter, true otherwise.
class EventListenerPhysicsContact : public EventListenerCustom
{
public:
    static EventListenerPhysicsContact* create();
    bool init();
    ~EventListenerPhysicsContact() override;

    // At least one of the four callbacks is set.
    bool checkAvailable() const override;
    EventListenerPhysicsContact* clone() override;
    // Whether the pair concerns this listener.
    virtual bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB);

    std::function<bool(PhysicsContact& contact)> onContactBegin;
    std::function<bool(PhysicsContact& contact, PhysicsContactPreSolve& solve)> onContactPreSolve;
    std::function<void(PhysicsContact& contact, const PhysicsContactPostSolve& solve)> onContactPostSolve;
    std::function<void(PhysicsContact& contact)> onContactSeparate;

protected:
    EventListenerPhysicsContact();

    void onEvent(EventCustom* event);
    void copyCallbacksTo(EventListenerPhysicsContact* other) const;
};

// Hears the contacts between two bodies, in either order. The bodies are not retained.
class EventListenerPhysicsContactWithBodies : public EventListenerPhysicsContact
{
public:
    static EventListenerPhysicsContactWithBodies* create(PhysicsBody* bodyA, PhysicsBody* bodyB);

    bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
    EventListenerPhysicsContactWithBodies* clone() override;

protected:
    PhysicsBody* _a = nullptr;
    PhysicsBody* _b = nullptr;
};

// Hears the contacts between two shapes, in either order. The shapes are not retained.
class EventListenerPhysicsContactWithShapes : public EventListenerPhysicsContact
{
public:
    static EventListenerPhysicsContactWithShapes* create(PhysicsShape* shapeA, PhysicsShape* shapeB);

    bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
    EventListenerPhysicsContactWithShapes* clone() override;

protected:
    PhysicsShape* _a = nullptr;
    PhysicsShape* _b = nullptr;
};

// Hears the contacts in which either shape has the group.
class EventListenerPhysicsContactWithGroup : public EventListenerPhysicsContact
{
public:
    static EventListenerPhysicsContactWithGroup* create(int group);

    bool hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB) override;
    EventListenerPhysicsContactWithGroup* clone() override;

protected:
    int _group = 0;
};

} // namespace engine
