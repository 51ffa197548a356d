/*
 * Wraps one touching pair of shapes as a custom event, snapshots the library's contact points, and
 * routes each event to listeners registered under EVENT_NAME. generateContactData copies points
 * and normal from the contact state into a fresh PhysicsContactData and keeps one older snapshot.
 * The pre-solve and post-solve views only hold the contact-state pointer and forward each getter
 * and setter to the library. A listener downcasts the event and filters the pair through the
 * virtual hitTest. For a passing pair it calls the callback for the event code and, for begin and
 * pre-solve, stores the answer with setResult. The subclasses only change hitTest and clone.
 */
#include "engine/physics/PhysicsContact.h"

#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"

#include <algorithm>
#include <new>

namespace engine {

using chipmunk::toCp;
using chipmunk::toVec2;

// ---- the contact

PhysicsContact::PhysicsContact() : EventCustom(EVENT_NAME) {}

// The contact owns both snapshots; each was allocated in generateContactData, and deleting a null
// one does nothing.
PhysicsContact::~PhysicsContact()
{
    delete _contactData;
    delete _preContactData;
}

// Allocation failure and a refused init both give null, and nothing is left allocated.
PhysicsContact* PhysicsContact::construct(PhysicsShape* a, PhysicsShape* b)
{
    auto* contact = new (std::nothrow) PhysicsContact();
    if (contact == nullptr) {
        return nullptr;
    }
    if (!contact->init(a, b)) {
        delete contact;
        return nullptr;
    }
    return contact;
}

bool PhysicsContact::init(PhysicsShape* a, PhysicsShape* b)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    _shapeA = a;
    _shapeB = b;
    return true;
}

// Without contact state both snapshots stay as they were. Otherwise the oldest is freed and the
// current one becomes the previous. For example, after two calls, the first call's snapshot is the
// previous one and the second's is the current one.
void PhysicsContact::generateContactData()
{
    if (_contactInfo == nullptr) {
        return;
    }
    delete _preContactData;
    _preContactData = _contactData;
    _contactData = new PhysicsContactData();
    // The count keeps the library's number even above POINT_MAX. The loop copies at most POINT_MAX
    // points, so with a count of 6 only points[0] to points[3] are filled.
    const int count = cpArbiterGetCount(_contactInfo);
    _contactData->count = count;
    for (int i = 0; i < std::min(count, PhysicsContactData::POINT_MAX); ++i) {
        _contactData->points[i] = toVec2(cpArbiterGetPointA(_contactInfo, i));
    }
    // With no points the normal is zero rather than read from the library.
    _contactData->normal = count > 0 ? toVec2(cpArbiterGetNormal(_contactInfo)) : Vec2::ZERO;
}

// ---- the views

float PhysicsContactPreSolve::getRestitution() const
{
    // The library's value, narrowed to float.
    return static_cast<float>(cpArbiterGetRestitution(_contactInfo));
}

float PhysicsContactPreSolve::getFriction() const
{
    return static_cast<float>(cpArbiterGetFriction(_contactInfo));
}

Vec2 PhysicsContactPreSolve::getSurfaceVelocity() const
{
    return toVec2(cpArbiterGetSurfaceVelocity(_contactInfo));
}

void PhysicsContactPreSolve::setRestitution(float restitution)
{
    // Writes straight into the library's contact state, so it affects the contact now being
    // solved.
    cpArbiterSetRestitution(_contactInfo, restitution);
}

void PhysicsContactPreSolve::setFriction(float friction)
{
    cpArbiterSetFriction(_contactInfo, friction);
}

void PhysicsContactPreSolve::setSurfaceVelocity(const Vec2& velocity)
{
    cpArbiterSetSurfaceVelocity(_contactInfo, toCp(velocity));
}

void PhysicsContactPreSolve::ignore()
{
    cpArbiterIgnore(_contactInfo);
}

float PhysicsContactPostSolve::getRestitution() const
{
    return static_cast<float>(cpArbiterGetRestitution(_contactInfo));
}

float PhysicsContactPostSolve::getFriction() const
{
    return static_cast<float>(cpArbiterGetFriction(_contactInfo));
}

Vec2 PhysicsContactPostSolve::getSurfaceVelocity() const
{
    return toVec2(cpArbiterGetSurfaceVelocity(_contactInfo));
}

// ---- the listeners

namespace {

// Allocation, init, then the filter values, then autorelease: a failed init leaves nothing behind.
template <class Allocate, class Configure> auto makeListener(Allocate allocate, Configure configure)
{
    auto* listener = allocate();
    if (listener == nullptr) {
        return listener;
    }
    if (!listener->init()) {
        delete listener;
        // A typed null keeps every return the same pointer type; a bare nullptr would make the
        // deduced return type conflict.
        return decltype(listener){nullptr};
    }
    configure(listener);
    listener->autorelease();
    return listener;
}

} // namespace

EventListenerPhysicsContact::EventListenerPhysicsContact() = default;

EventListenerPhysicsContact::~EventListenerPhysicsContact() = default;

EventListenerPhysicsContact* EventListenerPhysicsContact::create()
{
    // Nothing to configure: the base filter accepts every pair.
    return makeListener([] { return new (std::nothrow) EventListenerPhysicsContact(); },
                        [](EventListenerPhysicsContact*) {});
}

bool EventListenerPhysicsContact::init()
{
    // Every custom event with the contact event name reaches onEvent through this lambda, which
    // captures the listener itself.
    return EventListenerCustom::init(PhysicsContact::EVENT_NAME, [this](EventCustom* event) { onEvent(event); });
}

bool EventListenerPhysicsContact::checkAvailable() const
{
    return onContactBegin || onContactPreSolve || onContactPostSolve || onContactSeparate;
}

// The base listener hears every pair; the subclasses narrow this.
bool EventListenerPhysicsContact::hitTest(PhysicsShape*, PhysicsShape*)
{
    return true;
}

void EventListenerPhysicsContact::copyCallbacksTo(EventListenerPhysicsContact* other) const
{
    other->onContactBegin = onContactBegin;
    other->onContactPreSolve = onContactPreSolve;
    other->onContactPostSolve = onContactPostSolve;
    other->onContactSeparate = onContactSeparate;
}

EventListenerPhysicsContact* EventListenerPhysicsContact::clone()
{
    // The copy comes from create, so it is initialized and autoreleased, with no callbacks until
    // copyCallbacksTo. It is null if allocation failed.
    EventListenerPhysicsContact* copy = create();
    if (copy != nullptr) {
        copyCallbacksTo(copy);
    }
    return copy;
}

void EventListenerPhysicsContact::onEvent(EventCustom* event)
{
    // Other custom events that use the same name are skipped.
    auto* contact = dynamic_cast<PhysicsContact*>(event);
    if (contact == nullptr) {
        return;
    }
    // Each callback runs from a copy, with the listener held: a one-shot handler that clears or replaces itself, or
    // lets go of its listener, would otherwise destroy the callable it runs in and the captures it still reads.
    retain();
    switch (contact->getEventCode()) {
    case PhysicsContact::EventCode::BEGIN: {
        // Starting at true means a listener with no callback, or one whose filter rejects the
        // pair, does not veto the contact. Every listener overwrites the result, so the last one
        // to run decides.
        bool answer = true;
        if (onContactBegin && hitTest(contact->getShapeA(), contact->getShapeB())) {
            const auto callback = onContactBegin;
            // Snapshots are made only after the filter passes. So when two listeners pass in one
            // step, the previous snapshot is the first listener's copy from that same step, not
            // the last step's.
            contact->generateContactData();
            answer = callback(*contact);
        }
        contact->setResult(answer);
        break;
    }
    case PhysicsContact::EventCode::PRESOLVE: {
        bool answer = true;
        if (onContactPreSolve && hitTest(contact->getShapeA(), contact->getShapeB())) {
            const auto callback = onContactPreSolve;
            // The view only wraps the contact-state pointer, so it is meant to be used only during
            // this callback.
            PhysicsContactPreSolve solve(contact->_contactInfo);
            contact->generateContactData();
            answer = callback(*contact, solve);
        }
        contact->setResult(answer);
        break;
    }
    // Post-solve and separate set no result and generate no snapshot, so getContactData still
    // shows the last one made.
    case PhysicsContact::EventCode::POSTSOLVE:
        if (onContactPostSolve && hitTest(contact->getShapeA(), contact->getShapeB())) {
            const auto callback = onContactPostSolve;
            const PhysicsContactPostSolve solve(contact->_contactInfo);
            callback(*contact, solve);
        }
        break;
    case PhysicsContact::EventCode::SEPARATE:
        if (onContactSeparate && hitTest(contact->getShapeA(), contact->getShapeB())) {
            const auto callback = onContactSeparate;
            callback(*contact);
        }
        break;
    default:
        break;
    }
    // Balances the retain above; the listener may be freed here if a callback let go of it.
    release();
}

EventListenerPhysicsContactWithBodies* EventListenerPhysicsContactWithBodies::create(PhysicsBody* bodyA,
                                                                                     PhysicsBody* bodyB)
{
    return makeListener([] { return new (std::nothrow) EventListenerPhysicsContactWithBodies(); },
                        [bodyA, bodyB](auto* listener) {
                            listener->_a = bodyA;
                            listener->_b = bodyB;
                        });
}

bool EventListenerPhysicsContactWithBodies::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB)
{
    PhysicsBody* a = shapeA->getBody();
    PhysicsBody* b = shapeB->getBody();
    // Either order matches. With bodies X and Y stored, a pair whose shapes belong to Y and X
    // passes.
    return (a == _a && b == _b) || (a == _b && b == _a);
}

EventListenerPhysicsContactWithBodies* EventListenerPhysicsContactWithBodies::clone()
{
    // The copy watches the same two bodies, still not retained.
    EventListenerPhysicsContactWithBodies* copy = create(_a, _b);
    if (copy != nullptr) {
        copyCallbacksTo(copy);
    }
    return copy;
}

EventListenerPhysicsContactWithShapes* EventListenerPhysicsContactWithShapes::create(PhysicsShape* shapeA,
                                                                                     PhysicsShape* shapeB)
{
    return makeListener([] { return new (std::nothrow) EventListenerPhysicsContactWithShapes(); },
                        [shapeA, shapeB](auto* listener) {
                            listener->_a = shapeA;
                            listener->_b = shapeB;
                        });
}

bool EventListenerPhysicsContactWithShapes::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB)
{
    // Compares the shapes' identity only, in either order.
    return (shapeA == _a && shapeB == _b) || (shapeA == _b && shapeB == _a);
}

EventListenerPhysicsContactWithShapes* EventListenerPhysicsContactWithShapes::clone()
{
    EventListenerPhysicsContactWithShapes* copy = create(_a, _b);
    if (copy != nullptr) {
        copyCallbacksTo(copy);
    }
    return copy;
}

EventListenerPhysicsContactWithGroup* EventListenerPhysicsContactWithGroup::create(int group)
{
    return makeListener([] { return new (std::nothrow) EventListenerPhysicsContactWithGroup(); },
                        [group](auto* listener) { listener->_group = group; });
}

bool EventListenerPhysicsContactWithGroup::hitTest(PhysicsShape* shapeA, PhysicsShape* shapeB)
{
    // One shape in the group is enough, unlike the body and shape filters, which need both of
    // their members.
    return shapeA->getGroup() == _group || shapeB->getGroup() == _group;
}

EventListenerPhysicsContactWithGroup* EventListenerPhysicsContactWithGroup::clone()
{
    EventListenerPhysicsContactWithGroup* copy = create(_group);
    if (copy != nullptr) {
        copyCallbacksTo(copy);
    }
    return copy;
}

} // namespace engine
