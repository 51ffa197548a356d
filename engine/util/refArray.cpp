/*
 * Implements two growable pointer arrays that share one layout: a count, a capacity and a block
 * from malloc. refArray calls retain on each object it stores and release on what it drops, unless
 * the caller asks it not to; ptrArray only stores values. Templates in the anonymous namespace do
 * the work for both kinds: doubling, capacity checks, linear searches and order-keeping removal.
 * Capacity starts positive, and it only doubles or shrinks to at least 1, so doubling always makes
 * progress. Appends without resize expect the caller to have made room; the WithResize and insert
 * forms grow first and return false when realloc fails.
 */
#include "engine/util/refArray.h"

#include "engine/base/Log.h"
#include "engine/base/Ref.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace engine {

namespace {

// Both constructors use this for a requested capacity of zero or below. It must be positive,
// because doubling 0 gives 0 and ensureExtraCapacity would then loop forever.
constexpr int64_t kDefaultCapacity = 7;

// Both array kinds share one layout apart from the element type.
template <class Array> bool doubleCapacity(Array* array, const char* operation)
{
    using Element = std::remove_pointer_t<decltype(array->arr)>;
    const int64_t newMax = array->max * 2;
    // realloc keeps the old block when it fails, so returning before the assignments below leaves
    // arr and max as they were.
    auto* grown = static_cast<Element*>(std::realloc(array->arr, static_cast<size_t>(newMax) * sizeof(Element)));
    if (grown == nullptr) {
        log("%s: cannot grow an array to %lld elements", operation, static_cast<long long>(newMax));
        return false;
    }
    array->arr = grown;
    array->max = newMax;
    return true;
}

// Doubles as often as needed. For example, max 7, num 7 and extra 10 go from 7 to 14 to 28, the
// first capacity of at least 17.
template <class Array> bool ensureExtraCapacity(Array* array, int64_t extra, const char* operation)
{
    while (array->max < array->num + extra) {
        if (!doubleCapacity(array, operation)) {
            return false;
        }
    }
    return true;
}

// A linear search on pointer values in which the first match wins. A null element matches a null
// argument.
template <class Array, class Element> int64_t indexOf(const Array* array, const Element* element)
{
    for (int64_t i = 0; i < array->num; ++i) {
        if (array->arr[i] == element) {
            return i;
        }
    }
    return kArrayIndexNotFound;
}

// Requires 0 <= index < num and releases nothing. num is decremented first, so remaining counts
// the elements after index: with num 5 and index 1, num becomes 4 and elements 2 to 4 move down to
// 1 to 3.
template <class Array> void removeAtIndexKeepingOrder(Array* array, int64_t index)
{
    array->num--;
    const int64_t remaining = array->num - index;
    if (remaining > 0) {
        std::memmove(&array->arr[index], &array->arr[index + 1],
                     static_cast<size_t>(remaining) * sizeof(array->arr[0]));
    }
}

} // namespace

refArray* refArrayNew(int64_t capacity)
{
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* array = static_cast<refArray*>(std::malloc(sizeof(refArray)));
    if (array == nullptr) {
        log("refArrayNew: out of memory");
        return nullptr;
    }
    // calloc zeroes the slots, so unused ones read as null. ptrArrayNew uses malloc and leaves its
    // slots unset.
    array->arr = static_cast<Ref**>(std::calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
    if (array->arr == nullptr) {
        log("refArrayNew: out of memory for %lld elements", static_cast<long long>(capacity));
        std::free(array);
        return nullptr;
    }
    array->num = 0;
    array->max = capacity;
    return array;
}

void refArrayFree(refArray*& array)
{
    if (array == nullptr) {
        return;
    }
    refArrayRemoveAllObjects(array);
    std::free(array->arr);
    std::free(array);
    array = nullptr;
}

void refArrayRemoveAllObjects(refArray* array)
{
    // Counting down before each release lets a dying object that looks at the array see only what is held.
    while (array->num > 0) {
        array->num--;
        array->arr[array->num]->release();
    }
}

bool refArrayDoubleCapacity(refArray* array)
{
    return doubleCapacity(array, "refArrayDoubleCapacity");
}

bool refArrayEnsureExtraCapacity(refArray* array, int64_t extra)
{
    return ensureExtraCapacity(array, extra, "refArrayEnsureExtraCapacity");
}

void refArrayShrink(refArray* array)
{
    // Returns early when the array is already tight, or when it is empty at the minimum capacity
    // of 1. Keeping at least one slot means a later doubling can still grow the block.
    if (array->max <= array->num || (array->num == 0 && array->max == 1)) {
        return;
    }
    const int64_t newMax = array->num > 0 ? array->num : 1;
    auto* shrunk = static_cast<Ref**>(std::realloc(array->arr, static_cast<size_t>(newMax) * sizeof(Ref*)));
    if (shrunk == nullptr) {
        // The larger block is still valid; keeping it loses nothing.
        return;
    }
    array->arr = shrunk;
    array->max = newMax;
}

int64_t refArrayGetIndexOfObject(const refArray* array, const Ref* object)
{
    return indexOf(array, object);
}

bool refArrayContainsObject(const refArray* array, const Ref* object)
{
    return indexOf(array, object) != kArrayIndexNotFound;
}

void refArrayAppendObject(refArray* array, Ref* object)
{
    // Only an assertion checks for room, and it is compiled out under NDEBUG. Callers make room
    // with the EnsureExtraCapacity or WithResize forms.
    assert(array->num < array->max && "refArrayAppendObject without room");
    // The array takes its own reference here. The remove functions and refArrayRemoveAllObjects
    // give it back with release.
    object->retain();
    array->arr[array->num] = object;
    array->num++;
}

bool refArrayAppendObjectWithResize(refArray* array, Ref* object)
{
    while (array->num >= array->max) {
        if (!refArrayDoubleCapacity(array)) {
            return false;
        }
    }
    refArrayAppendObject(array, object);
    return true;
}

void refArrayAppendArray(refArray* array, const refArray* plusArray)
{
    for (int64_t i = 0; i < plusArray->num; ++i) {
        refArrayAppendObject(array, plusArray->arr[i]);
    }
}

bool refArrayAppendArrayWithResize(refArray* array, const refArray* plusArray)
{
    // Room for all of plusArray is made before anything is appended, so a failed growth leaves the
    // array unchanged.
    if (!refArrayEnsureExtraCapacity(array, plusArray->num)) {
        return false;
    }
    refArrayAppendArray(array, plusArray);
    return true;
}

bool refArrayInsertObjectAtIndex(refArray* array, Ref* object, int64_t index)
{
    // An index equal to num appends at the end.
    assert(index >= 0 && index <= array->num);
    while (array->num >= array->max) {
        if (!refArrayDoubleCapacity(array)) {
            return false;
        }
    }
    // The tail shifts up by one before the store. With num 3 and index 1, elements 1 and 2 move to
    // 2 and 3.
    const int64_t moving = array->num - index;
    if (moving > 0) {
        std::memmove(&array->arr[index + 1], &array->arr[index], static_cast<size_t>(moving) * sizeof(Ref*));
    }
    object->retain();
    array->arr[index] = object;
    array->num++;
    return true;
}

void refArraySwapObjectsAtIndexes(refArray* array, int64_t index1, int64_t index2)
{
    assert(index1 >= 0 && index1 < array->num && index2 >= 0 && index2 < array->num);
    std::swap(array->arr[index1], array->arr[index2]);
}

// When releaseObject is false, the array's reference passes to the caller instead of being
// released.
void refArrayRemoveObjectAtIndex(refArray* array, int64_t index, bool releaseObject)
{
    assert(index >= 0 && index < array->num);
    if (releaseObject && array->arr[index] != nullptr) {
        array->arr[index]->release();
    }
    removeAtIndexKeepingOrder(array, index);
}

void refArrayFastRemoveObjectAtIndex(refArray* array, int64_t index)
{
    assert(index >= 0 && index < array->num);
    if (array->arr[index] != nullptr) {
        array->arr[index]->release();
    }
    // The last element moves into the hole, so there is no shift, but order is lost. Removing the
    // last element copies it onto itself.
    array->num--;
    array->arr[index] = array->arr[array->num];
}

void refArrayFastRemoveObject(refArray* array, Ref* object)
{
    const int64_t index = refArrayGetIndexOfObject(array, object);
    if (index != kArrayIndexNotFound) {
        refArrayFastRemoveObjectAtIndex(array, index);
    }
}

void refArrayRemoveObject(refArray* array, Ref* object, bool releaseObject)
{
    const int64_t index = refArrayGetIndexOfObject(array, object);
    if (index != kArrayIndexNotFound) {
        refArrayRemoveObjectAtIndex(array, index, releaseObject);
    }
}

// For each entry of minusArray, removes and releases only the first matching entry here. An object
// held twice here but listed once in minusArray stays once.
void refArrayRemoveArray(refArray* array, const refArray* minusArray)
{
    for (int64_t i = 0; i < minusArray->num; ++i) {
        refArrayRemoveObject(array, minusArray->arr[i]);
    }
}

// Compacts in one pass and releases every entry that is also in minusArray, so all duplicates go.
// Kept entries keep their order. The cost is num times minusArray->num comparisons.
void refArrayFullRemoveArray(refArray* array, const refArray* minusArray)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < array->num; ++i) {
        Ref* object = array->arr[i];
        if (refArrayContainsObject(minusArray, object)) {
            object->release();
        } else {
            array->arr[kept++] = object;
        }
    }
    array->num = kept;
}

ptrArray* ptrArrayNew(int64_t capacity)
{
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    auto* array = static_cast<ptrArray*>(std::malloc(sizeof(ptrArray)));
    if (array == nullptr) {
        log("ptrArrayNew: out of memory");
        return nullptr;
    }
    array->arr = static_cast<void**>(std::malloc(static_cast<size_t>(capacity) * sizeof(void*)));
    if (array->arr == nullptr) {
        log("ptrArrayNew: out of memory for %lld elements", static_cast<long long>(capacity));
        std::free(array);
        return nullptr;
    }
    array->num = 0;
    array->max = capacity;
    return array;
}

void ptrArrayFree(ptrArray*& array)
{
    if (array == nullptr) {
        return;
    }
    array->num = 0;
    std::free(array->arr);
    std::free(array);
    array = nullptr;
}

// Values are not owned, so emptying only resets the count.
void ptrArrayRemoveAllValues(ptrArray* array)
{
    array->num = 0;
}

bool ptrArrayDoubleCapacity(ptrArray* array)
{
    return doubleCapacity(array, "ptrArrayDoubleCapacity");
}

bool ptrArrayEnsureExtraCapacity(ptrArray* array, int64_t extra)
{
    return ensureExtraCapacity(array, extra, "ptrArrayEnsureExtraCapacity");
}

int64_t ptrArrayGetIndexOfValue(const ptrArray* array, const void* value)
{
    return indexOf(array, value);
}

bool ptrArrayContainsValue(const ptrArray* array, const void* value)
{
    return indexOf(array, value) != kArrayIndexNotFound;
}

bool ptrArrayAppendValue(ptrArray* array, void* value)
{
    // A full array can only be left behind by an earlier growth that failed.
    if (array->num >= array->max && !ptrArrayDoubleCapacity(array)) {
        return false;
    }
    array->arr[array->num] = value;
    array->num++;
    // Growing as soon as the array fills keeps a free slot ready. A failure here is ignored
    // because the value is already stored; the check above retries on the next append.
    if (array->num >= array->max) {
        ptrArrayDoubleCapacity(array);
    }
    return true;
}

bool ptrArrayAppendValueWithResize(ptrArray* array, void* value)
{
    while (array->num >= array->max) {
        if (!ptrArrayDoubleCapacity(array)) {
            return false;
        }
    }
    // After the loop there is room, so this call cannot fail on its first check.
    return ptrArrayAppendValue(array, value);
}

bool ptrArrayAppendArray(ptrArray* array, const ptrArray* plusArray)
{
    for (int64_t i = 0; i < plusArray->num; ++i) {
        // A failure stops the loop here, with the earlier values already appended.
        if (!ptrArrayAppendValue(array, plusArray->arr[i])) {
            return false;
        }
    }
    return true;
}

bool ptrArrayAppendArrayWithResize(ptrArray* array, const ptrArray* plusArray)
{
    if (!ptrArrayEnsureExtraCapacity(array, plusArray->num)) {
        return false;
    }
    return ptrArrayAppendArray(array, plusArray);
}

bool ptrArrayInsertValueAtIndex(ptrArray* array, void* value, int64_t index)
{
    assert(index >= 0 && index <= array->num);
    // Grows when this insert would fill the last slot, which keeps the same spare slot that
    // ptrArrayAppendValue keeps.
    if (array->num + 1 >= array->max && !ptrArrayDoubleCapacity(array)) {
        return false;
    }
    const int64_t moving = array->num - index;
    if (moving > 0) {
        std::memmove(&array->arr[index + 1], &array->arr[index], static_cast<size_t>(moving) * sizeof(void*));
    }
    array->arr[index] = value;
    array->num++;
    return true;
}

void ptrArrayRemoveValueAtIndex(ptrArray* array, int64_t index)
{
    assert(index >= 0 && index < array->num);
    removeAtIndexKeepingOrder(array, index);
}

void ptrArrayFastRemoveValueAtIndex(ptrArray* array, int64_t index)
{
    assert(index >= 0 && index < array->num);
    // Like refArrayFastRemoveObjectAtIndex, but nothing is released.
    array->num--;
    array->arr[index] = array->arr[array->num];
}

void ptrArrayRemoveValue(ptrArray* array, const void* value)
{
    const int64_t index = ptrArrayGetIndexOfValue(array, value);
    if (index != kArrayIndexNotFound) {
        ptrArrayRemoveValueAtIndex(array, index);
    }
}

void ptrArrayRemoveArray(ptrArray* array, const ptrArray* minusArray)
{
    for (int64_t i = 0; i < minusArray->num; ++i) {
        ptrArrayRemoveValue(array, minusArray->arr[i]);
    }
}

// Keeps order and drops every occurrence of each value listed in minusArray, whereas
// ptrArrayRemoveArray drops one occurrence per listed value.
void ptrArrayFullRemoveArray(ptrArray* array, const ptrArray* minusArray)
{
    int64_t kept = 0;
    for (int64_t i = 0; i < array->num; ++i) {
        if (!ptrArrayContainsValue(minusArray, array->arr[i])) {
            array->arr[kept++] = array->arr[i];
        }
    }
    array->num = kept;
}

} // namespace engine
