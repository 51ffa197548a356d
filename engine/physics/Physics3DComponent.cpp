#include "engine/physics/Physics3DComponent.h"

#include "engine/base/Log.h"
#include "engine/physics/Physics3DCollider.h"
#include "engine/physics/Physics3DConversions.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btMotionState.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {

namespace {

// Divides the three axis columns by their lengths, which takes the scale out. False, with the matrix untouched, when
// an axis has no length (a node scaled by 0): such a transform has no rotation to hand on.
bool removeScale(Mat4& matrix)
{
    float lengths[3];
    for (int column = 0; column < 3; ++column) {
        const float* axis = &matrix.m[column * 4];
        lengths[column] = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        if (!(lengths[column] > 1e-12f) || !std::isfinite(lengths[column])) {
            return false;
        }
    }
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            matrix.m[column * 4 + row] /= lengths[column];
        }
    }
    return true;
}

bool isSynchronised(const Physics3DObject* object)
{
    return object->getObjType() == Physics3DObject::ObjectType::RIGID_BODY ||
           object->getObjType() == Physics3DObject::ObjectType::COLLIDER;
}

} // namespace

const std::string& Physics3DComponent::componentName()
{
    static const std::string name = "___Physics3DComponent___";
    return name;
}

Physics3DComponent* Physics3DComponent::create(Physics3DObject* physicsObj, const Vec3& translateInPhysics,
                                               const Quaternion& rotInPhysics)
{
    auto* component = new (std::nothrow) Physics3DComponent();
    if (component == nullptr) {
        return nullptr;
    }
    if (!component->init()) {
        delete component;
        return nullptr;
    }
    component->setPhysics3DObject(physicsObj);
    component->setTransformInPhysics(translateInPhysics, rotInPhysics);
    component->autorelease();
    return component;
}

Physics3DComponent::~Physics3DComponent()
{
    // A component still listed by its world would be called after it is gone.
    unlist();
    if (_physics3DObj != nullptr) {
        _physics3DObj->release();
        _physics3DObj = nullptr;
    }
}

bool Physics3DComponent::init()
{
    setName(componentName());
    return Component::init();
}

void Physics3DComponent::setPhysics3DObject(Physics3DObject* physicsObj)
{
    if (physicsObj == _physics3DObj) {
        return;
    }
    // The old object leaving the world tells triggers it overlapped, and their callbacks may take this component off
    // its node: it is held until the swap is over.
    const ScopedRetain hold(this);
    if (physicsObj != nullptr) {
        physicsObj->retain();
    }
    Physics3DObject* old = _physics3DObj;
    _physics3DObj = physicsObj;
    if (old != nullptr) {
        // On stage the object it replaces leaves the world, as it would when the node left: its world link stays.
        // (Asked for from a Bullet callback, the removal waits until Bullet has returned.)
        if (_listedIn != nullptr && old->getPhysicsWorld() == _listedIn) {
            _listedIn->removePhysics3DObject(old);
        }
        old->release();
    }
    if (_physics3DObj == nullptr || _owner == nullptr || !_owner->isRunning()) {
        return;
    }
    Physics3DWorld* world = sceneWorld();
    if (world == nullptr) {
        return;
    }
    if (_physics3DObj->getPhysicsWorld() != nullptr && _physics3DObj->getPhysicsWorld() != world) {
        log("Physics3DComponent::setPhysics3DObject: the object belongs to another world and stays out of this one");
        return;
    }
    // Where the node is now, as an object entering with its node would be.
    syncBeforeEntering();
    _physics3DObj->setPhysicsWorld(world);
    listIn(world);
    if (_enabled) {
        world->addPhysics3DObject(_physics3DObj);
    }
}

void Physics3DComponent::worldGone()
{
    _listedIn = nullptr;
    if (_physics3DObj != nullptr) {
        _physics3DObj->release();
        _physics3DObj = nullptr;
    }
}

void Physics3DComponent::setTransformInPhysics(const Vec3& translateInPhysics, const Quaternion& rotInPhysics)
{
    Mat4::createRotation(rotInPhysics, &_transformInPhysics);
    _transformInPhysics.m[12] = translateInPhysics.x;
    _transformInPhysics.m[13] = translateInPhysics.y;
    _transformInPhysics.m[14] = translateInPhysics.z;
    _invTransformInPhysics = _transformInPhysics.getInversed();
}

void Physics3DComponent::addToPhysicsWorld(Physics3DWorld* world)
{
    if (_physics3DObj == nullptr || world == nullptr) {
        return;
    }
    _physics3DObj->setPhysicsWorld(world);
    world->addPhysics3DObject(_physics3DObj);
    listIn(world);
}

Physics3DWorld* Physics3DComponent::sceneWorld() const
{
    Scene* scene = _owner->getScene();
    return scene != nullptr ? scene->getPhysics3DWorld() : nullptr;
}

void Physics3DComponent::syncBeforeEntering()
{
    if ((_syncFlag & NODE_TO_PHYSICS) != 0) {
        syncNodeToPhysics();
    }
}

void Physics3DComponent::listIn(Physics3DWorld* world)
{
    if (_listedIn != nullptr && _listedIn != world) {
        unlist();
    }
    _listedIn = world;
    std::vector<Physics3DComponent*>& components = world->_physicsComponents;
    if (std::find(components.begin(), components.end(), this) != components.end()) {
        return;
    }
    // Ahead of the nearest ancestor's component, so that a parent's node is synchronised after its children's.
    for (Node* ancestor = _owner != nullptr ? _owner->getParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->getParent()) {
        const auto found = std::find_if(components.begin(), components.end(),
                                        [ancestor](const Physics3DComponent* c) { return c->getOwner() == ancestor; });
        if (found != components.end()) {
            components.insert(found, this);
            return;
        }
    }
    components.insert(components.begin(), this);
}

void Physics3DComponent::onEnter()
{
    Component::onEnter();
    if (_physics3DObj == nullptr || _owner == nullptr) {
        return;
    }
    Physics3DWorld* world = sceneWorld();
    if (world == nullptr) {
        return;
    }
    if (_physics3DObj->getPhysicsWorld() != nullptr && _physics3DObj->getPhysicsWorld() != world) {
        return;
    }
    // The object comes into the world where the node is now, not where it was made or last simulated: Bullet tells
    // the triggers it overlaps as it is added, and those at the old place have nothing to do with it.
    syncBeforeEntering();
    if (_physics3DObj->getPhysicsWorld() == nullptr) {
        addToPhysicsWorld(world);
        return;
    }
    // Back in the scene it left: listed again, and enabled again (its object back in the world) when leaving was
    // what disabled it. A component disabled before it left stays disabled, its object out of the world.
    listIn(world);
    if (_enableOnReturn) {
        setEnabled(true);
    }
}

void Physics3DComponent::onExit()
{
    Component::onExit();
    const bool wasEnabled = _enabled;
    setEnabled(false);
    _enableOnReturn = wasEnabled;
    // From the world it is listed in, whichever object it has now (one given on stage, or none).
    unlist();
}

void Physics3DComponent::unlist()
{
    if (_listedIn == nullptr) {
        return;
    }
    std::vector<Physics3DComponent*>& components = _listedIn->_physicsComponents;
    const auto found = std::find(components.begin(), components.end(), this);
    if (found != components.end()) {
        components.erase(found);
    }
    _listedIn = nullptr;
}

void Physics3DComponent::onAdd()
{
    Component::onAdd();
    if (_owner != nullptr && _owner->isRunning()) {
        onEnter();
    }
}

void Physics3DComponent::onRemove()
{
    // While the owner is still set, so that the object leaves the world and the component its list.
    if (_owner != nullptr && _owner->isRunning()) {
        onExit();
    }
    Component::onRemove();
}

void Physics3DComponent::setEnabled(bool enabled)
{
    // A choice made while off stage is what the component comes back with.
    _enableOnReturn = false;
    Component::setEnabled(enabled);
    if (_physics3DObj == nullptr || _physics3DObj->getPhysicsWorld() == nullptr) {
        return;
    }
    // Done whether or not the flag changes: a component that entered the stage disabled has its object in the world
    // all the same, and disabling it must take the object out. The world ignores an addition of an object it holds
    // and a removal of one it does not.
    if (enabled) {
        _physics3DObj->getPhysicsWorld()->addPhysics3DObject(_physics3DObj);
    } else {
        _physics3DObj->getPhysicsWorld()->removePhysics3DObject(_physics3DObj);
    }
}

void Physics3DComponent::preSimulate()
{
    if ((_syncFlag & NODE_TO_PHYSICS) != 0 && _physics3DObj != nullptr && _owner != nullptr) {
        syncNodeToPhysics();
    }
}

void Physics3DComponent::postSimulate()
{
    if ((_syncFlag & PHYSICS_TO_NODE) != 0 && _physics3DObj != nullptr && _owner != nullptr) {
        syncPhysicsToNode();
    }
}

void Physics3DComponent::syncNodeToPhysics()
{
    if (_physics3DObj == nullptr || _owner == nullptr || !isSynchronised(_physics3DObj)) {
        return;
    }
    Mat4 transform = _owner->getNodeToWorldTransform();
    if (!removeScale(transform)) {
        return;
    }
    Mat4 placed;
    Mat4::multiply(transform, _invTransformInPhysics, &placed);
    const btTransform bulletTransform = convertMat4ToBtTransform(placed);
    if (_physics3DObj->getObjType() == Physics3DObject::ObjectType::RIGID_BODY) {
        btRigidBody* body = static_cast<Physics3DRigidBody*>(_physics3DObj)->getRigidBody();
        btMotionState* motionState = body->getMotionState();
        motionState->setWorldTransform(bulletTransform);
        // Setting the motion state again copies its transform into the body.
        body->setMotionState(motionState);
    } else {
        static_cast<Physics3DCollider*>(_physics3DObj)->getGhostObject()->setWorldTransform(bulletTransform);
    }
}

void Physics3DComponent::syncPhysicsToNode()
{
    if (_physics3DObj == nullptr || _owner == nullptr || !isSynchronised(_physics3DObj)) {
        return;
    }
    const Node* parent = _owner->getParent();
    const Mat4 parentTransform = parent != nullptr ? parent->getNodeToWorldTransform() : Mat4::IDENTITY;
    Mat4 local;
    Mat4::multiply(parentTransform.getInversed(), _physics3DObj->getWorldTransform(), &local);
    if (!removeScale(local)) {
        return;
    }
    Mat4 placed;
    Mat4::multiply(local, _transformInPhysics, &placed);
    Vec3 translation;
    Quaternion rotation;
    placed.decompose(nullptr, &rotation, &translation);
    rotation.normalize();
    _owner->setPosition3D(translation);
    _owner->setRotationQuat(rotation);
}

} // namespace engine
