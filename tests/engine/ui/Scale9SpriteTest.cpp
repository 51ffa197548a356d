// Cap insets, their clamping and conversion into the sprite's centre rectangle, the two rendering types, nine-patch
// textures and the gray state of nine-slice sprites.
#include "UiExpect.h"

#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Scale9Sprite.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::Rect;
using engine::Size;
using engine::Sprite;
using engine::Vec2;
using engine::ui::Scale9Sprite;

constexpr float kNear = 1e-3f;

class Scale9SpriteTest : public testsupport::TextureCacheStage
{
protected:
    // A nine-slice sprite of a fresh 90 × 60 image file.
    Scale9Sprite* plain(const std::string& name = "plain.png")
    {
        Scale9Sprite* sprite = Scale9Sprite::create(writePng(name, 90, 60));
        // EXPECT_NE rather than ASSERT_NE because an ASSERT macro can only be used in a function
        // returning void. A failed creation is still reported, and the null comes back to the
        // caller.
        EXPECT_NE(nullptr, sprite);
        return sprite;
    }

    // Compares all four insets within kNear, since they come out of float subtraction. Right and
    // bottom are the distances from the centre rectangle's far edges to the image's far edges.
    static void expectInsets(const Scale9Sprite* sprite, float left, float top, float right, float bottom)
    {
        EXPECT_NEAR(left, sprite->getInsetLeft(), kNear);
        EXPECT_NEAR(top, sprite->getInsetTop(), kNear);
        EXPECT_NEAR(right, sprite->getInsetRight(), kNear);
        EXPECT_NEAR(bottom, sprite->getInsetBottom(), kNear);
    }

    // Takes a plain Sprite because getCenterRect is read through the base class. Each of the four
    // fields is compared within kNear.
    static void expectCentre(const Sprite* sprite, const Rect& expected)
    {
        const Rect centre = sprite->getCenterRect();
        EXPECT_NEAR(expected.origin.x, centre.origin.x, kNear);
        EXPECT_NEAR(expected.origin.y, centre.origin.y, kNear);
        EXPECT_NEAR(expected.size.width, centre.size.width, kNear);
        EXPECT_NEAR(expected.size.height, centre.size.height, kNear);
    }
};

// Each case's right and bottom follow from width − x − w and height − y − h, once any out-of-range
// x, y, width or height has been replaced. For example, "too wide" turns width 91 into 1, so right
// = 90 − 10 − 1 = 79. "y past the height" turns y 61 into 0, so bottom = 60 − 0 − 15 = 45.
TEST_F(Scale9SpriteTest, CapInsetsAreClampedAgainstTheImage)
{
    struct Case
    {
        const char* name;
        Rect given;
        float left, top, right, bottom;
    };
    // 90 × 60: thirds are 30 and 20.
    const Case cases[] = {
        {"zero means thirds", Rect::ZERO, 30.0f, 20.0f, 30.0f, 20.0f},
        {"inside the image", {10.0f, 5.0f, 20.0f, 15.0f}, 10.0f, 5.0f, 60.0f, 40.0f},
        {"x past the width starts at 0", {91.0f, 5.0f, 20.0f, 15.0f}, 0.0f, 5.0f, 70.0f, 40.0f},
        {"y past the height starts at 0", {10.0f, 61.0f, 20.0f, 15.0f}, 10.0f, 0.0f, 60.0f, 45.0f},
        {"x at the width is kept", {90.0f, 5.0f, 0.0f, 15.0f}, 90.0f, 5.0f, 0.0f, 40.0f},
        {"too wide becomes 1", {10.0f, 5.0f, 91.0f, 15.0f}, 10.0f, 5.0f, 79.0f, 40.0f},
        {"too high becomes 1", {10.0f, 5.0f, 20.0f, 61.0f}, 10.0f, 5.0f, 60.0f, 54.0f},
    };
    // One sprite serves every case, so each case must set all four insets itself rather than rely
    // on what the previous case left.
    Scale9Sprite* sprite = plain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite->setCapInsets(c.given);
        expectInsets(sprite, c.left, c.top, c.right, c.bottom);
        // getCapInsets rebuilds the rectangle from the four stored insets. Its size must therefore
        // be the image less both opposite insets, e.g. 90 − 10 − 60 = 20 for the "inside the
        // image" case.
        const Rect rebuilt = sprite->getCapInsets();
        EXPECT_NEAR(c.left, rebuilt.origin.x, kNear);
        EXPECT_NEAR(c.top, rebuilt.origin.y, kNear);
        EXPECT_NEAR(90.0f - c.left - c.right, rebuilt.size.width, kNear);
        EXPECT_NEAR(60.0f - c.top - c.bottom, rebuilt.size.height, kNear);
    }
}

// Rect::ZERO insets, or none at all, give thirds of the image. For 90 × 60 that is 30 and 20 on
// each side, leaving a 30 × 20 centre at (30, 20).
TEST_F(Scale9SpriteTest, CreatedSpritesStartWithThirdsAndSliced)
{
    Scale9Sprite* fromFile = plain();
    expectInsets(fromFile, 30.0f, 20.0f, 30.0f, 20.0f);
    expectCentre(fromFile, Rect(30.0f, 20.0f, 30.0f, 20.0f));
    EXPECT_EQ(Scale9Sprite::RenderingType::SLICE, fromFile->getRenderingType());
    EXPECT_TRUE(fromFile->isScale9Enabled());
    EXPECT_EQ(Sprite::RenderMode::NINE_SLICE, fromFile->getRenderMode());
    EXPECT_SIZE(Size(90.0f, 60.0f), fromFile->getOriginalSize());
    // getSprite returns the nine-slice sprite itself rather than a separate inner sprite.
    EXPECT_EQ(fromFile, fromFile->getSprite());

    // Re-initialising keeps the insets the sprite has.
    fromFile->setCapInsets(Rect(10.0f, 5.0f, 20.0f, 15.0f));
    // The insets 10, 5, 60 and 40 were set on the old image and survive a fresh initWithFile. Only
    // then does the expectation below hold.
    ASSERT_TRUE(fromFile->initWithFile(writePng("other.png", 90, 60)));
    expectInsets(fromFile, 10.0f, 5.0f, 60.0f, 40.0f);

    // Explicit insets at creation.
    Scale9Sprite* withInsets = Scale9Sprite::create(Rect(10.0f, 10.0f, 70.0f, 40.0f), writePng("third.png", 90, 60));
    ASSERT_NE(nullptr, withInsets);
    expectInsets(withInsets, 10.0f, 10.0f, 10.0f, 10.0f);

    // A file that cannot be loaded makes create return nullptr instead of a sprite.
    EXPECT_EQ(nullptr, Scale9Sprite::create(std::string("missing.png")));

    // From a frame of the frame cache, by name; an unknown name fails with a log line.
    engine::SpriteFrame* frame =
        engine::SpriteFrame::createWithTexture(cache()->addImage(writePng("framed.png", 60, 30)), Rect(0, 0, 60, 30));
    // The frame has to be registered under "framed" before createWithSpriteFrameName can find it.
    // It is removed again at the end so later tests see an empty cache.
    engine::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "framed");
    Scale9Sprite* named = Scale9Sprite::createWithSpriteFrameName("framed");
    ASSERT_NE(nullptr, named);
    // The 60 × 30 frame gets thirds: 20 left and right, 10 top and bottom.
    expectInsets(named, 20.0f, 10.0f, 20.0f, 10.0f);
    Scale9Sprite* namedWithInsets = Scale9Sprite::createWithSpriteFrameName("framed", Rect(5.0f, 5.0f, 50.0f, 20.0f));
    ASSERT_NE(nullptr, namedWithInsets);
    // Right = 60 − 5 − 50 = 5 and bottom = 30 − 5 − 20 = 5.
    expectInsets(namedWithInsets, 5.0f, 5.0f, 5.0f, 5.0f);
    // Re-initialising from a name keeps the insets.
    ASSERT_TRUE(namedWithInsets->initWithSpriteFrameName("framed"));
    expectInsets(namedWithInsets, 5.0f, 5.0f, 5.0f, 5.0f);
    // The failure message goes to stdout, so it is captured around the failing call and searched
    // for the expected text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, Scale9Sprite::createWithSpriteFrameName("no such frame"));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Could not allocate Scale9Sprite()"));
    engine::SpriteFrameCache::getInstance()->removeSpriteFrameByName("framed");
}

TEST_F(Scale9SpriteTest, LeftAndRightInsetsOfTheReadoutImageLeaveItsCentre)
{
    // The top and bottom insets stay at thirds of 30, which is 10. Only left and right are set
    // below.
    Scale9Sprite* sprite = Scale9Sprite::create(writePng("ground.png", 100, 30));
    ASSERT_NE(nullptr, sprite);
    sprite->setInsetLeft(18.57f);
    sprite->setInsetRight(5.71f);
    // Centre width = 100 − 18.57 − 5.71 = 75.72. Its y and height stay 10 from the untouched
    // thirds.
    expectCentre(sprite, Rect(18.57f, 10.0f, 75.72f, 10.0f));
    // Stretching to a larger preferred size must leave the inset values unchanged.
    sprite->setPreferredSize(Size(300.0f, 30.0f));
    EXPECT_SIZE(Size(300.0f, 30.0f), sprite->getPreferredSize());
    EXPECT_NEAR(18.57f, sprite->getInsetLeft(), kNear);
    EXPECT_NEAR(5.71f, sprite->getInsetRight(), kNear);
}

TEST_F(Scale9SpriteTest, TrimmedFramesMoveTheCentreIntoTheirRectangle)
{
    // The image is 100 × 60 untrimmed; its frame keeps the middle 90 × 60.
    engine::Texture2D* texture = cache()->addImage(writePng("trimmed.png", 100, 60));
    ASSERT_NE(nullptr, texture);
    // The frame's rectangle starts 5 points into the 100-wide original. Cap insets are given in
    // the untrimmed image's coordinates, so the centre has to be shifted into the frame's 90 × 60
    // rectangle.
    engine::SpriteFrame* frame = engine::SpriteFrame::createWithTexture(texture, Rect(5.0f, 0.0f, 90.0f, 60.0f), false,
                                                                        Vec2::ZERO, Size(100.0f, 60.0f));

    struct Case
    {
        const char* name;
        Rect capInsets;
        Rect centre;
    };
    // Worked cases: x 20 − 5 gives 15. For x 3, which falls before the trim, x clamps to 0 and the
    // width loses 5 − 3 = 2, giving 48. For x 60 − 5 = 55, 55 + 38 = 93 overruns 90, so the width
    // is cut to 35.
    const Case cases[] = {
        {"inset beyond the trim", {20.0f, 20.0f, 50.0f, 20.0f}, {15.0f, 20.0f, 50.0f, 20.0f}},
        {"inset inside the trim", {3.0f, 20.0f, 50.0f, 20.0f}, {0.0f, 20.0f, 48.0f, 20.0f}},
        {"centre past the far edge", {60.0f, 20.0f, 38.0f, 20.0f}, {55.0f, 20.0f, 35.0f, 20.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sprite per case keeps each centre independent of the previous case's insets.
        Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrame(frame, c.capInsets);
        ASSERT_NE(nullptr, sprite);
        expectCentre(sprite, c.centre);
    }
}

TEST_F(Scale9SpriteTest, SimpleModeStoresInsetsUntilSlicedAgain)
{
    Scale9Sprite* sprite = plain();
    // SIMPLE stretches the whole image, so the normalized centre covers it entirely.
    sprite->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    EXPECT_FALSE(sprite->isScale9Enabled());
    EXPECT_RECT(Rect(0.0f, 0.0f, 1.0f, 1.0f), sprite->getCenterRectNormalized());

    // In SIMPLE mode the inset is stored, but the centre stays the full image.
    sprite->setInsetLeft(10.0f);
    EXPECT_FLOAT_EQ(10.0f, sprite->getInsetLeft());
    EXPECT_RECT(Rect(0.0f, 0.0f, 1.0f, 1.0f), sprite->getCenterRectNormalized());

    sprite->setRenderingType(Scale9Sprite::RenderingType::SLICE);
    // Back in SLICE the stored left inset takes effect: width = 90 − 10 − 30 = 50, with top and
    // bottom still 20.
    expectCentre(sprite, Rect(10.0f, 20.0f, 50.0f, 20.0f));

    // setScale9Enabled maps to the rendering type, false giving SIMPLE and true giving SLICE.
    // isStretchEnabled follows it.
    sprite->setScale9Enabled(false);
    EXPECT_EQ(Scale9Sprite::RenderingType::SIMPLE, sprite->getRenderingType());
    EXPECT_FALSE(sprite->isStretchEnabled());
    sprite->setScale9Enabled(true);
    EXPECT_TRUE(sprite->isStretchEnabled());
    EXPECT_TRUE(sprite->isScale9Enabled());

    // A polygon sprite keeps its rendering type.
    engine::V3F_C4B_T2F vertices[3]{};
    vertices[1].vertices = engine::Vec3(10.0f, 0.0f, 0.0f);
    vertices[2].vertices = engine::Vec3(0.0f, 10.0f, 0.0f);
    unsigned short indices[3] = {0, 1, 2};
    engine::PolygonInfo polygon;
    polygon.setTriangles({vertices, indices, 3, 3});
    sprite->setPolygonInfo(polygon);
    ASSERT_EQ(Sprite::RenderMode::POLYGON, sprite->getRenderMode());
    // In polygon mode setRenderingType leaves the type at SLICE.
    sprite->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    EXPECT_EQ(Scale9Sprite::RenderingType::SLICE, sprite->getRenderingType());
}

TEST_F(Scale9SpriteTest, NinePatchTexturesHideTheirGuideBorder)
{
    const std::string path = writePng("patch.png", 90, 60);
    engine::Texture2D* texture = cache()->addImage(path);
    ASSERT_NE(nullptr, texture);
    // Registering a cap inset for the texture with a null frame marks the whole texture as a
    // nine-patch image. That makes create strip its guide border.
    texture->addSpriteFrameCapInset(nullptr, Rect(10.0f, 10.0f, 40.0f, 20.0f));

    Scale9Sprite* sprite = Scale9Sprite::create(path);
    ASSERT_NE(nullptr, sprite);
    // The texture rect starts at 1.3 and is 88 × 58. The far x edge is then 1.3 + 88 = 89.3, which
    // is 90 − 0.7.
    const Rect rect = sprite->getTextureRect();
    EXPECT_NEAR(1.3f, rect.origin.x, kNear);
    EXPECT_NEAR(1.3f, rect.origin.y, kNear);
    EXPECT_NEAR(88.0f, rect.size.width, kNear);
    EXPECT_NEAR(58.0f, rect.size.height, kNear);
    // The far edges move in by 0.7 points.
    EXPECT_NEAR(89.3f, rect.origin.x + rect.size.width, kNear);
    // The insets come from the texture's registered rectangle, not from thirds of the image.
    EXPECT_NEAR(10.0f, sprite->getInsetLeft(), kNear);
    EXPECT_NEAR(10.0f, sprite->getInsetTop(), kNear);

    // Later initialisations no longer take the insets their caller passes.
    engine::SpriteFrame* other =
        engine::SpriteFrame::createWithTexture(cache()->addImage(writePng("plain.png", 90, 60)), Rect(0, 0, 90, 60));
    // The passed rectangle would give a left inset of 30, but the sprite keeps 10.
    ASSERT_TRUE(sprite->initWithSpriteFrame(other, Rect(30.0f, 5.0f, 10.0f, 10.0f)));
    EXPECT_NEAR(10.0f, sprite->getInsetLeft(), kNear);
}

// Counts the shader rebuilds of a nine-slice sprite.
class CountingScale9Sprite : public Scale9Sprite
{
public:
    // Rect::ZERO insets give thirds. If initialisation fails, the sprite is deleted directly,
    // since it has not been autoreleased yet.
    static CountingScale9Sprite* make(const std::string& file)
    {
        auto* sprite = new CountingScale9Sprite();
        if (!sprite->initWithFile(Rect::ZERO, file)) {
            delete sprite;
            return nullptr;
        }
        sprite->autorelease();
        return sprite;
    }
    // A public counter and the last fragment source let the test observe each shader rebuild.
    int rebuilds = 0;
    std::string lastFragment;

protected:
    // Counts each call and then forwards it, so the sprite still gets its shaders.
    void updateShaders(const char* vertexShader, const char* fragmentShader) override
    {
        ++rebuilds;
        lastFragment = fragmentShader;
        Scale9Sprite::updateShaders(vertexShader, fragmentShader);
    }
};

TEST_F(Scale9SpriteTest, GrayStateRebuildsTheShadersOnce)
{
    CountingScale9Sprite* sprite = CountingScale9Sprite::make(writePng("gray.png", 90, 60));
    ASSERT_NE(nullptr, sprite);
    // Clears any rebuilds made while initialising, so the counts below reflect only the setState
    // calls.
    sprite->rebuilds = 0;

    sprite->setState(Scale9Sprite::State::GRAY);
    // Setting the same state a second time must not rebuild, so the count stays 1.
    sprite->setState(Scale9Sprite::State::GRAY);
    EXPECT_EQ(1, sprite->rebuilds);
    EXPECT_EQ(engine::shaders::grey_frag, sprite->lastFragment);
    EXPECT_EQ(Scale9Sprite::State::GRAY, sprite->getState());

    // A value outside the named states is stored as-is and triggers no rebuild.
    sprite->setState(static_cast<Scale9Sprite::State>(5));
    EXPECT_EQ(1, sprite->rebuilds);
    EXPECT_EQ(5, static_cast<int>(sprite->getState()));

    // Returning to NORMAL rebuilds with the ordinary textured fragment shader, which makes the
    // second rebuild.
    sprite->setState(Scale9Sprite::State::NORMAL);
    EXPECT_EQ(2, sprite->rebuilds);
    EXPECT_EQ(engine::shaders::positionTextureColor_frag, sprite->lastFragment);
}

TEST_F(Scale9SpriteTest, CopyToMakesAnotherSpriteLookAndSitTheSame)
{
    Scale9Sprite* model = plain();
    model->setCapInsets(Rect(10.0f, 5.0f, 20.0f, 15.0f));
    model->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    model->setState(Scale9Sprite::State::GRAY);
    model->setPreferredSize(Size(200.0f, 100.0f));
    model->setPosition(Vec2(12.0f, 34.0f));
    model->setScaleX(2.0f);
    model->setScaleY(3.0f);
    model->setRotationSkewX(10.0f);
    model->setRotationSkewY(20.0f);
    model->setColor(engine::Color3B(1, 2, 3));
    model->setOpacity(77);

    // An empty sprite with no texture. Everything it ends up with must come through copyTo.
    Scale9Sprite* other = Scale9Sprite::create();
    ASSERT_NE(nullptr, other);
    model->copyTo(other);
    // The model's insets arrive as 10, 5 and 90 − 10 − 20 = 60, 60 − 5 − 15 = 40.
    expectInsets(other, 10.0f, 5.0f, 60.0f, 40.0f);
    EXPECT_EQ(Scale9Sprite::RenderingType::SIMPLE, other->getRenderingType());
    // Copying SIMPLE also carries the stretch flag that goes with it.
    EXPECT_FALSE(other->isStretchEnabled());
    EXPECT_EQ(Scale9Sprite::State::GRAY, other->getState());
    EXPECT_EQ(model->getTexture(), other->getTexture());
    EXPECT_SIZE(Size(200.0f, 100.0f), other->getPreferredSize());
    EXPECT_VEC2(Vec2(12.0f, 34.0f), other->getPosition());
    EXPECT_FLOAT_EQ(2.0f, other->getScaleX());
    EXPECT_FLOAT_EQ(3.0f, other->getScaleY());
    EXPECT_FLOAT_EQ(10.0f, other->getRotationSkewX());
    EXPECT_FLOAT_EQ(20.0f, other->getRotationSkewY());
    EXPECT_EQ(engine::Color3B(1, 2, 3), other->getColor());
    EXPECT_EQ(77, other->getOpacity());
    EXPECT_SIZE(model->getOriginalSize(), other->getOriginalSize());
}

TEST_F(Scale9SpriteTest, ResizableCopyAndUpdateTakeNewInsets)
{
    Scale9Sprite* model = plain();
    // Shares the model's texture. Right = 90 − 5 − 80 = 5 and bottom = 60 − 5 − 50 = 5.
    Scale9Sprite* resized = model->resizableSpriteWithCapInsets(Rect(5.0f, 5.0f, 80.0f, 50.0f));
    ASSERT_NE(nullptr, resized);
    EXPECT_EQ(model->getTexture(), resized->getTexture());
    expectInsets(resized, 5.0f, 5.0f, 5.0f, 5.0f);

    Scale9Sprite* updated = Scale9Sprite::create();
    // A null sprite makes the update fail and return false.
    EXPECT_FALSE(updated->updateWithSprite(nullptr, Rect(0, 0, 10, 10), false, Rect::ZERO));
    ASSERT_TRUE(updated->updateWithSprite(model, Rect(0.0f, 0.0f, 90.0f, 60.0f), false, Rect(1.0f, 2.0f, 3.0f, 4.0f)));
    EXPECT_EQ(model->getTexture(), updated->getTexture());
    // Insets (1, 2, 3, 4) inside the 90 × 60 rect give right 90 − 1 − 3 = 86 and bottom 60 − 2 − 4
    // = 54.
    expectInsets(updated, 1.0f, 2.0f, 86.0f, 54.0f);
}

} // namespace
