// Compact C-style growable pointer arrays: refArray retains what it holds, ptrArray holds plain pointers.
#pragma once

#include <cstdint>

namespace engine {

class Ref;

struct refArray
{
    int64_t num;
    int64_t max;
    Ref** arr;
};

struct ptrArray
{
    int64_t num;
    int64_t max;
    void** arr;
};

// An index that is not found.
constexpr int64_t kArrayIndexNotFound = -1;

// Growth operations return false, leaving the array as it was, when memory cannot be had; that is logged.

// Null when memory cannot be had; capacity 0 means 7.
refArray* refArrayNew(int64_t capacity);
// Releases every element, last first, frees the array and nulls the caller's pointer.
void refArrayFree(refArray*& array);
void refArrayRemoveAllObjects(refArray* array);
bool refArrayDoubleCapacity(refArray* array);
bool refArrayEnsureExtraCapacity(refArray* array, int64_t extra);
void refArrayShrink(refArray* array);
int64_t refArrayGetIndexOfObject(const refArray* array, const Ref* object);
bool refArrayContainsObject(const refArray* array, const Ref* object);
// The caller has made room.
void refArrayAppendObject(refArray* array, Ref* object);
bool refArrayAppendObjectWithResize(refArray* array, Ref* object);
// The caller has made room.
void refArrayAppendArray(refArray* array, const refArray* plusArray);
bool refArrayAppendArrayWithResize(refArray* array, const refArray* plusArray);
bool refArrayInsertObjectAtIndex(refArray* array, Ref* object, int64_t index);
void refArraySwapObjectsAtIndexes(refArray* array, int64_t index1, int64_t index2);
void refArrayRemoveObjectAtIndex(refArray* array, int64_t index, bool releaseObject = true);
void refArrayFastRemoveObjectAtIndex(refArray* array, int64_t index);
void refArrayFastRemoveObject(refArray* array, Ref* object);
void refArrayRemoveObject(refArray* array, Ref* object, bool releaseObject = true);
void refArrayRemoveArray(refArray* array, const refArray* minusArray);
void refArrayFullRemoveArray(refArray* array, const refArray* minusArray);

// Null when memory cannot be had; capacity 0 means 7.
ptrArray* ptrArrayNew(int64_t capacity);
void ptrArrayFree(ptrArray*& array);
void ptrArrayRemoveAllValues(ptrArray* array);
bool ptrArrayDoubleCapacity(ptrArray* array);
bool ptrArrayEnsureExtraCapacity(ptrArray* array, int64_t extra);
int64_t ptrArrayGetIndexOfValue(const ptrArray* array, const void* value);
bool ptrArrayContainsValue(const ptrArray* array, const void* value);
// Grows as soon as the array becomes full, so it always has room for the next append.
bool ptrArrayAppendValue(ptrArray* array, void* value);
bool ptrArrayAppendValueWithResize(ptrArray* array, void* value);
bool ptrArrayAppendArray(ptrArray* array, const ptrArray* plusArray);
bool ptrArrayAppendArrayWithResize(ptrArray* array, const ptrArray* plusArray);
bool ptrArrayInsertValueAtIndex(ptrArray* array, void* value, int64_t index);
void ptrArrayRemoveValueAtIndex(ptrArray* array, int64_t index);
void ptrArrayFastRemoveValueAtIndex(ptrArray* array, int64_t index);
void ptrArrayRemoveValue(ptrArray* array, const void* value);
void ptrArrayRemoveArray(ptrArray* array, const ptrArray* minusArray);
void ptrArrayFullRemoveArray(ptrArray* array, const ptrArray* minusArray);

} // namespace engine
