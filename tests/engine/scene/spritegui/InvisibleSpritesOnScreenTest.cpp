// Sprites at opacity 0 through the real GPU backend: over a busy background they leave the window's bytes as they
// were, shown again they draw, and as a clipping stencil they still clip.
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using engine::BlendFunc;
using engine::Sprite;
using engine::Vec2;
using qelt::test::Capture;

namespace {

// A texture of one colour, its alpha premultiplied into it or not.
engine::Texture2D* solid(const std::string& key, int size, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                         bool premultiplied)
{
    std::vector<unsigned char> pixels;
    for (int i = 0; i < size * size; ++i) {
        pixels.insert(pixels.end(), {r, g, b, a});
    }
    auto* image = new engine::Image();
    // Both textures used here are opaque, so the premultiplied flag is the only thing that sets
    // them apart.
    image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), size, size, 8, premultiplied);
    engine::Texture2D* texture = engine::Director::getInstance()->getTextureCache()->addImage(image, key);
    // Releases the reference taken by new once the cache has made the texture from the image.
    image->release();
    return texture;
}

// The whole window in colours that change from pixel to pixel.
Sprite* busyBackground()
{
    const int w = qelt::test::kWindowWidth;
    const int h = qelt::test::kWindowHeight;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    // The generator starts from a fixed seed, so the background has the same bytes on every run.
    uint32_t state = 12345;
    for (size_t i = 0; i < pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // Every fourth byte is alpha and is set to 255 to keep the background opaque; the other
        // bytes take the top 8 bits of the state.
        pixels[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(state >> 24);
    }
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), w, h, 8, false);
    engine::Texture2D* texture =
        engine::Director::getInstance()->getTextureCache()->addImage(image, "/invisible-sprites/background");
    image->release();
    Sprite* sprite = Sprite::createWithTexture(texture);
    // Anchored at the lower left, the window-sized texture covers the window from point (0, 0).
    sprite->setAnchorPoint(Vec2(0, 0));
    return sprite;
}

Sprite* placed(Sprite* sprite, float x, float y)
{
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(x, y);
    return sprite;
}

class InvisibleSpritesOnScreen : public qelt::test::WindowStage
{
protected:
    InvisibleSpritesOnScreen() : WindowStage(engine::ResolutionPolicy::NoBorder) {}
};

TEST_F(InvisibleSpritesOnScreen, AtOpacityZeroTheyLeaveTheBytesAndShownAgainTheyDraw)
{
    engine::Scene* scene = runEmptyScene();
    scene->addChild(busyBackground());

    engine::Texture2D* premultiplied = solid("/invisible-sprites/p", 64, 200, 100, 50, 255, true);
    engine::Texture2D* straight = solid("/invisible-sprites/s", 64, 50, 200, 100, 255, false);
    // Each one's own way to opacity 0 and its own blend; all are left out.
    Sprite* plain = placed(Sprite::createWithTexture(premultiplied), 100, 100);
    Sprite* straightAlpha = placed(Sprite::createWithTexture(straight), 200, 100);
    Sprite* additive = placed(Sprite::createWithTexture(straight), 300, 100);
    additive->setBlendFunc(BlendFunc::ADDITIVE);
    Sprite* grey = placed(Sprite::createWithTexture(premultiplied), 400, 100);
    auto* greyState =
        new engine::backend::ProgramState(engine::shaders::positionTextureColor_vert, engine::shaders::grey_frag);
    grey->setProgramState(greyState);
    greyState->release();
    engine::Node* fading = engine::Node::create();
    fading->setCascadeOpacityEnabled(true);
    Sprite* child = placed(Sprite::createWithTexture(premultiplied), 500, 100);
    fading->addChild(child);
    // The sprites are added hidden, so that the capture bare holds only the background. Each is
    // shown only after its opacity is 0.
    for (Sprite* sprite : {plain, straightAlpha, additive, grey}) {
        scene->addChild(sprite);
        sprite->setVisible(false);
    }
    scene->addChild(fading);
    fading->setVisible(false);
    const Capture bare = frame();

    for (Sprite* sprite : {plain, straightAlpha, additive, grey}) {
        sprite->setOpacity(0);
        sprite->setVisible(true);
    }
    // With cascading opacity enabled, the node's opacity of 0 reaches the child, whose own opacity
    // is left unchanged.
    fading->setOpacity(0);
    fading->setVisible(true);
    // Only the second frame after the change is compared.
    frame();
    const Capture invisible = frame();
    ASSERT_EQ(bare.pixels.size(), invisible.pixels.size());
    // This compares every byte: any blending at opacity 0 that touched the busy background would
    // show up as a difference.
    EXPECT_TRUE(bare.pixels == invisible.pixels);

    // Source factor one with a colour not scaled by the opacity adds the colour: drawn, and seen.
    Sprite* colourKept = placed(Sprite::createWithTexture(premultiplied), 600, 100);
    // With opacity no longer scaling the colour, the premultiplied (200, 100, 50) keeps its full
    // strength while alpha is 0. Point (632, 132) is the centre of this sprite at 600..663.
    colourKept->setOpacityModifyRGB(false);
    colourKept->setOpacity(0);
    scene->addChild(colourKept);
    const Capture added = frame();
    EXPECT_FALSE(at(added, 632, 132) == at(bare, 632, 132));
    // Removed so that its added colour does not reach the capture shown.
    colourKept->removeFromParent();

    // Shown again, each draws its colour.
    plain->setOpacity(255);
    fading->setOpacity(255);
    straightAlpha->setOpacity(255);
    const Capture shown = frame();
    // Points 132 and 532 are the centres of plain and of the cascading child, both 64 pixels wide
    // and placed at 100 and 500.
    for (int x : {132, 532}) {
        SCOPED_TRACE(x);
        const qelt::test::Pixel p = at(shown, x, 132);
        EXPECT_NEAR(p.r, 200, 2);
        EXPECT_NEAR(p.g, 100, 2);
        EXPECT_NEAR(p.b, 50, 2);
    }
    // Point 232 is the centre of straightAlpha, whose straight colour is expected unchanged at
    // full opacity.
    const qelt::test::Pixel p = at(shown, 232, 132);
    EXPECT_NEAR(p.r, 50, 2);
    EXPECT_NEAR(p.g, 200, 2);
    EXPECT_NEAR(p.b, 100, 2);
}

TEST_F(InvisibleSpritesOnScreen, AStencilAtOpacityZeroStillClips)
{
    engine::Scene* scene = runEmptyScene();
    // The stencil is a 100-point white square covering 100..199 on both axes.
    Sprite* stencil = placed(Sprite::createWithTexture(solid("/invisible-sprites/w", 100, 255, 255, 255, 255, true)),
                             100, 100);
    stencil->setOpacity(0);
    engine::ClippingNode* clipper = engine::ClippingNode::create(stencil);
    engine::DrawNode* content = engine::DrawNode::create();
    // The red rectangle spans 50..250, reaching past the stencil on every side.
    content->drawSolidRect(Vec2(50, 50), Vec2(250, 250), engine::Color4F(1, 0, 0, 1));
    clipper->addChild(content);
    scene->addChild(clipper);
    // The first frame is discarded, and the checks read the second.
    frame();
    const Capture capture = frame();
    const qelt::test::Pixel inside = at(capture, 150, 150);
    // Point (75, 75) lies inside the red rectangle but outside the stencil, so red 0 there shows
    // the stencil clipping and not the rectangle's own edge.
    const qelt::test::Pixel outside = at(capture, 75, 75);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.g, 0);
    EXPECT_EQ(outside.r, 0);
}

} // namespace
