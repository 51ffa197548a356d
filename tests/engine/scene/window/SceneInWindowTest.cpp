// Scenes drawn by the real director into the application's window, checked on the captured frame.
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/util/Base64.h"

#include "support/ImageFixtures.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using engine::Color4B;
using engine::Director;
using engine::LayerColor;
using engine::LayerGradient;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

// Distance of the largest channel difference.
int distance(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// The window stage with a running empty scene on a dark blue clear, shown whole.
class SceneInWindow : public qelt::test::WindowStage
{
protected:
    static constexpr Pixel kClear{0, 0, 64, 255};

    SceneInWindow() : WindowStage(engine::ResolutionPolicy::ShowAll, kClear) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scene = runEmptyScene();
    }

    // Steps one frame of the given length and returns what it drew.
    Capture step(float seconds) { return frame(seconds); }

    // The pixel at a point of the design (y up), in capture rows from the top.
    static Pixel atPoint(const Capture& capture, int x, int y) { return at(capture, x, y); }

    engine::Scene* scene = nullptr;
};

TEST_F(SceneInWindow, ColourAndGradientLayersAreDrawnWhereTheyStand)
{
    LayerColor* solid = LayerColor::create(Color4B(255, 160, 0, 255), 200.0f, 100.0f);
    solid->setPosition(Vec2(100.0f, 50.0f));
    scene->addChild(solid);
    // From red at the top to green at the bottom (the default direction is downwards).
    LayerGradient* gradient = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255));
    gradient->setContentSize(engine::Size(300.0f, 400.0f));
    gradient->setPosition(Vec2(500.0f, 150.0f));
    scene->addChild(gradient);

    Capture capture;
    for (int frame = 0; frame < 3; ++frame) {
        capture = step(1.0f / 60.0f);
    }
    ASSERT_FALSE(capture.pixels.empty());
    capture.saveIfAsked("scene_layers");

    struct Case
    {
        const char* name;
        int x, y; // design points, y up
        Pixel expected;
        int tolerance;
    };
    const Case cases[] = {
        {"solid, lower left", 102, 52, {255, 160, 0, 255}, 0},
        {"solid, middle", 200, 100, {255, 160, 0, 255}, 0},
        {"solid, upper right", 297, 147, {255, 160, 0, 255}, 0},
        {"just left of the solid", 97, 100, kClear, 0},
        {"just above the solid", 200, 153, kClear, 0},
        {"gradient, top edge", 650, 548, {255, 0, 0, 255}, 4},
        {"gradient, top left corner", 502, 548, {255, 0, 0, 255}, 4},
        {"gradient, middle", 650, 350, {128, 128, 0, 255}, 3},
        {"gradient, bottom edge", 650, 151, {0, 255, 0, 255}, 4},
        {"gradient, bottom right corner", 797, 151, {0, 255, 0, 255}, 4},
        {"just below the gradient", 650, 146, kClear, 0},
        {"just right of the gradient", 803, 350, kClear, 0},
        {"window corner", 0, 0, kClear, 0},
        {"far corner", 959, 639, kClear, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixel got = atPoint(capture, c.x, c.y);
        EXPECT_LE(distance(got, c.expected), c.tolerance) << got << " instead of " << c.expected;
    }
}

TEST_F(SceneInWindow, LayerFadesInAndSlidesToItsEndPlace)
{
    // Green, transparent, 200 x 100 at (100, 100); fades to half opacity, then slides to (500, 300).
    LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 0), 200.0f, 100.0f);
    layer->setPosition(Vec2(100.0f, 100.0f));
    scene->addChild(layer);
    layer->runAction(engine::Sequence::create(engine::FadeTo::create(0.4f, 128),
                                              engine::MoveTo::create(0.4f, Vec2(500.0f, 300.0f)), nullptr));

    // Green at opacity a over the clear colour, blended without premultiplied alpha; alpha blends by the same
    // factors, so the frame's alpha is a * a + (1 - a).
    auto over = [](int alpha) {
        const float a = alpha / 255.0f;
        auto mix = [a](float source, float destination) {
            return static_cast<int>(source * a + destination * (1 - a) + 0.5f);
        };
        return Pixel{mix(0, kClear.r), mix(255, kClear.g), mix(0, kClear.b), mix(255 * a, kClear.a)};
    };

    // Frames of 0.1 s: the first one starts the actions at their beginning.
    std::vector<Capture> frames;
    for (int frame = 0; frame < 12; ++frame) {
        frames.push_back(step(0.1f));
        ASSERT_FALSE(frames.back().pixels.empty());
    }
    frames[2].saveIfAsked("fade_midway");
    frames.back().saveIfAsked("fade_end");

    const Pixel oldPlace0 = atPoint(frames[0], 200, 150);
    EXPECT_LE(distance(oldPlace0, kClear), 1) << "transparent at the start: " << oldPlace0;

    // The first step of an action starts it, so frame 2 is 0.1 s into the fade: a quarter of the way to 128, still
    // at the old place.
    const Pixel midway = atPoint(frames[2], 200, 150);
    EXPECT_LE(distance(midway, over(32)), 2) << midway << " instead of " << over(32);
    EXPECT_LE(distance(atPoint(frames[2], 550, 350), kClear), 1);

    const Capture& last = frames.back();
    struct Case
    {
        const char* name;
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {
        {"end place, middle", 600, 350, over(128)},        {"end place, lower left", 502, 302, over(128)},
        {"end place, upper right", 697, 397, over(128)},   {"old place", 200, 150, kClear},
        {"just right of the end place", 703, 350, kClear}, {"just below the end place", 600, 297, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixel got = atPoint(last, c.x, c.y);
        EXPECT_LE(distance(got, c.expected), 2) << got << " instead of " << c.expected;
    }
    EXPECT_EQ(128, layer->getOpacity());
    EXPECT_EQ(0u, layer->getNumberOfRunningActions());
}

TEST_F(SceneInWindow, TextureFromAPngLandsTopRowUp)
{
    // 2 x 2 RGB: red, green over blue, white.
    testsupport::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const testsupport::Bytes png = testsupport::makePng(picture);
    ASSERT_FALSE(png.empty());

    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageData(png.data(), static_cast<int64_t>(png.size())));
    auto* texture = new engine::Texture2D();
    ASSERT_TRUE(texture->initWithImage(image));
    image->release();
    ASSERT_EQ(2, texture->getPixelsWide());
    ASSERT_EQ(2, texture->getPixelsHigh());
    // One texel a block of pixels, without filtering into its neighbours.
    texture->setAliasTexParameters();

    namespace backend = engine::backend;
    auto* state = new backend::ProgramState(engine::shaders::positionTextureColor_vert,
                                            engine::shaders::positionTextureColor_frag);
    const engine::Mat4 identity = engine::Mat4::IDENTITY;
    state->setUniform(state->getUniformLocation("u_MVPMatrix"), identity.m, sizeof(identity.m));
    state->setTexture(state->getUniformLocation("u_texture"), 0, texture->getBackendTexture());

    // The middle half of the window in clip space; t = 0 on the top edge.
    auto corner = [](float x, float y, float u, float v) {
        engine::V3F_C4B_T2F vertex;
        vertex.vertices = engine::Vec3(x, y, 0);
        vertex.colors = Color4B(255, 255, 255, 255);
        vertex.texCoords = engine::Tex2F{u, v};
        return vertex;
    };
    std::vector<engine::V3F_C4B_T2F> vertices = {corner(-0.5f, 0.5f, 0, 0), corner(-0.5f, -0.5f, 0, 1),
                                                 corner(0.5f, 0.5f, 1, 0), corner(0.5f, -0.5f, 1, 1)};
    std::vector<unsigned short> indices = {0, 1, 2, 2, 1, 3};
    engine::TrianglesCommand command;
    auto& pipeline = command.getPipelineDescriptor();
    pipeline.programState = state;
    const auto attributes = state->getProgram()->getActiveAttributes();
    pipeline.vertexLayout.setAttribute("a_position", attributes.at("a_position").location,
                                       backend::VertexFormat::FLOAT3, 0, false);
    pipeline.vertexLayout.setAttribute("a_color", attributes.at("a_color").location, backend::VertexFormat::UBYTE4,
                                       offsetof(engine::V3F_C4B_T2F, colors), true);
    pipeline.vertexLayout.setAttribute("a_texCoord", attributes.at("a_texCoord").location,
                                       backend::VertexFormat::FLOAT2, offsetof(engine::V3F_C4B_T2F, texCoords), false);
    pipeline.vertexLayout.setLayout(sizeof(engine::V3F_C4B_T2F));
    engine::TrianglesCommand::Triangles triangles;
    triangles.verts = vertices.data();
    triangles.vertCount = 4;
    triangles.indices = indices.data();
    triangles.indexCount = 6;
    command.init(0, texture, engine::BlendFunc::DISABLE, triangles, engine::Mat4::IDENTITY, 0);
    // Queued with the scene's own commands, each frame.
    director->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_AFTER_VISIT, [&](engine::EventCustom*) { director->getRenderer()->addCommand(&command); });

    Capture capture;
    for (int frame = 0; frame < 2; ++frame) {
        capture = step(1.0f / 60.0f);
    }
    ASSERT_FALSE(capture.pixels.empty());
    capture.saveIfAsked("textured_quad");

    // The quad covers columns 240..719 and rows 160..479 from the top; each texel a 240 x 160 block.
    struct Case
    {
        const char* name;
        int x, y; // capture pixels from the top-left
        Pixel expected;
    };
    const Case cases[] = {
        {"top left texel", 360, 240, {255, 0, 0, 255}},
        {"top right texel", 600, 240, {0, 255, 0, 255}},
        {"bottom left texel", 360, 400, {0, 0, 255, 255}},
        {"bottom right texel", 600, 400, {255, 255, 255, 255}},
        {"top left corner of the quad", 242, 162, {255, 0, 0, 255}},
        {"bottom right corner of the quad", 717, 477, {255, 255, 255, 255}},
        {"above the quad", 360, 157, kClear},
        {"left of the quad", 237, 400, kClear},
        {"below the quad", 600, 482, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, capture.at(c.x, c.y));
    }

    // The director ends in TearDown, after the last frame that used the command; its listeners go with it.
    director->end();
    director->mainLoop();
    director = nullptr;
    state->release();
    texture->release();
}

// A 40 x 20 picture, red below and green above, not in any scene; the caller releases it.
LayerColor* twoToneRedGreen(float width, float height)
{
    LayerColor* picture = LayerColor::create(Color4B(255, 0, 0, 255), width, height);
    LayerColor* top = LayerColor::create(Color4B(0, 255, 0, 255), width, height / 2);
    top->setPosition(Vec2(0, height / 2));
    picture->addChild(top);
    picture->retain();
    return picture;
}

bool near(const Pixel& expected, const Pixel& actual)
{
    return distance(expected, actual) <= 3;
}

TEST_F(SceneInWindow, RenderTextureShowsWhatWasDrawnIntoItUprightThroughItsSprite)
{
    engine::RenderTexture* target = engine::RenderTexture::create(200, 100);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->getSprite(), nullptr);
    target->setPosition(Vec2(480, 320));
    scene->addChild(target);
    LayerColor* picture = twoToneRedGreen(200, 100);
    bool drawn = false;
    engine::EventListenerCustom* draw =
        director->getEventDispatcher()->addCustomEventListener(Director::EVENT_BEFORE_DRAW, [&](engine::EventCustom*) {
            if (!drawn) {
                drawn = true;
                target->begin();
                picture->visit();
                target->end();
            }
        });
    Capture capture;
    for (int frame = 0; frame < 3; ++frame) {
        capture = step(1.0f / 60.0f);
    }
    director->getEventDispatcher()->removeEventListener(draw);
    picture->release();
    ASSERT_FALSE(capture.pixels.empty());
    capture.saveIfAsked("render_texture");

    // The sprite is centred on the node: points 380..579 across, 270..369 up.
    struct Case
    {
        const char* name;
        int x, y; // design points, y up
        Pixel expected;
    };
    const Case cases[] = {
        {"upper half", 480, 345, {0, 255, 0, 255}},
        {"lower half", 480, 295, {255, 0, 0, 255}},
        {"upper left corner", 382, 367, {0, 255, 0, 255}},
        {"lower right corner", 577, 272, {255, 0, 0, 255}},
        {"above", 480, 373, kClear},
        {"left", 376, 320, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(c.expected, atPoint(capture, c.x, c.y)))
            << int(atPoint(capture, c.x, c.y).r) << "," << int(atPoint(capture, c.x, c.y).g) << ","
            << int(atPoint(capture, c.x, c.y).b);
    }
}

TEST_F(SceneInWindow, CaptureNodeDeliversTheNodeUprightAtTheAskedScale)
{
    for (float scale : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        LayerColor* picture = twoToneRedGreen(40, 20);
        engine::Image* captured = nullptr;
        engine::utils::captureNode(
            picture, [&](engine::Image* image) { captured = image; }, scale);
        for (int frame = 0; frame < 10 && captured == nullptr; ++frame) {
            step(1.0f / 60.0f);
        }
        picture->release();
        ASSERT_NE(captured, nullptr);
        const int width = static_cast<int>(40 * scale);
        const int height = static_cast<int>(20 * scale);
        EXPECT_EQ(captured->getWidth(), width);
        EXPECT_EQ(captured->getHeight(), height);
        ASSERT_GE(captured->getDataLen(), int64_t(width) * height * 4);
        const unsigned char* rows = captured->getData();
        const auto at = [&](int x, int y) {
            const unsigned char* p = rows + (size_t(y) * width + x) * 4;
            return Pixel{p[0], p[1], p[2], p[3]};
        };
        // Rows from the top: green first, red last.
        EXPECT_TRUE(near(Pixel{0, 255, 0, 255}, at(width / 2, height / 4)));
        EXPECT_TRUE(near(Pixel{255, 0, 0, 255}, at(width / 2, height * 3 / 4)));
        EXPECT_TRUE(near(Pixel{0, 255, 0, 255}, at(0, 0)));
        EXPECT_TRUE(near(Pixel{255, 0, 0, 255}, at(width - 1, height - 1)));
        captured->release();
    }
}

TEST_F(SceneInWindow, SpriteFromBase64ShowsTheImageItHolds)
{
    // 2 x 2 RGB: red, green over blue, white.
    testsupport::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const testsupport::Bytes png = testsupport::makePng(picture);
    char* text = nullptr;
    engine::base64Encode(png.data(), static_cast<unsigned int>(png.size()), &text);
    ASSERT_NE(text, nullptr);
    engine::Sprite* plain = engine::utils::createSpriteFromBase64(text);
    engine::Sprite* cached = engine::utils::createSpriteFromBase64Cached(text, "two-by-two");
    std::free(text);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(cached, nullptr);
    // Each texel 50 points wide; the plain sprite is filtered nearest, so its blocks are clean to the edge.
    plain->setScale(50);
    plain->setPosition(Vec2(300, 320));
    cached->setScale(50);
    cached->setPosition(Vec2(660, 320));
    scene->addChild(plain);
    scene->addChild(cached);
    Capture capture;
    for (int frame = 0; frame < 2; ++frame) {
        capture = step(1.0f / 60.0f);
    }
    ASSERT_FALSE(capture.pixels.empty());
    capture.saveIfAsked("base64_sprites");
    struct Case
    {
        const char* name;
        int dx, dy; // from the sprite's centre, y up
        Pixel expected;
    };
    const Case cases[] = {
        {"top left", -25, 25, {255, 0, 0, 255}},
        {"top right", 25, 25, {0, 255, 0, 255}},
        {"bottom left", -25, -25, {0, 0, 255, 255}},
        {"bottom right", 25, -25, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(c.expected, atPoint(capture, 300 + c.dx, 320 + c.dy)));
        EXPECT_TRUE(near(c.expected, atPoint(capture, 300 + c.dx * 49 / 25, 320 + c.dy * 49 / 25))) << "plain edge";
        // Filtered linearly: exact only at the texel's centre, and blended slightly one pixel off it.
        EXPECT_LE(distance(c.expected, atPoint(capture, 660 + c.dx, 320 + c.dy)), 8) << "cached";
    }
}

} // namespace
