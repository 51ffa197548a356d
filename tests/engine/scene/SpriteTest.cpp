/*
 * Exercises Sprite through its public setters and recorded draws. It covers the shared white
 * default texture, blend functions chosen from texture alpha, opacity colouring, culling results
 * kept between frames, skipping draws at zero opacity, flips, quad and nine-slice geometry,
 * polygon meshes, and frames at content scale 2. The Sprites fixture writes and caches PNG
 * textures of a given size. drawFrame renders a single frame holding only one sprite and returns
 * the draw calls the test device recorded, so each test can count how many draws were issued.
 */
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using engine::BlendFunc;
using engine::Camera;
using engine::Mat4;
using engine::Rect;
using engine::Size;
using engine::Sprite;
using engine::SpriteFrame;
using engine::Texture2D;
using engine::V3F_C4B_T2F;
using engine::V3F_C4B_T2F_Quad;
using engine::Vec2;

namespace {

void expectXY(const V3F_C4B_T2F& vertex, float x, float y)
{
    EXPECT_NEAR(vertex.vertices.x, x, 1e-4f);
    EXPECT_NEAR(vertex.vertices.y, y, 1e-4f);
}

void expectUV(const V3F_C4B_T2F& vertex, float u, float v)
{
    EXPECT_NEAR(vertex.texCoords.u, u, 1e-5f);
    EXPECT_NEAR(vertex.texCoords.v, v, 1e-5f);
}

class Sprites : public testsupport::TextureCacheStage
{
protected:
    // The PNG is written under the given name and added through the texture cache. A failed load
    // is reported without aborting, and null is returned.
    Texture2D* texture(const std::string& name, uint32_t width, uint32_t height)
    {
        Texture2D* made = cache()->addImage(writePng(name, width, height));
        EXPECT_NE(made, nullptr);
        return made;
    }

    // One frame in which only the sprite is drawn with the given flags; the draws it made.
    std::vector<testsupport::RecordedDraw> drawFrame(Sprite* sprite, uint32_t flags)
    {
        engine::Renderer* renderer = director->getRenderer();
        // Recorded draws are cleared before the frame so that only this frame's draws come back.
        // Before any command buffer exists, the helper returns an empty vector.
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        renderer->beginFrame();
        // The sprite is drawn directly, with its own node-to-parent transform, rather than through
        // a scene visit. So the flags argument alone tells the sprite whether it moved.
        sprite->draw(renderer, sprite->getNodeToParentTransform(), flags);
        renderer->render();
        renderer->endFrame();
        return device.commandBuffer != nullptr ? device.commandBuffer->draws
                                               : std::vector<testsupport::RecordedDraw>{};
    }
};

TEST_F(Sprites, PlainSpriteShowsTheSharedWhiteTextureWithStraightAlpha)
{
    // A sprite with no texture gets a shared 2 × 2 white texture, stored in the cache under a
    // fixed key. It has an empty texture rect, a centred anchor and straight-alpha blending.
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    Texture2D* white = sprite->getTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_EQ(white->getPixelsHigh(), 2);
    EXPECT_EQ(cache()->getTextureForKey("/engine_2x2_white_image"), white);
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect()));
    EXPECT_TRUE(sprite->getAnchorPoint().equals(Vec2(0.5f, 0.5f)));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // A second sprite must receive the same cached white texture, not a new one.
    EXPECT_EQ(Sprite::create()->getTexture(), white);

    // The same texture again keeps a blend function set by hand but makes a new program state.
    sprite->setBlendFunc(BlendFunc::ADDITIVE);
    // The program state is captured before setTexture, to show that even the same texture makes a
    // new one while keeping the hand-set additive blend.
    engine::backend::ProgramState* before = sprite->getProgramState();
    sprite->setTexture(white);
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_NE(sprite->getProgramState(), before);
    // The triangles command must hold the new program state, or the next draw would use the old
    // one.
    EXPECT_EQ(sprite->getTrianglesCommand().getPipelineDescriptor().programState, sprite->getProgramState());

    // An empty name, a missing file and a null frame each make creation fail with null.
    EXPECT_EQ(Sprite::create(""), nullptr);
    EXPECT_EQ(Sprite::create(home.path() + "/none.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

TEST_F(Sprites, TextureAlphaChoosesTheBlendFunction)
{
    struct Case
    {
        const char* name;
        bool premultiplied;
        BlendFunc blend;
    };
    const Case cases[] = {
        {"premultiplied", true, BlendFunc::ALPHA_PREMULTIPLIED},
        {"straight", false, BlendFunc::ALPHA_NON_PREMULTIPLIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char pixels[4 * 4 * 4] = {};
        auto* image = new engine::Image();
        // Each case builds a 4 × 4 image whose premultiplied flag differs, so only the texture's
        // alpha mode changes between cases.
        ASSERT_TRUE(image->initWithRawData(pixels, sizeof(pixels), 4, 4, 8, c.premultiplied));
        Texture2D* made = cache()->addImage(image, c.name);
        // The local reference to the image is dropped once the texture has been made from it.
        image->release();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->hasPremultipliedAlpha(), c.premultiplied);
        Sprite* sprite = Sprite::createWithTexture(made);
        // Premultiplied alpha must select ALPHA_PREMULTIPLIED and turn opacity-modifies-RGB on.
        // Straight alpha selects ALPHA_NON_PREMULTIPLIED with it off.
        EXPECT_EQ(sprite->getBlendFunc(), c.blend);
        EXPECT_EQ(sprite->isOpacityModifyRGB(), c.premultiplied);
    }
}

TEST_F(Sprites, OpacityModifiesColoursOnlyWhenAsked)
{
    struct Case
    {
        const char* name;
        bool modify;
        engine::Color4B expected;
    };
    const Case cases[] = {
        {"modifies", true, {128, 128, 128, 128}},
        {"keeps", false, {255, 255, 255, 128}},
    };
    // With modify on, opacity 128 scales white 255 down to 128 in each colour channel. With modify
    // off, only the alpha channel becomes 128.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::createWithTexture(texture("o.png", 8, 8));
        sprite->setOpacityModifyRGB(c.modify);
        sprite->setOpacity(128);
        const V3F_C4B_T2F_Quad& quad = sprite->getQuad();
        for (const V3F_C4B_T2F* vertex : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
            EXPECT_EQ(vertex->colors, c.expected);
        }
        // The polygon info's first vertex must carry the same colour as the quad.
        EXPECT_EQ(sprite->getPolygonInfo().triangles.verts[0].colors, c.expected);
    }
}

TEST_F(Sprites, DefaultCameraKeepsItsCullingResultUntilSomethingMoves)
{
    engine::Scene* scene = runScene("cull");
    director->mainLoop();
    Camera* defaultCamera = scene->getDefaultCamera();
    // The default camera's view projection must not be marked updated, so only the flags passed to
    // drawFrame mark the sprite as moved in the steps below.
    ASSERT_FALSE(defaultCamera->isViewProjectionUpdated());
    Camera* other = Camera::create();

    Sprite* sprite = Sprite::createWithTexture(texture("c.png", 16, 16));
    sprite->setPosition(5000, 5000);
    const uint32_t moved = engine::Node::FLAGS_TRANSFORM_DIRTY;

    struct Step
    {
        const char* name;
        Camera* camera;
        uint32_t flags;
        Vec2 position;
        size_t draws;
    };
    // Each step sets a position, a visiting camera and flags, then expects a draw count. For
    // example, step three moves the sprite on screen without the dirty flag, and it stays culled
    // because the earlier result is kept. Step five keeps the drawn result from step four's other
    // camera for the same reason.
    const Step steps[] = {
        {"no camera draws", nullptr, 0, {5000, 5000}, 1},
        {"default camera culls a moved sprite", defaultCamera, moved, {5000, 5000}, 0},
        {"unmoved keeps the result though it is visible now", defaultCamera, 0, {100, 100}, 0},
        {"another camera tests every draw", other, 0, {5000, 5000}, 1},
        {"unmoved keeps the other camera's result", defaultCamera, 0, {5000, 5000}, 1},
        {"moved again is culled again", defaultCamera, moved, {5000, 5000}, 0},
        {"moved on screen is drawn", defaultCamera, moved, {100, 100}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        sprite->setPosition(step.position);
        Camera::setVisitingCamera(step.camera);
        EXPECT_EQ(drawFrame(sprite, step.flags).size(), step.draws);
    }
    // The visiting camera is cleared so it does not leak into later draws.
    Camera::setVisitingCamera(nullptr);
}

TEST_F(Sprites, AtOpacityZeroOnlyADrawThatWouldWriteNothingIsLeftOut)
{
    namespace shaders = engine::shaders;
    struct Case
    {
        const char* name;
        bool premultiplied;
        BlendFunc blend;
        bool modifyRGB;
        const char* fragment;
        uint8_t opacity;
        size_t draws;
    };
    const BlendFunc straight = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    const BlendFunc premultiplied = BlendFunc::ALPHA_PREMULTIPLIED;
    const char* own = shaders::positionTextureColor_frag;
    // Each case sets alpha mode, blend, colour scaling, fragment shader and opacity, then expects
    // 0 or 1 draws. Only at opacity 0 with a draw that writes nothing may the sprite be skipped.
    // Opacity 1, unscaled colour under premultiplied blending, blending off, or another fragment
    // program all still draw.
    const Case cases[] = {
        {"straight alpha", false, straight, false, own, 0, 0},
        {"premultiplied", true, premultiplied, true, own, 0, 0},
        {"additive", false, BlendFunc::ADDITIVE, false, own, 0, 0},
        {"grey", true, premultiplied, true, shaders::grey_frag, 0, 0},
        {"faint, not invisible", true, premultiplied, true, own, 1, 1},
        // Source factor one with an unscaled colour adds the colour whatever the alpha.
        {"premultiplied blend, colour kept", true, premultiplied, false, own, 0, 1},
        {"blending off", false, BlendFunc::DISABLE, false, own, 0, 1},
        {"a program of its own", false, straight, false, shaders::alphaTest_frag, 0, 1},
    };
    // With no visiting camera, culling does not affect the draw counts here.
    Camera::setVisitingCamera(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char pixels[4 * 4 * 4];
        std::fill(std::begin(pixels), std::end(pixels), 200);
        auto* image = new engine::Image();
        ASSERT_TRUE(image->initWithRawData(pixels, sizeof(pixels), 4, 4, 8, c.premultiplied));
        Texture2D* made = cache()->addImage(image, c.name);
        image->release();
        Sprite* sprite = Sprite::createWithTexture(made);
        // Every case uses the same vertex shader and differs only in the fragment shader. The
        // local reference is released after the sprite takes the state.
        auto* state = new engine::backend::ProgramState(shaders::positionTextureColor_vert, c.fragment);
        sprite->setProgramState(state);
        state->release();
        sprite->setBlendFunc(c.blend);
        sprite->setOpacityModifyRGB(c.modifyRGB);
        sprite->setOpacity(c.opacity);
        EXPECT_EQ(drawFrame(sprite, 0).size(), c.draws);
        // Shown again, it draws again.
        sprite->setOpacity(255);
        // Setting opacity back to 255 must draw again, so the skip is not sticky.
        EXPECT_EQ(drawFrame(sprite, 0).size(), 1u);
    }
}

TEST_F(Sprites, AnInvisibleSpriteMovedOnScreenIsDrawnOnceShown)
{
    engine::Scene* scene = runScene("shown");
    director->mainLoop();
    Camera::setVisitingCamera(scene->getDefaultCamera());
    Sprite* sprite = Sprite::createWithTexture(texture("s.png", 16, 16));
    const uint32_t moved = engine::Node::FLAGS_TRANSFORM_DIRTY;
    sprite->setPosition(5000, 5000);
    // Flagged as moved at 5000, 5000, the sprite is culled by the default camera.
    EXPECT_EQ(drawFrame(sprite, moved).size(), 0u);
    // Moved into view while invisible: the next frames carry no transform change.
    sprite->setOpacity(0);
    sprite->setPosition(100, 100);
    // The frame drawn at opacity 0 with the moved flag must still update the culling result.
    // Otherwise the next frame, which has no transform flag, would keep the off-screen result and
    // draw nothing.
    EXPECT_EQ(drawFrame(sprite, moved).size(), 0u);
    sprite->setOpacity(255);
    EXPECT_EQ(drawFrame(sprite, 0).size(), 1u);
    Camera::setVisitingCamera(nullptr);
}

TEST_F(Sprites, RenderTargetTexturesReadTheVerticalFlipTheOtherWayRound)
{
    Texture2D* target = texture("rt.png", 10, 10);
    // For a render-target texture, the flip a sprite reports is the opposite of the one requested.
    target->setRenderTarget(true);
    Sprite* sprite = Sprite::createWithTexture(target);
    const V3F_C4B_T2F_Quad upright = sprite->getQuad();

    sprite->setFlippedY(true);
    // Requesting a flip reports false and leaves the texture coordinates upright, while clearing
    // it reports true and swaps top and bottom.
    EXPECT_FALSE(sprite->isFlippedY());
    expectUV(sprite->getQuad().bl, upright.bl.texCoords.u, upright.bl.texCoords.v);

    sprite->setFlippedY(false);
    EXPECT_TRUE(sprite->isFlippedY());
    expectUV(sprite->getQuad().bl, upright.tl.texCoords.u, upright.tl.texCoords.v);
    expectUV(sprite->getQuad().tl, upright.bl.texCoords.u, upright.bl.texCoords.v);

    sprite->setScaleY(-2.0f);
    // A negative Y scale set on this sprite reads back as positive 2.
    EXPECT_FLOAT_EQ(sprite->getScaleY(), 2.0f);
}

TEST_F(Sprites, QuadGeometryFollowsStretchOffsetRotationAndFlips)
{
    Texture2D* sheet = texture("sheet.png", 100, 50);

    Sprite* stretched = Sprite::createWithTexture(sheet);
    // The 100 × 50 texture stretched to 200 × 50 gives a factor of (2, 1), and the quad fills
    // 0..200. With stretching off, the 100-wide quad is centred: (200 - 100) / 2 = 50, so it spans
    // 50..150.
    stretched->setContentSize(Size(200, 50));
    EXPECT_TRUE(stretched->getStretchFactor().equals(Vec2(2, 1)));
    expectXY(stretched->getQuad().bl, 0, 0);
    expectXY(stretched->getQuad().tr, 200, 50);
    stretched->setStretchEnabled(false);
    expectXY(stretched->getQuad().bl, 50, 0);
    expectXY(stretched->getQuad().tr, 150, 50);

    // A trimmed 40 × 50 piece whose centre lies 50 points right of the 200 × 50 image's centre.
    Sprite* trimmed =
        Sprite::createWithSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 40, 50), false, Vec2(50, 0),
                                                                     Size(200, 50)));
    ASSERT_NE(trimmed, nullptr);
    EXPECT_TRUE(trimmed->getContentSize().equals(Size(200, 50)));
    // The content is the untrimmed 200 × 50. The piece's centre is 100 + 50 = 150, and its half
    // width is 20, so it spans 130..170.
    expectXY(trimmed->getQuad().bl, 130, 0);
    expectXY(trimmed->getQuad().tr, 170, 50);
    trimmed->setFlippedX(true);
    // Flipping X negates the offset, putting the centre at 50, so the piece spans 30..70. Its u
    // range 0..0.4 runs backwards from bl to br.
    expectXY(trimmed->getQuad().bl, 30, 0);
    expectXY(trimmed->getQuad().tr, 70, 50);
    expectUV(trimmed->getQuad().bl, 0.4f, 1.0f);
    expectUV(trimmed->getQuad().br, 0.0f, 1.0f);

    // Untrimmed flips swap the texture coordinates and leave the positions.
    Sprite* plain = Sprite::createWithTexture(sheet);
    plain->setFlippedX(true);
    expectXY(plain->getQuad().bl, 0, 0);
    // Without trimming, the quad keeps its position and only the texture coordinates swap.
    expectUV(plain->getQuad().bl, 1.0f, 1.0f);
    expectUV(plain->getQuad().tr, 0.0f, 0.0f);

    // Stored turned a quarter: the region in the texture is 40 wide and 30 high.
    Sprite* rotated = Sprite::createWithTexture(sheet, Rect(10, 20, 30, 40), true);
    const V3F_C4B_T2F_Quad& quad = rotated->getQuad();
    expectXY(quad.bl, 0, 0);
    // The quad is 30 × 40 points, but the coordinates read a 40 × 30 texture region from (10, 20).
    // So u runs 10/100..50/100 = 0.1..0.5 and v runs 20/50..50/50 = 0.4..1.0, turned a quarter
    // across the corners.
    expectXY(quad.tr, 30, 40);
    expectUV(quad.bl, 0.1f, 0.4f);
    expectUV(quad.tl, 0.5f, 0.4f);
    expectUV(quad.br, 0.1f, 1.0f);
    expectUV(quad.tr, 0.5f, 1.0f);
}

TEST_F(Sprites, NineSliceGridStretchesOnlyTheCentre)
{
    Sprite* sprite = Sprite::createWithTexture(texture("nine.png", 90, 60));
    sprite->setCenterRect(Rect(30, 20, 30, 20));
    ASSERT_EQ(sprite->getRenderMode(), Sprite::RenderMode::NINE_SLICE);
    const Rect centre = sprite->getCenterRect();
    EXPECT_NEAR(centre.origin.x, 30, 1e-4);
    EXPECT_NEAR(centre.origin.y, 20, 1e-4);
    EXPECT_NEAR(centre.size.width, 30, 1e-4);
    EXPECT_NEAR(centre.size.height, 20, 1e-4);
    // Borders keep 30 + 30 points across and 20 + 20 points up. The centre grows from 30 to 180 -
    // 60 = 120, a factor of 4, and from 20 to 120 - 40 = 80, also a factor of 4.
    sprite->setContentSize(Size(180, 120));
    EXPECT_NEAR(sprite->getStretchFactor().x, 4, 1e-4);
    EXPECT_NEAR(sprite->getStretchFactor().y, 4, 1e-4);

    const engine::PolygonInfo& info = sprite->getPolygonInfo();
    ASSERT_EQ(info.getVertCount(), 16u);
    ASSERT_EQ(info.triangles.indexCount, 54u);
    // The 16 vertices form a 4 × 4 grid, row by row from the bottom. Each of the 9 cells has two
    // triangles, giving 54 indices. The first cell is (4, 0, 5) and (1, 5, 0).
    const unsigned short table[54] = {4,  0,  5,  1,  5,  0,  5,  1,  6,  2,  6,  1,  6,  2,  7,  3,  7,  2,
                                      8,  4,  9,  5,  9,  4,  9,  5,  10, 6,  10, 5,  10, 6,  11, 7,  11, 6,
                                      12, 8,  13, 9,  13, 8,  13, 9,  14, 10, 14, 9,  14, 10, 15, 11, 15, 10};
    for (int i = 0; i < 54; ++i) {
        EXPECT_EQ(info.triangles.indices[i], table[i]) << i;
    }
    // Grid lines in points and in texture coordinates. v runs from 1 at the bottom row to 0 at the
    // top because the texture rows run the other way.
    const float xs[4] = {0, 30, 150, 180};
    const float ys[4] = {0, 20, 100, 120};
    const float us[4] = {0, 1.0f / 3, 2.0f / 3, 1};
    const float vs[4] = {1, 2.0f / 3, 1.0f / 3, 0};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            expectXY(info.triangles.verts[4 * r + c], xs[c], ys[r]);
            expectUV(info.triangles.verts[4 * r + c], us[c], vs[r]);
        }
    }
    EXPECT_FLOAT_EQ(info.getArea(), 180.0f * 120.0f);

    // Flipping X keeps each vertex position and mirrors u. The bottom-left corner gets u 1 and the
    // bottom-right gets u 0.
    sprite->setFlippedX(true);
    expectXY(info.triangles.verts[0], 0, 0);
    expectUV(info.triangles.verts[0], 1.0f, 1.0f);
    expectXY(info.triangles.verts[3], 180, 0);
    expectUV(info.triangles.verts[3], 0.0f, 1.0f);
    sprite->setFlippedX(false);

    // Borders wider than the content share it; the centre column shrinks to nothing.
    sprite->setContentSize(Size(40, 120));
    // Borders of 30 + 30 do not fit in 40, so each shrinks to 20, and the centre column has width
    // 0 and stretch factor 0.
    EXPECT_FLOAT_EQ(sprite->getStretchFactor().x, 0.0f);
    const float narrow[4] = {0, 20, 20, 40};
    for (int c = 0; c < 4; ++c) {
        expectXY(info.triangles.verts[c], narrow[c], 0);
    }

    // A normalised centre covering the whole texture returns the sprite to quad mode, where the
    // polygon info points back at the sprite's own quad.
    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 4u);
    EXPECT_EQ(sprite->getPolygonInfo().triangles.verts, &sprite->getQuad().tl);

    Sprite* empty = Sprite::create();
    // A sprite with an empty texture rect stays a quad even when given a centre rect.
    empty->setCenterRect(Rect(1, 1, 1, 1));
    EXPECT_EQ(empty->getRenderMode(), Sprite::RenderMode::QUAD);
}

TEST_F(Sprites, PolygonSpritesMirrorTheirMeshInPlace)
{
    Sprite* sprite = Sprite::createWithTexture(texture("poly.png", 20, 10));
    V3F_C4B_T2F verts[3];
    verts[0].vertices = engine::Vec3(0, 0, 0);
    verts[1].vertices = engine::Vec3(15, 0, 0);
    verts[2].vertices = engine::Vec3(5, 8, 0);
    unsigned short indices[3] = {0, 1, 2};
    engine::PolygonInfo mesh;
    mesh.setTriangles({verts, indices, 3, 3});
    sprite->setPolygonInfo(mesh);
    ASSERT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    sprite->setFlippedX(true);
    // Flipping X mirrors each x within the 20-wide content, so 15 becomes 20 - 15 = 5. With Y
    // flipped as well in the 10-high content, (5, 8) becomes (15, 2).
    expectXY(sprite->getPolygonInfo().triangles.verts[1], 5, 0);
    sprite->setFlippedY(true);
    expectXY(sprite->getPolygonInfo().triangles.verts[2], 15, 2);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    // Clearing both flips must restore the mesh exactly, so the mirroring is undone in place
    // rather than accumulating.
    for (int i = 0; i < 3; ++i) {
        expectXY(sprite->getPolygonInfo().triangles.verts[i], verts[i].vertices.x, verts[i].vertices.y);
    }
    // A sprite made from a mesh takes its texture from the mesh's file and its size from the mesh's rectangle.
    director->setContentScaleFactor(2.0f);
    mesh.setFilename(writePng("mesh.png", 20, 10));
    mesh.setRect(Rect(0, 0, 20, 10));
    Sprite* fromMesh = Sprite::create(mesh);
    ASSERT_NE(fromMesh, nullptr);
    EXPECT_EQ(fromMesh->getRenderMode(), Sprite::RenderMode::POLYGON);
    // At scale 2, the mesh's 20 × 10 pixel rect gives a content size of 10 × 5 points.
    EXPECT_TRUE(fromMesh->getContentSize().equals(Size(10, 5)));
    EXPECT_EQ(fromMesh->getPolygonInfo().getVertCount(), 3u);
    mesh.setFilename(home.path() + "/nothing.png");
    EXPECT_EQ(Sprite::create(mesh), nullptr);
    // The scale factor goes back to 1 for the rest of this test.
    director->setContentScaleFactor(1.0f);

    // Not a quad or nine-slice sprite: the centre rectangle is ignored.
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
}

TEST_F(Sprites, SpriteFramesInAndOutAtContentScaleTwo)
{
    director->setContentScaleFactor(2.0f);
    Texture2D* sheet = texture("scaled.png", 64, 64);
    Sprite* sprite = Sprite::createWithTexture(sheet, Rect(2, 4, 10, 12));
    SpriteFrame* first = sprite->getSpriteFrame();
    SpriteFrame* second = sprite->getSpriteFrame();
    // Each call to getSpriteFrame returns a new frame object. isFrameDisplayed still matches it
    // against the sprite.
    EXPECT_NE(first, second);
    // The point rect (2, 4, 10, 12) doubles to the pixel rect (4, 8, 20, 24), and the untrimmed
    // size equals the pixel rect's size.
    EXPECT_TRUE(first->getRectInPixels().equals(Rect(4, 8, 20, 24)));
    EXPECT_TRUE(first->getOriginalSizeInPixels().equals(Size(20, 24)));
    EXPECT_TRUE(sprite->isFrameDisplayed(first));

    SpriteFrame* framed = SpriteFrame::createWithTexture(sheet, Rect(0, 0, 8, 8));
    framed->setAnchorPoint(Vec2(0, 1));
    // Setting the frame also applies its anchor point (0, 1) and its 8 × 8 size.
    sprite->setSpriteFrame(framed);
    EXPECT_EQ(sprite->getSpriteFrame(), framed);
    EXPECT_TRUE(sprite->getAnchorPoint().equals(Vec2(0, 1)));
    EXPECT_TRUE(sprite->getContentSize().equals(Size(8, 8)));
    // Points 0..8 are pixels 0..16 of the 64-pixel texture.
    expectUV(sprite->getQuad().tr, 0.25f, 0.0f);
}

TEST_F(Sprites, FrameNamesComeFromTheSpriteFrameCache)
{
    Texture2D* sheet = texture("named.png", 32, 32);
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 8, 8)), "small");
    frames->addSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(8, 0, 16, 8)), "wide");

    // An unknown name makes creation fail with null.
    EXPECT_EQ(Sprite::createWithSpriteFrameName("unknown"), nullptr);
    Sprite* sprite = Sprite::createWithSpriteFrameName("small");
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(8, 8)));

    sprite->setSpriteFrame("wide");
    EXPECT_TRUE(sprite->getContentSize().equals(Size(16, 8)));
    // An unknown or empty frame name must leave the "wide" frame displayed.
    sprite->setSpriteFrame("unknown");
    sprite->setSpriteFrame("");
    EXPECT_TRUE(sprite->isFrameDisplayed(frames->getSpriteFrameByName("wide")));
    // The process-wide frame cache filled by this test is torn down at the end.
    engine::SpriteFrameCache::destroyInstance();
}

} // namespace
