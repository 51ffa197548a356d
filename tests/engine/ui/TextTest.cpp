// The text widget: font kind chosen by file existence, the widget size following the label, press zoom, effects
// and clones.
#include "UiExpect.h"
#include "WidgetStage.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using engine::Color4B;
using engine::Label;
using engine::LabelEffect;
using engine::Size;
using engine::Vec2;
using engine::ui::Text;

std::string robotoBold()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

Label* labelOf(Text* text)
{
    return static_cast<Label*>(text->getVirtualRenderer());
}

// A text widget whose label can be given an outline size no public operation sets.
class OutlineText : public Text
{
public:
    static OutlineText* make()
    {
        auto* text = new OutlineText();
        text->init();
        text->autorelease();
        return text;
    }
    void setLabelOutlineSize(float size) { static_cast<OutlineLabel*>(_labelRenderer)->setOutlineSize(size); }

protected:
    class OutlineLabel : public Label
    {
    public:
        void setOutlineSize(float size) { _outlineSize = size; }
    };
    void initRenderer() override
    {
        auto* label = new OutlineLabel();
        label->autorelease();
        _labelRenderer = label;
        addProtectedChild(_labelRenderer, -1, -1);
    }
};

// The font caches outlive directors: they are emptied after each test, as an application does at exit.
// The font caches outlive directors: they are emptied after each test once no label uses them.
class TextWidget : public uitest::WidgetStage
{
protected:
    void TearDown() override
    {
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        WidgetStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
    }
};

TEST_F(TextWidget, StartsAsASystemFontLabelThatSizesTheWidget)
{
    Text* text = Text::create();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("Label", text->getDescription());
    EXPECT_EQ("Thonburi", text->getFontName());
    EXPECT_FLOAT_EQ(10.0f, text->getFontSize());
    EXPECT_EQ(Text::Type::SYSTEM, text->getType());
    EXPECT_TRUE(text->isIgnoreContentAdaptWithSize());
    ASSERT_NE(nullptr, labelOf(text));
    EXPECT_EQ(-1, labelOf(text)->getLocalZOrder());
    EXPECT_EQ(-1, labelOf(text)->getTag());

    Text* hello = Text::create("Hello", robotoBold(), 20.0f);
    ASSERT_NE(nullptr, hello);
    EXPECT_EQ("Hello", hello->getString());
    EXPECT_EQ(5, hello->getStringLength());
    EXPECT_EQ(Text::Type::TTF, hello->getType());
    const Size labelSize = labelOf(hello)->getContentSize();
    EXPECT_GT(labelSize.width, 0.0f);
    EXPECT_SIZE(labelSize, hello->getContentSize());

    // The same text again touches neither the label nor the widget.
    hello->setContentSize(Size(1.0f, 1.0f));
    hello->setString("Hello");
    EXPECT_SIZE(labelSize, hello->getContentSize());
    hello->setString("Hello, world");
    EXPECT_GT(hello->getContentSize().width, labelSize.width);
}

TEST_F(TextWidget, FontNameChoosesBetweenFileAndPlatformFont)
{
    Text* text = Text::create("Volts", "Thonburi", 18.0f);
    ASSERT_NE(nullptr, text);
    Label* label = labelOf(text);
    EXPECT_EQ(Text::Type::SYSTEM, text->getType());
    EXPECT_EQ("Thonburi", label->getSystemFontName());
    EXPECT_FLOAT_EQ(18.0f, label->getSystemFontSize());

    // A file switches to TrueType at the stored size.
    text->setFontName(robotoBold());
    EXPECT_EQ(Text::Type::TTF, text->getType());
    EXPECT_EQ(robotoBold(), text->getFontName());
    EXPECT_EQ(robotoBold(), label->getTTFConfig().fontFilePath);
    EXPECT_FLOAT_EQ(18.0f, label->getTTFConfig().fontSize);
    text->setFontSize(24.0f);
    EXPECT_FLOAT_EQ(24.0f, label->getTTFConfig().fontSize);
    EXPECT_FLOAT_EQ(24.0f, text->getFontSize());

    // A name that is no file goes back to a platform font.
    text->setFontName("Verdana");
    EXPECT_EQ(Text::Type::SYSTEM, text->getType());
    EXPECT_EQ("Verdana", label->getSystemFontName());
    EXPECT_EQ(Label::LabelType::STRING_TEXTURE, label->getLabelType());
    text->setFontSize(12.0f);
    EXPECT_FLOAT_EQ(12.0f, label->getSystemFontSize());

    // A missing file is a platform font name, not an error.
    text->setFontName("/nonexistent/font.ttf");
    EXPECT_EQ(Text::Type::SYSTEM, text->getType());
}

TEST_F(TextWidget, PressZoomEnlargesTheLabelWhilePressed)
{
    Text* text = Text::create("Tap", robotoBold(), 20.0f);
    text->setTouchEnabled(true);
    text->setPosition(Vec2(200.0f, 200.0f));
    scene->addChild(text);
    text->visit(); // fits the label, as before each draw
    Label* label = labelOf(text);

    struct Case
    {
        const char* name;
        bool zoom;
        float pressed;
    };
    const Case cases[] = {{"press zoom on", true, 1.5f}, {"press zoom off", false, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text->setTouchScaleChangeEnabled(c.zoom);
        EXPECT_EQ(c.zoom, text->isTouchScaleChangeEnabled());
        press(Vec2(200.0f, 200.0f));
        EXPECT_FLOAT_EQ(c.pressed, label->getScaleX());
        EXPECT_FLOAT_EQ(c.pressed, label->getScaleY());
        release(Vec2(200.0f, 200.0f));
        EXPECT_FLOAT_EQ(1.0f, label->getScaleX());
        EXPECT_FLOAT_EQ(1.0f, label->getScaleY());
    }
}

TEST_F(TextWidget, CustomSizeScalesTheLabelIntoTheBox)
{
    Text* text = Text::create("Box", robotoBold(), 20.0f);
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(200.0f, 50.0f));
    scene->addChild(text);
    text->visit(); // fits the label, as before each draw
    Label* label = labelOf(text);
    EXPECT_SIZE(Size(200.0f, 50.0f), label->getDimensions());
    EXPECT_VEC2(Vec2(100.0f, 25.0f), label->getPosition());
    const Size labelSize = label->getContentSize();
    EXPECT_FLOAT_EQ(200.0f / labelSize.width, label->getScaleX());
    EXPECT_FLOAT_EQ(50.0f / labelSize.height, label->getScaleY());

    // The natural size of the text ignores the box and leaves it in place.
    const Size natural = text->getAutoRenderSize();
    EXPECT_LT(natural.width, 200.0f);
    EXPECT_SIZE(Size(200.0f, 50.0f), label->getDimensions());

    // A text area is a box the widget keeps.
    text->setTextAreaSize(Size(300.0f, 40.0f));
    EXPECT_SIZE(Size(300.0f, 40.0f), text->getTextAreaSize());
    EXPECT_SIZE(Size(300.0f, 40.0f), text->getContentSize());
}

TEST_F(TextWidget, EffectsResizeOnlyWhenTheyChangeTheTextSize)
{
    Text* text = Text::create("Glow", robotoBold(), 20.0f);
    const Size plain = text->getContentSize();

    // The label's text changes behind the widget's back: only a resize shows it in the widget's size.
    Label* label = labelOf(text);
    text->enableShadow(Color4B(10, 20, 30, 255), Size(3.0f, -3.0f), 0);
    EXPECT_TRUE(text->isShadowEnabled());
    EXPECT_EQ(Color4B(10, 20, 30, 255), text->getShadowColor());
    label->setString("Glow and more");
    text->disableEffect(LabelEffect::SHADOW);
    EXPECT_FALSE(text->isShadowEnabled());
    EXPECT_SIZE(plain, text->getContentSize());

    text->enableOutline(Color4B(255, 0, 0, 255), 2);
    EXPECT_EQ(LabelEffect::OUTLINE, text->getLabelEffectType());
    EXPECT_EQ(2, text->getOutlineSize());
    EXPECT_EQ(Color4B(255, 0, 0, 255), text->getEffectColor());
    const Size outlined = text->getContentSize();
    EXPECT_GT(outlined.width, plain.width);
    label->setString("Glow");
    text->disableEffect(LabelEffect::OUTLINE);
    EXPECT_SIZE(label->getContentSize(), text->getContentSize());
    EXPECT_LT(text->getContentSize().width, outlined.width);

    text->enableGlow(Color4B(0, 255, 0, 255));
    EXPECT_EQ(LabelEffect::GLOW, text->getLabelEffectType());
    text->disableEffect();
    EXPECT_EQ(LabelEffect::NORMAL, text->getLabelEffectType());

    // A platform-font text does not glow.
    Text* system = Text::create("Glow", "Thonburi", 20.0f);
    system->enableGlow(Color4B(0, 255, 0, 255));
    EXPECT_EQ(LabelEffect::NORMAL, system->getLabelEffectType());

    // The outline size is reported as a whole number of points, truncated.
    OutlineText* fractional = OutlineText::make();
    fractional->setLabelOutlineSize(2.9f);
    EXPECT_EQ(2, fractional->getOutlineSize());
}

TEST_F(TextWidget, CloneCarriesTextFontLooksAndEffects)
{
    Text* model = Text::create("Model", robotoBold(), 22.0f);
    model->setTextColor(Color4B(1, 2, 3, 255));
    model->setTouchScaleChangeEnabled(true);
    model->setTextHorizontalAlignment(engine::TextHAlignment::RIGHT);
    model->setTextVerticalAlignment(engine::TextVAlignment::BOTTOM);
    model->enableOutline(Color4B(200, 100, 50, 255), 2);
    model->enableShadow(Color4B(9, 8, 7, 255), Size(4.0f, -4.0f), 0);

    auto* copy = dynamic_cast<Text*>(model->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("Model", copy->getString());
    EXPECT_EQ(robotoBold(), copy->getFontName());
    EXPECT_FLOAT_EQ(22.0f, copy->getFontSize());
    EXPECT_EQ(Text::Type::TTF, copy->getType());
    EXPECT_EQ(Color4B(1, 2, 3, 255), copy->getTextColor());
    EXPECT_TRUE(copy->isTouchScaleChangeEnabled());
    EXPECT_EQ(engine::TextHAlignment::RIGHT, copy->getTextHorizontalAlignment());
    EXPECT_EQ(engine::TextVAlignment::BOTTOM, copy->getTextVerticalAlignment());
    EXPECT_EQ(LabelEffect::OUTLINE, copy->getLabelEffectType());
    EXPECT_EQ(2, copy->getOutlineSize());
    EXPECT_EQ(Color4B(200, 100, 50, 255), copy->getEffectColor());
    EXPECT_TRUE(copy->isShadowEnabled());
    EXPECT_EQ(Color4B(9, 8, 7, 255), copy->getShadowColor());
    // Like its model, the copy takes its label's size.
    EXPECT_SIZE(labelOf(copy)->getContentSize(), copy->getContentSize());
}

} // namespace
