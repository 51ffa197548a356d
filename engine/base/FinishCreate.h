// The create operations' shared ending, for the engine's reference-counted objects made by create + init.
#pragma once

namespace engine {

// Autoreleases an initialised object, or deletes one whose initialiser failed (which has written its own log line)
// and answers null.
template <class T> T* finishCreate(T* object, bool initialised)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (!initialised) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

} // namespace engine
