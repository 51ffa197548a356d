/*
 * Keeps a stack of autorelease pools under one lazily made manager; each pool records objects and
 * releases each of them once when it is drained. A pool pushes itself when it is made and pops the
 * top when it is destroyed, so pools must be destroyed in the reverse order of their making.
 */
#include "engine/base/AutoreleasePool.h"

#include "engine/base/Ref.h"

#include <algorithm>
#include <new>
#include <utility>

namespace engine {

namespace {

constexpr size_t kPoolReserve = 150;
constexpr size_t kStackReserve = 10;

PoolManager* s_poolManager = nullptr;

} // namespace

AutoreleasePool::AutoreleasePool() : AutoreleasePool(std::string()) {}

AutoreleasePool::AutoreleasePool(std::string name) : _name(std::move(name))
{
    _managedObjects.reserve(kPoolReserve);
    // If no manager exists yet, this call makes it, and that call makes the base pool first, so
    // the base pool sits below this one.
    if (PoolManager* manager = PoolManager::getInstance()) {
        manager->push(this);
    }
}

AutoreleasePool::~AutoreleasePool()
{
    clear();
    // Pops the top pool without checking that it is this one.
    if (PoolManager* manager = PoolManager::getInstance()) {
        manager->pop();
    }
}

void AutoreleasePool::addObject(Ref* object)
{
    // No duplicate check: an object added twice is released twice at the drain.
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    // Swapping the list out lets releases autorelease again: those objects land in the fresh list.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* object : releasing) {
        object->release();
    }
}

bool AutoreleasePool::contains(Ref* object) const
{
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

void AutoreleasePool::dump() {}

PoolManager::PoolManager()
{
    _releasePoolStack.reserve(kStackReserve);
}

PoolManager* PoolManager::getInstance()
{
    if (s_poolManager == nullptr) {
        s_poolManager = new (std::nothrow) PoolManager();
        if (s_poolManager == nullptr) {
            return nullptr;
        }
        // The pool pushes itself through getInstance, which now finds the manager.
        new (std::nothrow) AutoreleasePool("engine autorelease pool");
    }
    // If the base pool could not be allocated, the manager is still returned with an empty stack,
    // and getCurrentPool then answers null.
    return s_poolManager;
}

void PoolManager::destroyInstance()
{
    if (s_poolManager == nullptr) {
        return;
    }
    // Each delete shrinks the stack through the pool's destructor, so the loop ends. A drain here
    // that reaches getInstance still finds the manager set.
    while (!s_poolManager->_releasePoolStack.empty()) {
        delete s_poolManager->_releasePoolStack.back();
    }
    delete s_poolManager;
    s_poolManager = nullptr;
}

AutoreleasePool* PoolManager::getCurrentPool() const
{
    return _releasePoolStack.empty() ? nullptr : _releasePoolStack.back();
}

void PoolManager::push(AutoreleasePool* pool)
{
    _releasePoolStack.push_back(pool);
}

void PoolManager::pop()
{
    if (!_releasePoolStack.empty()) {
        _releasePoolStack.pop_back();
    }
}

bool PoolManager::isObjectInPools(Ref* object) const
{
    return std::any_of(_releasePoolStack.begin(), _releasePoolStack.end(),
                       [object](const AutoreleasePool* pool) { return pool->contains(object); });
}

} // namespace engine
