/*
 * Tests the reference-holding Vector: each slot retains its object, and popping, replacing,
 * erasing or clearing a slot releases it. A copy retains every element again, while a move takes
 * the references over without retaining. Owned and TrackedRef let each test watch reference counts
 * and the moment an object is destroyed.
 */
#include "engine/base/Vector.h"

#include "support/TrackedRef.h"

#include <gtest/gtest.h>

#include <utility>

using engine::Vector;
using testsupport::TrackedRef;

namespace {

// Made with one reference that the test owns.
struct Owned
{
    bool destroyed = false;
    // Starts at count one; the test releases it at the end, and only that release may destroy it.
    TrackedRef* object = new TrackedRef(&destroyed);
};

} // namespace

TEST(Vector, HoldsOneReferencePerElement)
{
    Owned a, b, c;
    {
        Vector<TrackedRef*> vector;
        vector.pushBack(a.object);
        vector.pushBack(b.object);
        vector.pushBack(a.object);
        EXPECT_EQ(a.object->getReferenceCount(), 3u);
        EXPECT_EQ(b.object->getReferenceCount(), 2u);
        ASSERT_EQ(vector.size(), 3u);
        EXPECT_EQ(vector.at(1), b.object);
        EXPECT_EQ(vector.back(), a.object);

        vector.popBack();
        EXPECT_EQ(a.object->getReferenceCount(), 2u);

        // Slot 1 gives up b and takes c, so b drops to one and c rises to two.
        vector.replace(1, c.object);
        EXPECT_EQ(b.object->getReferenceCount(), 1u);
        EXPECT_EQ(c.object->getReferenceCount(), 2u);
        EXPECT_EQ(vector.at(1), c.object);

        vector.eraseObject(a.object);
        EXPECT_EQ(a.object->getReferenceCount(), 1u);
        ASSERT_EQ(vector.size(), 1u);

        Vector<TrackedRef*> copy(vector);
        EXPECT_EQ(c.object->getReferenceCount(), 3u);
        Vector<TrackedRef*> moved(std::move(copy));
        // The move transfers copy's reference, so c stays at three.
        EXPECT_EQ(c.object->getReferenceCount(), 3u);
    }
    // Leaving the scope releases the references held by vector and moved, and c is back to the
    // test's single reference.
    EXPECT_EQ(c.object->getReferenceCount(), 1u);
    for (Owned* owned : {&a, &b, &c}) {
        EXPECT_FALSE(owned->destroyed);
        owned->object->release();
        EXPECT_TRUE(owned->destroyed);
    }
}

TEST(Vector, ClearReleasesEveryElementFirstToLast)
{
    std::vector<int> order;
    Vector<TrackedRef*> vector;
    for (int i = 0; i < 3; ++i) {
        auto* object = new TrackedRef([&order, i] { order.push_back(i); });
        vector.pushBack(object);
        // From here the vector holds the only reference, so clear destroys each object, in order
        // 0, 1, 2.
        object->release();
    }
    vector.clear();
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(Vector, ReplacingAnElementWithItselfKeepsItAlive)
{
    // Declared first, so that it outlives the vector, whose end releases the object.
    bool destroyed = false;
    Vector<TrackedRef*> vector;
    auto* object = new TrackedRef(&destroyed);
    vector.pushBack(object);
    object->release();

    // The object's only reference is in the vector, yet replacing it with itself leaves it alive
    // at count one.
    vector.replace(0, object);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->getReferenceCount(), 1u);
}
