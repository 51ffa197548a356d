/*
 * Tests RenderTexture against a fake recording device. It covers texture sizes and formats, the
 * child sprite that shows the texture, and the render passes queued between begin and end. It also
 * covers asynchronous read-back into images and files. The RenderTextures fixture gives each test
 * a temporary home and a fresh FileUtils, and registers fake shader reflection for the DrawNode
 * triangle shaders. It also provides frame() to push the renderer's queue into the fake command
 * buffer. A read-back stays pending on the RecordingTexture until answerRead delivers pixels from
 * another thread. A director main loop is then needed before the result reaches the test's
 * callback.
 */
#include "engine/scene/RenderTexture.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"

#include "support/DirectorStage.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

using engine::ClearFlag;
using engine::Color4F;
using engine::DrawNode;
using engine::Image;
using engine::Mat4;
using engine::RenderTargetFlag;
using engine::RenderTexture;
using engine::backend::PixelFormat;
using testsupport::RecordingTexture;
using testsupport::uniformAt;

namespace {

class RenderTextures : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        // The temporary home is created and FileUtils dropped before the stage starts. The
        // FileUtils used by the tests is then made afresh while the temporary home is in place.
        home = std::make_unique<qelt::test::TempHome>();
        engine::FileUtils::destroyInstance();
        DirectorStage::SetUp();
        testsupport::FakeReflection shapes;
        // The fake reflection gives the DrawNode shaders an MVP uniform and a position attribute,
        // so the fake device can build programs from them.
        shapes.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        shapes.attributes["a_position"] = {"a_position", 0, 4, 0};
        device.reflect(engine::shaders::drawNodeTriangles_vert, engine::shaders::drawNodeTriangles_frag, shapes);
        // The program cache is emptied so programs are built again with this reflection rather
        // than taken from an earlier test.
        engine::backend::ProgramCache::destroyInstance();
        renderer = director->getRenderer();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order, so the temporary home outlives everything that may still
        // use it.
        DirectorStage::TearDown();
        engine::FileUtils::destroyInstance();
        home.reset();
    }

    // Renders what is queued (the render textures' own clears included) in one frame.
    void frame()
    {
        // No command buffer may exist before the first frame. Emptying its records keeps only what
        // this frame produces.
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
            device.commandBuffer->passes.clear();
        }
        renderer->beginFrame();
        renderer->render();
        renderer->endFrame();
    }

    static RecordingTexture* colour(RenderTexture* rt)
    {
        // In this fixture the backend texture is a RecordingTexture, so the downcast reaches its
        // list of pending reads.
        return static_cast<RecordingTexture*>(rt->getTexture()->getBackendTexture());
    }

    // Answers the texture's pending read-back from another thread, as the backend's completion thread would.
    static void answerRead(RecordingTexture* texture, const std::vector<unsigned char>& pixels)
    {
        // Exactly one read must be pending. A second or missing read fails here before any pixels
        // are delivered.
        ASSERT_EQ(1u, texture->reads.size());
        // The read is moved out and the list emptied before the callback runs, so the list is
        // empty again for the next read.
        auto read = std::move(texture->reads.front());
        texture->reads.clear();
        std::thread completion([&] { read.callback(pixels.data(), size_t(read.width), size_t(read.height)); });
        // Joining before returning keeps pixels and read, which the thread captures by reference,
        // alive until the callback has finished.
        completion.join();
    }

    std::unique_ptr<qelt::test::TempHome> home;
    engine::Renderer* renderer = nullptr;
};

// At content scale 2, a 100x50 point request gives a 200x100 pixel texture and full viewport. The
// full rect stays in points, at 100 wide. Asking for a D24S8 depth-stencil format adds a
// depth-stencil texture and raises the target flags from COLOR to ALL.
TEST_F(RenderTextures, SizesFollowTheContentScaleAndTheDepthStencilFormat)
{
    director->setContentScaleFactor(2.0f);
    RenderTexture* plain = RenderTexture::create(100, 50);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(200, plain->getTexture()->getPixelsWide());
    EXPECT_EQ(100, plain->getTexture()->getPixelsHigh());
    EXPECT_FLOAT_EQ(200, plain->getFullViewport().size.width);
    EXPECT_FLOAT_EQ(100, plain->getFullViewport().size.height);
    EXPECT_FLOAT_EQ(100, plain->getFullRect().size.width);
    EXPECT_EQ(PixelFormat::RGBA8888, colour(plain)->getTextureFormat());
    EXPECT_EQ(engine::backend::TextureUsage::RENDER_TARGET, colour(plain)->getTextureUsage());
    EXPECT_TRUE(plain->getTexture()->isRenderTarget());
    EXPECT_EQ(nullptr, plain->getDepthStencilTexture());
    EXPECT_EQ(RenderTargetFlag::COLOR, plain->getRenderTargetFlags());

    RenderTexture* deep = RenderTexture::create(100, 50, PixelFormat::RGBA8888, PixelFormat::D24S8);
    ASSERT_NE(nullptr, deep);
    ASSERT_NE(nullptr, deep->getDepthStencilTexture());
    EXPECT_EQ(PixelFormat::D24S8, deep->getDepthStencilTexture()->getBackendTexture()->getTextureFormat());
    EXPECT_EQ(RenderTargetFlag::ALL, deep->getRenderTargetFlags());

    // Without a depth-stencil texture only the colour is ever cleared.
    plain->setClearFlags(ClearFlag::ALL);
    // ClearFlag::ALL is narrowed to COLOR because this node has no depth-stencil texture to clear.
    EXPECT_EQ(ClearFlag::COLOR, plain->getClearFlags());
    deep->setClearFlags(ClearFlag::ALL);
    EXPECT_EQ(ClearFlag::ALL, deep->getClearFlags());

    // Each one queued the clear of its colour texture: a pass into it that clears the colour.
    frame();
    // Counts passes whose colour attachment is one of the two textures. Each must clear colour to
    // alpha 0, and two are expected, one per node.
    int clearsIntoTextures = 0;
    for (const auto& pass : device.commandBuffer->passes) {
        if (pass.colorAttachmentsTexture == colour(plain) || pass.colorAttachmentsTexture == colour(deep)) {
            EXPECT_TRUE(pass.needClearColor);
            EXPECT_EQ(0.0f, pass.clearColorValue[3]);
            ++clearsIntoTextures;
        }
    }
    EXPECT_EQ(2, clearsIntoTextures);
    // Puts the scale back to 1 for whatever runs after this test.
    director->setContentScaleFactor(1.0f);
}

// A 200x100 pixel texture at scale 2 appears through a child sprite sized 100x50 points. It uses
// premultiplied alpha blending and is not flipped.
TEST_F(RenderTextures, ShowsItsTextureThroughAChildSprite)
{
    director->setContentScaleFactor(2.0f);
    RenderTexture* rt = RenderTexture::create(100, 50);
    ASSERT_NE(nullptr, rt);
    engine::Sprite* sprite = rt->getSprite();
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(rt, sprite->getParent());
    EXPECT_EQ(rt->getTexture(), sprite->getTexture());
    // The sprite shows the whole texture, in points.
    EXPECT_FLOAT_EQ(100, sprite->getContentSize().width);
    EXPECT_FLOAT_EQ(50, sprite->getContentSize().height);
    EXPECT_EQ(engine::BlendFunc::ALPHA_PREMULTIPLIED, sprite->getBlendFunc());
    EXPECT_TRUE(sprite->isOpacityModifyRGB());
    // A render target shows upright unflipped: asking for a vertical flip of it stores nothing.
    EXPECT_FALSE(sprite->isFlippedY());

    // Another sprite in its place does not take the texture the node draws into with it.
    engine::Texture2D* texture = rt->getTexture();
    // Retained so the node survives the pool drain below, which would otherwise free it.
    rt->retain();
    rt->removeChild(sprite, true);
    rt->setSprite(engine::Sprite::create());
    // Draining the pool releases the autoreleased replacement sprite. The texture must keep at
    // least one reference and still be the one the node returns.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_GE(texture->getReferenceCount(), 1U);
    EXPECT_EQ(texture, rt->getTexture());
    // A begin/end pair and a frame must still run with the replacement sprite in place.
    rt->begin();
    rt->end();
    frame();
    // Balances the retain above.
    rt->release();
    director->setContentScaleFactor(1.0f);
}

// Commands queued between beginWithClear and end draw into the texture and its depth-stencil
// attachments. After end, the window drawable, its viewport, the target flags and the projection
// stack are back.
TEST_F(RenderTextures, WhatIsQueuedBetweenBeginAndEndDrawsIntoTheTextureAndTheTargetComesBack)
{
    RenderTexture* rt = RenderTexture::create(64, 32, PixelFormat::RGBA8888, PixelFormat::D24S8);
    ASSERT_NE(nullptr, rt);
    // This frame runs the clears queued at creation, so they are not mixed into the passes
    // examined below.
    frame();

    DrawNode* inside = DrawNode::create();
    inside->drawSolidRect({0, 0}, {10, 10}, Color4F(1, 0, 0, 1));
    DrawNode* outside = DrawNode::create();
    outside->drawDot({0, 0}, 4, Color4F(0, 1, 0, 1));
    // The window viewport of 960x640 is what end must restore.
    renderer->setViewPort(0, 0, 960, 640);

    const RenderTargetFlag flagsBefore = renderer->getRenderTargetFlag();
    const Mat4 projectionBefore = director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    device.commandBuffer->draws.clear();
    device.commandBuffer->passes.clear();
    journal.clear();
    renderer->beginFrame();
    // Clears to colour (0, 0, 1, 1), followed by depth and stencil values; the checks below read
    // blue and alpha as 1.
    rt->beginWithClear(0, 0, 1, 1, 1, 0);
    inside->visit(renderer, Mat4::IDENTITY, engine::Node::FLAGS_TRANSFORM_DIRTY);
    rt->end();
    outside->visit(renderer, Mat4::IDENTITY, engine::Node::FLAGS_TRANSFORM_DIRTY);
    // The director's stacks are back where they were as soon as end returns.
    const Mat4 projectionAfter = director->getMatrix(engine::Director::MatrixStackType::PROJECTION);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(projectionBefore.m[i], projectionAfter.m[i]);
    }
    renderer->render();
    renderer->endFrame();

    const auto& draws = device.commandBuffer->draws;
    // One draw for the rectangle inside the group and one for the dot drawn after it.
    ASSERT_EQ(2u, draws.size());
    // The solid rectangle is drawn as two triangles, giving six vertices.
    EXPECT_EQ(6u, draws[0].count);
    EXPECT_EQ(colour(rt), draws[0].pass.colorAttachmentsTexture);
    EXPECT_EQ(rt->getDepthStencilTexture()->getBackendTexture(), draws[0].pass.depthAttachmentTexture);
    EXPECT_EQ(rt->getDepthStencilTexture()->getBackendTexture(), draws[0].pass.stencilAttachmentTexture);
    // The clear right behind the begin command opened a pass into the texture that clears all three.
    const auto cleared = std::find_if(device.commandBuffer->passes.begin(), device.commandBuffer->passes.end(),
                                      [&](const engine::backend::RenderPassDescriptor& pass) {
                                          return pass.colorAttachmentsTexture == colour(rt) && pass.needClearColor;
                                      });
    ASSERT_NE(device.commandBuffer->passes.end(), cleared);
    EXPECT_TRUE(cleared->needClearDepth);
    EXPECT_TRUE(cleared->needClearStencil);
    EXPECT_EQ(1.0f, cleared->clearColorValue[2]);
    EXPECT_EQ(1.0f, cleared->clearColorValue[3]);
    // After the group: the window's drawable again, with the window's viewport.
    EXPECT_EQ(nullptr, draws[1].pass.colorAttachmentsTexture);
    EXPECT_EQ(flagsBefore, renderer->getRenderTargetFlag());
    int x, y;
    unsigned w, h;
    renderer->getViewPort(&x, &y, &w, &h);
    EXPECT_EQ(960u, w);
    EXPECT_EQ(640u, h);
    // The draw into the texture used the texture's own viewport.
    const auto into = std::find(journal.begin(), journal.end(), "setViewport(0,0,64,32)");
    const auto back = std::find(journal.begin(), journal.end(), "setViewport(0,0,960,640)");
    EXPECT_NE(journal.end(), into);
    EXPECT_NE(journal.end(), back);
    EXPECT_LT(into, back);
}

// newImage queues a flipped read of the full 2x2 texture. Pixels answered on another thread reach
// the callback only through the next main loop, on the test's own thread.
TEST_F(RenderTextures, ReadBackArrivesOnTheMainThreadThroughTheScheduler)
{
    RenderTexture* rt = RenderTexture::create(2, 2);
    frame();
    Image* received = nullptr;
    std::thread::id deliveredOn;
    rt->newImage([&](Image* image) {
        received = image;
        deliveredOn = std::this_thread::get_id();
    });
    ASSERT_EQ(1u, colour(rt)->reads.size());
    EXPECT_EQ(2, colour(rt)->reads[0].width);
    EXPECT_EQ(2, colour(rt)->reads[0].height);
    EXPECT_TRUE(colour(rt)->reads[0].flip);

    // A 2x2 RGBA image needs 2 * 2 * 4 = 16 bytes, which is also the data length checked below.
    const std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    answerRead(colour(rt), pixels);
    // Nothing has arrived yet: the completion thread only hands the result to the scheduler.
    EXPECT_EQ(nullptr, received);
    director->mainLoop();
    ASSERT_NE(nullptr, received);
    EXPECT_EQ(std::this_thread::get_id(), deliveredOn);
    EXPECT_EQ(2, received->getWidth());
    ASSERT_EQ(16, received->getDataLen());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), received->getData()));
    // The callback hands over an image that the receiver must release.
    received->release();
}

TEST_F(RenderTextures, SaveToFileWritesTheFileAndReportsOnTheMainThread)
{
    RenderTexture* rt = RenderTexture::create(2, 1);
    // Kept past the frames that drain the autorelease pool.
    rt->retain();
    frame();
    struct Case
    {
        const char* name;
        bool alphaKept;
    };
    // An upper-case .PNG extension must still produce a PNG that keeps alpha, while .jpg produces
    // a file without alpha.
    const Case cases[] = {{"shot.PNG", true}, {"shot.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reported;
        RenderTexture* reportedNode = nullptr;
        // saveToFile returns true once the save is queued. The callback records which node
        // reported and the full path.
        EXPECT_TRUE(rt->saveToFile(c.name, true, [&](RenderTexture* node, const std::string& path) {
            reportedNode = node;
            reported = path;
        }));
        // This frame runs what the save queued, which leaves exactly one read pending for
        // answerRead.
        frame();
        // Two pixels, opaque red and half-transparent blue.
        answerRead(colour(rt), {255, 0, 0, 255, 0, 0, 255, 128});
        // The path is reported only on the main loop, not from the completion thread.
        EXPECT_TRUE(reported.empty());
        director->mainLoop();
        // The file is written under the writable path, which lies in this test's temporary home.
        const std::string expectedPath = engine::FileUtils::getInstance()->getWritablePath() + c.name;
        EXPECT_EQ(expectedPath, reported);
        EXPECT_EQ(rt, reportedNode);

        std::ifstream file(expectedPath, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
        ASSERT_FALSE(bytes.empty());
        Image* image = new Image();
        ASSERT_TRUE(image->initWithImageData(bytes.data(), static_cast<int64_t>(bytes.size())));
        EXPECT_EQ(2, image->getWidth());
        EXPECT_EQ(c.alphaKept, image->hasAlpha());
        // Bytes per pixel are 4 with alpha and 3 without, so p[bpp] is the red byte of the second
        // pixel.
        const int bpp = image->hasAlpha() ? 4 : 3;
        const unsigned char* p = image->getData();
        if (c.alphaKept) {
            // The reader premultiplies what it loads.
            const unsigned char blue = image->hasPremultipliedAlpha() ? 128 : 255;
            // When premultiplied, blue 255 at alpha 128 becomes 255 * 128 / 255 = 128; otherwise
            // it stays 255.
            const unsigned char expected[8] = {255, 0, 0, 255, 0, 0, blue, 128};
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(expected[i], p[i]) << i;
            }
        } else {
            // A JPEG by its extension; lossy and chroma-subsampled, so two pixels only show the red pixel brighter in
            // red.
            EXPECT_EQ(0xFF, bytes[0]);
            EXPECT_EQ(0xD8, bytes[1]);
            // The first pixel (pure red) must come back redder than the second (blue).
            EXPECT_GT(p[0], p[bpp]);
        }
        image->release();
    }
    rt->release();
}

} // namespace
