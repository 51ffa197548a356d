// A scene that owns a real 2D physics world, and a raw chipmunk space for tests that step bodies without a world.
// Creating a space prints two lines on stdout; no test reads stdout.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventDispatcher.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>

#include <functional>

#include <new>
#include <vector>

namespace testsupport {

// A scene with a 2D physics world of its own, as a scene made with physics has; the world is stepped only by the test.
class PhysicsWorldScene : public engine::Scene
{
public:
    static PhysicsWorldScene* create()
    {
        auto* scene = new (std::nothrow) PhysicsWorldScene();
        scene->init();
        scene->_physicsWorld = engine::PhysicsWorld::construct(scene);
        scene->autorelease();
        return scene;
    }
};

// A director and a scene with a world; boxes on nodes, the space locked on demand, the library's step count.
class PhysicsWorldStage : public DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        {
            // Held by the test alone, so that releasing it deletes the scene and its world at once.
            engine::AutoreleasePool scoped;
            scene = PhysicsWorldScene::create();
            scene->retain();
        }
        world = scene->getPhysicsWorld();
        world->setGravity(engine::Vec2::ZERO);
    }

    void TearDown() override
    {
        for (engine::EventListener* listener : listeners) {
            director->getEventDispatcher()->removeEventListener(listener);
        }
        listeners.clear();
        if (scene != nullptr) {
            scene->release();
            scene = nullptr;
        }
        DirectorStage::TearDown();
    }

    // A node at the position holding a box body, in the scene.
    engine::PhysicsBody* addBox(const engine::Vec2& position, const engine::Size& size = {10.0f, 10.0f},
                                engine::PhysicsBody* body = nullptr)
    {
        engine::Node* node = engine::Node::create();
        node->setPosition(position);
        if (body == nullptr) {
            body = engine::PhysicsBody::createBox(size);
        } else {
            body->addShape(engine::PhysicsShapeBox::create(size));
        }
        // In the scene first: the body joins the world of its owner's scene when it is attached.
        scene->addChild(node);
        node->addComponent(body);
        return body;
    }

    // Runs the action while the library holds the space locked (the scene's world's, or the one given), as it does
    // inside a step or a query. Needs a shape in the space.
    void whileLocked(const std::function<void()>& action, engine::PhysicsWorld* locked = nullptr)
    {
        cpSpace* space = (locked != nullptr ? locked : world)->getSpace();
        bool ran = false;
        struct Call
        {
            const std::function<void()>* action;
            bool* ran;
        } call{&action, &ran};
        cpSpaceBBQuery(
            space, cpBBNew(-1e6, -1e6, 1e6, 1e6), CP_SHAPE_FILTER_ALL,
            [](cpShape*, void* data) {
                auto* c = static_cast<Call*>(data);
                if (!*c->ran) {
                    *c->ran = true;
                    (*c->action)();
                }
            },
            &call);
        ASSERT_TRUE(ran) << "no shape in the space to lock it with";
    }

    bool inSpace(engine::PhysicsBody* body) const
    {
        return cpSpaceContainsBody(world->getSpace(), body->getCPBody()) != cpFalse;
    }

    // Library steps taken so far.
    unsigned steps() const { return static_cast<unsigned>(world->getSpace()->stamp); }

    // A contact listener at a fixed priority, removed at the end of the test.
    void listen(engine::EventListenerPhysicsContact* listener, int priority = 1)
    {
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, priority);
        listeners.push_back(listener);
    }

    PhysicsWorldScene* scene = nullptr;
    engine::PhysicsWorld* world = nullptr;
    std::vector<engine::EventListener*> listeners;
};

// A chipmunk space that frees itself, for stepping bodies without a world.
struct RawSpace
{
    RawSpace() : space(cpSpaceNew()) {}
    ~RawSpace()
    {
        for (cpBody* body : bodies) {
            cpSpaceRemoveBody(space, body);
        }
        cpSpaceFree(space);
    }
    void add(engine::PhysicsBody* body)
    {
        cpSpaceAddBody(space, body->getCPBody());
        bodies.push_back(body->getCPBody());
    }
    RawSpace(const RawSpace&) = delete;
    RawSpace& operator=(const RawSpace&) = delete;

    cpSpace* space;
    std::vector<cpBody*> bodies;
};

} // namespace testsupport
