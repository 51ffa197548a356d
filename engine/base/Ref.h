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

} // namespace engine
