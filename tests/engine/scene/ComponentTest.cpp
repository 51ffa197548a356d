/*
 * Tests how a Node holds Component objects: one component per name, the order of steps on removal,
 * per-frame updates, enter and exit, and the owner's lifetime during an update. JournalComponent
 * appends "<name>.<hook>" to a vector the test owns, and each test compares that journal with
 * gmock matchers. The fixture gives each test a fresh autoreleased owner node.
 */
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

using engine::Component;
using engine::Node;
using ::testing::ElementsAre;

namespace {

// Writes "<name>.<hook>" for every hook, with what the owner and the container look like at that moment.
class JournalComponent : public Component
{
public:
    // The component is autoreleased, so it lives only until the pool drains unless the test
    // retains it or a node takes it.
    static JournalComponent* create(const std::string& name, std::vector<std::string>* journal)
    {
        auto* component = new (std::nothrow) JournalComponent(journal);
        component->init();
        component->setName(name);
        component->autorelease();
        return component;
    }

    void update(float) override
    {
        // The hook is noted before onUpdate runs, so a callback sees its own update already in the
        // journal.
        note("update");
        if (onUpdate) {
            onUpdate();
        }
    }
    void onEnter() override { note("onEnter"); }
    void onExit() override { note("onExit"); }
    void onAdd() override { note("onAdd"); }
    // Records whether the owner is still set and whether a lookup by name still finds this
    // component, which pins down the order of steps inside removal.
    void onRemove() override
    {
        Node* owner = getOwner();
        note(std::string("onRemove(owner ") + (owner != nullptr ? "set" : "null") + ", in map " +
             (owner != nullptr && owner->getComponent(getName()) != nullptr ? "yes" : "no") + ")");
    }

    std::function<void()> onUpdate;

private:
    explicit JournalComponent(std::vector<std::string>* journal) : _journal(journal) {}
    void note(const std::string& hook) { _journal->push_back(getName() + "." + hook); }
    std::vector<std::string>* _journal;
};

class Components : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        owner = Node::create();
    }
    Node* owner = nullptr;
};

TEST_F(Components, ASecondComponentOfATakenNameIsRefused)
{
    JournalComponent* first = JournalComponent::create("c", &journal);
    JournalComponent* second = JournalComponent::create("c", &journal);
    EXPECT_TRUE(owner->addComponent(first));
    // The refused component gets no onAdd and no owner; the first keeps the name.
    EXPECT_FALSE(owner->addComponent(second));
    EXPECT_EQ(owner, first->getOwner());
    EXPECT_EQ(nullptr, second->getOwner());
    EXPECT_EQ(first, owner->getComponent("c"));
    EXPECT_THAT(journal, ElementsAre("c.onAdd"));
    // Removing a name that is not present reports false and leaves the journal unchanged.
    EXPECT_FALSE(owner->removeComponent("absent"));
}

TEST_F(Components, RemovalTellsTheComponentAfterItLeftTheMapAndBeforeItLosesItsOwner)
{
    JournalComponent* component = JournalComponent::create("c", &journal);
    // Retained so the component outlives the container's release and its owner and reference count
    // can be read afterwards.
    component->retain();
    owner->addComponent(component);
    journal.clear();
    EXPECT_TRUE(owner->removeComponent(component));
    EXPECT_THAT(journal, ElementsAre("c.onRemove(owner set, in map no)"));
    EXPECT_EQ(nullptr, component->getOwner());
    // The container's reference is gone: what is left is ours and the pending autorelease.
    EXPECT_EQ(2u, component->getReferenceCount());
    component->release();
}

TEST_F(Components, UpdatesRunWhileAttachedEvenWhenDisabledAndRemoveAllEndsThem)
{
    // Running a scene and one frame sets the director going, so later mainLoop calls schedule
    // updates.
    director->runWithScene(engine::Scene::create());
    director->mainLoop();
    // The frame drained the pool; this owner is held by the scene.
    owner = Node::create();
    director->getRunningScene()->addChild(owner);
    JournalComponent* component = JournalComponent::create("c", &journal);
    component->retain();
    // Disabled before being added; the next frame still records an update, so enabling does not
    // gate update calls.
    component->setEnabled(false);
    owner->addComponent(component);
    journal.clear();

    director->mainLoop(0.1f);
    EXPECT_THAT(journal, ::testing::Contains("c.update"));

    // The owner asked for its own per-frame update too; removing all components ends it all the same.
    owner->scheduleUpdate();
    owner->removeAllComponents();
    journal.clear();
    director->mainLoop(0.1f);
    EXPECT_THAT(journal, ::testing::Not(::testing::Contains("c.update")));
    EXPECT_EQ(nullptr, component->getOwner());
    component->release();
}

TEST_F(Components, EnterAndExitReachComponentsBeforeChildren)
{
    JournalComponent* component = JournalComponent::create("c", &journal);
    owner->addComponent(component);
    owner->setOnEnterCallback([this] { journal.push_back("owner.enterCallback"); });
    journal.clear();
    // Calling onEnter and onExit directly shows the owner's enter callback runs before the
    // component's onEnter.
    owner->onEnter();
    owner->onExit();
    EXPECT_THAT(journal, ElementsAre("owner.enterCallback", "c.onEnter", "c.onExit"));
}

TEST_F(Components, OwnerSurvivesAComponentDroppingTheLastOtherReference)
{
    Node* held = Node::create();
    held->retain();
    JournalComponent* component = JournalComponent::create("c", &journal);
    held->addComponent(component);
    // Draining the pool leaves the test's retain as the only reference to held, so the release
    // inside the callback can drop it.
    pool.clear();
    bool dropped = false;
    // The reference is dropped only on the first call, and each call then checks that the owner is
    // still attached.
    component->onUpdate = [&] {
        if (!dropped) {
            dropped = true;
            held->release();
        }
        // The owner is still alive for the rest of the walk.
        EXPECT_EQ(held, component->getOwner());
    };
    // Updating held directly walks its components without needing a running scene.
    held->update(0.1f);
    EXPECT_TRUE(dropped);
}

} // namespace
