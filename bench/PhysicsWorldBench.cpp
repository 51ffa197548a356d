// The 2D physics frame: 1,000 boxes falling onto a floor and piling up, stepped by PhysicsWorld::update (queues, the
// transform walks over the node tree, the contact handlers, the per-body updates) against cpHastySpaceStep on an
// identical raw space in the same process. The ratio is the engine's overhead; the goal is at most 1.3. Also 1,000
// ray casts per frame against the raw segment query, and the debug drawing of the 1,000 boxes.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
extern "C" {
#include <chipmunk/cpHastySpace.h>
}

#include <chrono>
#include <new>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr float kSide = 10.0f;
constexpr float kFrame = 1.0f / 60.0f;

// Where box i starts: a grid with a little room between the boxes, above a floor at y = 0.
engine::Vec2 startOf(int i)
{
    const int column = i % kColumns;
    const int row = i / kColumns;
    return engine::Vec2(column * (kSide + 2.0f) + (row % 2) * 3.0f, 20.0f + row * (kSide + 2.0f));
}

constexpr float kFloorLeft = -50.0f;
constexpr float kFloorRight = kColumns * (kSide + 2.0f) + 50.0f;

class PhysicsScene : public engine::Scene
{
public:
    static PhysicsScene* create()
    {
        auto* scene = new (std::nothrow) PhysicsScene();
        scene->init();
        scene->_physicsWorld = engine::PhysicsWorld::construct(scene);
        scene->autorelease();
        return scene;
    }
};

struct EngineSide
{
    EngineSide()
    {
        scene = PhysicsScene::create();
        scene->retain();
        // Nodes join the scene before their bodies attach, so that the bodies join its world.
        engine::Node* floor = engine::Node::create();
        scene->addChild(floor);
        floor->addComponent(
            engine::PhysicsBody::createEdgeSegment(engine::Vec2(kFloorLeft, 0.0f), engine::Vec2(kFloorRight, 0.0f)));
        for (int i = 0; i < kColumns * kRows; ++i) {
            engine::Node* node = engine::Node::create();
            node->setPosition(startOf(i));
            scene->addChild(node);
            engine::PhysicsBody* body = engine::PhysicsBody::createBox(engine::Size(kSide, kSide));
            node->addComponent(body);
            if (i == 0) {
                mass = body->getMass();
                moment = body->getMoment();
            }
        }
        pool.clear();
        world()->update(0.0f);
        bodies = world()->getAllBodies().size();
    }
    ~EngineSide() { scene->release(); }
    engine::PhysicsWorld* world() const { return scene->getPhysicsWorld(); }

    engine::AutoreleasePool pool;
    PhysicsScene* scene = nullptr;
    float mass = 0.0f;
    float moment = 0.0f;
    size_t bodies = 0;
};

// The same bodies, shapes, material and gravity, straight in a hasty space.
struct RawSide
{
    RawSide(float mass, float moment)
    {
        space = cpHastySpaceNew();
        cpHastySpaceSetThreads(space, 0);
        cpSpaceSetGravity(space, cpv(0.0, -98.0));
        // The engine's edge bodies are kinematic, so the floor here is one too.
        floorBody = cpSpaceAddBody(space, cpBodyNewKinematic());
        bodies.push_back(floorBody);
        cpShape* floor = cpSegmentShapeNew(floorBody, cpv(kFloorLeft, 0.0), cpv(kFloorRight, 0.0), 1.0);
        cpShapeSetElasticity(floor, 0.5);
        cpShapeSetFriction(floor, 0.5);
        shapes.push_back(cpSpaceAddShape(space, floor));
        for (int i = 0; i < kColumns * kRows; ++i) {
            cpBody* body = cpSpaceAddBody(space, cpBodyNew(mass, moment));
            const engine::Vec2 at = startOf(i);
            cpBodySetPosition(body, cpv(at.x, at.y));
            cpShape* box = cpSpaceAddShape(space, cpBoxShapeNew(body, kSide, kSide, 0.0));
            cpShapeSetElasticity(box, 0.5);
            cpShapeSetFriction(box, 0.5);
            bodies.push_back(body);
            shapes.push_back(box);
        }
    }
    ~RawSide()
    {
        for (cpShape* shape : shapes) {
            cpSpaceRemoveShape(space, shape);
            cpShapeFree(shape);
        }
        for (cpBody* body : bodies) {
            cpSpaceRemoveBody(space, body);
            cpBodyFree(body);
        }
        cpHastySpaceFree(space);
    }

    cpSpace* space = nullptr;
    cpBody* floorBody = nullptr;
    std::vector<cpBody*> bodies;
    std::vector<cpShape*> shapes;
};

// Each iteration is one frame of both sides, timed apart; the boxes fall, land and pile over the run.
void FallingBoxes1000(benchmark::State& state)
{
    engine::Director::getInstance();
    EngineSide engineSide;
    RawSide raw(engineSide.mass, engineSide.moment);
    using clock = std::chrono::steady_clock;
    double engineSeconds = 0.0;
    double rawSeconds = 0.0;
    for (auto _ : state) {
        auto t0 = clock::now();
        engineSide.world()->update(kFrame);
        engineSeconds += std::chrono::duration<double>(clock::now() - t0).count();
        t0 = clock::now();
        cpHastySpaceStep(raw.space, kFrame);
        rawSeconds += std::chrono::duration<double>(clock::now() - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_frame_ms"] = engineSeconds / n * 1e3;
    state.counters["raw_step_ms"] = rawSeconds / n * 1e3;
    state.counters["engine_vs_raw"] = engineSeconds / rawSeconds;
    state.counters["engine_bodies"] = static_cast<double>(engineSide.bodies);
    state.counters["raw_contacts"] = raw.space->arbiters->num;
    state.counters["engine_contacts"] = engineSide.world()->getSpace()->arbiters->num;
}
BENCHMARK(FallingBoxes1000)->Unit(benchmark::kMillisecond)->Iterations(300);

// 1,000 vertical rays across the settled pile per frame, through PhysicsWorld::rayCast (its context, the engine
// shapes, the caller's callable) against cpSpaceSegmentQuery on the raw space.
void RayCasts1000PerFrame(benchmark::State& state)
{
    engine::Director::getInstance();
    EngineSide engineSide;
    RawSide raw(engineSide.mass, engineSide.moment);
    for (int i = 0; i < 120; ++i) {
        engineSide.world()->update(kFrame);
        cpHastySpaceStep(raw.space, kFrame);
    }
    const float left = kFloorLeft;
    const float width = kFloorRight - kFloorLeft;
    auto rayX = [&](int i) { return left + width * (static_cast<float>(i) + 0.5f) / 1000.0f; };
    using clock = std::chrono::steady_clock;
    double engineSeconds = 0.0;
    double rawSeconds = 0.0;
    int64_t engineHits = 0;
    int64_t rawHits = 0;
    const engine::PhysicsQueryRayCastCallbackFunc count = [&](engine::PhysicsWorld&, const engine::PhysicsRayCastInfo&,
                                                              void*) {
        ++engineHits;
        return true;
    };
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < 1000; ++i) {
            engineSide.world()->rayCast(count, engine::Vec2(rayX(i), 400.0f), engine::Vec2(rayX(i), -10.0f), nullptr);
        }
        engineSeconds += std::chrono::duration<double>(clock::now() - t0).count();
        t0 = clock::now();
        for (int i = 0; i < 1000; ++i) {
            cpSpaceSegmentQuery(
                raw.space, cpv(rayX(i), 400.0), cpv(rayX(i), -10.0), 0.0, CP_SHAPE_FILTER_ALL,
                [](cpShape*, cpVect, cpVect, cpFloat, void* data) { ++*static_cast<int64_t*>(data); }, &rawHits);
        }
        rawSeconds += std::chrono::duration<double>(clock::now() - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_frame_ms"] = engineSeconds / n * 1e3;
    state.counters["raw_frame_ms"] = rawSeconds / n * 1e3;
    state.counters["engine_vs_raw"] = engineSeconds / rawSeconds;
    state.counters["engine_hits_per_frame"] = static_cast<double>(engineHits) / n;
    state.counters["raw_hits_per_frame"] = static_cast<double>(rawHits) / n;
}
BENCHMARK(RayCasts1000PerFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

// The debug drawing of the 1,000 boxes and the floor with every mask bit: the draw node cleared and refilled.
void DebugDraw1000Shapes(benchmark::State& state)
{
    engine::Director::getInstance();
    EngineSide engineSide;
    for (int i = 0; i < 120; ++i) {
        engineSide.world()->update(kFrame);
    }
    engineSide.world()->setDebugDrawMask(engine::PhysicsWorld::DEBUGDRAW_ALL);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engineSide.world()->debugDraw();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const engine::DrawNode* node = engineSide.world()->getDebugDrawNode();
    state.counters["triangle_vertices"] = node != nullptr ? node->getTriangleCount() : 0;
    state.counters["share_of_60Hz_frame"] = seconds / static_cast<double>(state.iterations()) * 60.0;
}
BENCHMARK(DebugDraw1000Shapes)->Unit(benchmark::kMillisecond);

} // namespace
