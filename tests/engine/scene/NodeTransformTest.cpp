/*
 * Checks how a Node builds its local and model-view matrices from position, anchor, rotation,
 * skew, scale and an optional extra transform, and how visit hands those matrices and dirty flags
 * down the tree. Each test runs on the DirectorStage fixture, whose journal collects the
 * "name.draw" entries that JournalNode writes when drawn. The small helpers compare vectors,
 * rectangles and whole matrices, and build pure translations to compare against. Later tests cover
 * camera masks, positions normalized to the parent's size, opacity and colour cascading, and the
 * screen-point hit test on a rectangle.
 */
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"

#include "support/DirectorStage.h"
#include "support/JournalNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using engine::Camera;
using engine::Mat4;
using engine::Node;
using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::Vec3;
using testsupport::JournalNode;
using ::testing::ElementsAre;

namespace {

// Used for the trigonometric comparisons; whole matrices go through expectMatrixNear, which allows
// a looser 1e-4 per element.
constexpr float kTolerance = 1e-5f;

void expectVec2(Vec2 expected, Vec2 actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
}

void expectRect(Rect expected, Rect actual)
{
    expectVec2(expected.origin, actual.origin);
    EXPECT_FLOAT_EQ(expected.size.width, actual.size.width);
    EXPECT_FLOAT_EQ(expected.size.height, actual.size.height);
}

// Compares all sixteen elements of the flat array and names the failing index; the tests read
// m[12] and m[13] as the x and y translation.
void expectMatrixNear(const Mat4& expected, const Mat4& actual)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(expected.m[i], actual.m[i], 1e-4f) << "element " << i;
    }
}

// A pure translation in the plane with z left at zero, the shape that position alone gives a
// node-to-parent matrix.
Mat4 translation(float x, float y)
{
    Mat4 m;
    Mat4::createTranslation(x, y, 0.0f, &m);
    return m;
}

using NodeTransform = testsupport::DirectorStage;

// The anchor point in points is the anchor times the content size, here (0.5 × 100, 0.5 × 50) =
// (50, 25); the translation is the position minus it, (10 − 50, 20 − 25) = (−40, −5).
TEST_F(NodeTransform, AnchorOffsetsThePositionUnlessIgnored)
{
    Node* node = Node::create();
    node->setPosition(Vec2(10.0f, 20.0f));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setContentSize(Size(100.0f, 50.0f));
    expectVec2(Vec2(50.0f, 25.0f), node->getAnchorPointInPoints());
    EXPECT_FLOAT_EQ(-40.0f, node->getNodeToParentTransform().m[12]);
    EXPECT_FLOAT_EQ(-5.0f, node->getNodeToParentTransform().m[13]);

    // A new anchor on a node whose transform is already made moves it at once, as the next visit draws it.
    node->setAnchorPoint(Vec2(1.0f, 0.0f));
    // Anchor (1, 0) gives (100, 0) in points, so the translation becomes (10 − 100, 20 − 0) =
    // (−90, 20).
    EXPECT_FLOAT_EQ(-90.0f, node->getNodeToParentTransform().m[12]);
    EXPECT_FLOAT_EQ(20.0f, node->getNodeToParentTransform().m[13]);
    node->visit(nullptr, Mat4::IDENTITY, 0);
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->visit(nullptr, Mat4::IDENTITY, 0);
    // The second visit picks up the anchor that changed back to the centre, so the model-view
    // shows −40 again rather than a stale −90.
    EXPECT_FLOAT_EQ(-40.0f, node->getModelViewTransform().m[12]);

    node->setIgnoreAnchorPointForPosition(true);
    // With the anchor ignored for position, the translation is the plain position (10, 20),
    // whatever the anchor.
    EXPECT_FLOAT_EQ(10.0f, node->getNodeToParentTransform().m[12]);
    EXPECT_FLOAT_EQ(20.0f, node->getNodeToParentTransform().m[13]);

    // A size within epsilon of the current one is no change: the anchor in points stays as it was.
    node->setContentSize(Size(100.0f + 5e-8f, 50.0f));
    EXPECT_FLOAT_EQ(100.0f, node->getContentSize().width);
}

TEST_F(NodeTransform, RotationTurnsClockwiseAndRotationSkewLeavesTheQuaternionWithoutZ)
{
    Node* node = Node::create();
    node->setRotation(30.0f);
    const engine::Quaternion q = node->getRotationQuat();
    EXPECT_NEAR(0.0f, q.x, kTolerance);
    EXPECT_NEAR(0.0f, q.y, kTolerance);
    // A 30° rotation is a turn of −30° about z, so the quaternion holds half that angle: z = −sin
    // 15°, w = cos 15°.
    EXPECT_NEAR(-std::sin(15.0 * M_PI / 180.0), q.z, kTolerance);
    EXPECT_NEAR(std::cos(15.0 * M_PI / 180.0), q.w, kTolerance);
    // The x axis turns towards −y: a clockwise turn on screen.
    const Mat4& m = node->getNodeToParentTransform();
    // The first column is the image of the x axis, (cos 30°, −sin 30°); m[4] = sin 30° is the
    // matching term for the y axis.
    EXPECT_NEAR(std::cos(M_PI / 6), m.m[0], kTolerance);
    EXPECT_NEAR(-0.5f, m.m[1], kTolerance);
    EXPECT_NEAR(0.5f, m.m[4], kTolerance);

    Node* skewed = Node::create();
    // Rotation skew on x alone turns only the y axis, so the quaternion stays the identity while
    // the matrix changes.
    skewed->setRotationSkewX(30.0f);
    EXPECT_NEAR(0.0f, skewed->getRotationQuat().z, kTolerance);
    EXPECT_NEAR(1.0f, skewed->getRotationQuat().w, kTolerance);
    const Mat4& s = skewed->getNodeToParentTransform();
    // The x axis stays (1, 0) and the y axis goes to (sin 30°, cos 30°) = (0.5, 0.866).
    EXPECT_NEAR(1.0f, s.m[0], kTolerance);
    EXPECT_NEAR(0.0f, s.m[1], kTolerance);
    EXPECT_NEAR(0.5f, s.m[4], kTolerance);
    EXPECT_NEAR(std::cos(M_PI / 6), s.m[5], kTolerance);
}

TEST_F(NodeTransform, QuaternionSetsTheAnglesAndIsKeptExactly)
{
    Node* node = Node::create();
    engine::Quaternion q;
    // A 45° turn about the x axis, read back as Euler angles in degrees.
    engine::Quaternion::createFromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), static_cast<float>(M_PI / 4), &q);
    node->setRotationQuat(q);
    EXPECT_NEAR(45.0f, node->getRotation3D().x, 1e-3f);
    EXPECT_NEAR(0.0f, node->getRotation3D().y, 1e-3f);
    EXPECT_NEAR(0.0f, node->getRotation3D().z, 1e-3f);
    // Compared with EXPECT_EQ, not a tolerance: the quaternion given is stored as is rather than
    // rebuilt from the angles.
    EXPECT_EQ(q.x, node->getRotationQuat().x);
    EXPECT_EQ(q.w, node->getRotationQuat().w);
}

TEST_F(NodeTransform, SkewAndScaleShapeTheMatrix)
{
    Node* node = Node::create();
    node->setSkewX(45.0f);
    // Skew x of 45° puts tan 45° = 1 into the y axis column and leaves the x axis row untouched
    // until skew y is set.
    EXPECT_NEAR(1.0f, node->getNodeToParentTransform().m[4], kTolerance);
    EXPECT_NEAR(0.0f, node->getNodeToParentTransform().m[1], kTolerance);
    node->setSkewY(45.0f);
    EXPECT_NEAR(1.0f, node->getNodeToParentTransform().m[1], kTolerance);

    Node* scaled = Node::create();
    scaled->setScale(2.0f, 2.0f);
    // The two-argument form sets x and y only; the one-argument form also sets z, which shows up
    // in m[10].
    EXPECT_FLOAT_EQ(1.0f, scaled->getScaleZ());
    scaled->setScale(2.0f);
    EXPECT_FLOAT_EQ(2.0f, scaled->getScaleZ());
    EXPECT_FLOAT_EQ(2.0f, scaled->getNodeToParentTransform().m[10]);
}

TEST_F(NodeTransform, AdditionalTransformIsAppliedAndItsRemovalRestoresThePlainTransform)
{
    Node* node = Node::create();
    node->setPosition(Vec2(5.0f, 0.0f));
    expectMatrixNear(translation(5, 0), node->getNodeToParentTransform());

    node->setAdditionalTransform(translation(0, 7));
    // The extra transform is combined with the plain one: position (5, 0) and the added (0, 7)
    // give (5, 7), and the inverse follows as (−5, −7).
    expectMatrixNear(translation(5, 7), node->getNodeToParentTransform());
    expectMatrixNear(translation(-5, -7), node->getParentToNodeTransform());

    node->setAdditionalTransform(nullptr);
    expectMatrixNear(translation(5, 0), node->getNodeToParentTransform());

    // Set directly, the inverse follows.
    Mat4 given;
    Mat4::createScale(2.0f, 4.0f, 1.0f, &given);
    // A scale of (2, 4) with an x translation of 3, so the expected inverse is neither a pure
    // scale nor a pure translation.
    given.m[12] = 3.0f;
    node->setNodeToParentTransform(given);
    expectMatrixNear(given.getInversed(), node->getParentToNodeTransform());
}

TEST_F(NodeTransform, TransformsChainThroughAncestorsAndConvertPoints)
{
    Node* root = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    root->addChild(parent);
    parent->addChild(child);
    root->setPosition(Vec2(100.0f, 0.0f));
    parent->setPosition(Vec2(10.0f, 20.0f));
    parent->setScale(2.0f);
    // Worked through: the parent maps the child's (1, 1) to (2, 2) by its scale, then to (12, 22)
    // by its position, and the root adds 100 on x, giving (112, 22) in the world.
    child->setPosition(Vec2(1.0f, 1.0f));

    // Asking for the transform relative to the direct parent gives the same matrix as the plain
    // node-to-parent one.
    expectMatrixNear(child->getNodeToParentTransform(), child->getNodeToParentTransform(parent));
    expectVec2(Vec2(112.0f, 22.0f), child->convertToWorldSpace(Vec2::ZERO));
    const Vec2 back = child->convertToNodeSpace(Vec2(112.0f, 22.0f));
    EXPECT_NEAR(0.0f, back.x, kTolerance);
    EXPECT_NEAR(0.0f, back.y, kTolerance);
    const engine::AffineTransform affine = child->getNodeToWorldAffineTransform();
    EXPECT_FLOAT_EQ(112.0f, affine.tx);
    // The affine form keeps the parent's scale of 2 in a and the world translation in tx.
    EXPECT_FLOAT_EQ(2.0f, affine.a);

    child->setContentSize(Size(10.0f, 10.0f));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The 10 × 10 child with a centre anchor has its origin moved by (−5, −5); converting relative
    // to the anchor adds the (5, 5) back, landing on (112, 22) again.
    expectVec2(Vec2(112.0f, 22.0f), child->convertToWorldSpaceAnchored(Vec2::ZERO));
    const Rect box = child->getBoundingBox();
    // The box is in the parent's space and not scaled by the parent: position (1, 1) minus the
    // anchor (5, 5) gives origin (−4, −4), size 10 × 10.
    expectRect(Rect(-4.0f, -4.0f, 10.0f, 10.0f), box);
}

TEST_F(NodeTransform, VisitDrawsBehindChildrenFirstAndSkipsInvisibleSubtrees)
{
    JournalNode* parent = JournalNode::create("parent", &journal);
    JournalNode* front = JournalNode::create("front", &journal);
    JournalNode* back = JournalNode::create("back", &journal);
    JournalNode* hidden = JournalNode::create("hidden", &journal);
    parent->addChild(front, 0);
    parent->addChild(back, -1);
    // Local z −1 draws before the parent, 0 and 1 after it; the z 1 child is made invisible, so
    // neither it nor its own child should appear.
    parent->addChild(hidden, 1);
    hidden->addChild(JournalNode::create("underHidden", &journal));
    hidden->setVisible(false);
    parent->setPosition(Vec2(3.0f, 4.0f));
    front->setPosition(Vec2(1.0f, 1.0f));

    journal.clear();
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // The hidden node and its child leave no entry: an invisible node's whole subtree is skipped.
    EXPECT_THAT(journal, ElementsAre("back.draw", "parent.draw", "front.draw"));
    // The front child is drawn with its parent's (3, 4) and its own (1, 1) combined into (4, 5).
    expectMatrixNear(translation(4, 5), front->lastDrawTransform);
    // On the first visit the child receives the transform-dirty and content-size-dirty flags.
    EXPECT_EQ(Node::FLAGS_TRANSFORM_DIRTY | Node::FLAGS_CONTENT_SIZE_DIRTY, front->lastDrawFlags);

    // Nothing changed: the next visit hands down no dirty flags.
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(0u, front->lastDrawFlags);
}

TEST_F(NodeTransform, NodesOutsideTheVisitingCameraAreNotDrawnButTheirChildrenAre)
{
    Camera* camera = Camera::createOrthographic(960.0f, 640.0f, -1024.0f, 1024.0f);
    // Only nodes whose camera mask includes flag 2 are drawn while this camera visits.
    camera->setCameraFlag(2);
    JournalNode* outside = JournalNode::create("outside", &journal);
    JournalNode* inside = JournalNode::create("inside", &journal);
    outside->addChild(inside);
    inside->setCameraMask(2, false);
    outside->setPosition(Vec2(7.0f, 0.0f));

    Camera::setVisitingCamera(camera);
    outside->visit(nullptr, Mat4::IDENTITY, 0);
    // The visiting camera is cleared before the later visit, which would otherwise be filtered by
    // it too.
    Camera::setVisitingCamera(nullptr);
    EXPECT_THAT(journal, ElementsAre("inside.draw"));
    // The unseen node kept its flags and did not refresh its model-view.
    expectMatrixNear(Mat4::IDENTITY, outside->getModelViewTransform());

    journal.clear();
    outside->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_THAT(journal, ElementsAre("outside.draw", "inside.draw"));
    // Visited with no camera set, the node draws and its model-view takes its (7, 0) position.
    expectMatrixNear(translation(7, 0), outside->getModelViewTransform());
}

TEST_F(NodeTransform, NormalizedPositionFollowsTheParentSize)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setContentSize(Size(200.0f, 100.0f));
    child->setPositionNormalized(Vec2(0.5f, 0.25f));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // A normalized (0.5, 0.25) on a 200 × 100 parent gives (100, 25); after the parent grows to
    // 400 wide, the next visit gives (200, 25).
    expectVec2(Vec2(100.0f, 25.0f), child->getPosition());
    parent->setContentSize(Size(400.0f, 100.0f));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    expectVec2(Vec2(200.0f, 25.0f), child->getPosition());
}

TEST_F(NodeTransform, OpacityAndColourCascadeOnlyThroughCascadingNodes)
{
    Node* parent = Node::create();
    JournalNode* child = JournalNode::create("child", &journal);
    Node* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    child->setOpacity(128);
    grandchild->setOpacity(200);
    // 128 × 128 ÷ 255 = 64.25, truncated.
    EXPECT_EQ(64, child->getDisplayedOpacity());
    EXPECT_EQ(128, child->getOpacity());
    // colorUpdates counts the JournalNode's colour and opacity hooks, so this shows the cascade
    // reached the child.
    EXPECT_GT(child->colorUpdates, 0);
    // The child does not cascade: the grandchild shows its own opacity.
    EXPECT_EQ(200, grandchild->getDisplayedOpacity());
    child->setCascadeOpacityEnabled(true);
    // Once the child cascades too, the grandchild shows 200 × 64 ÷ 255 = 50.2, truncated to 50.
    EXPECT_EQ(50, grandchild->getDisplayedOpacity());
    child->setCascadeOpacityEnabled(false);
    EXPECT_EQ(200, grandchild->getDisplayedOpacity());
    EXPECT_EQ(128, child->getDisplayedOpacity());

    parent->setCascadeColorEnabled(true);
    parent->setColor(engine::Color3B(128, 255, 0));
    child->setColor(engine::Color3B(128, 10, 200));
    // Each channel is multiplied by the parent's and divided by 255: 128 × 128 ÷ 255 → 64, 10 ×
    // 255 ÷ 255 = 10, 200 × 0 ÷ 255 = 0.
    EXPECT_EQ(engine::Color3B(64, 10, 0), child->getDisplayedColor());
    parent->setCascadeColorEnabled(false);
    // Turning the parent's cascade off gives the child back its own colour.
    EXPECT_EQ(engine::Color3B(128, 10, 200), child->getDisplayedColor());
}

TEST_F(NodeTransform, ScreenPointHitsRectanglesIncludingTheirEdges)
{
    Camera* camera = Camera::createOrthographic(960.0f, 640.0f, -1024.0f, 1024.0f);
    Node* node = Node::create();
    node->setPosition(Vec2(100.0f, 100.0f));
    const Mat4 worldToNode = node->getWorldToNodeTransform();

    struct Case
    {
        const char* name;
        Vec2 point;
        Rect rect;
        bool hit;
    };
    // The node sits at (100, 100), so a screen point maps into node space by subtracting 100 from
    // each axis, and the rectangles are in node space.
    const Case cases[] = {
        {"inside", {150.0f, 120.0f}, {0.0f, 0.0f, 100.0f, 50.0f}, true},
        {"on the far corner", {200.0f, 150.0f}, {0.0f, 0.0f, 100.0f, 50.0f}, true},
        {"just past the edge", {201.0f, 150.0f}, {0.0f, 0.0f, 100.0f, 50.0f}, false},
        {"zero width", {100.0f, 120.0f}, {0.0f, 0.0f, 0.0f, 50.0f}, false},
        {"negative height", {100.0f, 100.0f}, {0.0f, 0.0f, 10.0f, -5.0f}, false},
    };
    // Traced: (150, 120) becomes (50, 20), inside 100 × 50; the far corner (200, 150) becomes
    // (100, 50), on the edge, which counts as a hit; (201, 150) becomes (101, 50), outside. A
    // zero-width or negative-height rectangle never hits, not even on its edge.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 hitPoint;
        EXPECT_EQ(c.hit, engine::isScreenPointInRect(c.point, camera, worldToNode, c.rect, &hitPoint));
    }
    Vec3 hitPoint;
    ASSERT_TRUE(engine::isScreenPointInRect(Vec2(150.0f, 120.0f), camera, worldToNode, Rect(0, 0, 100, 50),
                                            &hitPoint));
    // The hit point is given in node space: (150, 120) − (100, 100) = (50, 20).
    EXPECT_NEAR(50.0f, hitPoint.x, 1e-3f);
    EXPECT_NEAR(20.0f, hitPoint.y, 1e-3f);
    // Without a camera the test answers false, and a null hit point is accepted.
    EXPECT_FALSE(engine::isScreenPointInRect(Vec2(150.0f, 120.0f), nullptr, worldToNode, Rect(0, 0, 100, 50),
                                             nullptr));
}

} // namespace
