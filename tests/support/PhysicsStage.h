// A 2D physics world that only writes what it is asked into a journal, a scene that owns one, and a raw chipmunk
// space for tests that step bodies. Creating a space prints two lines on stdout; no test reads stdout.
#pragma once

#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"

#include <chipmunk/chipmunk.h>

#include <new>
#include <string>
#include <vector>

namespace testsupport {

class JournalPhysicsWorld : public engine::PhysicsWorld
{
public:
    explicit JournalPhysicsWorld(std::vector<std::string>* journal) : _journal(journal) {}

    bool isAutoStep() const override { return false; }
    void update(float, bool) override {}
    void addBody(engine::PhysicsBody* body) override
    {
        note("addBody");
        setBodyWorld(body, this);
    }
    void removeBody(engine::PhysicsBody* body) override
    {
        note("removeBody");
        setBodyWorld(body, nullptr);
    }
    void addBodyOrDelay(engine::PhysicsBody*) override { note("addBodyOrDelay"); }
    void removeBodyOrDelay(engine::PhysicsBody*) override { note("removeBodyOrDelay"); }
    void addShape(engine::PhysicsShape*) override { note("addShape"); }
    void removeShape(engine::PhysicsShape*) override { note("removeShape"); }

private:
    void note(const char* entry) { _journal->push_back(entry); }
    std::vector<std::string>* _journal;
};

// A scene that owns the given world, as a scene made with physics owns its own.
class PhysicsWorldScene : public engine::Scene
{
public:
    static PhysicsWorldScene* create(engine::PhysicsWorld* world)
    {
        auto* scene = new (std::nothrow) PhysicsWorldScene();
        scene->init();
        scene->_physicsWorld = world;
        scene->autorelease();
        return scene;
    }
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
