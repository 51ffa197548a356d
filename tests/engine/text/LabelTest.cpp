/*
 * Checks how engine::Label behaves, using table-driven GoogleTest cases. It covers the defaults of
 * a new label, which font sources make creation fail, and when setters raise the content-dirty
 * flag. It also covers box and overflow rules, bold, outline and glow effects and the atlases they
 * reload, TrueType sizes an atlas page cannot hold, the style flags of a configuration, and
 * recovery after the atlas cache is purged. Each table case runs under SCOPED_TRACE so a failure
 * names it. Each case also makes its own fresh label, so no state carries from one case to the
 * next.
 */
#include "engine/text/Label.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/scene/DrawNode.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"

#include "LabelStage.h"

#include <fstream>
#include <functional>
#include <string>

using engine::Label;
using engine::LabelEffect;
using engine::TextHAlignment;
using engine::TextVAlignment;
using texttest::robotoBold;

namespace {

class LabelTest : public texttest::LabelStage
{
protected:
    // Makes a Roboto Bold TrueType label. EXPECT is used rather than ASSERT because GoogleTest's
    // ASSERT macros only work in void functions, so a null label is reported but still returned to
    // the caller.
    Label* ttfLabel(const std::string& text, float size = 16.0f)
    {
        Label* label = Label::createWithTTF(text, robotoBold(), size);
        EXPECT_NE(label, nullptr);
        return label;
    }
};

TEST_F(LabelTest, NewLabelIsAnEmptySystemFontLabel)
{
    Label* label = Label::create();
    ASSERT_NE(label, nullptr);
    label->setString("abc");
    label->setTag(5);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 12.0f);
    // A new label is centred on its position.
    EXPECT_TRUE(label->getAnchorPoint().equals(engine::Vec2(0.5f, 0.5f)));
    // The expected description holds the tag and the text set above.
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 5, Label = >abc");
    // A label with no bitmap font reports -1 as its bitmap font size.
    EXPECT_FLOAT_EQ(label->getBMFontSize(), -1.0f);
    EXPECT_TRUE(label->isWrapEnabled());
    EXPECT_EQ(label->getBlendFunc(), engine::BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(LabelTest, CreationFailsOnlyWhereTheFontSourceFails)
{
    // The file exists under a font's name but holds plain text, so opening it succeeds and loading
    // it as a font fails.
    std::ofstream(home.file("notafont.ttf")) << "this is not a font";
    engine::TTFConfig missing;
    missing.fontFilePath = home.file("missing.ttf");
    engine::TTFConfig broken;
    broken.fontFilePath = home.file("notafont.ttf");

    // Each missing file, whether named directly or through a configuration, yields no label at
    // all.
    EXPECT_EQ(Label::createWithTTF("x", home.file("missing.ttf"), 12), nullptr);
    EXPECT_EQ(Label::createWithTTF(missing, "x"), nullptr);
    EXPECT_EQ(Label::createWithTTF(broken, "x"), nullptr);
    EXPECT_EQ(Label::createWithBMFont(home.file("missing.fnt"), "x"), nullptr);
    EXPECT_EQ(Label::createWithCharMap(home.file("missing.png"), 8, 8, 32), nullptr);
    // An unknown system font name still yields a label, so the system font path has no failing
    // source here.
    EXPECT_NE(Label::createWithSystemFont("x", "No Such Font", 12), nullptr);

    // A font file that exists but does not load leaves an empty label, and says so.
    testing::internal::CaptureStdout();
    Label* empty = Label::createWithTTF("x", home.file("notafont.ttf"), 12);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(empty->getString(), "");
    // The log has to name both the init method and the offending file.
    EXPECT_NE(output.find("Label::initWithTTF"), std::string::npos) << output;
    EXPECT_NE(output.find("notafont.ttf"), std::string::npos) << output;
}

TEST_F(LabelTest, SettersRaiseTheContentDirtyFlagOnlyOnChange)
{
    struct Case
    {
        const char* name;
        std::function<void(Label*)> change;
        bool dirty;
    };
    // Every case starts from a freshly laid-out "ab" grid label, so the "same" cases repeat the
    // values that label already has: no box, LEFT/TOP alignment, line height 12, wrap on. Setting
    // a text colour on a glyph label is expected not to dirty it, unlike the system-font label in
    // SystemFontSettersMarkTheFontDirty.
    const Case cases[] = {
        {"same text", [](Label* l) { l->setString("ab"); }, false},
        {"new text", [](Label* l) { l->setString("abc"); }, true},
        {"same dimensions", [](Label* l) { l->setDimensions(0, 0); }, false},
        {"new dimensions", [](Label* l) { l->setDimensions(40, 0); }, true},
        {"same alignment", [](Label* l) { l->setAlignment(TextHAlignment::LEFT, TextVAlignment::TOP); }, false},
        {"new alignment", [](Label* l) { l->setAlignment(TextHAlignment::RIGHT); }, true},
        {"same line height", [](Label* l) { l->setLineHeight(12); }, false},
        {"new line height", [](Label* l) { l->setLineHeight(14); }, true},
        {"new line spacing", [](Label* l) { l->setLineSpacing(2); }, true},
        {"new kerning", [](Label* l) { l->setAdditionalKerning(1); }, true},
        {"break anywhere", [](Label* l) { l->setLineBreakAnywhere(true); }, true},
        {"wrap unchanged", [](Label* l) { l->enableWrap(true); }, false},
        {"wrap off", [](Label* l) { l->enableWrap(false); }, true},
        {"overflow", [](Label* l) { l->setOverflow(Label::Overflow::CLAMP); }, true},
        {"max line width", [](Label* l) { l->setMaxLineWidth(30); }, true},
        {"text colour of a glyph label", [](Label* l) { l->setTextColor(engine::Color4B::RED); }, false},
        {"underline", [](Label* l) { l->enableUnderline(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = gridLabel("ab");
        // Laying the label out first clears the flag, and the ASSERT confirms that starting point
        // before the change is applied.
        label->updateContent();
        ASSERT_FALSE(label->isContentDirty());
        c.change(label);
        EXPECT_EQ(label->isContentDirty(), c.dirty);
        // A dirty label is laid out at the next size query.
        label->getContentSize();
        EXPECT_FALSE(label->isContentDirty());
    }
}

TEST_F(LabelTest, BoxRules)
{
    Label* label = gridLabel("ab");
    label->setDimensions(50, 20);
    // A box width also becomes the max line width.
    EXPECT_FLOAT_EQ(label->getMaxLineWidth(), 50);
    // A box width overrides the wrap width.
    label->setMaxLineWidth(10);
    EXPECT_FLOAT_EQ(label->getMaxLineWidth(), 50);

    // In RESIZE_HEIGHT the box height is forced to 0, and it stays 0 when new dimensions arrive,
    // while the width follows them (50, then 60).
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_FLOAT_EQ(label->getHeight(), 0);
    EXPECT_FLOAT_EQ(label->getWidth(), 50);
    label->setDimensions(60, 30);
    EXPECT_FLOAT_EQ(label->getHeight(), 0);
    EXPECT_FLOAT_EQ(label->getWidth(), 60);

    // Character maps cannot shrink.
    auto* texture = textures().addImage(home.file("grid.png"));
    ASSERT_NE(texture, nullptr);
    // The map is built from the texture with 16 × 16 cells, starting at character 32.
    Label* map = Label::createWithCharMap(texture, 16, 16, 32);
    ASSERT_NE(map, nullptr);
    // SHRINK is refused for a character map, so the overflow stays NONE.
    map->setOverflow(Label::Overflow::SHRINK);
    EXPECT_EQ(map->getOverflow(), Label::Overflow::NONE);
}

TEST_F(LabelTest, InvalidUtf8KeepsThePreviousText)
{
    Label* label = gridLabel("ab");
    label->updateContent();
    // "a\xC3" ends halfway through a two-byte sequence. The raw bytes are stored and the flag is
    // raised.
    label->setString("a\xC3");
    EXPECT_TRUE(label->isContentDirty());
    EXPECT_EQ(label->getString(), "a\xC3");
    // The length stays 2 and the layout below still gives two quads, so the text actually laid out
    // is still the earlier "ab".
    EXPECT_EQ(label->getStringLength(), 2);
    label->updateContent();
    EXPECT_EQ(quadCount(label), 2u);
}

TEST_F(LabelTest, BoldAddsOneKerningUnitOnceAndTakesItBack)
{
    struct Case
    {
        const char* name;
        std::function<Label*()> make;
        float kerningWhileBold;
    };
    const Case cases[] = {
        {"bitmap font", [this] { return gridLabel("ab"); }, 1.0f},
        {"TrueType", [this] { return ttfLabel("ab"); }, 1.0f},
        {"system font", [] { return Label::createWithSystemFont("ab", "Helvetica", 12); }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = c.make();
        ASSERT_NE(label, nullptr);
        // Bold is enabled twice to show that the extra kerning unit is added only once: 1, not 2.
        // The system font case expects 0 because a system-font label ignores extra kerning (see
        // SystemFontSettersMarkTheFontDirty).
        label->enableBold();
        label->enableBold();
        EXPECT_TRUE(label->isBoldEnabled());
        EXPECT_FLOAT_EQ(label->getAdditionalKerning(), c.kerningWhileBold);
        // Bold is drawn with a white shadow offset 0.9 to the side, and disabling bold takes both
        // that shadow and the kerning away.
        EXPECT_TRUE(label->isShadowEnabled());
        EXPECT_EQ(label->getShadowOffset().width, 0.9f);
        EXPECT_EQ(label->getShadowColor(), engine::Color4F::WHITE);
        label->disableEffect(LabelEffect::BOLD);
        EXPECT_FALSE(label->isBoldEnabled());
        EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0.0f);
        EXPECT_FALSE(label->isShadowEnabled());
    }
}

TEST_F(LabelTest, OutlineAndGlowReloadTrueTypeFonts)
{
    Label* label = ttfLabel("ab");
    engine::FontAtlas* plain = label->getFontAtlas();

    // An outline of width 0 is no effect at all.
    label->enableOutline(engine::Color4B::BLUE, 0);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);

    // The outline size is part of the TTF configuration, so a width of 2 loads another atlas.
    label->enableOutline(engine::Color4B::BLUE, 2);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 2);
    EXPECT_NE(label->getFontAtlas(), plain);
    EXPECT_EQ(label->getEffectColor(), engine::Color4F::BLUE);

    label->disableEffect(LabelEffect::OUTLINE);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    // Turning the outline off brings back the very same atlas pointer as the plain one.
    EXPECT_EQ(label->getFontAtlas(), plain);

    // Glow switches the configuration to a distance field with no outline.
    label->enableGlow(engine::Color4B::YELLOW);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    label->disableEffect(LabelEffect::GLOW);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);

    // Glow is for TrueType only; other kinds record an outline without reloading anything.
    Label* bitmap = gridLabel("ab");
    bitmap->enableGlow(engine::Color4B::YELLOW);
    EXPECT_EQ(bitmap->getLabelEffectType(), LabelEffect::NORMAL);
    // The label is laid out first so that the dirty flag checked below can only come from
    // enableOutline.
    bitmap->updateContent();
    bitmap->enableOutline(engine::Color4B::RED, 3);
    EXPECT_EQ(bitmap->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_TRUE(bitmap->isContentDirty());
    EXPECT_FLOAT_EQ(bitmap->getOutlineSize(), 3.0f);
}

TEST_F(LabelTest, AnOutlineWiderThanTheFontAtlasHoldsIsCutToTheWidestOne)
{
    struct Case
    {
        const char* name;
        int requested;
        int kept;
    };
    // 128 is the widest outline kept. Every larger request, up to INT_MAX, is cut to 128 without
    // overflowing, and for both a TrueType label and a bitmap label.
    const Case cases[] = {
        {"a thin outline", 3, 3},
        {"the widest outline", 128, 128},
        {"one point wider", 129, 128},
        {"20,000 points", 20000, 128},
        {"the largest int", 2147483647, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = ttfLabel("ab");
        Label* bitmap = gridLabel("ab");
        ::testing::internal::CaptureStdout();
        label->enableOutline(engine::Color4B::BLUE, c.requested);
        bitmap->enableOutline(engine::Color4B::BLUE, c.requested);
        const std::string logged = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(label->getTTFConfig().outlineSize, c.kept);
        EXPECT_FLOAT_EQ(label->getOutlineSize(), float(c.kept));
        EXPECT_FLOAT_EQ(bitmap->getOutlineSize(), float(c.kept));
        // A log line naming enableOutline is expected exactly when the requested width was cut.
        EXPECT_EQ(logged.find("Label::enableOutline") != std::string::npos, c.kept != c.requested) << logged;
    }
}

// A TrueType size whose glyphs no atlas page holds is refused with a log line on every way a label reaches one;
// an outline or glow that would make the label's size such a one is left off, and the label keeps its text.
TEST_F(LabelTest, TrueTypeSizesWhoseGlyphsNoAtlasPageHoldsAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<Label*()> make;
        // What the label keeps: its text and font size, and whether it is outlined or drawn as a distance field.
        std::string text;
        float size;
        int outline;
        bool distanceField;
        const char* logged;
    };
    // The boundaries tested are these. 510 is accepted as a plain size. At 500 an outline of 5
    // fits but 6 does not. A glow fits at 504 but not at 505. Sizes that are refused leave the
    // label with empty text.
    const Case cases[] = {
        {"made at 32767", [] { return Label::createWithTTF("AWgMQ@BHKN", robotoBold(), 32767.0f); }, "", 0, 0, false,
         "cannot fit a 512-pixel atlas page"},
        {"made at 100000 from a configuration",
         [] {
             engine::TTFConfig config;
             config.fontFilePath = robotoBold();
             config.fontSize = 100000.0f;
             // The label is not made at all.
             EXPECT_EQ(Label::createWithTTF(config, "x"), nullptr);
             // An empty default label is returned so that the shared checks below still run: empty
             // text, no atlas, zero size.
             return Label::create();
         },
         "", 0, 0, false, "cannot fit a 512-pixel atlas page"},
        {"a new configuration at 3e9",
         [] {
             Label* label = Label::createWithTTF("x", robotoBold(), 20.0f);
             engine::TTFConfig config;
             config.fontFilePath = robotoBold();
             config.fontSize = 3e9f;
             // A configuration that is refused also drops the label's existing text "x", as the
             // empty expected text shows.
             EXPECT_FALSE(label->setTTFConfig(config));
             return label;
         },
         "", 0, 0, false, "cannot fit a 512-pixel atlas page"},
        {"the largest size", [] { return Label::createWithTTF("W", robotoBold(), 510.0f); }, "W", 510, 0, false,
         nullptr},
        {"an outline too wide for the size",
         [] {
             Label* label = Label::createWithTTF("W", robotoBold(), 500.0f);
             label->enableOutline(engine::Color4B::RED, 6);
             return label;
         },
         "W", 500, 0, false, "Label::enableOutline: an outline of 6 around text of size 500 cannot fit"},
        {"the widest outline the size takes",
         [] {
             Label* label = Label::createWithTTF("W", robotoBold(), 500.0f);
             label->enableOutline(engine::Color4B::RED, 5);
             return label;
         },
         "W", 500, 5, false, nullptr},
        {"a glow too wide for the size",
         [] {
             Label* label = Label::createWithTTF("W", robotoBold(), 505.0f);
             label->enableGlow(engine::Color4B::YELLOW);
             return label;
         },
         "W", 505, 0, false, "Label::enableGlow: a glow around text of size 505 cannot fit"},
        {"the largest size with a glow",
         [] {
             Label* label = Label::createWithTTF("W", robotoBold(), 504.0f);
             label->enableGlow(engine::Color4B::YELLOW);
             return label;
         },
         "W", 504, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        Label* label = c.make();
        ASSERT_NE(label, nullptr);
        label->updateContent();
        const std::string logged = ::testing::internal::GetCapturedStdout();
        if (c.logged != nullptr) {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        } else {
            // A case with no expected message must log no "cannot fit" line at all.
            EXPECT_EQ(logged.find("cannot fit"), std::string::npos) << logged;
        }
        EXPECT_EQ(label->getString(), c.text);
        if (c.text.empty()) {
            // Nothing was rendered: there is no atlas of that size, nor any glyph page.
            EXPECT_EQ(label->getFontAtlas(), nullptr);
            EXPECT_TRUE(label->getContentSize().equals(engine::Size::ZERO));
            continue;
        }
        ASSERT_NE(label->getFontAtlas(), nullptr);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, c.size);
        EXPECT_EQ(label->getTTFConfig().outlineSize, c.outline);
        EXPECT_EQ(label->getTTFConfig().distanceFieldEnabled, c.distanceField);
        // The letter has its cell on a page.
        engine::FontLetterDefinition w;
        // The letter must have a real cell with nonzero width, and the layout must give exactly
        // one quad.
        ASSERT_TRUE(label->getFontAtlas()->getLetterDefinitionForChar('W', w));
        EXPECT_GT(w.width, 0);
        EXPECT_EQ(quadCount(label), 1u);
    }
}

TEST_F(LabelTest, StyleFlagsOfTheConfigurationSwitchStylesOn)
{
    engine::TTFConfig config;
    config.fontFilePath = robotoBold();
    config.fontSize = 14;
    config.italics = true;
    config.bold = true;
    config.strikethrough = true;
    Label* label = Label::createWithTTF(config, "ab");
    ASSERT_NE(label, nullptr);
    // The italics flag is applied as a 12-degree X skew.
    EXPECT_FLOAT_EQ(label->getRotationSkewX(), 12.0f);
    EXPECT_TRUE(label->isBoldEnabled());
    EXPECT_TRUE(label->isStrikethroughEnabled());
    // Strikethrough draws through an underline node placed at local z-order 100000.
    ASSERT_NE(label->getUnderlineNode(), nullptr);
    EXPECT_EQ(label->getUnderlineNode()->getLocalZOrder(), 100000);

    // A later configuration with the flags cleared leaves the styles as they are.
    config.italics = config.bold = config.strikethrough = false;
    // The flags only switch styles on. Clearing them in a new configuration turns nothing off.
    label->setTTFConfig(config);
    EXPECT_FLOAT_EQ(label->getRotationSkewX(), 12.0f);
    EXPECT_TRUE(label->isBoldEnabled());

    // disableEffect() with no argument clears every style. The skew goes back to 0 and bold and
    // strikethrough go off. The underline node is removed, leaving the label with no children.
    label->disableEffect();
    EXPECT_FLOAT_EQ(label->getRotationSkewX(), 0.0f);
    EXPECT_FALSE(label->isBoldEnabled());
    EXPECT_FALSE(label->isStrikethroughEnabled());
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 0u);
}

TEST_F(LabelTest, FontSizeRulesOfTheOverflowModes)
{
    // Leaving shrink by a new box brings the requested size back.
    Label* label = ttfLabel("ab", 20);
    label->setOverflow(Label::Overflow::SHRINK);
    label->setDimensions(200, 10);
    label->updateContent();
    // A 10-high box cannot hold size 20, so the layout shrinks the configuration's font size.
    EXPECT_LT(label->getTTFConfig().fontSize, 20.0f);
    label->setDimensions(200, 100);
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 20.0f);

    // A bitmap font's size: its file's own size, a requested size, then back on reload.
    Label* bitmap = gridLabel("ab");
    EXPECT_FLOAT_EQ(bitmap->getBMFontSize(), 10.0f);
    EXPECT_FLOAT_EQ(bitmap->getRenderingFontSize(), 10.0f);
    bitmap->setBMFontSize(20);
    EXPECT_FLOAT_EQ(bitmap->getBMFontSize(), 20.0f);
    // The requested size follows setBMFontSize.
    EXPECT_FLOAT_EQ(bitmap->getRequestedFontSize(), 20.0f);
    bitmap->updateContent();
    // The line height scales with the size: 24 at size 20 implies 12 at the file's own size 10.
    EXPECT_FLOAT_EQ(bitmap->getLineHeight(), 24.0f);
    bitmap->reloadBMFont(15);
    EXPECT_FLOAT_EQ(bitmap->getBMFontSize(), 15.0f);
    // reloadBMFont changes the font size in use but leaves the requested size at 20.
    EXPECT_FLOAT_EQ(bitmap->getRequestedFontSize(), 20.0f);
}

TEST_F(LabelTest, SystemFontSettersMarkTheFontDirty)
{
    Label* label = Label::createWithSystemFont("ab", "Helvetica", 12);
    label->getContentSize();
    EXPECT_FALSE(label->isSystemFontDirty());
    // Setting the same name does not mark the font dirty; a new size does, and it also becomes the
    // requested size.
    label->setSystemFontName("Helvetica");
    EXPECT_FALSE(label->isSystemFontDirty());
    label->setSystemFontSize(14);
    EXPECT_TRUE(label->isSystemFontDirty());
    EXPECT_FLOAT_EQ(label->getRequestedFontSize(), 14.0f);
    label->getContentSize();
    // On a system-font label a text colour change does dirty the content, unlike on a glyph label.
    label->setTextColor(engine::Color4B::RED);
    EXPECT_TRUE(label->isContentDirty());
    label->setAdditionalKerning(3);
    // Extra kerning is ignored for system fonts and stays 0.
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0.0f);

    // A glyph label that is given a system font drops its atlas at the next update.
    Label* glyphs = gridLabel("ab");
    glyphs->setSystemFontName("Verdana");
    // The label type switches at once, while the atlas and its page batch nodes go only at the
    // next layout.
    EXPECT_EQ(glyphs->getLabelType(), Label::LabelType::STRING_TEXTURE);
    glyphs->getContentSize();
    EXPECT_EQ(glyphs->getFontAtlas(), nullptr);
    EXPECT_TRUE(glyphs->getPageBatchNodes().empty());
}

TEST_F(LabelTest, LineCountsOfGlyphAndSystemFontLabels)
{
    // A glyph label counts the empty line after a trailing newline, giving 3. A system-font label
    // gives 2 for the same text and 0 for empty text.
    EXPECT_EQ(gridLabel("ab\ncd\n")->getLineCount(), 3);
    EXPECT_EQ(Label::createWithSystemFont("ab\ncd\n", "Helvetica", 12)->getLineCount(), 2);
    EXPECT_EQ(Label::createWithSystemFont("", "Helvetica", 12)->getLineCount(), 0);
}

TEST_F(LabelTest, PurgedAtlasIsReplacedAndTheTextLaidOutAgain)
{
    Label* label = ttfLabel("ab");
    // The label is retained so it survives the purge and the pool drain until the release below.
    label->retain();
    label->updateContent();
    engine::FontAtlas* before = label->getFontAtlas();
    ASSERT_EQ(quadCount(label), 2u);

    // The dispatcher is enabled only around the purge, so the label receives the purge event. It
    // then takes a new atlas, marks itself dirty and drops its page batch nodes.
    director->getEventDispatcher()->setEnabled(true);
    engine::FontAtlasCache::purgeCachedData();
    director->getEventDispatcher()->setEnabled(false);
    engine::FontAtlas* after = label->getFontAtlas();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_TRUE(label->isContentDirty());
    EXPECT_TRUE(label->getPageBatchNodes().empty());
    label->updateContent();
    EXPECT_EQ(quadCount(label), 2u);

    // The new atlas is the cache's, and the label's reference goes back with it.
    EXPECT_EQ(engine::FontAtlasCache::getAtlasMap().size(), 1u);
    // Releasing the label and then draining the pool frees the label along with the last reference
    // it held.
    label->release();
    drain();
}

} // namespace
