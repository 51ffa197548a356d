// The rich text: its defaults, colour texts, wrapped and natural-size layout (lines, splitting by word and by
// character, alignment), and links. Expected positions come from labels measured here in the same font.
#include "UiExpect.h"
#include "WidgetStage.h"
#include "support/SourceTree.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/RichText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Value;
using engine::ValueMap;
using engine::Vec2;
using engine::ui::RichElementCustomNode;
using engine::ui::RichElementImage;
using engine::ui::RichElementNewLine;
using engine::ui::RichElementText;
using engine::ui::RichText;

constexpr float kFontSize = 16.0f;

std::string robotoRegular()
{
    char path[4096];
    // readlink does not end the path with a NUL, so the folder is built from the returned length.
    // If readlink fails, the length is -1 and the folder is empty; find_last_of then returns npos,
    // and the result becomes a path rooted at "/resources/...".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Regular.ttf";
}

// The size of the text as a label of the run's font draws it.
Size measured(const std::string& text)
{
    // Each call makes a fresh label in the same file and size that run() gives its elements. That
    // is why the expected positions match the rich text's own labels.
    return Label::createWithTTF(text, robotoRegular(), kFontSize)->getContentSize();
}

RichElementText* run(const std::string& text, uint32_t flags = 0, const std::string& url = "")
{
    // Every run here is white, fully opaque, tag 0, and uses the shared font and size. Only the
    // flags and the link target vary between tests.
    return RichElementText::create(0, Color3B(255, 255, 255), 255, text, robotoRegular(), kFontSize, flags, url);
}

// A rich text that wraps its lines to the width.
RichText* wrapped(float width)
{
    RichText* richText = RichText::create();
    // With content adapting turned off, the width set next is kept as the wrap width. The height
    // given as 0 is replaced by the layout: the tests read back the stacked line heights.
    richText->ignoreContentAdaptWithSize(false);
    richText->setContentSize(Size(width, 0.0f));
    return richText;
}

// The rendered nodes, in the order they were placed.
std::vector<Node*> nodesOf(RichText* richText)
{
    // Lays out before reading the protected children, so the list reflects the current elements
    // rather than an earlier layout.
    richText->formatText();
    const auto& children = richText->getProtectedChildren();
    return std::vector<Node*>(children.begin(), children.end());
}

std::string textOf(Node* node)
{
    auto* label = dynamic_cast<Label*>(node);
    // A node that is not a label yields a marker string instead of an empty one. An empty line and
    // a non-label node can then never compare equal.
    return label != nullptr ? label->getString() : "(not a label)";
}

class RichTexts : public uitest::WidgetStage
{
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // Makes image files such as CloseNormal.png findable by name for the image-element test.
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
    }

    // The font caches outlive directors: they are emptied once no label uses them.
    void TearDown() override
    {
        // Removing the scene's children and clearing the pool releases the last labels before the
        // font atlas cache is purged below.
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        WidgetStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
    }
};

TEST_F(RichTexts, ConstructorDefaultsAndTheirAccessors)
{
    RichText* richText = RichText::create();
    const ValueMap& defaults = richText->getDefaults();
    // The eleven keys checked below make up the whole map.
    EXPECT_EQ(defaults.size(), 11u);
    EXPECT_FLOAT_EQ(defaults.at("KEY_VERTICAL_SPACE").asFloat(), 0.0f);
    EXPECT_EQ(defaults.at("KEY_WRAP_MODE").asInt(), 0);
    EXPECT_EQ(defaults.at("KEY_HORIZONTAL_ALIGNMENT").asInt(), 0);
    EXPECT_EQ(defaults.at("KEY_FONT_COLOR_STRING").asString(), "#ffffff");
    EXPECT_FLOAT_EQ(defaults.at("KEY_FONT_SIZE").asFloat(), 12.0f);
    EXPECT_EQ(defaults.at("KEY_FONT_FACE").asString(), "Verdana");
    EXPECT_EQ(defaults.at("KEY_ANCHOR_FONT_COLOR_STRING").asString(), "#0000FF");
    EXPECT_FALSE(defaults.at("KEY_ANCHOR_TEXT_BOLD").asBool());
    EXPECT_FALSE(defaults.at("KEY_ANCHOR_TEXT_ITALIC").asBool());
    EXPECT_EQ(defaults.at("KEY_ANCHOR_TEXT_LINE").asString(), "VALUE_TEXT_LINE_NONE");
    EXPECT_EQ(defaults.at("KEY_ANCHOR_TEXT_STYLE").asString(), "VALUE_TEXT_STYLE_NONE");
    EXPECT_EQ(richText->getDescription(), "RichText");
    // The stored string is "#0000FF" in upper case, yet it reads back as pure blue, so parsing
    // ignores letter case.
    EXPECT_EQ(richText->getAnchorFontColor3B(), Color3B(0, 0, 255));

    // The link-effect readers have defaults of their own and store nothing.
    EXPECT_EQ(richText->getAnchorTextOutlineColor3B(), Color3B(0, 0, 0));
    EXPECT_EQ(richText->getAnchorTextOutlineSize(), -1);
    EXPECT_SIZE(Size(2.0f, -2.0f), richText->getAnchorTextShadowOffset());
    EXPECT_EQ(richText->getAnchorTextShadowBlurRadius(), 0);
    // The three colour readers agree: black without their key.
    EXPECT_EQ(richText->getAnchorTextShadowColor3B(), Color3B(0, 0, 0));
    EXPECT_EQ(richText->getAnchorTextGlowColor3B(), Color3B(0, 0, 0));
    // Still eleven after all the readers above ran, which shows that reading a default does not
    // insert it.
    EXPECT_EQ(richText->getDefaults().size(), 11u);

    // Switching one effect off leaves another one on, but stores its values.
    richText->setAnchorTextShadow(true, Color3B(1, 2, 3), Size(4.0f, 5.0f), 6);
    // The outline is switched off, but its colour and size are still written. The colour comes
    // back as lower-case "#abcdef", and the size reads as 3 rather than the earlier -1.
    richText->setAnchorTextOutline(false, Color3B(0xab, 0xcd, 0xef), 3);
    EXPECT_TRUE(richText->isAnchorTextShadow());
    EXPECT_FALSE(richText->isAnchorTextOutline());
    EXPECT_EQ(richText->getDefaults().at("KEY_ANCHOR_TEXT_OUTLINE_COLOR").asString(), "#abcdef");
    EXPECT_EQ(richText->getAnchorTextOutlineSize(), 3);
    EXPECT_EQ(richText->getAnchorTextShadowColor3B(), Color3B(1, 2, 3));
    EXPECT_SIZE(Size(4.0f, 5.0f), richText->getAnchorTextShadowOffset());
    // Only the on/off flag is passed; the shadow values stored just above are not checked again
    // after this.
    richText->setAnchorTextShadow(false);
    EXPECT_FALSE(richText->isAnchorTextShadow());
    richText->setAnchorTextUnderline(true);
    richText->setAnchorTextDel(false);
    EXPECT_TRUE(richText->isAnchorTextUnderline());
    // Underline and strike-through act as one setting: enabling strike-through clears underline.
    richText->setAnchorTextDel(true);
    EXPECT_TRUE(richText->isAnchorTextDel());
    EXPECT_FALSE(richText->isAnchorTextUnderline());

    // Known keys are converted to their own kinds; others are ignored.
    richText->setDefaults({{"KEY_FONT_SIZE", Value("20")},
                           {"KEY_WRAP_MODE", Value(1.7f)},
                           {"KEY_ANCHOR_TEXT_BOLD", Value(1)},
                           {"KEY_SOMETHING_ELSE", Value(1)}});
    // The string "20" became the float 20. The float 1.7 was truncated to the int 1, and the int 1
    // became true for the bold flag. The unknown key was dropped rather than stored.
    EXPECT_FLOAT_EQ(richText->getFontSize(), 20.0f);
    EXPECT_EQ(richText->getWrapMode(), 1);
    EXPECT_TRUE(richText->isAnchorTextBold());
    EXPECT_EQ(richText->getDefaults().count("KEY_SOMETHING_ELSE"), 0u);
}

TEST_F(RichTexts, ColourTextsByLength)
{
    struct Case
    {
        const char* text;
        Color3B expected;
    };
    // Each case is chosen by the length of the text. Seven characters read as rrggbb, and nine
    // read the same while ignoring the alpha pair. Four characters read as rgb with each digit
    // doubled, so 8 gives 0x88 = 136. The leading character is not checked, as the "x" case shows.
    // A channel that is not hex reads as 0. Any other length, including empty, gives white.
    const Case cases[] = {
        {"#ff8000", Color3B(255, 128, 0)},   {"#FF800040", Color3B(255, 128, 0)},  {"#f80", Color3B(255, 136, 0)},
        {"xA0b0C0", Color3B(160, 176, 192)}, {"#zz8000", Color3B(0, 128, 0)},      {"#ff80", Color3B(255, 255, 255)},
        {"", Color3B(255, 255, 255)},        {"#ff80000", Color3B(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RichText::parseColor3B(c.text), c.expected);
    }
    EXPECT_EQ(RichText::colorString(Color3B(255, 128, 0)), "#ff8000");
    // The four-channel form appends alpha as two lower-case hex digits: 10 becomes "0a".
    EXPECT_EQ(RichText::colorString(Color4B(255, 128, 0, 10)), "#ff80000a");
}

TEST_F(RichTexts, EmptyTextIsOneLineOfTheDefaultFontSize)
{
    RichText* richText = wrapped(200.0f);
    // No elements means no nodes. The height is still one line at the default font size of 12, not
    // zero.
    EXPECT_TRUE(nodesOf(richText).empty());
    EXPECT_SIZE(Size(200.0f, 12.0f), richText->getContentSize());

    // The font size alone asks for no new layout; a change that does shows it.
    richText->setFontSize(20.0f);
    // Setting only the font size does not mark the layout dirty, so the height stays at 12 even
    // after formatText.
    richText->formatText();
    EXPECT_SIZE(Size(200.0f, 12.0f), richText->getContentSize());
    // Changing the wrap mode forces a new layout, which picks up the font size 20 set earlier.
    richText->setWrapMode(RichText::WRAP_PER_CHAR);
    richText->formatText();
    EXPECT_SIZE(Size(200.0f, 20.0f), richText->getContentSize());

    RichText* natural = RichText::create();
    natural->formatText();
    // In natural-size mode an empty rich text has no extent at all, unlike the wrapped one above.
    EXPECT_SIZE(Size(0.0f, 0.0f), natural->getContentSize());
}

TEST_F(RichTexts, LineFeedsBreakLines)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<std::string> lines; // empty texts stand for lines without nodes
        float emptyHeight;              // a line the run started is as tall as its font; the first line is not
    };
    // A final line feed starts no extra line. A lone line feed gives one empty line at the default
    // size 12 rather than the run's 16.
    const Case cases[] = {
        {"two line feeds", "ab\n\ncd", {"ab", "", "cd"}, kFontSize},
        {"one line feed", "ab\ncd", {"ab", "cd"}, kFontSize},
        {"a final line feed adds none", "ab\n", {"ab"}, kFontSize},
        {"a line feed alone", "\n", {""}, 12.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichText* richText = wrapped(300.0f);
        richText->addElement(run(c.text));
        const std::vector<Node*> nodes = nodesOf(richText);

        // Lines are stacked from the top. tops[i] is the distance from the top edge to line i, and
        // height ends as the total.
        float height = 0.0f;
        std::vector<float> tops;
        for (const std::string& line : c.lines) {
            tops.push_back(height);
            height += line.empty() ? c.emptyHeight : measured(line).height;
        }
        EXPECT_SIZE(Size(300.0f, height), richText->getContentSize());
        size_t node = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // Empty lines produce no node, but their height was already counted in tops and
            // height.
            if (c.lines[i].empty()) {
                continue;
            }
            ASSERT_LT(node, nodes.size());
            EXPECT_EQ(textOf(nodes[node]), c.lines[i]);
            // Positions count from the bottom edge. For "ab\ncd" the total is h(ab)+h(cd): ab sits
            // at y = h(cd) and cd at y = 0.
            EXPECT_VEC2(Vec2(0.0f, height - tops[i] - measured(c.lines[i]).height), nodes[node]->getPosition());
            ++node;
        }
        EXPECT_EQ(node, nodes.size());
    }
}

TEST_F(RichTexts, WordsWrapAtTheirEndsAndLongWordsOverflowAnEmptyLine)
{
    const float wordWidth = measured("Oscilloscope").width;
    // Ten units narrower than the word, so the word can never fit on a line.
    const float width = wordWidth - 10.0f;

    // Alone on its line the word overflows it, and the rest of the line stays free for what follows.
    RichText* overflow = wrapped(width);
    overflow->addElement(run("Oscilloscope"));
    overflow->addElement(run("A"));
    std::vector<Node*> nodes = nodesOf(overflow);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(textOf(nodes[0]), "Oscilloscope");
    // The overflowing word does not push "A" to a new line. "A" follows at x = wordWidth on the
    // same baseline row.
    EXPECT_FLOAT_EQ(nodes[1]->getPositionX(), wordWidth);
    EXPECT_FLOAT_EQ(nodes[1]->getPositionY(), nodes[0]->getPositionY());

    // On a line that holds something, it moves to the next line.
    RichText* moved = wrapped(width);
    moved->addElement(run("A"));
    moved->addElement(run("Oscilloscope"));
    nodes = nodesOf(moved);
    ASSERT_EQ(nodes.size(), 2u);
    // With "A" already on the first line, the long word goes to the bottom line at the origin. The
    // first line sits above it by the word line's height.
    EXPECT_VEC2(Vec2(0.0f, 0.0f), nodes[1]->getPosition());
    EXPECT_FLOAT_EQ(nodes[0]->getPositionY(), measured("Oscilloscope").height);

    // A run of words breaks after the last whole word that fits with its space.
    RichText* words = wrapped(measured("one two ").width + 1.0f);
    words->addElement(run("one two three"));
    nodes = nodesOf(words);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(textOf(nodes[0]), "one two ");
    EXPECT_EQ(textOf(nodes[1]), "three");
    EXPECT_VEC2(Vec2(0.0f, measured("three").height), nodes[0]->getPosition());
    EXPECT_VEC2(Vec2(0.0f, 0.0f), nodes[1]->getPosition());

    // Text without ASCII letters and digits may break after any character.
    RichText* symbols = wrapped(measured("+-*").width + 0.5f);
    symbols->addElement(run("+-*/+-"));
    nodes = nodesOf(symbols);
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_EQ(textOf(nodes[0]), "+-*");
}

TEST_F(RichTexts, CharactersWrapAnywhereAndAWideOneStandsAlone)
{
    // Fits exactly three "a"s, so seven characters give lines of 3, 3 and 1.
    RichText* richText = wrapped(measured("aaa").width + 0.5f);
    richText->setWrapMode(RichText::WRAP_PER_CHAR);
    richText->addElement(run("aaaaaaa"));
    std::vector<Node*> nodes = nodesOf(richText);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(textOf(nodes[0]), "aaa");
    EXPECT_EQ(textOf(nodes[1]), "aaa");
    EXPECT_EQ(textOf(nodes[2]), "a");

    // Each character wider than the whole line gets a line of its own; none is lost.
    RichText* narrow = wrapped(3.0f);
    narrow->setWrapMode(RichText::WRAP_PER_CHAR);
    narrow->addElement(run("MWM"));
    nodes = nodesOf(narrow);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(textOf(nodes[0]) + textOf(nodes[1]) + textOf(nodes[2]), "MWM");
    // The width stays at the 3 set, even though each letter overflows it. The height is the sum of
    // the three single-letter lines.
    EXPECT_SIZE(Size(3.0f, measured("M").height * 2.0f + measured("W").height), narrow->getContentSize());
}

TEST_F(RichTexts, AlignmentTrimsTrailingSpacesOfTheLastLabel)
{
    const float width = measured("one two ").width + 1.0f;
    struct Case
    {
        const char* name;
        int alignment;
        float firstX;
        float secondX;
        const char* firstText;
    };
    // Centre and right offsets use the width without the trailing space: centre x = (width -
    // trimmed) / 2.
    const float trimmed = measured("one two").width;
    const float three = measured("three").width;
    const Case cases[] = {
        {"left keeps the space", 0, 0.0f, 0.0f, "one two "},
        {"centre", 1, (width - trimmed) * 0.5f, (width - three) * 0.5f, "one two"},
        {"right", 2, width - trimmed, width - three, "one two"},
        {"an unknown value stays left, trimmed", 7, 0.0f, 0.0f, "one two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichText* richText = wrapped(width);
        // Only alignment 0 keeps the trailing space. Values 1, 2 and the out-of-range 7 all trim
        // it, and 7 then places the label as left does.
        richText->setHorizontalAlignment(c.alignment);
        richText->addElement(run("one two three"));
        const std::vector<Node*> nodes = nodesOf(richText);
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(textOf(nodes[0]), c.firstText);
        EXPECT_NEAR(nodes[0]->getPositionX(), c.firstX, 1e-3);
        EXPECT_NEAR(nodes[1]->getPositionX(), c.secondX, 1e-3);
    }
}

TEST_F(RichTexts, NaturalSizeIsTheSumOfAllNodeWidths)
{
    RichText* richText = RichText::create();
    auto* box = Node::create();
    box->setContentSize(Size(30.0f, 40.0f));
    richText->addElement(run("ab"));
    // The line feed element makes no node, so the three nodes are ab, cd and box.
    richText->addElement(RichElementNewLine::create(0, Color3B(255, 255, 255), 255));
    richText->addElement(run("cd"));
    richText->addElement(RichElementCustomNode::create(0, Color3B(10, 20, 30), 128, box));
    const std::vector<Node*> nodes = nodesOf(richText);
    ASSERT_EQ(nodes.size(), 3u);

    const Size ab = measured("ab");
    const Size cd = measured("cd");
    // The width sums every node across both lines instead of taking the wider line. The second
    // line's height is the taller of cd and the 40-unit box.
    EXPECT_SIZE(Size(ab.width + cd.width + 30.0f, ab.height + std::max(cd.height, 40.0f)), richText->getContentSize());
    EXPECT_VEC2(Vec2(0.0f, 0.0f), nodes[0]->getPosition());
    // In natural size the first line is at y = 0 and later lines go below it into negative y.
    EXPECT_VEC2(Vec2(0.0f, -ab.height), nodes[1]->getPosition());
    EXPECT_VEC2(Vec2(cd.width, -ab.height), nodes[2]->getPosition());
    EXPECT_EQ(nodes[2], box);
    // The custom node takes the element's colour and opacity.
    EXPECT_EQ(box->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(box->getOpacity(), 128);
}

TEST_F(RichTexts, NodesAndImagesWiderThanTheRestStartALine)
{
    const float width = 100.0f;
    RichText* richText = wrapped(width);
    auto* wide = Node::create();
    wide->setContentSize(Size(130.0f, 20.0f));
    auto* small = Node::create();
    small->setContentSize(Size(20.0f, 10.0f));
    // The "go" argument gives the image a target, so its sprite gets the listener component
    // checked below.
    RichElementImage* image = RichElementImage::create(0, Color3B(255, 255, 255), 255, "CloseNormal.png", "go");
    image->setWidth(40);
    richText->addElement(run("A"));
    richText->addElement(RichElementCustomNode::create(0, Color3B(255, 255, 255), 255, wide));
    richText->addElement(RichElementCustomNode::create(0, Color3B(255, 255, 255), 255, small));
    richText->addElement(image);
    // An image file that cannot be found adds no node, which is why only four nodes appear.
    richText->addElement(RichElementImage::create(0, Color3B(255, 255, 255), 255, "no-such-image.png"));
    const std::vector<Node*> nodes = nodesOf(richText);
    ASSERT_EQ(nodes.size(), 4u);

    // "A" | the wide node, overflowing | the small node | the image, 40 wide at scale 1.
    auto* sprite = dynamic_cast<engine::Sprite*>(nodes[3]);
    ASSERT_NE(sprite, nullptr);
    const float imageHeight = engine::Sprite::create("CloseNormal.png")->getContentSize().height;
    // Width 40 is reached by resizing the content, not by scaling: scale x stays at 1.
    EXPECT_SIZE(Size(40.0f, imageHeight), sprite->getContentSize());
    EXPECT_FLOAT_EQ(sprite->getScaleX(), 1.0f);
    EXPECT_NE(sprite->getComponent("engine_ui_UIRichText_ListenerComponent"), nullptr);
    EXPECT_EQ(nodes[1], wide);
    EXPECT_EQ(nodes[2], small);
    const float lineA = measured("A").height;
    // Three lines: "A" alone, because the 130-wide node does not fit beside it; the wide node
    // alone, overflowing the 100 width; then the small node and the image side by side, as tall as
    // the taller of them.
    EXPECT_SIZE(Size(width, lineA + 20.0f + std::max(10.0f, imageHeight)), richText->getContentSize());
    EXPECT_VEC2(Vec2(0.0f, 20.0f + std::max(10.0f, imageHeight)), nodes[0]->getPosition());
    EXPECT_VEC2(Vec2(0.0f, std::max(10.0f, imageHeight)), nodes[1]->getPosition());
    EXPECT_VEC2(Vec2(0.0f, 0.0f), nodes[2]->getPosition());
    // The image follows the 20-wide small node on the bottom line.
    EXPECT_VEC2(Vec2(20.0f, 0.0f), nodes[3]->getPosition());
}

TEST_F(RichTexts, LayoutRunsOncePerChange)
{
    RichText* richText = wrapped(200.0f);
    RichElementText* first = run("first");
    richText->addElement(first);
    const std::vector<Node*> laidOut = nodesOf(richText);
    ASSERT_EQ(laidOut.size(), 1u);
    // A second formatText with no change returns the very same nodes, so no new layout ran.
    EXPECT_EQ(nodesOf(richText), laidOut);

    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> texts;
    };
    RichElementText* unlisted = run("never added");
    // The cases run in order on one rich text, and each expects the texts left by the case before
    // it.
    const Case cases[] = {
        {"inserting", [&] { richText->insertElement(run("zero "), 0); }, {"zero ", "first"}},
        {"removing an unlisted element", [&] { richText->removeElement(unlisted); }, {"zero ", "first"}},
        {"removing by index", [&] { richText->removeElement(0); }, {"first"}},
        {"removing an element", [&] { richText->removeElement(first); }, {}},
        {"the natural-size setting", [&] { richText->ignoreContentAdaptWithSize(true); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        richText->formatText();
        // Held, so that new labels cannot take the old ones' addresses.
        const engine::Vector<Node*> before = richText->getProtectedChildren();
        // Every change must show new nodes afterwards, including removing an element that was
        // never added and switching to natural size with nothing left.
        c.change();
        const std::vector<Node*> after = nodesOf(richText);
        std::vector<std::string> texts;
        for (Node* node : after) {
            texts.push_back(textOf(node));
        }
        EXPECT_EQ(texts, c.texts);
        // Every layout makes new labels.
        for (Node* node : after) {
            EXPECT_FALSE(before.contains(node));
        }
    }
    // After the last case no elements remain, and natural size with nothing to lay out gives 0 by
    // 0.
    EXPECT_SIZE(Size(0.0f, 0.0f), richText->getContentSize());
}

TEST_F(RichTexts, ALinkedRunOpensItsTargetWhenATouchEndsOnIt)
{
    std::vector<std::string> opened;
    RichText* richText = wrapped(400.0f);
    richText->setOpenUrlHandler([&opened](const std::string& url) { opened.push_back(url); });
    richText->addElement(run("plain "));
    // Only a run with both the link flag and a target becomes clickable.
    richText->addElement(run("linked", RichElementText::URL_FLAG, "https://example.org/k1"));
    // A target without the link flag gets no listener, so a touch over it opens nothing.
    richText->addElement(run(" unlinked target", 0, "https://example.org/never"));
    richText->setAnchorPoint(Vec2::ZERO);
    richText->setPosition(Vec2(100.0f, 200.0f));
    scene->addChild(richText);
    const std::vector<Node*> nodes = nodesOf(richText);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->getComponent("engine_ui_UIRichText_ListenerComponent"), nullptr);
    ASSERT_NE(nodes[1]->getComponent("engine_ui_UIRichText_ListenerComponent"), nullptr);
    EXPECT_EQ(nodes[2]->getComponent("engine_ui_UIRichText_ListenerComponent"), nullptr);

    // The anchor is at zero and the rich text sits at (100, 200), so a node's world x is 100 plus
    // its own x.
    const float linkX = 100.0f + nodes[1]->getPositionX();
    const Size link = nodes[1]->getContentSize();
    // Touches are ended over the middle of the link, over "plain ", and 5 units past the link's
    // right end. Only the first opens its target.
    release(Vec2(linkX + link.width / 2.0f, 200.0f + link.height / 2.0f));
    release(Vec2(100.0f + 2.0f, 200.0f + link.height / 2.0f));
    release(Vec2(linkX + link.width + 5.0f, 200.0f + link.height / 2.0f));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/k1"});

    // Without a handler the application would open it; with no application nothing happens.
    richText->setOpenUrlHandler(nullptr);
    richText->openUrl("https://example.org/k1");
}

// A link whose handler takes the whole rich text away, its own label with it, while a touch with two fingers on the
// link is being handed out: the rest of the touch still finds what it reads.
TEST_F(RichTexts, ALinkHandlerThatTakesTheTextAwayFinishesTheTouch)
{
    std::vector<std::string> opened;
    RichText* richText = wrapped(400.0f);
    bool takenAway = false;
    richText->setOpenUrlHandler([richText, &takenAway, &opened](const std::string& url) {
        if (!takenAway) {
            takenAway = true;
            richText->removeFromParent();
        }
        opened.push_back(url);
    });
    richText->addElement(
        run("linked", RichElementText::URL_FLAG, "https://example.org/a-link-long-enough-to-own-memory"));
    richText->setAnchorPoint(Vec2::ZERO);
    richText->setPosition(Vec2(100.0f, 200.0f));
    scene->addChild(richText);
    const std::vector<Node*> nodes = nodesOf(richText);
    ASSERT_EQ(nodes.size(), 1u);
    // Held by the scene alone: taken away, it goes at once.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();

    const Size link = nodes[0]->getContentSize();
    const float x = 100.0f + nodes[0]->getPositionX() + link.width / 2.0f;
    // The touch y is given as 640 minus the node-space y, unlike the node-space coordinates used
    // above.
    const float y = 640.0f - (200.0f + link.height / 2.0f);
    engine::Touch first;
    engine::Touch second;
    first.setTouchInfo(0, x, y);
    // The second finger is one unit to the right, still over the link. Both touches are handed out
    // in a single ENDED event.
    second.setTouchInfo(1, x + 1.0f, y);
    engine::EventTouch event;
    event.setEventCode(engine::EventTouch::EventCode::ENDED);
    event.setTouches({&first, &second});
    director->getEventDispatcher()->dispatchEvent(&event);
    // The handler removes the rich text only on its first call, and the first target recorded must
    // be whole.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front(), "https://example.org/a-link-long-enough-to-own-memory");
}

// Every label of a linked run opens its target, in TrueType and system fonts, at the natural size and on each line
// the run is wrapped onto; the labels of an unlinked run do not.
TEST_F(RichTexts, EveryLabelOfALinkedRunOpensItsTarget)
{
    for (const std::string& face : {robotoRegular(), std::string("Verdana")}) {
        for (const float width : {0.0f, 60.0f}) {
            for (const bool linked : {true, false}) {
                // Two faces, two widths and linked or not give eight layouts of the same text.
                SCOPED_TRACE(face + (width == 0.0f ? ", natural size" : ", wrapped") + (linked ? ", linked" : ""));
                RichText* richText = width == 0.0f ? RichText::create() : wrapped(width);
                richText->addElement(RichElementText::create(0, Color3B(255, 255, 255), 255, "a linked run over lines",
                                                             face, kFontSize, linked ? RichElementText::URL_FLAG : 0u,
                                                             "https://example.org/k1"));
                const std::vector<Node*> nodes = nodesOf(richText);
                // At natural size the run stays one label. At width 60 it must wrap onto three or
                // more lines, so the check covers each piece.
                if (width == 0.0f) {
                    ASSERT_EQ(nodes.size(), 1u);
                } else {
                    ASSERT_GE(nodes.size(), 3u);
                }
                for (Node* node : nodes) {
                    // A label gets the listener component exactly when its run carries the link
                    // flag.
                    EXPECT_EQ(node->getComponent("engine_ui_UIRichText_ListenerComponent") != nullptr, linked)
                        << textOf(node);
                }
            }
        }
    }
}

} // namespace
