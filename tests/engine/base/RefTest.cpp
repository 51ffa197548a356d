/*
 * Tests the reference-counted base object: the id each new object gets, the retain and release
 * count that deletes the object when it reaches zero, and the calls a registered script engine
 * receives as an object dies. TrackedRef reports its destruction through a flag, and
 * FakeScriptEngine journals each call it receives, so the tests check both without touching engine
 * internals.
 */
#include "engine/base/Ref.h"
#include "engine/base/ScriptSupport.h"

#include "support/FakeScriptEngine.h"
#include "support/TrackedRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using testsupport::FakeScriptEngine;
using testsupport::TrackedRef;

namespace {

// An empty second subclass, so the id test can show that one counter serves every class rather
// than one per class.
class OtherRef : public engine::Ref
{
};

} // namespace

TEST(Ref, IdsStartAtOneAndCountUpAcrossClasses)
{
    // A fresh process, so that these are the first objects ever constructed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's result comes back only as its exit code: 0 when the first two ids are 1 and 2,
    // otherwise 1.
    EXPECT_EXIT(
        {
            auto* first = new TrackedRef();
            auto* second = new OtherRef();
            const bool firstIdsAreOneAndTwo = first->_id == 1 && second->_id == 2;
            first->release();
            second->release();
            std::exit(firstIdsAreOneAndTwo ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Ref, CountsOwnersAndDeletesWithTheLast)
{
    bool destroyed = false;
    auto* object = new TrackedRef(&destroyed);
    // A new object starts at one, owned by its creator, so only the second release below deletes
    // it.
    EXPECT_EQ(object->getReferenceCount(), 1u);

    object->retain();
    EXPECT_EQ(object->getReferenceCount(), 2u);
    object->release();
    EXPECT_EQ(object->getReferenceCount(), 1u);
    EXPECT_FALSE(destroyed);

    object->release();
    EXPECT_TRUE(destroyed);
}

TEST(Ref, TellsRegisteredScriptEngineAboutDyingObjects)
{
    struct Case
    {
        const char* name;
        bool registerEngine;
        int scriptType;
        int scriptId;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no engine", false, 0, 0, {}},
        {"proxying engine", true, 2, 0, {"releaseScriptObject", "removeScriptObject"}},
        {"other engine, object bound to a script", true, 1, 7, {"removeScriptObject"}},
        {"other engine, unbound object", true, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> journal;
        if (c.registerEngine) {
            engine::ScriptEngineManager::getInstance()->setScriptEngine(new FakeScriptEngine(c.scriptType, &journal));
        }
        bool destroyed = false;
        auto* object = new TrackedRef(&destroyed);
        object->_scriptId = c.scriptId;
        object->retain();
        object->release();
        // Retain followed by release leaves the count at one, and no engine hears about it before
        // the last release.
        EXPECT_TRUE(journal.empty());

        object->release();
        EXPECT_TRUE(destroyed);
        // What the engine hears depends on its type and on the script id: type 2 gets both calls,
        // and type 1 gets removeScriptObject only when the id is nonzero.
        EXPECT_EQ(journal, c.expected);
        // Dropping the manager also drops the engine, so the next case starts without one.
        engine::ScriptEngineManager::destroyInstance();
    }
}
