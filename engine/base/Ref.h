// The reference-counted base of engine objects: shared ownership by count, deferred release through the pool.
#pragma once

namespace engine {

class Ref
{
public:
    // Adds one owner.
    void retain();
    // Drops one owner; the last one deletes the object.
    void release();
    // Hands one release to the current autorelease pool, to happen at its next drain; returns this object.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

protected:
    Ref();

    unsigned int _referenceCount;

public:
    // Unique per object for the life of the process; the first object gets 1.
    unsigned int _id;
    // Non-zero while a script engine holds a script object for this object.
    int _scriptId;
    void* _scriptObject;
    bool _rooted;
};

// One reference held for the length of a scope, for code that runs user code which may drop the object's other
// holders (a node taken out of the scene by a handler it runs). An object with no references left, inside its
// destructor, is not held: holding it would delete it a second time.
class ScopedRetain
{
public:
    explicit ScopedRetain(Ref* object)
        : _object(object != nullptr && object->getReferenceCount() > 0 ? object : nullptr)
    {
        if (_object != nullptr) {
            _object->retain();
        }
    }
    ~ScopedRetain()
    {
        if (_object != nullptr) {
            _object->release();
        }
    }
    ScopedRetain(const ScopedRetain&) = delete;
    ScopedRetain& operator=(const ScopedRetain&) = delete;

private:
    Ref* _object;
};

} // namespace engine
