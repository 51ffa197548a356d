// Ties one 3D physics object to the node that owns the component: puts the object into the world of the node's scene
// and copies transforms between node and object around every step.
#pragma once

#include "engine/scene/Component.h"
#include "engine/util/Mat4.h"
#include "engine/util/Quaternion.h"
#include "engine/util/Vec3.h"

#include <string>

namespace engine {

class Physics3DObject;
class Physics3DWorld;

// Main thread only.
class Physics3DComponent : public Component
{
public:
    ~Physics3DComponent() override;

    enum SyncFlag : int32_t {
        NO_SYNC = 0,
        NODE_TO_PHYSICS = 1,
        PHYSICS_TO_NODE = 2,
        BOTH = 3,
    };

    // "___Physics3DComponent___": the key under which the owner holds the component.
    static const std::string& componentName();

    // Null when the component cannot be made. The translation and rotation place the object relative to the node.
    static Physics3DComponent* create(Physics3DObject* physicsObj, const Vec3& translateInPhysics = Vec3::ZERO,
                                      const Quaternion& rotInPhysics = Quaternion());

    bool init() override;

    // Takes the object (retained; the previous one released). On stage, the previous object leaves the world and the
    // new one enters it (when the component is enabled), as if the node had left and come back with it; an object
    // that belongs to another world is refused there, with a log line, and stays out.
    void setPhysics3DObject(Physics3DObject* physicsObj);
    Physics3DObject* getPhysics3DObject() const { return _physics3DObj; }

    void setTransformInPhysics(const Vec3& translateInPhysics, const Quaternion& rotInPhysics);
    void setSyncFlag(SyncFlag syncFlag) { _syncFlag = syncFlag; }
    SyncFlag getSyncFlag() const { return _syncFlag; }

    // Links the object to the world, adds it there and lists this component ahead of its ancestors' ones.
    void addToPhysicsWorld(Physics3DWorld* world);

    // The object leaves its world when the component is disabled and comes back when it is enabled.
    void setEnabled(bool enabled) override;
    // A node that comes back on stage gets its object back into the world when leaving disabled the component.
    void onEnter() override;
    void onExit() override;
    // Added to or removed from a node that is on stage, the component enters or exits at once, as with its node.
    void onAdd() override;
    void onRemove() override;

    // Called by the world around each Bullet step.
    void preSimulate();
    void postSimulate();
    void syncNodeToPhysics();
    void syncPhysicsToNode();

protected:
    Physics3DComponent() = default;

    friend class Physics3DWorld;

    // Lists this component in the world ahead of its ancestors' components, once.
    void listIn(Physics3DWorld* world);
    // Takes this component out of the list of the world it is listed in.
    void unlist();
    // Called by the world's destructor: the component forgets it and gives up its object.
    void worldGone();

    Mat4 _transformInPhysics = Mat4::IDENTITY;
    Mat4 _invTransformInPhysics = Mat4::IDENTITY;
    Physics3DObject* _physics3DObj = nullptr;
    SyncFlag _syncFlag = BOTH;
    // The world whose component list holds this component, whatever object it has now (not retained).
    Physics3DWorld* _listedIn = nullptr;
    // Set when leaving the stage disabled an enabled component (and nothing set the flag since): coming back
    // enables it again.
    bool _enableOnReturn = false;
};

} // namespace engine
