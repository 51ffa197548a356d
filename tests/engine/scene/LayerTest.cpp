/*
 * Tests the layer classes against the recording device of the DirectorStage fixture: plain layers,
 * one-colour layers, linear and radial gradients, and the multiplexer that shows one layer of a
 * list at a time. SetUp registers fake reflection for the colour and radial shader pairs, then
 * destroys the ProgramCache instance, so that programs are only asked for once that reflection is
 * in place. Drawing tests load a projection, visit a layer between beginFrame and render/endFrame,
 * and read back the recorded vertex buffer, uniform buffers and draw calls. Multiplex tests check
 * which single layer is the child after each switch.
 */
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayerRadialGradient.h"

#include "support/DirectorStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using engine::Color3B;
using engine::Color4B;
using engine::Color4F;
using engine::Director;
using engine::Layer;
using engine::LayerColor;
using engine::LayerGradient;
using engine::LayerMultiplex;
using engine::LayerRadialGradient;
using engine::Mat4;
using engine::Size;
using engine::Vec2;
using testsupport::RecordingBuffer;
using testsupport::uniformAt;

namespace {

// Colours built from byte channels divided by 255 are not exact in float, so colour checks allow
// this margin instead of exact equality.
constexpr float kTolerance = 1e-5f;

// Checks each channel on its own, so a failure names the channel that differs.
void expectColor(const Color4F& expected, const Color4F& actual)
{
    EXPECT_NEAR(expected.r, actual.r, kTolerance);
    EXPECT_NEAR(expected.g, actual.g, kTolerance);
    EXPECT_NEAR(expected.b, actual.b, kTolerance);
    EXPECT_NEAR(expected.a, actual.a, kTolerance);
}

// Fixture that adds the shader reflection the layers need, and the window size they are measured
// against, to the director stage.
class Layers : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        // The programs the layers ask for reflect what the real shaders declare.
        testsupport::FakeReflection colour;
        // 64 bytes is a 4x4 float matrix; the draw test compares exactly these 64 bytes with the
        // projection it loads.
        colour.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        // Position at attribute location 0 and colour at location 1, each with four components.
        colour.attributes["a_position"] = {"a_position", 0, 4, 0};
        colour.attributes["a_color"] = {"a_color", 1, 4, 0};
        device.reflect(engine::shaders::positionColor_vert, engine::shaders::positionColor_frag, colour);
        testsupport::FakeReflection radial;
        radial.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        // Fragment uniforms sit at offsets 0, 16, 32, 40 and 44: two four-float colours, a
        // two-float centre, then one float each for radius and expand; the radial test looks each
        // value up by these locations.
        radial.fragmentUniforms["u_startColor"] = uniformAt(0, 16);
        radial.fragmentUniforms["u_endColor"] = uniformAt(16, 16);
        radial.fragmentUniforms["u_center"] = uniformAt(32, 8);
        radial.fragmentUniforms["u_radius"] = uniformAt(40, 4);
        radial.fragmentUniforms["u_expand"] = uniformAt(44, 4);
        radial.attributes["a_position"] = {"a_position", 0, 4, 0};
        device.reflect(engine::shaders::radialGradient_vert, engine::shaders::radialGradient_frag, radial);
        // Destroyed only after both reflections are registered, so the reflection is in place
        // before any layer asks for a program.
        engine::backend::ProgramCache::destroyInstance();
        // Every layer made without a size is expected to take this window size.
        win = director->getWinSize();
    }

    // The vertex colours as the layer's vertex buffer holds them now.
    static std::vector<Color4F> bufferColours(LayerColor* layer)
    {
        // Works only because the fake device hands out RecordingBuffer objects as vertex buffers.
        auto* buffer = static_cast<RecordingBuffer*>(layer->getCustomCommand().getVertexBuffer());
        std::vector<Color4F> colours;
        for (int i = 0; i < 4; ++i) {
            Color4F colour;
            // Each vertex is 28 bytes: a 3-float position (12 bytes) then a 4-float colour (16
            // bytes), so vertex i's colour starts at i * 28 + 12, e.g. vertex 2 at byte 68.
            std::memcpy(&colour, buffer->contents.data() + i * 28 + 12, sizeof colour);
            colours.push_back(colour);
        }
        return colours;
    }

    Size win;
};

// A bare layer takes the window size, keeps its 0.5 anchor but ignores it for positioning, and
// accepts a touch even with a null touch and event.
TEST_F(Layers, LayerFillsTheWindowAndClaimsTouches)
{
    Layer* layer = Layer::create();
    EXPECT_FLOAT_EQ(win.width, layer->getContentSize().width);
    EXPECT_FLOAT_EQ(win.height, layer->getContentSize().height);
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_FLOAT_EQ(0.5f, layer->getAnchorPoint().x);
    EXPECT_TRUE(layer->onTouchBegan(nullptr, nullptr));
    layer->setTag(6);
    EXPECT_EQ("<Layer | Tag = 6>", layer->getDescription());
}

TEST_F(Layers, ColourLayerTakesItsColourAndSizeAndRecoloursAllCorners)
{
    LayerColor* clear = LayerColor::create();
    EXPECT_FLOAT_EQ(win.width, clear->getContentSize().width);
    // With no colour given, a colour layer is transparent black.
    expectColor(Color4F(0, 0, 0, 0), clear->getVertices()[3].color);
    EXPECT_EQ(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED, clear->getBlendFunc());
    EXPECT_EQ("<Layer | Tag = -1>", clear->getDescription());

    LayerColor* layer = LayerColor::create(Color4B(255, 0, 51, 128), 200.0f, 100.0f);
    // The Color4B is split: its alpha becomes the node opacity and its RGB the node colour.
    EXPECT_EQ(128, layer->getOpacity());
    EXPECT_EQ(Color3B(255, 0, 51), layer->getColor());
    // Corners 0 (0, 0), 1 (w, 0), 2 (0, h), 3 (w, h).
    const Vec2* corners = layer->getCorners();
    const Vec2 expected[4] = {{0, 0}, {200, 0}, {0, 100}, {200, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, corners[i].x);
        EXPECT_FLOAT_EQ(expected[i].y, corners[i].y);
    }
    // 51 / 255 = 0.2 and 128 / 255 ≈ 0.502; a premultiplied red would be about 0.502, not 1.0.
    for (const Color4F& colour : bufferColours(layer)) {
        // Not premultiplied.
        expectColor(Color4F(1.0f, 0.0f, 0.2f, 128 / 255.0f), colour);
    }

    // Both setters must rewrite the uploaded vertex buffer, not only the node's state, since
    // bufferColours reads the buffer.
    layer->setOpacity(255);
    layer->setColor(Color3B(0, 255, 0));
    for (const Color4F& colour : bufferColours(layer)) {
        expectColor(Color4F(0.0f, 1.0f, 0.0f, 1.0f), colour);
    }

    // corners is the pointer taken before the change, so it only sees the new width if getCorners
    // returns storage updated in place; the height of 100 is kept.
    layer->changeWidth(50.0f);
    EXPECT_FLOAT_EQ(0.0f, corners[0].x);
    EXPECT_FLOAT_EQ(50.0f, corners[1].x);
    EXPECT_FLOAT_EQ(100.0f, corners[2].y);
    EXPECT_FLOAT_EQ(50.0f, corners[3].x);
}

TEST_F(Layers, ColourLayerDrawsItsCornersInEyeSpaceWithTheProjectionAsMatrix)
{
    LayerColor* layer = LayerColor::create(Color4B(10, 20, 30, 255), 100.0f, 50.0f);
    layer->setPosition(Vec2(30.0f, 40.0f));
    layer->setGlobalZOrder(2.0f);
    Mat4 projection;
    // A 960 x 640 orthographic projection, the same size as the window used in the next test.
    Mat4::createOrthographicOffCenter(0, 960, 0, 640, -1, 1, &projection);
    director->pushMatrix(Director::MatrixStackType::PROJECTION);
    director->loadMatrix(Director::MatrixStackType::PROJECTION, projection);
    Mat4 parent;
    // The parent moves everything 5 points along x.
    Mat4::createTranslation(5.0f, 0.0f, 0.0f, &parent);

    engine::Renderer* renderer = director->getRenderer();
    renderer->beginFrame();
    layer->visit(renderer, parent, 0);
    director->popMatrix(Director::MatrixStackType::PROJECTION);

    // Layers ignore the anchor for their position: corner 0 lands at parent + position.
    const LayerColor::Vertex* vertices = layer->getVertices();
    // Corner 0: 5 + 30 = 35 in x and 40 in y; corner 3 adds the 100 x 50 size, giving (135, 90).
    EXPECT_FLOAT_EQ(35.0f, vertices[0].position.x);
    EXPECT_FLOAT_EQ(40.0f, vertices[0].position.y);
    EXPECT_FLOAT_EQ(135.0f, vertices[3].position.x);
    EXPECT_FLOAT_EQ(90.0f, vertices[3].position.y);
    auto* buffer = static_cast<RecordingBuffer*>(layer->getCustomCommand().getVertexBuffer());
    float written[3];
    // Vertex 3 starts at byte 3 * 28 = 84, and its first float is x.
    std::memcpy(written, buffer->contents.data() + 3 * 28, sizeof written);
    EXPECT_FLOAT_EQ(135.0f, written[0]);

    auto* state = layer->getCustomCommand().getPipelineDescriptor().programState;
    ASSERT_NE(nullptr, state);
    const auto& uniforms = state->getVertexUniformBuffers();
    ASSERT_FALSE(uniforms.empty());
    ASSERT_EQ(64u, uniforms[0].data.size());
    // Because the vertices already hold the parent and node transforms, the matrix uniform is the
    // projection as loaded, byte for byte.
    EXPECT_EQ(0, std::memcmp(uniforms[0].data.data(), projection.m, 64));

    renderer->render();
    renderer->endFrame();
    const auto& draws = device.commandBuffer->draws;
    ASSERT_EQ(1u, draws.size());
    EXPECT_TRUE(draws[0].indexed);
    // Six indices draw the quad as two triangles.
    EXPECT_EQ(6u, draws[0].count);
    EXPECT_EQ(engine::backend::PrimitiveType::TRIANGLE, draws[0].primitive);
    uint16_t indices[6];
    std::memcpy(indices, draws[0].indexBuffer->contents.data(), sizeof indices);
    // With the corner order 0 (0,0), 1 (w,0), 2 (0,h), 3 (w,h), triangles 0-1-2 and 2-1-3 share
    // the diagonal from corner 1 to corner 2.
    EXPECT_THAT(indices, ::testing::ElementsAre(0, 1, 2, 2, 1, 3));
    // The command carries the node's global Z order set above.
    EXPECT_EQ(2.0f, layer->getCustomCommand().getGlobalOrder());
}

TEST_F(Layers, ColourLayerDeclaresItsDrawAFillOfOneColourWithItsClipCorners)
{
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 960, 0, 640, -1, 1, &projection);
    director->pushMatrix(Director::MatrixStackType::PROJECTION);
    director->loadMatrix(Director::MatrixStackType::PROJECTION, projection);
    engine::Renderer* renderer = director->getRenderer();
    renderer->beginFrame();

    // A 960 x 640 layer drawn at identity fills the projection exactly, so its corners map to clip
    // coordinates of ±1.
    LayerColor* layer = LayerColor::create(Color4B(0, 51, 255, 255), 960.0f, 640.0f);
    layer->visit(renderer, Mat4::IDENTITY, 0);
    const auto* fill = layer->getCustomCommand().getSolidFill();
    ASSERT_NE(nullptr, fill);
    // 51 / 255 = 0.2 for green; the fill colour is the layer's single colour.
    expectColor(Color4F(0.0f, 0.2f, 1.0f, 1.0f), fill->color);
    // Around the quadrilateral: lower left, lower right, upper right, upper left.
    const float expected[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i][0], fill->clipCorners[i].x, kTolerance);
        EXPECT_NEAR(expected[i][1], fill->clipCorners[i].y, kTolerance);
        // An orthographic projection leaves w at 1.
        EXPECT_FLOAT_EQ(1.0f, fill->clipCorners[i].w);
    }

    // A gradient of two colours is no fill; one whose colours meet is.
    LayerGradient* gradient = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    gradient->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_EQ(nullptr, gradient->getCustomCommand().getSolidFill());
    // A zero vector makes every corner the same colour, as the next test shows, so the gradient
    // can then be declared as a fill.
    gradient->setVector(Vec2(0.0f, 0.0f));
    gradient->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_NE(nullptr, gradient->getCustomCommand().getSolidFill());

    renderer->render();
    renderer->endFrame();
    director->popMatrix(Director::MatrixStackType::PROJECTION);
}

TEST_F(Layers, GradientCornersMixStartAndEndAlongTheVector)
{
    const Color4F start(1.0f, 0.0f, 0.0f, 1.0f);
    LayerGradient* gradient = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 127));
    EXPECT_EQ(Color3B(255, 0, 0), gradient->getStartColor());
    EXPECT_EQ(127, gradient->getEndOpacity());
    // The default vector is (0, −1).
    EXPECT_FLOAT_EQ(-1.0f, gradient->getVector().y);
    // End alpha 127 / 255 ≈ 0.498.
    const Color4F halfEnd(0.0f, 0.0f, 1.0f, 127 / 255.0f);

    // Default (0, −1): bottom edge (corners 0, 1) end colour, top edge (2, 3) start colour.
    expectColor(halfEnd, gradient->getVertices()[0].color);
    expectColor(halfEnd, gradient->getVertices()[1].color);
    expectColor(start, gradient->getVertices()[2].color);
    expectColor(start, gradient->getVertices()[3].color);

    // A diagonal: the corner furthest along it reaches the end colour, the opposite one the start colour.
    gradient->setVector(Vec2(1.0f, 1.0f));
    expectColor(halfEnd, gradient->getVertices()[3].color);
    expectColor(start, gradient->getVertices()[0].color);
    // Along x, compression stretches the mix to the corners; without it they stay short of the pure colours.
    gradient->setVector(Vec2(1.0f, 0.0f));
    expectColor(halfEnd, gradient->getVertices()[1].color);
    gradient->setCompressedInterpolation(false);
    // (1.4142135 − 1) / 2.828427 ≈ 0.146, so corner 1 keeps about 15% of the start's red instead
    // of reaching the end's red of 0.
    EXPECT_NEAR((1.4142135f - 1.0f) / 2.828427f, gradient->getVertices()[1].color.r, kTolerance);
    gradient->setCompressedInterpolation(true);

    // No direction: the uniform displayed colour.
    gradient->setVector(Vec2(0.0f, 0.0f));
    for (int i = 0; i < 4; ++i) {
        expectColor(start, gradient->getVertices()[i].color);
    }

    // The start colour is the node's colour, cascade included.
    gradient->setVector(Vec2(0.0f, -1.0f));
    // Setting the start colour sets the node colour, so getColor returns it and the top corners
    // show it.
    gradient->setStartColor(Color3B(0, 255, 0));
    EXPECT_EQ(Color3B(0, 255, 0), gradient->getColor());
    expectColor(Color4F(0.0f, 1.0f, 0.0f, 1.0f), gradient->getVertices()[2].color);
    // Opacity 0 also scales the end colour's alpha: 127 times 0 leaves vertex 0 with alpha 0.
    gradient->setOpacity(0);
    expectColor(Color4F(0.0f, 0.0f, 1.0f, 0.0f), gradient->getVertices()[0].color);
    EXPECT_EQ("<LayerGradient | Tag = -1>", gradient->getDescription());
}

TEST_F(Layers, RadialGradientPassesItsShapeAsUniforms)
{
    LayerRadialGradient* radial = LayerRadialGradient::create(Color4B(255, 0, 0, 128), Color4B(0, 0, 255, 255),
                                                              100.0f, Vec2(50.0f, 60.0f), 0.25f);
    // Setting the start colour from a Color3B also sets the start opacity to 255, replacing the
    // 128 given at creation; the start colour uniform below ends in 1.0.
    radial->setStartColor(Color3B(0, 255, 0));
    EXPECT_EQ(255, radial->getStartOpacity());
    // 51 / 255 = 0.2, the last float of the end colour uniform below.
    radial->setEndOpacity(51);
    EXPECT_EQ(51, radial->getEndColor4B().a);

    // Resizing rewrites the vertex buffer as four 2-float corners in the order (0,0), (w,0),
    // (0,h), (w,h), the order a triangle strip of one quad needs.
    radial->setContentSize(Size(300.0f, 200.0f));
    auto* buffer = static_cast<RecordingBuffer*>(radial->getCustomCommand().getVertexBuffer());
    float corners[8];
    std::memcpy(corners, buffer->contents.data(), sizeof corners);
    EXPECT_THAT(corners, ::testing::ElementsAre(0, 0, 300, 0, 0, 200, 300, 200));

    engine::Renderer* renderer = director->getRenderer();
    renderer->beginFrame();
    radial->visit(renderer, Mat4::IDENTITY, 0);
    const auto& fragment = radial->getCustomCommand().getPipelineDescriptor().programState->getFragmentUniformBuffers();
    // valueAt finds the fragment slot at a location and returns as many floats as that slot holds,
    // e.g. two for the 8-byte centre; a missing or empty slot gives an empty vector.
    auto valueAt = [&](int location) {
        for (const auto& slot : fragment) {
            if (slot.uniformInfo.location == location && !slot.data.empty()) {
                float v[4] = {};
                std::memcpy(v, slot.data.data(), std::min<size_t>(slot.data.size(), sizeof v));
                return std::vector<float>(v, v + slot.data.size() / sizeof(float));
            }
        }
        return std::vector<float>();
    };
    EXPECT_THAT(valueAt(0), ::testing::ElementsAre(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_THAT(valueAt(16), ::testing::ElementsAre(0.0f, 0.0f, 1.0f, 0.2f));
    EXPECT_THAT(valueAt(32), ::testing::ElementsAre(50.0f, 60.0f));
    EXPECT_THAT(valueAt(40), ::testing::ElementsAre(100.0f));
    EXPECT_THAT(valueAt(44), ::testing::ElementsAre(0.25f));
    renderer->render();
    renderer->endFrame();
    ASSERT_EQ(1u, device.commandBuffer->draws.size());
    // The radial quad is drawn unindexed as a four-vertex triangle strip.
    EXPECT_FALSE(device.commandBuffer->draws[0].indexed);
    EXPECT_EQ(engine::backend::PrimitiveType::TRIANGLE_STRIP, device.commandBuffer->draws[0].primitive);
}

TEST_F(Layers, MultiplexShowsOneLayerAtATime)
{
    engine::Vector<Layer*> layers;
    Layer* a = Layer::create();
    Layer* b = Layer::create();
    Layer* c = Layer::create();
    layers.pushBack(a);
    layers.pushBack(b);
    layers.pushBack(c);
    LayerMultiplex* multiplex = LayerMultiplex::createWithArray(layers);
    // Only the enabled layer is added as a child; the first layer starts enabled.
    ASSERT_EQ(1u, multiplex->getChildrenCount());
    EXPECT_EQ(static_cast<engine::Node*>(a), multiplex->getChildren().at(0));

    multiplex->switchTo(2);
    ASSERT_EQ(1u, multiplex->getChildrenCount());
    EXPECT_EQ(static_cast<engine::Node*>(c), multiplex->getChildren().at(0));
    // The layer switched away from is removed from the multiplexer.
    EXPECT_EQ(nullptr, a->getParent());
    EXPECT_EQ(3u, multiplex->getLayerCount());
    multiplex->setTag(2);
    EXPECT_EQ("<LayerMultiplex | Tag = 2, Layers = 1", multiplex->getDescription());

    // Out of range is refused and changes nothing.
    multiplex->switchTo(7);
    EXPECT_EQ(2u, multiplex->getEnabledLayer());

    // Extra references keep b and c alive, since switchToAndReleaseCurrent drops the multiplexer's
    // own hold on the layer it leaves; the references are released at the end.
    b->retain();
    c->retain();
    multiplex->switchToAndReleaseCurrent(1);
    EXPECT_EQ(static_cast<engine::Node*>(b), multiplex->getChildren().at(0));
    // Leaving c with switchToAndReleaseCurrent emptied its slot, so index 2 no longer names a
    // layer.
    EXPECT_EQ(nullptr, multiplex->getLayerAt(2));
    multiplex->switchToAndReleaseCurrent(2);
    // Switching to the now-empty slot 2 is refused and layer 1 stays enabled.
    EXPECT_EQ(1u, multiplex->getEnabledLayer());
    b->release();
    c->release();
}

TEST_F(Layers, MultiplexMadeFromALayerListShowsTheFirstAndRefusesANullFirstLayer)
{
    Layer* first = Layer::create();
    // A LayerColor counts as a layer here, so a multiplexer can mix layer types.
    Layer* second = LayerColor::create(Color4B(1, 2, 3, 4));
    Layer* third = Layer::create();
    struct Case
    {
        const char* name;
        std::function<LayerMultiplex*()> make;
        std::vector<Layer*> kept; // empty: refused
    };
    const Case cases[] = {
        {"three layers", [&] { return LayerMultiplex::create(first, second, third); }, {first, second, third}},
        {"ended by a null", [&] { return LayerMultiplex::create(first, second, nullptr); }, {first, second}},
        {"nothing after the first null", [&] { return LayerMultiplex::create(first, nullptr, third); }, {first}},
        {"one layer", [&] { return LayerMultiplex::createWithLayer(second); }, {second}},
        {"a null first layer", [&] { return LayerMultiplex::create(static_cast<Layer*>(nullptr), first); }, {}},
        {"a null single layer", [&] { return LayerMultiplex::createWithLayer(nullptr); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        LayerMultiplex* multiplex = c.make();
        // Stdout is captured around the call alone, because a refusal is reported only by a logged
        // message.
        const std::string logged = ::testing::internal::GetCapturedStdout();
        if (c.kept.empty()) {
            EXPECT_EQ(nullptr, multiplex);
            // A refusal returns null and logs a message naming initWithLayers.
            EXPECT_NE(std::string::npos, logged.find("LayerMultiplex::initWithLayers"));
            continue;
        }
        ASSERT_NE(nullptr, multiplex);
        // The list stops at the first null, so later layers are not kept.
        ASSERT_EQ(c.kept.size(), multiplex->getLayerCount());
        for (size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(c.kept[i], multiplex->getLayerAt(i));
        }
        EXPECT_EQ(0u, multiplex->getEnabledLayer());
        ASSERT_EQ(1u, multiplex->getChildrenCount());
        EXPECT_EQ(static_cast<engine::Node*>(c.kept[0]), multiplex->getChildren().at(0));
        // The multiplexer takes the window size whatever its layers are.
        EXPECT_TRUE(multiplex->getContentSize().equals(Director::getInstance()->getWinSize()));
        // The next case may show the same layers.
        multiplex->removeAllChildren();
    }
}

TEST_F(Layers, MultiplexReleasingTheShownLayerToShowItAgainKeepsItShown)
{
    Layer* a = Layer::create();
    Layer* b = Layer::create();
    LayerMultiplex* multiplex = LayerMultiplex::create(a, b);
    ASSERT_NE(nullptr, multiplex);
    multiplex->switchTo(1);
    ::testing::internal::CaptureStdout();
    // Switching to the layer already shown only logs a message; the layer is neither released nor
    // removed.
    multiplex->switchToAndReleaseCurrent(1);
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find("LayerMultiplex::switchToAndReleaseCurrent"));
    EXPECT_EQ(1u, multiplex->getEnabledLayer());
    EXPECT_EQ(b, multiplex->getLayerAt(1));
    ASSERT_EQ(1u, multiplex->getChildrenCount());
    EXPECT_EQ(static_cast<engine::Node*>(b), multiplex->getChildren().at(0));
    // Another index still goes through: the shown one is dropped and the other one shown.
    multiplex->switchToAndReleaseCurrent(0);
    // Leaving index 1 emptied its slot while a is shown.
    EXPECT_EQ(nullptr, multiplex->getLayerAt(1));
    EXPECT_EQ(static_cast<engine::Node*>(a), multiplex->getChildren().at(0));
}

} // namespace
