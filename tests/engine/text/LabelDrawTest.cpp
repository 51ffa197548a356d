// What a label hands the renderer, drawn over the recording backend: the draws per page, their order and uniforms,
// and the colours of the quads they upload.
#include "engine/text/Label.h"

#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/VertexTypes.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/FontAtlas.h"

#include "LabelStage.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using engine::Label;
using testsupport::uniformAt;

namespace {

// Fixture on the label stage's recording device. SetUp describes the uniforms and attributes of
// the label shaders, and drawFrame renders one frame and returns the draws the device recorded for
// it.
class LabelDrawTest : public texttest::LabelStage
{
protected:
    void SetUp() override
    {
        LabelStage::SetUp();
        // One reflection serves the shared vertex shader with each of three fragment shaders. The
        // first argument of uniformAt is the location that fragmentUniform later compares: effect
        // colour at 0, text colour at 16, effect type at 32.
        testsupport::FakeReflection label;
        label.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        label.fragmentUniforms["u_effectColor"] = uniformAt(0, 16);
        label.fragmentUniforms["u_textColor"] = uniformAt(16, 16);
        label.fragmentUniforms["u_effectType"] = uniformAt(32, 4);
        label.fragmentUniforms["u_texture"] = uniformAt(0, 0);
        label.attributes["a_position"] = {"a_position", 0, 3, 0};
        label.attributes["a_color"] = {"a_color", 1, 4, 0};
        label.attributes["a_texCoord"] = {"a_texCoord", 2, 2, 0};
        for (const char* fragment : {engine::shaders::labelOutline_frag, engine::shaders::labelNormal_frag,
                                     engine::shaders::positionTextureColor_frag}) {
            device.reflect(engine::shaders::positionTextureColor_vert, fragment, label);
        }
        // Cached programs are dropped so that programs made from here on are built after the
        // reflections above are registered. The renderer is initialised last.
        engine::backend::ProgramCache::destroyInstance();
        renderer.init();
    }

    std::vector<testsupport::RecordedDraw> drawFrame(Label* label)
    {
        // Lays out the label first so its quads and commands are current for this frame.
        label->updateContent();
        // Until the device has a command buffer there is nothing to clear. Otherwise the draws of
        // earlier frames are dropped so that only this frame's draws are returned.
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        renderer.beginFrame();
        label->visit(&renderer, engine::Mat4::IDENTITY, engine::Node::FLAGS_TRANSFORM_DIRTY);
        renderer.render();
        renderer.endFrame();
        return device.commandBuffer != nullptr ? device.commandBuffer->draws : std::vector<testsupport::RecordedDraw>{};
    }

    template <typename T>
    static T fragmentUniform(const engine::backend::ProgramState* state, int location)
    {
        // Returns a zero T when no slot matches. A slot smaller than T is skipped, such as the
        // zero-sized texture slot that shares location 0 with the effect colour. If several slots
        // match, the last one wins.
        T value{};
        for (const auto& slot : state->getFragmentUniformBuffers()) {
            if (slot.uniformInfo.location == location && slot.data.size() >= sizeof(T)) {
                std::memcpy(&value, slot.data.data(), sizeof(T));
            }
        }
        return value;
    }

    // The colour of the first vertex a draw uploaded.
    static engine::Color4B firstColour(const testsupport::RecordedDraw& draw)
    {
        engine::V3F_C4B_T2F vertex;
        // memcpy reads the first vertex out of the raw uploaded bytes without assuming they are
        // aligned for the vertex type.
        std::memcpy(&vertex, draw.vertexBuffer->contents.data(), sizeof(vertex));
        return vertex.colors;
    }

    engine::Renderer renderer;
};

TEST_F(LabelDrawTest, OutlinedLabelWithShadowDrawsShadowOutlineThenText)
{
    Label* label = Label::createWithTTF("ab", texttest::robotoBold(), 16);
    ASSERT_NE(label, nullptr);
    label->enableOutline(engine::Color4B(255, 0, 0, 255), 2);
    label->enableShadow(engine::Color4B(0, 0, 255, 255), engine::Size(2, -2));
    const auto draws = drawFrame(label);
    ASSERT_EQ(draws.size(), 3u);
    std::vector<int> types;
    for (const auto& draw : draws) {
        types.push_back(fragmentUniform<int>(draw.programState, 32));
        EXPECT_EQ(draw.count, 12u) << "two quads of six indices";
    }
    // Effect types in draw order are 2 for the shadow, 1 for the outline and 0 for the text.
    // Shadow and outline colours sit in the effect-colour slot, the text colour in the text-colour
    // slot.
    EXPECT_EQ(types, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(fragmentUniform<engine::Color4F>(draws[0].programState, 0), engine::Color4F::BLUE);
    EXPECT_EQ(fragmentUniform<engine::Color4F>(draws[1].programState, 0), engine::Color4F::RED);
    EXPECT_EQ(fragmentUniform<engine::Color4F>(draws[2].programState, 16), engine::Color4F::WHITE);
}

TEST_F(LabelDrawTest, BitmapFontShadowTakesTheShadowColourAndOpacity)
{
    Label* label = gridLabel("ab");
    label->setColor(engine::Color3B(0, 200, 0));
    label->setOpacity(200);
    label->enableShadow(engine::Color4B(255, 0, 0, 128), engine::Size(2, -2));
    const auto draws = drawFrame(label);
    ASSERT_EQ(draws.size(), 2u);
    // Opacity 200 × shadow alpha 128 / 255 = 100, red premultiplied by it; then the text in its own colour.
    EXPECT_EQ(firstColour(draws[0]), engine::Color4B(100, 0, 0, 100));
    // The text is green premultiplied by opacity: 200 × 200 / 255 = 156.9, kept as 156, with alpha
    // 200.
    EXPECT_EQ(firstColour(draws[1]), engine::Color4B(0, 156, 0, 200));

    // Without a shadow, one batched draw of both quads.
    label->disableEffect(engine::LabelEffect::SHADOW);
    const auto plain = drawFrame(label);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].count, 12u);
}

TEST_F(LabelDrawTest, QuadsAreWrittenAgainOnlyWhenTheyChange)
{
    Label* label = Label::createWithTTF("ab", texttest::robotoBold(), 16);
    ASSERT_NE(label, nullptr);
    auto first = drawFrame(label);
    ASSERT_EQ(first.size(), 1u);
    testsupport::RecordingBuffer* vertices = first[0].vertexBuffer;
    testsupport::RecordingBuffer* indices = first[0].indexBuffer;
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    // The first frame uploads the vertices and the indices once each.
    EXPECT_EQ(vertices->updates.size(), 1u);
    EXPECT_EQ(indices->updates.size(), 1u);

    // The same quads: the buffers keep them and the draw is made from them again.
    const auto same = drawFrame(label);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].vertexBuffer, vertices);
    EXPECT_EQ(same[0].count, 12u);
    EXPECT_EQ(vertices->updates.size(), 1u);
    EXPECT_EQ(indices->updates.size(), 1u);

    // A new colour is in the next frame's quads.
    label->setColor(engine::Color3B(0, 200, 0));
    const auto recoloured = drawFrame(label);
    ASSERT_EQ(recoloured.size(), 1u);
    // Recolouring uploads the vertices one more time.
    EXPECT_EQ(vertices->updates.size(), 2u);
    EXPECT_EQ(firstColour(recoloured[0]), engine::Color4B(0, 200, 0, 255));

    // So is a longer text, with its indices.
    label->setString("abc");
    const auto longer = drawFrame(label);
    ASSERT_EQ(longer.size(), 1u);
    // Three quads of six indices each.
    EXPECT_EQ(longer[0].count, 18u);
    // The vertex buffer must hold at least three quads' worth of bytes.
    EXPECT_GE(longer[0].vertexBuffer->contents.size(), 3 * sizeof(engine::V3F_C4B_T2F_Quad));
    EXPECT_EQ(firstColour(longer[0]), engine::Color4B(0, 200, 0, 255));
    EXPECT_GE(longer[0].indexBuffer->updates.size(), 1u);

    // A bitmap-font shadow writes its buffer twice a frame (text colours, then its own): it ends in its own.
    Label* blocks = gridLabel("ab");
    blocks->setColor(engine::Color3B(0, 200, 0));
    blocks->enableShadow(engine::Color4B(255, 0, 0, 255), engine::Size(2, -2));
    // Run over several frames: each frame must still draw the shadow in red first and the text in
    // green second, so neither colour carries into the other draw or the next frame.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const auto draws = drawFrame(blocks);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(firstColour(draws[0]), engine::Color4B(255, 0, 0, 255));
        EXPECT_EQ(firstColour(draws[1]), engine::Color4B(0, 200, 0, 255));
    }
}

TEST_F(LabelDrawTest, UnderlineGivesOneBandPerLine)
{
    struct Case
    {
        const char* name;
        bool strike;
        float firstBandY;
    };
    // Three lines of 12: bands at the bottom of each line band, or in its middle when struck through.
    const Case cases[] = {{"underline", false, 24}, {"strike-through", true, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = gridLabel("ab\nab\nab");
        c.strike ? label->enableStrikethrough() : label->enableUnderline();
        label->updateContent();
        engine::DrawNode* node = label->getUnderlineNode();
        ASSERT_NE(node, nullptr);
        // The band line width is 2, a sixth of the 12-unit line.
        EXPECT_FLOAT_EQ(node->getLineWidth(), 2.0f);
        const auto draws = drawFrame(label);
        ASSERT_FALSE(draws.empty());
        // The bands are filled rectangles of two triangles each, drawn after the text.
        const auto& bands = draws.back();
        // Three lines give three bands, 18 indices in all.
        EXPECT_EQ(bands.count, 3u * 6u);
        engine::DrawNode::Vertex first;
        std::memcpy(&first, bands.vertexBuffer->contents.data(), sizeof(first));
        // The first vertex sits one unit below the band's y, half the 2-unit width. The
        // struck-through y of 30 is 24 plus half a 12-unit line.
        EXPECT_NEAR(first.position.y, c.firstBandY - 1.0f, 1e-4) << "a band a sixth of the line high";
    }
}

TEST_F(LabelDrawTest, BlendFunctionChoosesPremultipliedOrPlainAlpha)
{
    struct Case
    {
        const char* name;
        engine::BlendFunc blend;
        engine::backend::BlendFactor source;
        bool opacityModifiesRGB;
    };
    // Premultiplied blending uses ONE as the source factor and plain alpha uses SRC_ALPHA. The
    // destination is ONE_MINUS_SRC_ALPHA in every case, and opacity modifies RGB only when
    // premultiplied.
    const Case cases[] = {
        {"premultiplied", engine::BlendFunc::ALPHA_PREMULTIPLIED, engine::backend::BlendFactor::ONE, true},
        {"non-premultiplied", engine::BlendFunc::ALPHA_NON_PREMULTIPLIED, engine::backend::BlendFactor::SRC_ALPHA,
         false},
        {"any other is drawn premultiplied", engine::BlendFunc::DISABLE, engine::backend::BlendFactor::ONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = Label::createWithTTF("ab", texttest::robotoBold(), 16);
        label->setBlendFunc(c.blend);
        ASSERT_EQ(drawFrame(label).size(), 1u);
        EXPECT_EQ(label->isOpacityModifyRGB(), c.opacityModifiesRGB);
        // The blend state is read from the first page's text command after a frame has set it up.
        const auto& blend = label->getPageCommands()[0]->textCommand.getPipelineDescriptor().blendDescriptor;
        EXPECT_TRUE(blend.blendEnabled);
        EXPECT_EQ(blend.sourceRGBBlendFactor, c.source);
        EXPECT_EQ(blend.sourceAlphaBlendFactor, c.source);
        EXPECT_EQ(blend.destinationRGBBlendFactor, engine::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
    }
}

TEST_F(LabelDrawTest, AtOpacityZeroPlainTextQueuesNothingAndShownAgainDraws)
{
    struct Case
    {
        const char* name;
        bool bitmapFont;
        engine::BlendFunc blend;
        uint8_t opacity;
        size_t draws;
    };
    // Opacity 0 queues nothing for either blend mode or for a bitmap font. Opacity 1 still draws,
    // and restoring 255 draws again.
    const Case cases[] = {
        {"premultiplied", false, engine::BlendFunc::ALPHA_PREMULTIPLIED, 0, 0},
        {"non-premultiplied", false, engine::BlendFunc::ALPHA_NON_PREMULTIPLIED, 0, 0},
        {"bitmap font", true, engine::BlendFunc::ALPHA_PREMULTIPLIED, 0, 0},
        {"faint, not invisible", false, engine::BlendFunc::ALPHA_PREMULTIPLIED, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = c.bitmapFont ? gridLabel("ab") : Label::createWithTTF("ab", texttest::robotoBold(), 16);
        ASSERT_NE(label, nullptr);
        label->setBlendFunc(c.blend);
        ASSERT_EQ(drawFrame(label).size(), 1u);
        label->setOpacity(c.opacity);
        EXPECT_EQ(drawFrame(label).size(), c.draws);
        label->setOpacity(255);
        EXPECT_EQ(drawFrame(label).size(), 1u);
    }
}

TEST_F(LabelDrawTest, PagesWithoutQuadsAreSkippedAndLaterPagesDrawn)
{
    // At this size the capitals fill the first page and the small letters go to later ones.
    std::string alphabet;
    for (char c = 'A'; c <= 'Z'; ++c) {
        alphabet += c;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        alphabet += c;
    }
    Label* label = Label::createWithTTF(alphabet, texttest::robotoBold(), 120);
    ASSERT_NE(label, nullptr);
    label->updateContent();
    ASSERT_GE(label->getPageBatchNodes().size(), 2u);
    engine::FontLetterDefinition z;
    // The letter z must live on a page after the first, so drawing "zz" exercises skipping an
    // empty first page.
    ASSERT_TRUE(label->getFontAtlas()->getLetterDefinitionForChar(U'z', z));
    ASSERT_GT(z.textureID, 0);

    label->setString("zz");
    const auto draws = drawFrame(label);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 12u);
    // For "zz" page 0 holds no quads, so it gets no draw.
    EXPECT_EQ(label->getPageBatchNodes()[0]->getTextureAtlas()->getTotalQuads(), 0u);
}

TEST_F(LabelDrawTest, APageOfMoreLettersThanOneCommandDrawsIsDrawnWhole)
{
    // Ten letters more than one quad command can carry, so one page of them needs a second draw.
    const size_t many = size_t(engine::QuadCommand::kMaxQuads) + 10;
    const std::string text(many, 'a');
    struct Case
    {
        const char* name;
        Label* label;
    };
    const Case cases[] = {
        {"TrueType page commands", Label::createWithTTF(text, texttest::robotoBold(), 16)},
        {"bitmap-font quad commands", gridLabel(text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.label, nullptr);
        const auto draws = drawFrame(c.label);
        ASSERT_EQ(quadCount(c.label), many);
        unsigned indices = 0;
        for (const auto& draw : draws) {
            indices += draw.count;
        }
        EXPECT_EQ(indices, unsigned(many * 6)) << "every letter is drawn";
    }
    // The second command of the TrueType page starts at the first letter the first one could not take.
    const auto draws = drawFrame(cases[0].label);
    ASSERT_EQ(draws.size(), 2u);
    // The first TrueType command takes the maximum number of quads. The second takes the 10 left
    // over, which is 60 indices.
    EXPECT_EQ(draws[0].count, unsigned(engine::QuadCommand::kMaxQuads * 6));
    EXPECT_EQ(draws[1].count, 60u);
    const engine::V3F_C4B_T2F_Quad& next =
        cases[0].label->getPageBatchNodes()[0]->getTextureAtlas()->getQuads()[engine::QuadCommand::kMaxQuads];
    engine::V3F_C4B_T2F uploaded;
    std::memcpy(&uploaded, draws[1].vertexBuffer->contents.data(), sizeof(uploaded));
    // The first uploaded vertex of the second draw must equal that quad's top-left corner.
    EXPECT_FLOAT_EQ(uploaded.vertices.x, next.tl.vertices.x);
    EXPECT_FLOAT_EQ(uploaded.vertices.y, next.tl.vertices.y);
}

TEST_F(LabelDrawTest, SystemFontShadowReusesTheTextWhenItLooksTheSame)
{
    // A system-font label is drawn as a rendered text sprite. A white shadow looks like the text,
    // so the shadow sprite shares the text texture and is only offset by the shadow size.
    Label* label = Label::createWithSystemFont("Qelt", "Helvetica", 16);
    ASSERT_NE(label, nullptr);
    label->enableShadow(engine::Color4B::WHITE, engine::Size(4, -4));
    label->updateContent();
    ASSERT_NE(label->getTextSprite(), nullptr);
    ASSERT_NE(label->getShadowSprite(), nullptr);
    EXPECT_EQ(label->getShadowSprite()->getTexture(), label->getTextSprite()->getTexture());
    EXPECT_TRUE(label->getShadowSprite()->getPosition().equals(engine::Vec2(4, -4)));
    // The label takes the text sprite's size, so the shadow offset does not enlarge it.
    EXPECT_TRUE(label->getContentSize().equals(label->getTextSprite()->getContentSize()));

    // A shadow of another colour is rendered apart; one of the same colour only moves.
    label->enableShadow(engine::Color4B::BLACK, engine::Size(4, -4));
    ASSERT_NE(label->getShadowSprite(), nullptr);
    EXPECT_NE(label->getShadowSprite()->getTexture(), label->getTextSprite()->getTexture());
    engine::Sprite* shadow = label->getShadowSprite();
    // Only the offset changes, so the same sprite is kept and moved.
    label->enableShadow(engine::Color4B::BLACK, engine::Size(1, -1));
    EXPECT_EQ(label->getShadowSprite(), shadow);
    EXPECT_TRUE(shadow->getPosition().equals(engine::Vec2(1, -1)));

    const auto draws = drawFrame(label);
    EXPECT_EQ(draws.size(), 2u) << "the shadow, then the text";
    // Disabling the shadow removes its sprite.
    label->disableEffect(engine::LabelEffect::SHADOW);
    EXPECT_EQ(label->getShadowSprite(), nullptr);
}


// A size from outside data may be no number or beyond whole numbers; the renderer gets one it can scale to pixels.
TEST_F(LabelDrawTest, SystemFontSizesReachTheRendererAsWholeNumbersItCanScale)
{
    struct Case
    {
        const char* name;
        float size;
        int32_t expected;
    };
    // Sizes are truncated toward zero, so 20.7 becomes 20, and NaN becomes 0. Anything beyond
    // ±32767 is clamped to that bound, infinity included.
    const Case cases[] = {
        {"ordinary", 20.7f, 20},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"beyond whole numbers", 3e9f, 32767},
        {"infinite", std::numeric_limits<float>::infinity(), 32767},
        {"far below", -1e30f, -32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = Label::createWithSystemFont("Qelt", "Helvetica", 12.0f);
        ASSERT_NE(label, nullptr);
        label->setSystemFontSize(c.size);
        // The font definition passed to the renderer holds the whole-number size.
        EXPECT_EQ(label->getFontDefinition().fontSize, c.expected);
    }
}

} // namespace
