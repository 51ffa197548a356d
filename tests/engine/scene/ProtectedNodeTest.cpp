/*
 * Checks how ProtectedNode treats its protected children ("parts") compared with ordinary
 * children, and how NodeGrid visits when its grid is idle. Each test builds nodes on the
 * DirectorStage fixture. JournalNode instances write the names of their draws and lifecycle calls
 * into the fixture's journal. So a test clears the journal after setup and then compares only what
 * a single visit or removal recorded. Parts are added through addProtectedChild and are expected
 * to stay out of the ordinary child count.
 */
#include "engine/actions/GridBase.h"
#include "engine/base/Director.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"
#include "support/JournalNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <utility>
#include <vector>

using engine::Director;
using engine::Mat4;
using engine::Node;
using engine::NodeGrid;
using engine::ProtectedNode;
using engine::Vec2;
using testsupport::JournalNode;
using testsupport::JournalNodeOf;
using ::testing::ElementsAre;

namespace {

using JournalProtectedNode = JournalNodeOf<ProtectedNode>;

using ProtectedNodes = testsupport::DirectorStage;

// The expected journal shows the order. First come negative-z children (child-5), then negative-z
// parts (part-1), then the widget itself. After that come non-negative parts (part10), then
// non-negative children (child0). So the parts sit nearer the node than the children on both
// sides.
TEST_F(ProtectedNodes, DrawOrderIsBehindChildrenBehindPartsNodeFrontPartsFrontChildren)
{
    JournalProtectedNode* widget = JournalProtectedNode::create("widget", &journal);
    widget->addChild(JournalNode::create("child-5", &journal), -5);
    widget->addChild(JournalNode::create("child0", &journal), 0);
    widget->addProtectedChild(JournalNode::create("part10", &journal), 10);
    widget->addProtectedChild(JournalNode::create("part-1", &journal), -1);
    // Setup may already have written entries, so the journal is emptied to compare only what the
    // visit below records.
    journal.clear();

    widget->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_THAT(journal, ElementsAre("child-5.draw", "part-1.draw", "widget.draw", "part10.draw", "child0.draw"));
    // Only the two ordinary children count; the two parts are held in their own list.
    EXPECT_EQ(2u, widget->getChildrenCount());
    // Both parts were added without a tag, so a lookup by INVALID_TAG is expected to find one of
    // them.
    EXPECT_NE(nullptr, widget->getProtectedChildByTag(Node::INVALID_TAG));
}

// Each of the three overloads, given a null part, must print a message naming
// ProtectedNode::addProtectedChild to stdout and store nothing.
TEST_F(ProtectedNodes, NullPartIsRefusedByEveryAddForm)
{
    ProtectedNode* node = ProtectedNode::create();
    ASSERT_NE(node, nullptr);
    const std::vector<std::pair<const char*, std::function<void()>>> forms = {
        {"child", [&] { node->addProtectedChild(nullptr); }},
        {"child, z", [&] { node->addProtectedChild(nullptr, 2); }},
        {"child, z, tag", [&] { node->addProtectedChild(nullptr, 2, 5); }},
    };
    for (const auto& [name, add] : forms) {
        SCOPED_TRACE(name);
        // Capture restarts for each form, so each overload's message is checked on its own.
        testing::internal::CaptureStdout();
        add();
        EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr("ProtectedNode::addProtectedChild"));
        // This check runs after every form, so a later overload that stored the null would fail
        // even though earlier ones refused it.
        EXPECT_TRUE(node->getProtectedChildren().empty());
    }
}

// Parts take the node's opacity, colour and global z without being asked. Ordinary children take
// opacity only once cascading is switched on, and they keep their own global z.
TEST_F(ProtectedNodes, PartsAlwaysTakeOpacityColourAndGlobalZ)
{
    ProtectedNode* widget = ProtectedNode::create();
    Node* child = Node::create();
    Node* part = Node::create();
    widget->addChild(child);
    widget->addProtectedChild(part);
    widget->setOpacity(128);
    widget->setColor(engine::Color3B(128, 128, 128));
    EXPECT_EQ(128, part->getDisplayedOpacity());
    // Cascading opacity has not been enabled on the widget, so the ordinary child still shows full
    // opacity.
    EXPECT_EQ(255, child->getDisplayedOpacity());
    EXPECT_EQ(engine::Color3B(128, 128, 128), part->getDisplayedColor());
    widget->setCascadeOpacityEnabled(true);
    // Switching cascading on passes the opacity of 128, set earlier, down to the child at once,
    // with no new setOpacity call.
    EXPECT_EQ(128, child->getDisplayedOpacity());

    widget->setGlobalZOrder(3.0f);
    EXPECT_FLOAT_EQ(3.0f, part->getGlobalZOrder());
    EXPECT_FLOAT_EQ(0.0f, child->getGlobalZOrder());
    // A part added later takes the node's global z.
    Node* late = Node::create();
    // Added with z 0 and tag 9 after the global z was set; the tag lets the lookup below find it.
    widget->addProtectedChild(late, 0, 9);
    EXPECT_FLOAT_EQ(3.0f, late->getGlobalZOrder());
    EXPECT_EQ(late, widget->getProtectedChildByTag(9));
}

// A node already in a running scene has all its parts removed. Each part must get
// onExitTransitionDidStart, onExit and cleanup in that order. The widget and its ordinary child
// must see no calls.
TEST_F(ProtectedNodes, RemovingAllPartsOfARunningNodeExitsAndCleansOnlyThem)
{
    director->runWithScene(engine::Scene::create());
    // One main loop makes the scene the running one. The widget added below therefore enters at
    // once, as the onEnter check confirms.
    director->mainLoop();
    JournalProtectedNode* widget = JournalProtectedNode::create("widget", &journal);
    widget->addChild(JournalNode::create("child", &journal));
    widget->addProtectedChild(JournalNode::create("part", &journal));
    director->getRunningScene()->addChild(widget);
    EXPECT_THAT(journal, ::testing::Contains("part.onEnter"));
    journal.clear();

    widget->removeAllProtectedChildren();
    EXPECT_THAT(journal, ElementsAre("part.onExitTransitionDidStart", "part.onExit", "part.cleanup"));
    EXPECT_TRUE(widget->getProtectedChildren().empty());
    EXPECT_EQ(1u, widget->getChildrenCount());
}

// With a grid that is not active, NodeGrid skips grid rendering. It draws the target and then its
// children, and leaves the director's projection unchanged. It also gives both its own position
// and hands on only the transform-dirty flag.
TEST_F(ProtectedNodes, IdleGridNodeVisitsTargetThenChildrenWithOnlyTheTransformFlag)
{
    NodeGrid* grid = NodeGrid::create(engine::Rect(0, 0, 10, 10));
    // A grid not yet switched on by a grid action.
    engine::Grid3D* idle = engine::Grid3D::create(engine::Size(2, 2));
    ASSERT_NE(nullptr, idle);
    // The grid must be idle for this path; an active grid would be drawn through the grid instead.
    ASSERT_FALSE(idle->isActive());
    grid->setGrid(idle);
    JournalNode* target = JournalNode::create("target", &journal);
    JournalNode* child = JournalNode::create("child", &journal);
    grid->setTarget(target);
    grid->addChild(child);
    const Director::Projection projection = director->getProjection();
    // A first visit settles the initial state, so the following visit only reflects the move.
    grid->visit(nullptr, Mat4::IDENTITY, 0);
    journal.clear();

    grid->setPosition(Vec2(5.0f, 6.0f));
    // The move marks the transform dirty, and the parent also passes the content-size flag to
    // check that it is filtered out.
    grid->visit(nullptr, Mat4::IDENTITY, Node::FLAGS_CONTENT_SIZE_DIRTY);
    EXPECT_THAT(journal, ElementsAre("target.draw", "child.draw"));
    EXPECT_EQ(projection, director->getProjection());
    // Entries 12 and 13 hold the translation. Under an identity parent, the (5, 6) from
    // setPosition must reach the target and the child.
    EXPECT_FLOAT_EQ(5.0f, target->lastDrawTransform.m[12]);
    EXPECT_FLOAT_EQ(6.0f, child->lastDrawTransform.m[13]);
    // The parent's content-size flag is not handed on.
    EXPECT_EQ(Node::FLAGS_TRANSFORM_DIRTY, target->lastDrawFlags);
    EXPECT_EQ(Node::FLAGS_TRANSFORM_DIRTY, child->lastDrawFlags);
}

} // namespace
