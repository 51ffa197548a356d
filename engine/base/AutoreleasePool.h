// Autorelease pools: objects handed out without an owner get one deferred release at the pool's next drain.
#pragma once

#include <string>
#include <vector>

namespace engine {

class Ref;

class AutoreleasePool
{
public:
    // Both forms reserve room for 150 objects and push the pool onto the manager's stack.
    AutoreleasePool();
    explicit AutoreleasePool(std::string name);
    void addObject(Ref* object);
    // Releases every object once, in the order added; objects added meanwhile wait for the next drain.
    void clear();
    bool contains(Ref* object) const;
    void dump();
    // Drains the pool, then pops the top pool off the manager's stack.
    ~AutoreleasePool();

    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    const std::string& getName() const { return _name; }
    // How many objects wait for the next drain.
    size_t getObjectCount() const { return _managedObjects.size(); }

private:
    std::string _name;
    std::vector<Ref*> _managedObjects;
};

// The process-wide stack of autorelease pools; the pool on top takes every autorelease.
class PoolManager
{
public:
    // Made on first use together with its first pool, "engine autorelease pool"; null when it cannot be allocated.
    static PoolManager* getInstance();
    AutoreleasePool* getCurrentPool() const;
    void push(AutoreleasePool* pool);
    // Removes the top pool, whichever pool asks.
    void pop();
    bool isObjectInPools(Ref* object) const;
    // Deletes the pools from the top down, releasing what they hold, then the manager.
    static void destroyInstance();

    PoolManager(const PoolManager&) = delete;
    PoolManager& operator=(const PoolManager&) = delete;

private:
    PoolManager();
    ~PoolManager() = default;

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace engine
