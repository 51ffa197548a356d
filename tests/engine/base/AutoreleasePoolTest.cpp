/*
 * Tests of the autorelease pool and its manager, run against the process-wide manager and its
 * current pool. Each object is a TrackedRef, which either sets a flag when it is destroyed or runs
 * a callback, so a test can see exactly when a drain or a pool teardown deletes it. The tests
 * expect a drain to release once per autorelease. They also expect an object autoreleased during a
 * drain to wait for the next drain, a nested pool to be current while it lives, and destroying the
 * manager to release what every pool holds.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Ref.h"

#include "support/TrackedRef.h"

#include <gtest/gtest.h>

#include <memory>

using engine::AutoreleasePool;
using engine::PoolManager;
using testsupport::TrackedRef;

namespace {

// Clears whichever pool is current when it is called, so a test that has pushed a nested pool
// would drain that one instead.
void drainCurrentPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

TEST(AutoreleasePool, DrainReleasesOncePerAutorelease)
{
    // Each object starts with one reference of its own; autoreleases adds pool entries and retains
    // adds references. For example, 2 autoreleases and 2 retains make 3 references, the drain
    // releases twice, and 1 is left.
    struct Case
    {
        const char* name;
        int autoreleases;
        int retains;
        bool survives;
        unsigned int countAfterDrain;
    };
    const Case cases[] = {
        {"never retained", 1, 0, false, 0},
        {"retained once", 1, 1, true, 1},
        {"autoreleased twice with two owners", 2, 1, false, 0},
        {"autoreleased twice with three owners", 2, 2, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool destroyed = false;
        auto* object = new TrackedRef(&destroyed);
        for (int i = 0; i < c.autoreleases; ++i) {
            EXPECT_EQ(object->autorelease(), object);
        }
        for (int i = 0; i < c.retains; ++i) {
            object->retain();
        }
        EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(object));

        drainCurrentPool();

        EXPECT_EQ(destroyed, !c.survives);
        if (c.survives) {
            EXPECT_EQ(object->getReferenceCount(), c.countAfterDrain);
            EXPECT_FALSE(PoolManager::getInstance()->isObjectInPools(object));
            // Releasing down to one reference and then the last deletes a surviving object before
            // the next case, whatever countAfterDrain was.
            while (object->getReferenceCount() > 1) {
                object->release();
            }
            object->release();
        }
    }
}

TEST(AutoreleasePool, ObjectAutoreleasedDuringDrainWaitsForNextDrain)
{
    bool lateDestroyed = false;
    auto* late = new TrackedRef(&lateDestroyed);
    // The dying object hands its last reference to the late one to the pool, as a destructor may.
    auto* dying = new TrackedRef([late] { late->autorelease(); });
    dying->autorelease();

    // Draining releases dying, whose callback autoreleases late while the drain is running; late
    // is expected to stay in the current pool rather than be released by the same drain.
    drainCurrentPool();
    EXPECT_FALSE(lateDestroyed);
    EXPECT_TRUE(PoolManager::getInstance()->getCurrentPool()->contains(late));

    drainCurrentPool();
    EXPECT_TRUE(lateDestroyed);
}

TEST(PoolManager, NestedPoolTakesAutoreleasesUntilItIsDestroyed)
{
    AutoreleasePool* first = PoolManager::getInstance()->getCurrentPool();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "engine autorelease pool");

    bool destroyed = false;
    {
        AutoreleasePool nested("nested");
        EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), &nested);
        (new TrackedRef(&destroyed))->autorelease();
        EXPECT_FALSE(destroyed);
    }
    // Leaving the block destroys the nested pool, which is expected to release its object and to
    // make the first pool current again.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), first);
}

TEST(PoolManager, DestroyInstanceReleasesWhatPoolsHold)
{
    bool outerDestroyed = false;
    bool innerDestroyed = false;
    (new TrackedRef(&outerDestroyed))->autorelease();
    // The test never deletes this pool; destroyInstance is expected to release both objects, the
    // one in the first pool and the one in this pool.
    auto* nested = new AutoreleasePool("nested");
    (new TrackedRef(&innerDestroyed))->autorelease();
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), nested);

    PoolManager::destroyInstance();
    EXPECT_TRUE(outerDestroyed);
    EXPECT_TRUE(innerDestroyed);

    // The next use starts again with a fresh manager and first pool.
    AutoreleasePool* fresh = PoolManager::getInstance()->getCurrentPool();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getName(), "engine autorelease pool");
}
