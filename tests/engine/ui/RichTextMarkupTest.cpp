// Rich text from markup: the wrapper font tag made from the defaults, the style stack behind each run of text, the
// image and line-break tags, links, and the shared tag table.
#include "UiExpect.h"
#include "WidgetStage.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/RichText.h"
#include "engine/ui/RichTextMarkup.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Value;
using engine::ValueMap;
using engine::ui::RichElement;
using engine::ui::RichElementImage;
using engine::ui::RichElementText;
using engine::ui::RichText;

// This is the colour expected of runs that no tag recolours under the default defaults.
const Color3B kWhite(255, 255, 255);

// The text elements of the markup, in document order.
std::vector<RichElementText*> runsOf(RichText* richText)
{
    // Image and newline elements are skipped, so an index counts text runs only. The hasType check
    // is what lets the static_cast stand.
    std::vector<RichElementText*> runs;
    for (RichElement* element : richText->getElements()) {
        if (element->hasType(RichElement::Type::TEXT)) {
            runs.push_back(static_cast<RichElementText*>(element));
        }
    }
    return runs;
}

// On failure it records a non-fatal error and returns null, so every caller asserts the result
// before using it.
RichElementText* onlyRun(const std::string& markup, const ValueMap& defaults = ValueMap())
{
    RichText* richText = RichText::createWithXML(markup, defaults);
    if (richText == nullptr) {
        ADD_FAILURE() << "does not parse: " << markup;
        return nullptr;
    }
    const std::vector<RichElementText*> runs = runsOf(richText);
    // Requiring exactly one run makes each markup case self-checking: a tag that split or dropped
    // the text fails here.
    if (runs.size() != 1) {
        ADD_FAILURE() << runs.size() << " runs from " << markup;
        return nullptr;
    }
    return runs.front();
}

class RichTextMarkup : public uitest::WidgetStage
{
protected:
    // Scene children and pooled objects are released before the font atlas cache is purged, so
    // each test starts with no cached atlases. The TrueType test depends on this because it counts
    // atlases per face.
    void TearDown() override
    {
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        WidgetStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
    }
};

TEST_F(RichTextMarkup, NestedStylesGiveEachRunItsFlags)
{
    RichText* richText = RichText::createWithXML("<b>bold<i>both</i></b>plain");
    ASSERT_NE(richText, nullptr);
    const std::vector<RichElementText*> runs = runsOf(richText);
    ASSERT_EQ(runs.size(), 3u);
    struct Case
    {
        const char* text;
        uint32_t flags;
    };
    // The flags combine bitwise. Bold alone is 2 and bold inside italic is 3, so italic is bit 1,
    // and text outside every tag has 0.
    const Case cases[] = {{"bold", 2}, {"both", 3}, {"plain", 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(runs[i]->getText(), cases[i].text);
        EXPECT_EQ(runs[i]->getFlags(), cases[i].flags);
        // The wrapper tag carries the defaults' face, size and colour.
        EXPECT_EQ(runs[i]->getFontName(), "Verdana");
        EXPECT_FLOAT_EQ(runs[i]->getFontSize(), 12.0f);
        EXPECT_EQ(runs[i]->getColor(), kWhite);
        EXPECT_EQ(runs[i]->getOpacity(), 255);
        // The wrapper gives every run a tag of 0.
        EXPECT_EQ(runs[i]->getTag(), 0);
    }

    // Text between tags is a run of its own, with its spaces.
    RichText* spaced = RichText::createWithXML("<b>a</b> and <i>b</i>");
    ASSERT_NE(spaced, nullptr);
    const std::vector<RichElementText*> spacedRuns = runsOf(spaced);
    ASSERT_EQ(spacedRuns.size(), 3u);
    // Text between tags keeps its leading and trailing spaces.
    EXPECT_EQ(spacedRuns[1]->getText(), " and ");
    EXPECT_EQ(spacedRuns[1]->getFlags(), 0u);
}

TEST_F(RichTextMarkup, StylesAndSizesFromTags)
{
    struct Case
    {
        const char* markup;
        float size;
        uint32_t flags;
        Color3B color;
    };
    // Sizes are relative to the enclosing entry. Small inside size 20 gives 16 and big on the
    // default 12 gives 15, so big then small returns to 20. An unknown tag is ignored along with
    // its size attribute, and a bare font tag inherits 20. Each pair of hex digits in the colour
    // is one channel: 0x10 is 16.
    const Case cases[] = {
        {"<font size=\"20\"><small>x</small></font>", 16.0f, 0, kWhite},
        {"<big>x</big>", 15.0f, 0, kWhite},
        {"<font size=\"20\"><big><small>x</small></big></font>", 20.0f, 0, kWhite},
        {"<u><del>x</del></u>", 12.0f, RichElementText::UNDERLINE_FLAG | RichElementText::STRIKETHROUGH_FLAG, kWhite},
        {"<font color=\"#102030\">x</font>", 12.0f, 0, Color3B(16, 32, 48)},
        {"<unknown size=\"30\"><i>x</i></unknown>", 12.0f, RichElementText::ITALICS_FLAG, kWhite},
        {"<font size=\"20\"><font>x</font></font>", 20.0f, 0, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        RichElementText* text = onlyRun(c.markup);
        ASSERT_NE(text, nullptr);
        EXPECT_FLOAT_EQ(text->getFontSize(), c.size);
        EXPECT_EQ(text->getFlags(), c.flags);
        EXPECT_EQ(text->getColor(), c.color);
    }

    // An empty font tag opens and closes its own entry: the style after it is the one before it.
    RichText* richText = RichText::createWithXML("<font size=\"20\"><font>a</font>b</font>c");
    ASSERT_NE(richText, nullptr);
    const std::vector<RichElementText*> runs = runsOf(richText);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FLOAT_EQ(runs[1]->getFontSize(), 20.0f);
    EXPECT_FLOAT_EQ(runs[2]->getFontSize(), 12.0f);

    // The wrapper takes the face, size and colour of the defaults given.
    RichElementText* wrapped = onlyRun("x", {{"KEY_FONT_SIZE", Value(12.5f)},
                                             {"KEY_FONT_FACE", Value("Roboto")},
                                             {"KEY_FONT_COLOR_STRING", Value("#abc")}});
    ASSERT_NE(wrapped, nullptr);
    EXPECT_FLOAT_EQ(wrapped->getFontSize(), 12.5f);
    EXPECT_EQ(wrapped->getFontName(), "Roboto");
    EXPECT_EQ(wrapped->getColor(), Color3B(0xaa, 0xbb, 0xcc));
}

TEST_F(RichTextMarkup, AnOutlineSizeWiderThanALabelDrawsIsCutToTheWidestOne)
{
    struct Case
    {
        const char* name;
        std::string markup;
        ValueMap defaults;
        int kept;
        bool cut;
    };
    // Through the anchor defaults, a link gets an outline of 6000, far above what the cases below
    // keep.
    const ValueMap wideLinkOutline = {{"KEY_ANCHOR_TEXT_STYLE", Value("VALUE_TEXT_STYLE_OUTLINE")},
                                      {"KEY_ANCHOR_TEXT_OUTLINE_SIZE", Value(6000)}};
    // Sizes up to 128 are kept as given. Anything larger is lowered to 128 and logged, whether it
    // comes from a tag or from the link defaults.
    const Case cases[] = {
        {"a thin outline", "<outline size=\"7\">x</outline>", {}, 7, false},
        {"the widest outline", "<outline size=\"128\">x</outline>", {}, 128, false},
        {"20,000", "<outline size=\"20000\">x</outline>", {}, 128, true},
        {"the largest int", "<outline size=\"2147483647\">x</outline>", {}, 128, true},
        {"a link's outline from the defaults", "<a href=\"u\">x</a>", wideLinkOutline, 128, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        RichElementText* run = onlyRun(c.markup, c.defaults);
        const std::string logged = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(run, nullptr);
        // The outline flag stays set even when the size is cut.
        EXPECT_NE(run->getFlags() & RichElementText::OUTLINE_FLAG, 0u);
        EXPECT_EQ(run->getOutlineSize(), c.kept);
        EXPECT_EQ(logged.find("is cut to") != std::string::npos, c.cut) << logged;
    }
}

// Runs of TrueType sizes whose glyphs no atlas page holds render no glyph and make no atlas, at their natural size
// and wrapped, and say why; the sizes whose glyphs fit keep their text. (A wrapped run's label, left without its
// font, takes the trial texts as a label without a font does.)
TEST_F(RichTextMarkup, TrueTypeSizesWhoseGlyphsNoAtlasPageHoldsRenderNothing)
{
    // readlink writes no terminator, so the string is built from the returned length. The font is
    // looked up in the resources folder beside the test binary.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    const std::string folder(path, length > 0 ? size_t(length) : 0);
    const std::string face = folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Regular.ttf";
    auto font = [&](const std::string& size, const std::string& text) {
        return "<font face=\"" + face + "\" size=\"" + size + "\">" + text + "</font>";
    };
    std::string prose;
    // The sentence is repeated and then trimmed to exactly 904 bytes.
    while (prose.size() < 904) {
        prose += "the trigger holds the trace still while the signal repeats. ";
    }
    prose.resize(904);
    struct Case
    {
        const char* name;
        std::string markup;
        float width;
        int wrapMode;
        // The text the run's TrueType labels show; null when the size is refused.
        const char* shown;
    };
    // The first six cases and the last two expect the size to be refused, with nothing shown and
    // no atlas made. The 510 case and the 500 case with a size 5 outline are expected to render
    // their text.
    const Case cases[] = {
        {"32767 at its natural size", font("32767", "AWgMQ@BHKN"), 0, RichText::WRAP_PER_WORD, nullptr},
        {"32767 wrapped by word", font("32767", "AWgMQ@BHKN"), 400, RichText::WRAP_PER_WORD, nullptr},
        {"32767 wrapped by character", font("32767", "AWgMQ@BHKN"), 100, RichText::WRAP_PER_CHAR, nullptr},
        {"100000", font("100000", "x"), 100, RichText::WRAP_PER_WORD, nullptr},
        {"3e9", font("3e9", "W"), 0, RichText::WRAP_PER_WORD, nullptr},
        {"904 bytes at 16,320, wrapped", font("16320", prose), 100, RichText::WRAP_PER_WORD, nullptr},
        {"the largest size", font("510", "W"), 0, RichText::WRAP_PER_WORD, "W"},
        {"the largest size with an outline", font("500", "<outline size=\"5\">W</outline>"), 0,
         RichText::WRAP_PER_WORD, "W"},
        // An element made without markup (the text after the size).
        {"an element at 32767", "32767 AWgMQ@BHKN", 0, RichText::WRAP_PER_WORD, nullptr},
        {"an element at 1e30, wrapped", "1e30 AWgMQ@BHKN", 100, RichText::WRAP_PER_CHAR, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        RichText* richText = nullptr;
        // Markup starting with '<' is parsed. Otherwise the text before the first space is read as
        // the size with stof and the rest becomes the run's text, so "1e30 AWgMQ@BHKN" adds one
        // element at size 1e30.
        if (c.markup[0] == '<') {
            richText = RichText::createWithXML(c.markup);
        } else {
            richText = RichText::create();
            const size_t space = c.markup.find(' ');
            richText->addElement(RichElementText::create(0, kWhite, 255, c.markup.substr(space + 1), face,
                                                              std::stof(c.markup.substr(0, space))));
        }
        ASSERT_NE(richText, nullptr);
        richText->setWrapMode(c.wrapMode);
        // A width of 0 leaves the natural size. A positive width fixes the content width, with
        // height 0, so the wrap mode takes effect.
        if (c.width > 0.0f) {
            richText->ignoreContentAdaptWithSize(false);
            richText->setContentSize(Size(c.width, 0.0f));
        }
        // Layout runs here, and this is where labels are created and atlases would be made; the
        // captured log ends just after it.
        richText->formatText();
        const std::string logged = ::testing::internal::GetCapturedStdout();
        std::string shown;
        // Only TrueType labels count, so labels of other types, such as a wrapped run's label left
        // without its font, add nothing to the shown text.
        for (Node* node : richText->getProtectedChildren()) {
            auto* label = dynamic_cast<engine::Label*>(node);
            if (label != nullptr && label->getLabelType() == engine::Label::LabelType::TTF) {
                shown += label->getString();
            }
        }
        size_t atlases = 0;
        // An atlas counts for this face only when its cache key contains the face path.
        for (const auto& [key, atlas] : engine::FontAtlasCache::getAtlasMap()) {
            atlases += key.find(face) != std::string::npos ? 1 : 0;
        }
        if (c.shown == nullptr) {
            EXPECT_EQ(shown, "");
            EXPECT_EQ(atlases, 0u);
            EXPECT_NE(logged.find("cannot fit a 512-pixel atlas page"), std::string::npos) << logged;
        } else {
            EXPECT_EQ(shown, c.shown);
            EXPECT_GE(atlases, 1u);
            EXPECT_EQ(logged.find("cannot fit"), std::string::npos) << logged;
        }
        // Clearing after each case keeps an atlas made by a fitting case from being counted in the
        // next one.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
    }
}

TEST_F(RichTextMarkup, EffectsTakeTheirValuesOrTheirDefaults)
{
    // An outline tag without a size keeps the size at -1.
    RichElementText* outline = onlyRun("<outline color=\"#ff0000\">x</outline>");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->getFlags(), RichElementText::OUTLINE_FLAG);
    EXPECT_EQ(outline->getOutlineColor(), Color3B(255, 0, 0));
    EXPECT_EQ(outline->getOutlineSize(), -1);

    RichElementText* shadow =
        onlyRun("<shadow color=\"#00ff00\" offsetWidth=\"3\" offsetHeight=\"-4\" blurRadius=\"2\">x</shadow>");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getFlags(), RichElementText::SHADOW_FLAG);
    EXPECT_EQ(shadow->getShadowColor(), Color3B(0, 255, 0));
    // Offsets are taken as given, including negative ones.
    EXPECT_SIZE(Size(3.0f, -4.0f), shadow->getShadowOffset());
    EXPECT_EQ(shadow->getShadowBlurRadius(), 2);

    // Both effects at once, from different entries; a shadow with one offset keeps 0 x 0.
    RichElementText* both = onlyRun("<glow color=\"#0000ff\"><shadow offsetWidth=\"3\">x</shadow></glow>");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->getFlags(), RichElementText::SHADOW_FLAG | RichElementText::GLOW_FLAG);
    EXPECT_EQ(both->getGlowColor(), Color3B(0, 0, 255));
    EXPECT_SIZE(Size(0.0f, 0.0f), both->getShadowOffset());
    EXPECT_EQ(both->getOutlineSize(), -1);
}

TEST_F(RichTextMarkup, LinksTakeTheLinkStyleOfTheDefaults)
{
    // With empty defaults a link gets the URL flag and a colour of blue (0, 0, 255).
    RichElementText* link = onlyRun("<a href=\"https://example.org/k2\">go</a>");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getFlags(), RichElementText::URL_FLAG);
    EXPECT_EQ(link->getUrl(), "https://example.org/k2");
    EXPECT_EQ(link->getColor(), Color3B(0, 0, 255));

    // The anchor defaults add underline and bold to the URL flag and replace the link colour.
    RichElementText* styled = onlyRun("<a href=\"u\">go</a>", {{"KEY_ANCHOR_TEXT_LINE", Value("VALUE_TEXT_LINE_UNDER")},
                                                               {"KEY_ANCHOR_TEXT_BOLD", Value(true)},
                                                               {"KEY_ANCHOR_FONT_COLOR_STRING", Value("#00ff00")}});
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->getFlags(),
              RichElementText::URL_FLAG | RichElementText::UNDERLINE_FLAG | RichElementText::BOLD_FLAG);
    EXPECT_EQ(styled->getColor(), Color3B(0, 255, 0));

    // Without href the tag adds no flag and no colour, so the run looks like plain text.
    RichElementText* noTarget = onlyRun("<a>go</a>");
    ASSERT_NE(noTarget, nullptr);
    EXPECT_EQ(noTarget->getFlags(), 0u);
    EXPECT_EQ(noTarget->getColor(), kWhite);
}

TEST_F(RichTextMarkup, ImagesAndLineBreaksBecomeElements)
{
    // The image inside the link takes the link's colour and URL, and the br becomes a newline
    // element in the same colour. The image with no src adds no element. The type of 1 selects a
    // sprite-frame texture, and a negative or missing dimension is stored as -1.
    RichText* richText = RichText::createWithXML(
        "<a href=\"u\"><img src=\"dot.png\" width=\"10\"/><br/></a><img width=\"5\"/><img src=\"f\" type=\"1\" "
        "height=\"7\" width=\"-3\"/>");
    ASSERT_NE(richText, nullptr);
    const auto& elements = richText->getElements();
    // Four tags give three elements because the image with no src is dropped.
    ASSERT_EQ(elements.size(), 3u);

    ASSERT_TRUE(elements[0]->hasType(RichElement::Type::IMAGE));
    auto* image = static_cast<RichElementImage*>(elements[0]);
    EXPECT_EQ(image->getFilePath(), "dot.png");
    EXPECT_EQ(image->getWidth(), 10);
    EXPECT_EQ(image->getHeight(), -1);
    EXPECT_EQ(image->getColor(), Color3B(0, 0, 255));
    EXPECT_EQ(image->getUrl(), "u");
    EXPECT_EQ(image->getTextureType(), engine::ui::Widget::TextureResType::LOCAL);

    ASSERT_TRUE(elements[1]->hasType(RichElement::Type::NEWLINE));
    EXPECT_EQ(elements[1]->getColor(), Color3B(0, 0, 255));

    ASSERT_TRUE(elements[2]->hasType(RichElement::Type::IMAGE));
    auto* frame = static_cast<RichElementImage*>(elements[2]);
    EXPECT_EQ(frame->getTextureType(), engine::ui::Widget::TextureResType::PLIST);
    EXPECT_EQ(frame->getHeight(), 7);
    EXPECT_EQ(frame->getWidth(), -1);
    EXPECT_EQ(frame->getUrl(), "");
    EXPECT_EQ(frame->getColor(), kWhite);
}

// Empty markup parses to no elements. An unclosed tag and a bare '<' both fail, and the factory
// returns null.
TEST_F(RichTextMarkup, EmptyAndMalformedMarkup)
{
    RichText* empty = RichText::createWithXML("");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getElements().empty());

    EXPECT_EQ(RichText::createWithXML("<b>open"), nullptr);
    EXPECT_EQ(RichText::createWithXML("a < b"), nullptr);
}

TEST_F(RichTextMarkup, TheTagTableIsSharedAndTheBuiltInsComeBack)
{
    // The test expects this replacement for font to have no effect: the run below keeps size 20
    // and gets no bold flag.
    RichText::registerTag("font", true, [](const ValueMap&) {
        return std::pair<ValueMap, RichElement*>(ValueMap{{RichText::KEY_TEXT_BOLD, Value(true)}}, nullptr);
    });
    RichText::registerTag("em", true, [](const ValueMap&) {
        return std::pair<ValueMap, RichElement*>(ValueMap{{RichText::KEY_TEXT_ITALIC, Value(true)}}, nullptr);
    });
    // A non-style tag whose map is not empty still opens an entry, which nothing closes.
    RichText::registerTag("mark", false, [](const ValueMap&) {
        return std::pair<ValueMap, RichElement*>(ValueMap{{RichText::KEY_FONT_BIG, Value(true)}}, nullptr);
    });

    // The entry the mark tag leaves open makes y big, so its size is 12 + 3 = 15.
    RichText* richText = RichText::createWithXML("<font size=\"20\"><em>x</em></font><mark/>y");
    ASSERT_NE(richText, nullptr);
    const std::vector<RichElementText*> runs = runsOf(richText);
    ASSERT_EQ(runs.size(), 2u);
    // The built-in font tag is back; the caller's other tags stay.
    EXPECT_FLOAT_EQ(runs[0]->getFontSize(), 20.0f);
    // Only the registered em handler sets a flag; the font registration added no bold.
    EXPECT_EQ(runs[0]->getFlags(), RichElementText::ITALICS_FLAG);
    EXPECT_FLOAT_EQ(runs[1]->getFontSize(), 15.0f);

    // The tag table is shared, so the tags registered here are removed before other tests run.
    RichText::unregisterTag("em");
    RichText::unregisterTag("mark");
    // Once unregistered, em is ignored like any unknown tag, and the run has no flags.
    RichElementText* plain = onlyRun("<em>x</em>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getFlags(), 0u);
}

} // namespace
