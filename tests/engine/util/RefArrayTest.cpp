/*
 * Exercises refArray, a growable array of Ref pointers that retains what it stores, and ptrArray,
 * its counterpart for plain void pointers. Each test builds TrackedRef objects through Objects,
 * which holds one reference to each, so getReferenceCount reveals how many references the array
 * owns, and reads the stored elements back with contents. The cases fix the growth rule, ordered
 * against fast removal, when a reference is released or left with the caller, and that freeing an
 * array releases its elements and nulls the caller's pointer.
 */
#include "engine/util/refArray.h"

#include "support/TrackedRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;
using testsupport::TrackedRef;

namespace {

// Objects whose last reference the test keeps, so counts show what the array holds.
class Objects
{
public:
    // Each new TrackedRef starts with the single reference the destructor releases, so a count of
    // 1 means no array still holds the object.
    explicit Objects(int count)
    {
        for (int i = 0; i < count; ++i) {
            _objects.push_back(new TrackedRef());
        }
    }
    ~Objects()
    {
        for (TrackedRef* object : _objects) {
            object->release();
        }
    }
    TrackedRef* operator[](size_t index) const { return _objects[index]; }

private:
    std::vector<TrackedRef*> _objects;
};

// Only the first num slots are contents; slots from num up to max are ignored.
std::vector<Ref*> contents(const refArray* array)
{
    return std::vector<Ref*>(array->arr, array->arr + array->num);
}

std::vector<void*> contents(const ptrArray* array)
{
    return std::vector<void*>(array->arr, array->arr + array->num);
}

} // namespace

TEST(RefArray, NewArrayTakesDefaultCapacityAndShrinksToItsElements)
{
    struct Case
    {
        const char* name;
        int64_t capacity;
        int elements;
        int64_t capacityAfterShrink;
    };
    // A capacity of 0 selects 7. Shrinking sets max to num, or to 1 when empty, and a second
    // shrink changes nothing.
    const Case cases[] = {
        {"capacity 0 means 7, empty shrinks to 1", 0, 0, 1},
        {"shrinks to its elements", 10, 3, 3},
        {"a full array keeps its size", 4, 4, 4},
    };
    Objects objects(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refArray* array = refArrayNew(c.capacity);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->max, c.capacity == 0 ? 7 : c.capacity);
        for (int i = 0; i < c.elements; ++i) {
            refArrayAppendObject(array, objects[static_cast<size_t>(i)]);
        }
        refArrayShrink(array);
        EXPECT_EQ(array->max, c.capacityAfterShrink);
        EXPECT_EQ(array->num, c.elements);
        refArrayShrink(array);
        EXPECT_EQ(array->max, c.capacityAfterShrink);
        refArrayFree(array);
        // refArrayFree clears the caller's pointer as well as releasing every element.
        EXPECT_EQ(array, nullptr);
    }
    EXPECT_EQ(objects[0]->getReferenceCount(), 1u);
}

TEST(RefArray, GrowsByDoublingAndKeepsOneReferencePerElement)
{
    Objects objects(3);
    refArray* array = refArrayNew(1);
    ASSERT_NE(array, nullptr);
    // Starting from capacity 1, the five appends grow max to 2, 4 and then 8. objects[0] lands at
    // i = 0 and 3 and objects[2] at i = 2, which with the helper's reference gives counts 3 and 2.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(refArrayAppendObjectWithResize(array, objects[static_cast<size_t>(i % 3)]));
    }
    EXPECT_EQ(array->max, 8);
    EXPECT_EQ(objects[0]->getReferenceCount(), 3u);
    EXPECT_EQ(objects[2]->getReferenceCount(), 2u);

    // With 5 elements, 9 more need 14 slots, more than 8, so max doubles once to 16.
    ASSERT_TRUE(refArrayEnsureExtraCapacity(array, 9));
    EXPECT_EQ(array->max, 16);

    refArray* copy = refArrayNew(0);
    // Appending another array retains each element again, taking objects[0] from 3 to 5.
    ASSERT_TRUE(refArrayAppendArrayWithResize(copy, array));
    EXPECT_EQ(contents(copy), contents(array));
    EXPECT_EQ(objects[0]->getReferenceCount(), 5u);

    refArrayFree(copy);
    refArrayFree(array);
    EXPECT_EQ(objects[0]->getReferenceCount(), 1u);
}

TEST(RefArray, InsertsMovingLaterElementsUp)
{
    Objects objects(4);
    refArray* array = refArrayNew(2);
    ASSERT_NE(array, nullptr);
    refArrayAppendObject(array, objects[0]);
    refArrayAppendObject(array, objects[1]);

    // Inserting into a full array of 2 grows it, and an index equal to num appends.
    ASSERT_TRUE(refArrayInsertObjectAtIndex(array, objects[2], 1));
    ASSERT_TRUE(refArrayInsertObjectAtIndex(array, objects[3], array->num));
    EXPECT_EQ(contents(array), (std::vector<Ref*>{objects[0], objects[2], objects[1], objects[3]}));
    EXPECT_EQ(objects[2]->getReferenceCount(), 2u);

    refArraySwapObjectsAtIndexes(array, 0, 3);
    EXPECT_EQ(contents(array), (std::vector<Ref*>{objects[3], objects[2], objects[1], objects[0]}));
    refArrayFree(array);
}

TEST(RefArray, RemovesByIndexOrPointerReleasingWhatItDrops)
{
    Objects objects(4);
    TrackedRef* b = objects[1];
    struct Case
    {
        const char* name;
        void (*remove)(refArray*, const Objects&);
        std::vector<int> remaining;
        // Of b, which the array holds twice and the test once.
        unsigned int countOfB;
    };
    // b sits at indexes 1 and 4 of [0, 1, 2, 3, 1]. Fast removal fills the gap with the last
    // element, so removing index 1 gives [0, 1, 2, 3] and drops one b, while removing o[0] gives
    // [1, 1, 2, 3] with both b kept. Passing false takes b out without releasing it, leaving its
    // count at 3.
    const Case cases[] = {
        {"ordered removal at an index",
         [](refArray* array, const Objects&) { refArrayRemoveObjectAtIndex(array, 1); },
         {0, 2, 3, 1},
         2},
        {"ordered removal leaving the reference with the caller",
         [](refArray* array, const Objects&) { refArrayRemoveObjectAtIndex(array, 1, false); },
         {0, 2, 3, 1},
         3},
        {"fast removal takes the last element into the gap",
         [](refArray* array, const Objects&) { refArrayFastRemoveObjectAtIndex(array, 1); },
         {0, 1, 2, 3},
         2},
        {"fast removal of the last element only shortens",
         [](refArray* array, const Objects&) { refArrayFastRemoveObjectAtIndex(array, 4); },
         {0, 1, 2, 3},
         2},
        {"fast removal of a pointer",
         [](refArray* array, const Objects& o) { refArrayFastRemoveObject(array, o[0]); },
         {1, 1, 2, 3},
         3},
        {"ordered removal of the first occurrence",
         [](refArray* array, const Objects& o) { refArrayRemoveObject(array, o[1]); },
         {0, 2, 3, 1},
         2},
        {"removing a pointer that is absent changes nothing",
         [](refArray* array, const Objects&) {
             TrackedRef stranger;
             refArrayRemoveObject(array, &stranger);
             refArrayFastRemoveObject(array, &stranger);
         },
         {0, 1, 2, 3, 1},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refArray* array = refArrayNew(0);
        for (size_t index : {0, 1, 2, 3, 1}) {
            refArrayAppendObject(array, objects[index]);
        }
        c.remove(array, objects);

        std::vector<Ref*> expected;
        for (int index : c.remaining) {
            expected.push_back(objects[static_cast<size_t>(index)]);
        }
        EXPECT_EQ(contents(array), expected);
        EXPECT_EQ(b->getReferenceCount(), c.countOfB);
        refArrayFree(array);
        // Only the removal that left its reference with the caller leaves b with more than the test's own.
        if (b->getReferenceCount() == 2) {
            b->release();
        }
        EXPECT_EQ(b->getReferenceCount(), 1u);
    }
}

TEST(RefArray, RemovesTheElementsOfAnotherArray)
{
    Objects objects(3);
    auto a = objects[0], b = objects[1], c = objects[2];
    refArray* minus = refArrayNew(0);
    refArrayAppendObject(minus, b);
    refArrayAppendObject(minus, c);

    struct Case
    {
        const char* name;
        void (*remove)(refArray*, const refArray*);
        std::vector<Ref*> remaining;
    };
    // From [a, b, c, b, a], refArrayRemoveArray drops only the first b and the first c, giving [a,
    // b, a]; the full variant drops every b and c.
    const Case cases[] = {
        {"first occurrences", refArrayRemoveArray, {a, b, a}},
        {"every occurrence", refArrayFullRemoveArray, {a, a}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        refArray* array = refArrayNew(0);
        for (TrackedRef* object : {a, b, c, b, a}) {
            refArrayAppendObject(array, object);
        }
        testCase.remove(array, minus);
        EXPECT_EQ(contents(array), testCase.remaining);
        refArrayFree(array);
        // Once the array is freed, b is held only by the test and by minus.
        EXPECT_EQ(b->getReferenceCount(), 2u);
    }
    refArrayFree(minus);
}

TEST(RefArray, DyingElementSeesOnlyTheElementsStillHeld)
{
    std::vector<int64_t> seen;
    refArray* array = refArrayNew(0);
    for (int i = 0; i < 3; ++i) {
        // The callback runs when the object is destroyed and records the num the array reports at
        // that moment.
        auto* object = new TrackedRef([&seen, &array] { seen.push_back(array->num); });
        refArrayAppendObject(array, object);
        // From here the array holds the last reference, so removing an element destroys it.
        object->release();
    }
    refArrayRemoveAllObjects(array);
    // Seeing 2, 1 and 0 shows num is lowered before each element is released.
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 1, 0}));
    EXPECT_EQ(array->num, 0);
    refArrayFree(array);
}

TEST(PtrArray, IsNeverFullAfterAnAppend)
{
    int values[16] = {};
    ptrArray* array = ptrArrayNew(0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->max, 7);
    // An append that fills the last slot grows the array at once, so after the seventh value max
    // has doubled from 7 to 14.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(ptrArrayAppendValue(array, &values[i]));
        EXPECT_LT(array->num, array->max);
    }
    EXPECT_EQ(array->max, 14);

    // Inserting into the last free slot doubles first.
    ptrArray* small = ptrArrayNew(2);
    ASSERT_TRUE(ptrArrayAppendValueWithResize(small, &values[0]));
    EXPECT_EQ(small->max, 2);
    ASSERT_TRUE(ptrArrayInsertValueAtIndex(small, &values[1], 0));
    EXPECT_EQ(small->max, 4);
    ASSERT_TRUE(ptrArrayInsertValueAtIndex(small, &values[2], 2));
    EXPECT_EQ(small->max, 4);
    EXPECT_EQ(contents(small), (std::vector<void*>{&values[1], &values[0], &values[2]}));

    ptrArrayFree(small);
    ptrArrayFree(array);
    EXPECT_EQ(array, nullptr);
}

TEST(PtrArray, RemovesByIndexOrValue)
{
    int v[4] = {};
    ptrArray* array = ptrArrayNew(0);
    for (void* value : {&v[0], &v[1], &v[2], &v[3], &v[1]}) {
        ptrArrayAppendValue(array, value);
    }
    EXPECT_EQ(ptrArrayGetIndexOfValue(array, &v[1]), 1);
    EXPECT_EQ(ptrArrayGetIndexOfValue(array, nullptr), -1);

    ptrArrayRemoveValueAtIndex(array, 0);
    EXPECT_EQ(contents(array), (std::vector<void*>{&v[1], &v[2], &v[3], &v[1]}));
    // Fast removal moves the last value, &v[1], into index 1.
    ptrArrayFastRemoveValueAtIndex(array, 1);
    EXPECT_EQ(contents(array), (std::vector<void*>{&v[1], &v[1], &v[3]}));
    ptrArrayRemoveValue(array, &v[3]);
    EXPECT_FALSE(ptrArrayContainsValue(array, &v[3]));

    ptrArray* minus = ptrArrayNew(0);
    ptrArrayAppendValue(minus, &v[1]);
    // One occurrence of each value in minus goes, so [v1, v1] becomes [v1]; the full variant later
    // removes both &v[1] from [v1, v2, v1].
    ptrArrayRemoveArray(array, minus);
    EXPECT_EQ(contents(array), (std::vector<void*>{&v[1]}));
    ptrArrayAppendValue(array, &v[2]);
    ptrArrayAppendValue(array, &v[1]);
    ptrArrayFullRemoveArray(array, minus);
    EXPECT_EQ(contents(array), (std::vector<void*>{&v[2]}));

    ptrArrayRemoveAllValues(array);
    EXPECT_EQ(array->num, 0);
    ptrArrayFree(minus);
    ptrArrayFree(array);
}
