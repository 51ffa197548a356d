/*
 * Checks how Map keeps references to its values: insert retains the value, replacing a value
 * releases the old one, inserting the same value under the same key keeps it alive, erase releases
 * the value and returns how many entries it removed, and destroying the map releases what remains.
 * TrackedRef sets a flag when it is destroyed, so the tests can see when an object dies.
 */
#include "engine/base/Map.h"

#include "support/TrackedRef.h"

#include <gtest/gtest.h>

#include <string>

using engine::Map;
using testsupport::TrackedRef;

TEST(Map, HoldsOneReferencePerValueAndReleasesReplacedOnes)
{
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    auto* first = new TrackedRef(&firstDestroyed);
    auto* second = new TrackedRef(&secondDestroyed);
    {
        Map<std::string, TrackedRef*> map;
        map.insert("frame", first);
        // One reference comes from new and one from the map.
        EXPECT_EQ(first->getReferenceCount(), 2u);
        EXPECT_EQ(map.at("frame"), first);
        EXPECT_EQ(map.at("missing"), nullptr);

        map.insert("frame", second);
        EXPECT_EQ(first->getReferenceCount(), 1u);
        EXPECT_EQ(second->getReferenceCount(), 2u);
        EXPECT_EQ(map.size(), 1u);

        // The same value under the same key again must not lose its last reference.
        first->release();
        EXPECT_TRUE(firstDestroyed);
        // This leaves the map holding second's only reference. Inserting it again must retain it
        // before releasing it, or it would be destroyed.
        second->release();
        map.insert("frame", second);
        EXPECT_FALSE(secondDestroyed);
        EXPECT_EQ(second->getReferenceCount(), 1u);

        // The extra retain keeps second alive through the erase. The second erase finds no key and
        // returns 0.
        second->retain();
        EXPECT_EQ(map.erase("frame"), 1u);
        EXPECT_EQ(map.erase("frame"), 0u);
        EXPECT_EQ(second->getReferenceCount(), 1u);
        map.insert("kept", second);
    }
    // The map released "kept" when it went out of scope, leaving only the reference retained
    // earlier.
    EXPECT_EQ(second->getReferenceCount(), 1u);
    second->release();
    EXPECT_TRUE(secondDestroyed);
}
