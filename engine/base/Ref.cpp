#include "engine/base/Ref.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptSupport.h"

#include <atomic>
#include <cassert>

namespace engine {

namespace {

// Objects such as decoded images are built on loader threads, so the id counter must not race.
std::atomic<unsigned int> s_lastObjectId{0};

// A script engine of this kind keeps a proxy object for every engine object.
constexpr int kProxyingScriptType = 2;

} // namespace

Ref::Ref()
    : _referenceCount(1), _id(s_lastObjectId.fetch_add(1, std::memory_order_relaxed) + 1), _scriptId(0),
      _scriptObject(nullptr), _rooted(false)
{
}

Ref::~Ref()
{
    ScriptEngine* engine = ScriptEngineManager::getRegisteredScriptEngine();
    if (engine != nullptr && (_scriptId != 0 || engine->getScriptType() == kProxyingScriptType)) {
        engine->removeScriptObject(this);
    }
}

void Ref::retain()
{
    ++_referenceCount;
}

void Ref::release()
{
    assert(_referenceCount > 0 && "release of an object without owners");
    --_referenceCount;
    if (_referenceCount == 0) {
        ScriptEngine* engine = ScriptEngineManager::getRegisteredScriptEngine();
        if (engine != nullptr && engine->getScriptType() == kProxyingScriptType) {
            engine->releaseScriptObject(this);
        }
        delete this;
    }
}

Ref* Ref::autorelease()
{
    PoolManager* manager = PoolManager::getInstance();
    AutoreleasePool* pool = manager != nullptr ? manager->getCurrentPool() : nullptr;
    if (pool == nullptr) {
        log("Ref::autorelease: no autorelease pool, object %u keeps its reference", _id);
        return this;
    }
    pool->addObject(this);
    return this;
}

} // namespace engine
