// The 2D physics world of a scene: the chipmunk space, the bodies and joints that belong to the scene, the queues that
// keep changes away from a locked space, the stepping in three timing modes and the contact events.
#pragma once

#include "engine/base/Vector.h"
#include "engine/util/Mat4.h"
#include "engine/util/Rect.h"
#include "engine/util/Vec2.h"

#include <functional>
#include <vector>

struct cpArbiter;
struct cpBody;
struct cpConstraint;
struct cpSpace;

namespace engine {

class DrawNode;
class EventDispatcher;
class Node;
class PhysicsBody;
class PhysicsContact;
class PhysicsJoint;
class PhysicsShape;
class Scene;

class PhysicsWorld;

// What a ray cast hands its callable for one shape met.
struct PhysicsRayCastInfo
{
    PhysicsShape* shape = nullptr;
    // The query's two points, whatever the hit.
    Vec2 start;
    Vec2 end;
    Vec2 contact;
    Vec2 normal;
    // Where along the segment the shape was met: 0 at start, 1 at end.
    float fraction = 0.0f;
    // Always null: the caller's data comes as the callable's own argument.
    void* data = nullptr;
};

// The callables of the queries answer true for more shapes, false for none.
using PhysicsQueryRayCastCallbackFunc =
    std::function<bool(PhysicsWorld& world, const PhysicsRayCastInfo& info, void* data)>;
using PhysicsQueryRectCallbackFunc = std::function<bool(PhysicsWorld& world, PhysicsShape& shape, void* data)>;
using PhysicsQueryPointCallbackFunc = PhysicsQueryRectCallbackFunc;

// Owned by its scene, which deletes it. Main thread only: the library runs the contact handlers on the thread that
// steps, with the space locked, so changes made from listeners wait for the next update.
class PhysicsWorld
{
    friend class PhysicsBody;
    friend class PhysicsJoint;
    // The four functions the library calls for every contact.
    friend struct PhysicsWorldHandlers;

public:
    // The world of the scene, or null when the space cannot be made.
    static PhysicsWorld* construct(Scene* scene);
    // Makes the space and installs the contact handlers; false when the space cannot be made.
    bool init();

    // Joints enter the space at the next update; a joint waiting to leave stays instead.
    virtual void addJoint(PhysicsJoint* joint);
    // Takes the joint out of the space (at the next update while the space is locked) and off its bodies; with
    // destroy, the joint is deleted once out.
    virtual void removeJoint(PhysicsJoint* joint, bool destroy = true);
    // The joints in the space; those still waiting to enter are left alone.
    virtual void removeAllJoints(bool destroy = true);
    // Destroys the body's joints, then takes it out of the world.
    virtual void removeBody(PhysicsBody* body);
    // The first body with the tag.
    virtual void removeBody(int tag);
    // Every body leaves; their joints stay.
    virtual void removeAllBodies();
    // The body enters the space at the next update; a body of another world leaves that one first.
    virtual void addBody(PhysicsBody* body);
    // Puts the shape's chipmunk shapes into the space, or, while the space is locked, queues them for the next
    // update (or the next query).
    virtual void addShape(PhysicsShape* shape);
    // Takes the shape's chipmunk shapes out of the space, or queues them while the space is locked; until they are
    // out they stay on the chipmunk body they had.
    virtual void removeShape(PhysicsShape* shape);
    // One frame: userCall steps the space once by exactly delta; otherwise the timing mode decides.
    virtual void update(float delta, bool userCall = false);
    // Redraws the space into the debug draw node as the debug-draw mask says.
    virtual void debugDraw();

    virtual ~PhysicsWorld();

    const Vector<PhysicsBody*>& getAllBodies() const { return _bodies; }
    PhysicsBody* getBody(int tag) const;
    // The joints whose constraints are in the space.
    const std::vector<PhysicsJoint*>& getAllJoints() const { return _joints; }

    const Vec2& getGravity() const { return _gravity; }
    // A gravity that is not finite is refused with a log line: the library would stop at the next step.
    void setGravity(const Vec2& gravity);
    // Scales the time every step simulates.
    float getSpeed() const { return _speed; }
    // The speed scales the time of every step; one that is not finite is refused with a log line: every body's
    // place would become NaN, which the library ends the process on.
    void setSpeed(float speed);
    // The frames whose time one variable-rate step gathers; values below 1 are ignored.
    int getUpdateRate() const { return _updateRate; }
    void setUpdateRate(int rate);
    // Library steps per variable-rate step; values below 1 are ignored, and more than one sets the update rate to 1.
    int getSubsteps() const { return _substeps; }
    void setSubsteps(int steps);
    // Steps per second of the fixed-rate mode; 0 (or less) selects the variable-rate mode.
    int getFixedUpdateRate() const { return _fixedRate; }
    void setFixedUpdateRate(int rate) { _fixedRate = rate > 0 ? rate : 0; }
    // While on, the scene updates the world every frame; while off, step() does.
    bool isAutoStep() const { return _autoStep; }
    void setAutoStep(bool autoStep) { _autoStep = autoStep; }
    // One step of exactly delta, only while auto-step is off.
    void step(float delta);
    void setPreUpdateCallback(const std::function<void()>& callback) { _preUpdateCallback = callback; }
    void setPostUpdateCallback(const std::function<void()>& callback) { _postUpdateCallback = callback; }

    // Callback queries. Bodies waiting to enter the space enter it first (unless the space is locked). Each query
    // keeps its own stop decision, so a query run from inside another's callable does not end the outer one.
    void rayCast(const PhysicsQueryRayCastCallbackFunc& func, const Vec2& point1, const Vec2& point2, void* data);
    void queryRect(const PhysicsQueryRectCallbackFunc& func, const Rect& rect, void* data);
    void queryPoint(const PhysicsQueryPointCallbackFunc& func, const Vec2& point, void* data);
    // Look-ups of the shapes at the point, as the space holds them now: bodies still waiting are not found.
    Vector<PhysicsShape*> getShapes(const Vec2& point) const;
    PhysicsShape* getShape(const Vec2& point) const;

    // Bits: DEBUGDRAW_SHAPE outlines and fills, DEBUGDRAW_JOINT joints, DEBUGDRAW_CONTACT contact points. 0 takes the
    // debug draw node away; it is made again by the next stepping update that draws.
    static constexpr int DEBUGDRAW_NONE = 0x00;
    static constexpr int DEBUGDRAW_SHAPE = 0x01;
    static constexpr int DEBUGDRAW_JOINT = 0x02;
    static constexpr int DEBUGDRAW_CONTACT = 0x04;
    static constexpr int DEBUGDRAW_ALL = DEBUGDRAW_SHAPE | DEBUGDRAW_JOINT | DEBUGDRAW_CONTACT;
    void setDebugDrawMask(int mask);
    int getDebugDrawMask() const { return _debugDrawMask; }
    // Null until the first draw.
    DrawNode* getDebugDrawNode() const { return _debugDraw; }

    Scene* getScene() const { return _scene; }
    // The chipmunk space, for code that reads the library's own state.
    cpSpace* getSpace() const { return _cpSpace; }
    // The world whose space holds one of the shape's chipmunk shapes, or null.
    static PhysicsWorld* holding(const PhysicsShape* shape);

    // Fixed-rate mode steps at most this many times in one frame; the time beyond is dropped, so a long stall does
    // not make the next frame longer still.
    static constexpr int MAX_FIXED_STEPS_PER_FRAME = 5;

protected:
    PhysicsWorld();

    // The contact phases as the world answers them; the handlers the library calls forward here.
    virtual bool collisionBeginCallback(PhysicsContact& contact);
    virtual bool collisionPreSolveCallback(PhysicsContact& contact);
    virtual void collisionPostSolveCallback(PhysicsContact& contact);
    virtual void collisionSeparateCallback(PhysicsContact& contact);

    virtual void doAddBody(PhysicsBody* body);
    virtual void doRemoveBody(PhysicsBody* body);
    virtual void doRemoveJoint(PhysicsJoint* joint);
    // Queued for the next update; cancels a waiting removal.
    virtual void addBodyOrDelay(PhysicsBody* body);
    // At once while the space is unlocked, queued otherwise; cancels a waiting addition.
    virtual void removeBodyOrDelay(PhysicsBody* body);
    virtual void updateBodies();
    virtual void updateJoints();
    // Takes a body that has left this world, but not yet this space, out of the space now, for the world it went
    // to. False while the space is locked.
    bool letGo(PhysicsBody* body);

    // The node tree's placement into the bodies before a step, and the bodies' back into the nodes after it.
    void beforeSimulation(Node* node, const Mat4& parentToWorld, float parentScaleX, float parentScaleY,
                          float parentRotation);
    void afterSimulation(Node* node, const Mat4& parentToWorld, float parentRotation);

    // The joint removals that wait for an unlocked space. They run before the waiting body removals, so that a body
    // released there is no longer reached through its joints.
    void removeDelayedJoints();
    // The shape removals, then the shape additions, that wait for an unlocked space.
    void updateShapes();
    // The library calls, on an unlocked space.
    void putIntoSpace(PhysicsShape* shape);
    void takeOutOfSpace(PhysicsShape* shape);
    // One library step.
    void stepSpace(float dt);
    // Whether any change waits for an unlocked space.
    bool hasDelayedChanges() const;
    // Hands the contact to the listeners of the scene's dispatcher.
    void dispatch(PhysicsContact& contact);
    // A joint deleted by its body goes from every list here and its constraints leave the space. While the space is
    // locked the library may be solving them: the world keeps them in the space and frees them once it is unlocked.
    void forgetJoint(PhysicsJoint* joint);
    // A chipmunk body freed by its engine body while a locked space still holds a constraint on it: freed here once
    // that constraint is out.
    void retireBody(cpBody* body);
    void freeRetired();
    // A body outside the space whose type changes while a constraint on it is in the locked space: the change waits
    // for the space to be unlocked.
    void delayBodyType(PhysicsBody* body);
    void applyBodyTypes();

    Vec2 _gravity{0.0f, -98.0f};
    float _speed = 1.0f;
    int _updateRate = 1;
    int _updateRateCount = 0;
    float _updateTime = 0.0f;
    int _substeps = 1;
    int _fixedRate = 0;
    cpSpace* _cpSpace = nullptr;
    Vector<PhysicsBody*> _bodies;
    std::vector<PhysicsJoint*> _joints;
    Scene* _scene = nullptr;
    bool _autoStep = true;
    DrawNode* _debugDraw = nullptr;
    int _debugDrawMask = DEBUGDRAW_NONE;
    EventDispatcher* _eventDispatcher = nullptr;
    Vector<PhysicsBody*> _delayAddBodies;
    Vector<PhysicsBody*> _delayRemoveBodies;
    std::vector<PhysicsJoint*> _delayAddJoints;
    std::vector<PhysicsJoint*> _delayRemoveJoints;
    Vector<PhysicsShape*> _delayAddShapes;
    Vector<PhysicsShape*> _delayRemoveShapes;
    std::vector<cpConstraint*> _retiredConstraints;
    std::vector<cpBody*> _retiredBodies;
    Vector<PhysicsBody*> _delayTypeBodies;
    // Constraints kept out of the space for the step that runs.
    std::vector<cpConstraint*> _parked;
    // Those of them the solver could not hold at the last step, so that a joint is reported once when it starts to
    // sit out rather than at every step.
    std::vector<cpConstraint*> _unsolvable;
    std::function<void()> _preUpdateCallback;
    std::function<void()> _postUpdateCallback;
};

} // namespace engine
