// The 3D physics world against Bullet used directly, in the same process:
// - a pile of 500 boxes, every one with a collision callback, stepped by Physics3DWorld::stepSimulate, against the
//   same pile in a bare btDiscreteDynamicsWorld stepped by stepSimulation (goal: at most 1.2x); and against a world
//   that finds each manifold's objects by walking the object list, to show what that search would cost;
// - ray casts per second through Physics3DWorld::rayCast against btCollisionWorld::rayTest on the same pile.
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kBoxes = 500;
constexpr float kFrame = 1.0f / 60.0f;
// Steps before timing, so that the pile has fallen together and its manifolds have contact points.
constexpr int kSettlingSteps = 90;

// Where box i starts: a 10 x 10 grid of columns five high, a little apart so they fall into one another.
btVector3 startOf(int i)
{
    const int column = i % 100;
    const int level = i / 100;
    return btVector3(static_cast<float>(column % 10) * 1.05f, 0.5f + static_cast<float>(level) * 1.1f,
                     static_cast<float>(column / 10) * 1.05f);
}

// The engine's world with the pile; every box reports its collisions.
struct EnginePile
{
    EnginePile()
    {
        engine::Physics3DWorldDescriptor descriptor;
        world = engine::Physics3DWorld::create(&descriptor);
        world->retain();
        engine::Physics3DRigidBodyDescriptor ground;
        ground.mass = 0.0f;
        ground.shape = engine::Physics3DShape::createBox(engine::Vec3(100, 1, 100));
        ground.originalTransform.m[13] = -0.5f;
        world->addPhysics3DObject(engine::Physics3DRigidBody::create(&ground));
        engine::Physics3DShape* box = engine::Physics3DShape::createBox(engine::Vec3(1, 1, 1));
        for (int i = 0; i < kBoxes; ++i) {
            engine::Physics3DRigidBodyDescriptor body;
            body.mass = 1.0f;
            body.shape = box;
            const btVector3 at = startOf(i);
            body.originalTransform.m[12] = at.x();
            body.originalTransform.m[13] = at.y();
            body.originalTransform.m[14] = at.z();
            engine::Physics3DRigidBody* made = engine::Physics3DRigidBody::create(&body);
            made->setCollisionCallback([this](const engine::Physics3DCollisionInfo& info) {
                points += static_cast<int64_t>(info.points.size());
            });
            world->addPhysics3DObject(made);
        }
    }
    ~EnginePile() { world->release(); }

    engine::Physics3DWorld* world = nullptr;
    int64_t points = 0;
};

// What the world's reports would cost if each manifold's two objects were found by walking the object list.
void reportByLinearSearch(engine::Physics3DWorld* world)
{
    const auto& objects = world->getPhysics3DObjects();
    auto find = [&objects](const btCollisionObject* bullet) -> engine::Physics3DObject* {
        for (engine::Physics3DObject* object : objects) {
            if (object->getObjType() == engine::Physics3DObject::ObjectType::RIGID_BODY &&
                static_cast<engine::Physics3DRigidBody*>(object)->getRigidBody() == bullet) {
                return object;
            }
        }
        return nullptr;
    };
    btDispatcher* dispatcher = world->getBulletWorld()->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0) {
            continue;
        }
        engine::Physics3DObject* a = find(manifold->getBody0());
        engine::Physics3DObject* b = find(manifold->getBody1());
        if (a == nullptr || b == nullptr) {
            continue;
        }
        engine::Physics3DCollisionInfo info;
        info.objectA = a;
        info.objectB = b;
        for (int j = 0; j < manifold->getNumContacts(); ++j) {
            const btManifoldPoint& point = manifold->getContactPoint(j);
            info.points.push_back({engine::Vec3(point.m_localPointA.x(), point.m_localPointA.y(), 0),
                                   engine::Vec3(), engine::Vec3(), engine::Vec3(), engine::Vec3()});
        }
        if (a->getCollisionCallback()) {
            a->getCollisionCallback()(info);
        }
        if (b->getCollisionCallback()) {
            b->getCollisionCallback()(info);
        }
    }
}

// The same pile in Bullet alone, built the same way.
struct RawPile
{
    RawPile()
        : dispatcher(&configuration),
          world(&dispatcher, &broadphase, &solver, &configuration), groundShape(btVector3(50, 0.5f, 50)),
          boxShape(btVector3(0.5f, 0.5f, 0.5f))
    {
        world.setGravity(btVector3(0, -9.8f, 0));
        add(&groundShape, 0.0f, btVector3(0, -0.5f, 0));
        for (int i = 0; i < kBoxes; ++i) {
            add(&boxShape, 1.0f, startOf(i));
        }
    }
    ~RawPile()
    {
        for (auto& body : bodies) {
            world.removeRigidBody(body.get());
            delete body->getMotionState();
        }
    }

    void add(btCollisionShape* shape, float mass, const btVector3& at)
    {
        btVector3 inertia(0, 0, 0);
        if (mass != 0.0f) {
            shape->calculateLocalInertia(mass, inertia);
        }
        auto* motion = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at));
        bodies.emplace_back(new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motion, shape, inertia)));
        world.addRigidBody(bodies.back().get());
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape groundShape;
    btBoxShape boxShape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

// This thread's processor time: the machine may be shared, and what a step costs is what it keeps the CPU busy.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsSince(double start)
{
    return threadSeconds() - start;
}

// One frame of each of the three piles per iteration, each timed on its own; the piles start alike and Bullet is
// deterministic, so they carry the same contacts frame by frame.
void StepPileWithCallbacks(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    EnginePile engineWorld;
    EnginePile linearWorld;
    RawPile raw;
    for (int i = 0; i < kSettlingSteps; ++i) {
        engineWorld.world->stepSimulate(kFrame);
        linearWorld.world->getBulletWorld()->stepSimulation(kFrame, 3, kFrame);
        raw.world.stepSimulation(kFrame, 3, kFrame);
    }
    double engineSeconds = 0.0;
    double linearSeconds = 0.0;
    double rawSeconds = 0.0;
    for (auto _ : state) {
        double start = threadSeconds();
        engineWorld.world->stepSimulate(kFrame);
        engineSeconds += secondsSince(start);

        start = threadSeconds();
        linearWorld.world->getBulletWorld()->stepSimulation(kFrame, 3, kFrame);
        reportByLinearSearch(linearWorld.world);
        linearSeconds += secondsSince(start);

        start = threadSeconds();
        raw.world.stepSimulation(kFrame, 3, kFrame);
        rawSeconds += secondsSince(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engineSeconds / n * 1e3;
    state.counters["raw_ms"] = rawSeconds / n * 1e3;
    state.counters["linear_search_ms"] = linearSeconds / n * 1e3;
    state.counters["ratio_engine_to_raw"] = engineSeconds / rawSeconds;
    state.counters["ratio_linear_search_to_raw"] = linearSeconds / rawSeconds;
    state.counters["manifolds"] = engineWorld.world->getBulletWorld()->getDispatcher()->getNumManifolds();
    state.counters["contact_points_per_step"] = static_cast<double>(engineWorld.points) / (n + kSettlingSteps);
}
BENCHMARK(StepPileWithCallbacks)->Unit(benchmark::kMillisecond)->Iterations(120);

// Vertical rays over the settled pile, alternately through the engine and straight to Bullet.
void RayCastsOverPile(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    EnginePile pile;
    for (int i = 0; i < kSettlingSteps; ++i) {
        pile.world->stepSimulate(kFrame);
    }
    btDiscreteDynamicsWorld* bullet = pile.world->getBulletWorld();
    constexpr int kRays = 1000;
    std::vector<engine::Vec3> starts;
    for (int i = 0; i < kRays; ++i) {
        // A fixed scatter over the pile's footprint.
        const float x = static_cast<float>((i * 37) % 1000) / 1000.0f * 11.0f - 0.5f;
        const float z = static_cast<float>((i * 91) % 1000) / 1000.0f * 11.0f - 0.5f;
        starts.emplace_back(x, 20.0f, z);
    }
    double engineSeconds = 0.0;
    double rawSeconds = 0.0;
    int64_t hits = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        for (const engine::Vec3& from : starts) {
            engine::Physics3DWorld::HitResult result;
            hits += pile.world->rayCast(from, engine::Vec3(from.x, -5.0f, from.z), &result) ? 1 : 0;
        }
        engineSeconds += secondsSince(start);

        start = threadSeconds();
        for (const engine::Vec3& from : starts) {
            const btVector3 a(from.x, from.y, from.z);
            const btVector3 b(from.x, -5.0f, from.z);
            btCollisionWorld::ClosestRayResultCallback callback(a, b);
            bullet->rayTest(a, b, callback);
            hits += callback.hasHit() ? 1 : 0;
        }
        rawSeconds += secondsSince(start);
    }
    benchmark::DoNotOptimize(hits);
    const double rays = static_cast<double>(state.iterations()) * kRays;
    state.counters["engine_rays_per_s"] = rays / engineSeconds;
    state.counters["raw_rays_per_s"] = rays / rawSeconds;
    state.counters["ratio_engine_to_raw"] = engineSeconds / rawSeconds;
}
BENCHMARK(RayCastsOverPile)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
