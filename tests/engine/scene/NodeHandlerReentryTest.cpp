// Handlers that a node runs while it walks its children (enter, exit, cleanup, the name search, removing them all)
// and that change those children, or replace themselves: nothing walked may be reached after it is gone, no child is
// exited twice, and children added meanwhile are kept.
#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using engine::AutoreleasePool;
using engine::Node;
using engine::Scene;

namespace {

class NodeHandlerReentry : public testsupport::DirectorStage
{
public:
    // Public, so that the cases of a table can reach the stage.
    void SetUp() override
    {
        DirectorStage::SetUp();
        enters.clear();
        exits.clear();
        AutoreleasePool scoped;
        scene = Scene::create();
        scene->retain();
        scene->onEnter();
        parent = Node::create();
        parent->setName("parent");
        scene->addChild(parent);
    }

    void TearDown() override
    {
        if (scene != nullptr) {
            scene->onExit();
            scene->release();
            scene = nullptr;
        }
        DirectorStage::TearDown();
    }

    // A child of the parent that counts its enters and exits under its name.
    Node* child(const std::string& name)
    {
        AutoreleasePool scoped;
        Node* node = Node::create();
        node->setName(name);
        node->setOnEnterCallback([this, name] { ++enters[name]; });
        node->setOnExitCallback([this, name] { ++exits[name]; });
        parent->addChild(node);
        return node;
    }

    std::vector<std::string> childNames() const
    {
        std::vector<std::string> names;
        for (Node* node : parent->getChildren()) {
            names.push_back(node->getName());
        }
        return names;
    }

    Scene* scene = nullptr;
    Node* parent = nullptr;
    std::map<std::string, int> enters;
    std::map<std::string, int> exits;
};

// Without the physics: the exit handlers that removeAllChildren runs change the children under it.
TEST_F(NodeHandlerReentry, RemoveAllChildrenWalksTheChildrenThereWere)
{
    struct Case
    {
        const char* name;
        // Run from the exit handler of child "b", once.
        std::function<void(NodeHandlerReentry& stage, Node* a, Node* b, Node* c)> duringExit;
        std::vector<std::string> left;
        // Exits per child: each child that was running exits once, and a child added meanwhile does not.
        std::map<std::string, int> exited;
    };
    const Case cases[] = {
        {"the handler removes a later sibling",
         [](NodeHandlerReentry& stage, Node*, Node*, Node* c) { stage.parent->removeChild(c); },
         {},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"the handler removes an earlier sibling, which has exited already",
         [](NodeHandlerReentry& stage, Node* a, Node*, Node*) { stage.parent->removeChild(a); },
         {},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"the handler removes its own node",
         [](NodeHandlerReentry&, Node*, Node* b, Node*) { b->removeFromParent(); },
         {},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"the handler adds a child",
         [](NodeHandlerReentry& stage, Node*, Node*, Node*) { stage.child("reset"); },
         {"reset"},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"the handler adds a child and removes every other one",
         [](NodeHandlerReentry& stage, Node*, Node*, Node*) {
             stage.parent->removeAllChildren();
             stage.child("reset");
         },
         {"reset"},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"the handler adds an earlier sibling back, after it exited",
         [](NodeHandlerReentry& stage, Node* a, Node*, Node*) {
             a->retain();
             stage.parent->removeChild(a);
             stage.parent->addChild(a);
             a->release();
         },
         {"a"},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
        {"the handler moves a later sibling to another parent",
         [](NodeHandlerReentry& stage, Node*, Node*, Node* c) {
             c->retain();
             stage.parent->removeChild(c, false);
             stage.scene->addChild(c);
             c->release();
         },
         {},
         {{"a", 1}, {"b", 1}, {"c", 1}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TearDown();
        SetUp();
        Node* a = child("a");
        Node* b = child("b");
        Node* c = child("c");
        bool ran = false;
        b->setOnExitCallback([&, a, b, c] {
            ++exits["b"];
            if (!ran) {
                ran = true;
                each.duringExit(*this, a, b, c);
            }
        });
        parent->removeAllChildren();
        ASSERT_TRUE(ran);
        EXPECT_EQ(each.left, childNames());
        for (Node* node : parent->getChildren()) {
            EXPECT_EQ(parent, node->getParent());
            EXPECT_TRUE(node->isRunning());
        }
        std::map<std::string, int> exited = exits;
        exited.erase("reset");
        EXPECT_EQ(each.exited, exited);
        EXPECT_EQ(0, exits["reset"]);
    }
}

// The enter walk: a child's enter handler adds a sibling (entered once) or removes one (not reached after).
TEST_F(NodeHandlerReentry, EnterHandlersThatChangeTheChildren)
{
    AutoreleasePool scoped;
    Node* holder = Node::create();
    Node* first = Node::create();
    Node* second = Node::create();
    Node* added = Node::create();
    holder->addChild(first);
    holder->addChild(second);
    int addedEnters = 0;
    int secondEnters = 0;
    added->setOnEnterCallback([&] { ++addedEnters; });
    second->setOnEnterCallback([&] { ++secondEnters; });
    first->setOnEnterCallback([&] {
        holder->addChild(added);
        holder->removeChild(second);
    });
    scene->addChild(holder);
    EXPECT_EQ(1, addedEnters);
    EXPECT_TRUE(added->isRunning());
    EXPECT_EQ(0, secondEnters);
    EXPECT_FALSE(second->isRunning());
    const engine::Vector<Node*>& children = holder->getChildren();
    EXPECT_EQ((std::vector<Node*>{first, added}), std::vector<Node*>(children.begin(), children.end()));
}

// The exit and cleanup walks: a child's exit handler removes a sibling that the walk has not reached yet.
TEST_F(NodeHandlerReentry, ExitHandlersThatRemoveASibling)
{
    Node* a = child("a");
    Node* b = child("b");
    Node* c = child("c");
    b->retain();
    a->setOnExitCallback([&] {
        ++exits["a"];
        parent->removeChild(b);
        parent->removeChild(c);
    });
    parent->retain();
    parent->removeFromParent();
    // The parent's walk skips the children that left it; they exited as they left, since they were still running.
    EXPECT_EQ((std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}), exits);
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(std::vector<std::string>{"a"}, childNames());
    parent->release();
    b->release();
}

// Handlers that replace or clear themselves finish their run with their captures intact.
TEST_F(NodeHandlerReentry, LifeCycleCallbacksClearedFromInsideThemselves)
{
    auto runs = std::make_shared<int>(0);
    const std::string label(64, 'n');
    Node* node = child("node");
    node->setOnExitCallback([node, runs, label] {
        node->setOnExitCallback(nullptr);
        *runs += static_cast<int>(label.size() == 64);
    });
    node->setOnEnterCallback([node, runs, label] {
        node->setOnEnterCallback([] {});
        *runs += static_cast<int>(label.size() == 64);
    });
    node->retain();
    node->removeFromParent();
    parent->addChild(node);
    node->release();
    EXPECT_EQ(2, *runs);
    EXPECT_EQ(1, runs.use_count());
}

// The name search: a callback that removes the nodes it is given still sees every match.
TEST_F(NodeHandlerReentry, NameSearchCallbackRemovesWhatItFinds)
{
    for (const char* pattern : {"enemy", "//enemy"}) {
        SCOPED_TRACE(pattern);
        TearDown();
        SetUp();
        for (int i = 0; i < 4; ++i) {
            child(i % 2 == 0 ? "enemy" : "friend");
        }
        int found = 0;
        EXPECT_TRUE(parent->enumerateChildren(pattern, [&](Node* node) {
            ++found;
            node->removeFromParent();
            return false;
        }));
        EXPECT_EQ(2, found);
        EXPECT_EQ((std::vector<std::string>{"friend", "friend"}), childNames());
    }
}

// A child added to a running node enters at once, and its enter handler may take the child or the node it joins
// out of the scene, freeing what only the scene held, while the addition is still running.
TEST_F(NodeHandlerReentry, AnEnterHandlerTakesAwayTheNodeItJoinsOrItself)
{
    struct Case
    {
        const char* name;
        // What the new child's enter handler takes away: the parent or the child itself.
        bool takesParent;
    };
    const Case cases[] = {{"the parent it joins", true}, {"itself", false}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TearDown();
        SetUp();
        AutoreleasePool scoped;
        Node* joining = Node::create();
        Node* kept = parent;
        int finished = 0;
        joining->setOnEnterCallback([&] {
            ++enters["joining"];
            (each.takesParent ? kept : joining)->removeFromParent();
        });
        joining->setOnEnterTransitionDidFinishCallback([&] { ++finished; });
        if (each.takesParent) {
            parent = nullptr;
        }
        const int attached = Node::getAttachedNodeCount();
        kept->addChild(joining);
        EXPECT_EQ(1, enters["joining"]);
        // What left the scene is not running and not counted as attached.
        EXPECT_FALSE(joining->isRunning());
        EXPECT_EQ(attached - (each.takesParent ? 1 : 0), Node::getAttachedNodeCount());
        // Out of the scene before its entry was over, it is not told the scene has finished entering.
        EXPECT_EQ(0, finished);
        if (!each.takesParent) {
            EXPECT_EQ(nullptr, joining->getParent());
            EXPECT_TRUE(kept->getChildren().empty());
        }
    }
}

// The exit handler of a child being removed takes the node removing it out of the scene, which held that node alone.
TEST_F(NodeHandlerReentry, AnExitHandlerTakesAwayTheNodeItLeaves)
{
    const std::function<void(Node*, Node*)> removals[] = {
        [](Node* from, Node* leaving) { from->removeChild(leaving); },
        [](Node* from, Node*) { from->removeAllChildren(); },
    };
    for (const auto& remove : removals) {
        TearDown();
        SetUp();
        Node* leaving = child("leaving");
        child("staying");
        Node* from = parent;
        leaving->setOnExitCallback([&] {
            ++exits["leaving"];
            from->removeFromParent();
        });
        parent = nullptr;
        remove(from, leaving);
        EXPECT_EQ(1, exits["leaving"]);
        EXPECT_EQ(1, exits["staying"]);
    }
}

} // namespace
