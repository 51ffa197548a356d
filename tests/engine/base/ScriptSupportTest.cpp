/*
 * Tests the script engine manager singleton and the script handler entries. The manager owns the
 * engine it is given: it deletes an engine that is replaced or removed, and it forwards node and
 * action events to the current one. Handler entries carry ids and tell the engine to forget their
 * handler when they are freed. FakeScriptEngine records each call, and the fixture destroys the
 * manager after every test so the next test starts without an engine.
 */
#include "engine/base/ScriptSupport.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Scheduler.h"

#include "support/FakeScriptEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using engine::ScriptEngineManager;
using testsupport::FakeScriptEngine;

namespace {

class ScriptEngineManagerTest : public testing::Test
{
protected:
    void TearDown() override { ScriptEngineManager::destroyInstance(); }

    std::vector<std::string> journal;
};

} // namespace

TEST_F(ScriptEngineManagerTest, IsTheSameManagerUntilDestroyedAndStartsWithoutEngine)
{
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ScriptEngineManager::getInstance(), manager);
    EXPECT_EQ(manager->getScriptEngine(), nullptr);

    manager->setScriptEngine(new FakeScriptEngine(0, &journal));
    ScriptEngineManager::destroyInstance();
    // Destroying the manager also clears the registered engine, and getInstance then builds a new
    // manager that has no engine.
    EXPECT_EQ(ScriptEngineManager::getRegisteredScriptEngine(), nullptr);
    EXPECT_EQ(ScriptEngineManager::getInstance()->getScriptEngine(), nullptr);
}

TEST_F(ScriptEngineManagerTest, OwnsItsEngineAndKeepsItWhenSetAgain)
{
    bool firstDeleted = false;
    bool secondDeleted = false;
    auto* first = new FakeScriptEngine(0, &journal, &firstDeleted);
    auto* second = new FakeScriptEngine(0, &journal, &secondDeleted);
    ScriptEngineManager* manager = ScriptEngineManager::getInstance();

    manager->setScriptEngine(first);
    // Setting the engine already held does nothing, and in particular does not delete it.
    manager->setScriptEngine(first);
    EXPECT_FALSE(firstDeleted);
    EXPECT_EQ(manager->getScriptEngine(), first);

    manager->setScriptEngine(second);
    // Replacing an engine deletes the one it replaces.
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(manager->getScriptEngine(), second);

    manager->removeScriptEngine();
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(manager->getScriptEngine(), nullptr);
}

TEST_F(ScriptEngineManagerTest, SendsNothingWithoutEngine)
{
    // The journal's address serves as a non-null node that is never a real node; with no engine
    // registered, every send reports that nothing was handled.
    auto* node = reinterpret_cast<engine::Node*>(&journal);
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventToScript(node, 1));
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventToScriptChecked(node, 1));
    EXPECT_EQ(ScriptEngineManager::sendNodeEventToScriptDirect(node, 1), 0);
    EXPECT_FALSE(ScriptEngineManager::sendActionEventToScript(nullptr, 1, nullptr));
    EXPECT_FALSE(ScriptEngineManager::query(nullptr));
}

TEST_F(ScriptEngineManagerTest, CalledFromScriptFlagHoldsBackNodeEvents)
{
    enum class Send { Plain, Checked, Direct };
    struct Case
    {
        const char* name;
        Send send;
        bool calledFromScript;
        bool sent;
        bool flagAfter;
    };
    const Case cases[] = {
        {"plain, flag clear", Send::Plain, false, true, false},
        {"plain, flag set: cleared", Send::Plain, true, false, false},
        {"checked, flag clear", Send::Checked, false, true, false},
        {"checked, flag set: kept", Send::Checked, true, false, true},
        {"direct ignores the flag", Send::Direct, true, true, true},
    };
    auto* node = reinterpret_cast<engine::Node*>(&journal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scriptEngine = new FakeScriptEngine(2, &journal);
        ScriptEngineManager::getInstance()->setScriptEngine(scriptEngine);
        // The flag is set on each case's new engine before the send.
        scriptEngine->setCalledFromScript(c.calledFromScript);

        bool handled = false;
        switch (c.send) {
        case Send::Plain:
            handled = ScriptEngineManager::sendNodeEventToScript(node, 5);
            break;
        case Send::Checked:
            handled = ScriptEngineManager::sendNodeEventToScriptChecked(node, 5);
            break;
        case Send::Direct:
            handled = ScriptEngineManager::sendNodeEventToScriptDirect(node, 5) != 0;
            break;
        }

        EXPECT_EQ(handled, c.sent);
        // A plain send with the flag set sends nothing and clears the flag. A checked send also
        // sends nothing but keeps the flag. A direct send ignores the flag and sends.
        EXPECT_EQ(scriptEngine->isCalledFromScript(), c.flagAfter);
        ASSERT_EQ(scriptEngine->nodeEvents.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(scriptEngine->events[0].type, engine::ScriptEventType::NODE);
            EXPECT_EQ(scriptEngine->nodeEvents[0].node, node);
            EXPECT_EQ(scriptEngine->nodeEvents[0].code, 5);
        }
        ScriptEngineManager::getInstance()->removeScriptEngine();
    }
}

TEST_F(ScriptEngineManagerTest, SendsActionEventsWithCodeAndParameter)
{
    auto* scriptEngine = new FakeScriptEngine(2, &journal);
    ScriptEngineManager::getInstance()->setScriptEngine(scriptEngine);
    auto* action = reinterpret_cast<engine::Action*>(&journal);
    int param = 0;

    EXPECT_TRUE(ScriptEngineManager::sendActionEventToScript(action, 3, &param));
    scriptEngine->handles = false;
    // With handles false, the engine still records the event but reports it unhandled, so the send
    // returns false.
    EXPECT_FALSE(ScriptEngineManager::sendActionEventToScript(action, 4, nullptr));

    ASSERT_EQ(scriptEngine->actionEvents.size(), 2u);
    EXPECT_EQ(scriptEngine->events[0].type, engine::ScriptEventType::ACTION);
    EXPECT_EQ(static_cast<int>(scriptEngine->events[0].type), 12);
    EXPECT_EQ(scriptEngine->actionEvents[0].action, action);
    EXPECT_EQ(scriptEngine->actionEvents[0].code, 3);
    EXPECT_EQ(scriptEngine->actionEvents[0].param, &param);
    EXPECT_EQ(scriptEngine->actionEvents[1].code, 4);
}

TEST(ScriptHandlerEntry, IdsStartAtOneAndCountUpAcrossKinds)
{
    // A fresh process, so that these are the first entries ever made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's result comes back as its exit code; the ids count 1, 2, 3 across the three entry
    // kinds.
    EXPECT_EXIT(
        {
            const int first = engine::ScriptHandlerEntry::create(0)->getEntryId();
            const int second = engine::TouchScriptHandlerEntry::create(0, false, 0, false)->getEntryId();
            const int third = engine::SchedulerScriptHandlerEntry::create(0, 1.0f, false)->getEntryId();
            engine::PoolManager::destroyInstance();
            std::exit(first == 1 && second == 2 && third == 3 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ScriptEngineManagerTest, HandlerEntryTellsEngineToForgetItsHandler)
{
    ScriptEngineManager::getInstance()->setScriptEngine(new FakeScriptEngine(0, &journal));

    // The test makes no release call of its own; draining the current pool below frees this entry.
    auto* touch = engine::TouchScriptHandlerEntry::create(42, true, -3, true);
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->getHandler(), 42);
    EXPECT_TRUE(touch->isMultiTouches());
    EXPECT_EQ(touch->getPriority(), -3);
    EXPECT_TRUE(touch->getSwallowsTouches());

    auto* scheduled = engine::SchedulerScriptHandlerEntry::create(43, 0.5f, true);
    ASSERT_NE(scheduled, nullptr);
    ASSERT_NE(scheduled->getTimer(), nullptr);
    EXPECT_EQ(scheduled->getTimer()->getScriptHandler(), 43);
    EXPECT_TRUE(scheduled->isPaused());

    // An entry with handler 0 is freed too, yet the journal shows no removal call for it.
    engine::ScriptHandlerEntry::create(0);
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    // Draining the pool freed the entries, and each one with a nonzero handler asked the engine to
    // remove that handler.
    EXPECT_EQ(journal, (std::vector<std::string>{"removeScriptHandler 42", "removeScriptHandler 43"}));
}
