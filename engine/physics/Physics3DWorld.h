// The 3D physics world of a scene: one Bullet dynamics world, the engine objects in it and the components that tie
// them to nodes; steps, reports contacts, answers ray and sweep queries and draws Bullet's debug view.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Mat4.h"
#include "engine/util/Vec3.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btConstraintSolver;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;

namespace engine {

class Physics3DComponent;
class Physics3DConstraint;
class Physics3DDebugDrawer;
class Physics3DObject;
class Physics3DRigidBody;
class Physics3DShape;
class Renderer;

// The record a world is made from; not kept.
struct Physics3DWorldDescriptor
{
    bool debugDrawEnabled = false;
    Vec3 gravity{0.0f, -9.8f, 0.0f};
};

// Main thread only; Bullet runs single-threaded inside stepSimulate, and every callback runs inside it.
class Physics3DWorld : public Ref
{
public:
    ~Physics3DWorld() override;

    struct HitResult
    {
        Vec3 hitPosition;
        Vec3 hitNormal;
        // Null when nothing was hit or what was hit belongs to none of the world's objects.
        Physics3DObject* hitObject = nullptr;
    };

    // Autoreleased, or null (with a log line) without a descriptor.
    static Physics3DWorld* create(const Physics3DWorldDescriptor* descriptor);

    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const;

    // A drawer attached while on; turning it off keeps the drawer for the next time.
    void setDebugDrawEnabled(bool enabled);
    bool isDebugDrawEnabled() const;

    // Listed once and retained while listed, in the order added. An object already listed, or one not listed on
    // removal, changes nothing. Asked for while Bullet is at work (from a trigger or collision callback, during a step
    // or another addition or removal), additions and removals wait, in the order asked, until Bullet has returned.
    void addPhysics3DObject(Physics3DObject* object);
    void removePhysics3DObject(Physics3DObject* object);
    void removeAllPhysics3DObjects();
    const std::vector<Physics3DObject*>& getPhysics3DObjects() const { return _objects; }

    // Each body of the constraint lists it (retained); the world only notes which constraints are in it. A constraint
    // already in this world, or one not in it on removal, changes nothing; one in another world, or one whose body is
    // gone, is refused with a log line.
    void addPhysics3DConstraint(Physics3DConstraint* constraint, bool disableCollisionsBetweenLinkedObjs = true);
    void removePhysics3DConstraint(Physics3DConstraint* constraint);
    void removeAllPhysics3DConstraints();

    // Components before, Bullet, components after, then the collision reports; a dt of 0 still synchronises.
    void stepSimulate(float dt);
    // Queues Bullet's view of the world as one line draw; nothing without a drawer.
    void debugDraw(Renderer* renderer);

    // The closest hit on the segment. A miss answers false and nulls hitObject, leaving position and normal as they
    // were.
    bool rayCast(const Vec3& startPos, const Vec3& endPos, HitResult* result);
    // The closest hit of the convex shape moved from one transform to the other.
    bool sweepShape(Physics3DShape* shape, const Mat4& startTransform, const Mat4& endTransform, HitResult* result);

    // The listed object that owns the Bullet object, or null.
    Physics3DObject* findPhysicsObject(const btCollisionObject* object) const;

    // The three pieces of a step, also callable on their own.
    void updateGhostPairCallback();
    bool needsCollisionReports();
    void reportCollisions();

    btDiscreteDynamicsWorld* getBulletWorld() const { return _btPhysicsWorld; }
    Physics3DDebugDrawer* getDebugDrawer() const { return _debugDrawer; }
    // A node's component comes ahead of the components of the node's ancestors.
    const std::vector<Physics3DComponent*>& getPhysics3DComponents() const { return _physicsComponents; }

protected:
    friend class Physics3DComponent;
    friend class Physics3DConstraint;
    friend class Physics3DObject;

    Physics3DWorld() = default;

    bool initWithDescriptor(const Physics3DWorldDescriptor* descriptor);

    // Every object whose world link names this world, listed or not, so that the destructor can clear the links.
    void noteLink(Physics3DObject* object) { _linkedObjects.insert(object); }
    // Takes each of the body's constraints that is in this world out of Bullet, and releases each; the list ends
    // empty.
    void releaseConstraintsOf(Physics3DRigidBody* body);
    // Takes a constraint of this world out of Bullet's world and forgets it, leaving the bodies' lists alone.
    void takeOutOfBullet(Physics3DConstraint* constraint);
    void forgetLink(Physics3DObject* object) { _linkedObjects.erase(object); }

    // Around every Bullet call that may call back into the engine. Bullet walks its pair cache and object arrays
    // there, so an object added or removed from a callback would be freed or moved under it; such requests wait in
    // the pending list and are applied when the outermost call ends.
    void beginBulletCall() { ++_bulletCallDepth; }
    void endBulletCall();
    void applyPendingChanges();
    void dropPendingChanges();
    void addNow(Physics3DObject* object);
    void removeNow(Physics3DObject* object);
    void removeAllNow();

    std::vector<Physics3DObject*> _objects;
    // Not retained; written by the components.
    std::vector<Physics3DComponent*> _physicsComponents;
    bool _needCollisionChecking = false;
    bool _collisionCheckingFlag = false;
    bool _needGhostPairCallbackChecking = false;

    btDiscreteDynamicsWorld* _btPhysicsWorld = nullptr;
    btCollisionConfiguration* _collisionConfiguration = nullptr;
    btCollisionDispatcher* _dispatcher = nullptr;
    btBroadphaseInterface* _broadphase = nullptr;
    btConstraintSolver* _constraintSolver = nullptr;
    btGhostPairCallback* _ghostCallback = nullptr;
    Physics3DDebugDrawer* _debugDrawer = nullptr;

    // From the Bullet object of each listed object to it: every manifold and trigger notice looks one up.
    std::unordered_map<const btCollisionObject*, Physics3DObject*> _objectsByBulletObject;
    std::unordered_set<Physics3DObject*> _linkedObjects;
    // The constraints in this world (not retained), so that the destructor can take out those no body of the world
    // lists and none is left naming the world.
    std::unordered_set<Physics3DConstraint*> _constraints;

    struct PendingChange
    {
        enum class Kind { ADD, REMOVE, REMOVE_ALL } kind;
        // Retained while it waits; null for REMOVE_ALL.
        Physics3DObject* object;
    };
    std::vector<PendingChange> _pendingChanges;
    int _bulletCallDepth = 0;
    bool _applyingPending = false;
};

} // namespace engine
