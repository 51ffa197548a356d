// Press looks, the gray disabled state, size rules, the title label, nine-slice switching and clones of buttons.
#include "UiExpect.h"
#include "support/SourceTree.h"

#include "engine/actions/ActionManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Scale9Sprite.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Scale9Sprite;

// Fixture for every button test: it writes three 60 by 30 images that differ only in the last
// argument given to writePng, and starts an empty scene through the stage's director.
class Buttons : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        // The stage's setup comes first, since writePng, director and home, used here and in the
        // tests, belong to it.
        TextureCacheStage::SetUp();
        normal = writePng("normal.png", 60, 30, 10);
        pressed = writePng("pressed.png", 60, 30, 20);
        disabled = writePng("disabled.png", 60, 30, 30);
        // A running scene, so that the actions of the buttons in it run.
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
    }

    // Runs the actions of every node for the given time.
    void advance(float seconds) { director->getActionManager()->update(seconds); }

    // Full paths returned by writePng; tests pass them straight to Button::create and compare them
    // with getNormalFile().file and the like.
    std::string normal, pressed, disabled;
    // Tests add a button here only when advance must move its actions; changes that happen at once
    // are checked on buttons left outside the scene.
    engine::Scene* scene = nullptr;
};

// Each case builds a fresh button in the scene, presses it with setHighlighted(true), checks the
// look at once and again after 0.05 s of actions, then releases it and waits the same time.
TEST_F(Buttons, PressLooksZoomTheImageAndTitle)
{
    // Scales are read right after the press (normalScale, pressedScale, titleScale) and after the
    // 0.05 s step (the Later fields); the 1.1 values fit 1 plus a zoom scale of 0.1, the same rule
    // the 0.5 to 1.5 check at the end of the test shows.
    struct Case
    {
        const char* name;
        bool pressedImage;
        bool pressedAction;
        bool normalVisible, pressedVisible;
        float normalScale;  // at once
        float pressedScale; // at once, then after 0.05 s
        float pressedScaleLater;
        float titleScale;
        float titleScaleLater;
    };
    // Worked from row three: with a pressed image and the action on, the normal renderer hides,
    // the pressed one starts at 1.0, and both it and the title reach 1.1 only after the step;
    // without a pressed image the normal renderer and title jump to 1.1 at once, whatever the
    // action flag.
    const Case cases[] = {
        {"only a normal image: everything grows at once", false, false, true, true, 1.1f, 1.0f, 1.0f, 1.1f, 1.1f},
        {"only a normal image, action on: the same", false, true, true, true, 1.1f, 1.0f, 1.0f, 1.1f, 1.1f},
        {"pressed image, action on: pressed image and title zoom", true, true, false, true, 1.1f, 1.0f, 1.1f, 1.0f,
         1.1f},
        {"pressed image, action off: a plain switch", true, false, false, true, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty pressed name gives a button without a pressed image, which is what pressedImage
        // false selects.
        Button* button = Button::create(normal, c.pressedImage ? pressed : "");
        ASSERT_NE(nullptr, button);
        scene->addChild(button);
        button->setPressedActionEnabled(c.pressedAction);
        button->setTitleText("OK");
        Scale9Sprite* n = button->getRendererNormal();
        Scale9Sprite* p = button->getRendererClicked();
        engine::Label* title = button->getTitleLabel();

        button->setHighlighted(true);
        EXPECT_EQ(c.normalVisible, n->isVisible());
        EXPECT_EQ(c.pressedVisible, p->isVisible());
        EXPECT_FALSE(button->getRendererDisabled()->isVisible());
        EXPECT_FLOAT_EQ(c.normalScale, n->getScaleX());
        EXPECT_FLOAT_EQ(c.pressedScale, p->getScaleY());
        EXPECT_FLOAT_EQ(c.titleScale, title->getScaleX());
        // A zero-length step comes before the timed one at each check in this file; the Later
        // values are what 0.05 s of actions leaves.
        advance(0.0f);
        advance(0.05f);
        EXPECT_FLOAT_EQ(c.pressedScaleLater, p->getScaleX());
        EXPECT_FLOAT_EQ(c.titleScaleLater, title->getScaleY());

        // Release undoes every case alike: after the same step only the normal renderer shows and
        // every scale is back to 1.
        button->setHighlighted(false);
        advance(0.0f);
        advance(0.05f);
        EXPECT_TRUE(n->isVisible());
        EXPECT_FALSE(p->isVisible());
        EXPECT_FLOAT_EQ(1.0f, n->getScaleX());
        EXPECT_FLOAT_EQ(1.0f, p->getScaleX());
        EXPECT_FLOAT_EQ(1.0f, title->getScaleX());
    }

    // The zoom follows the zoom scale, unchecked.
    Button* button = Button::create(normal);
    // Left out of the scene, since the normal renderer's zoom is applied at the press itself and
    // needs no action to run.
    button->setZoomScale(0.5f);
    button->setHighlighted(true);
    EXPECT_FLOAT_EQ(1.5f, button->getRendererNormal()->getScaleX());
}

TEST_F(Buttons, DisabledShowsTheDisabledImageOrTheNormalOneInGray)
{
    // All three images are given, so disabling switches renderers instead of graying.
    Button* withDisabled = Button::create(normal, pressed, disabled);
    withDisabled->setEnabled(false);
    EXPECT_FALSE(withDisabled->getRendererNormal()->isVisible());
    EXPECT_TRUE(withDisabled->getRendererDisabled()->isVisible());
    EXPECT_FALSE(withDisabled->getRendererClicked()->isVisible());
    // While disabled, the disabled renderer is also the one getVirtualRenderer hands out.
    EXPECT_EQ(withDisabled->getRendererDisabled(), withDisabled->getVirtualRenderer());

    // Pressed first: the zoom of a button without a pressed image is undone.
    Button* gray = Button::create(normal);
    // The press first zooms the normal renderer to 1.1; the checks below show that disabling puts
    // it back to 1.0 and hides the pressed renderer.
    gray->setHighlighted(true);
    gray->setEnabled(false);
    EXPECT_TRUE(gray->getRendererNormal()->isVisible());
    // With no disabled image the normal renderer stays visible and is switched to the GRAY state
    // instead.
    EXPECT_EQ(Scale9Sprite::State::GRAY, gray->getRendererNormal()->getState());
    EXPECT_FALSE(gray->getRendererClicked()->isVisible());
    EXPECT_FLOAT_EQ(1.0f, gray->getRendererNormal()->getScaleX());
    gray->setEnabled(true);
    EXPECT_EQ(Scale9Sprite::State::NORMAL, gray->getRendererNormal()->getState());

    // Without any image there is nothing to gray.
    Button* empty = Button::create();
    empty->setEnabled(false);
    EXPECT_EQ(Scale9Sprite::State::NORMAL, empty->getRendererNormal()->getState());
}

TEST_F(Buttons, TitleIsMadeOnFirstUseAndSizesAButtonWithoutImage)
{
    Button* button = Button::create();
    EXPECT_EQ("Button", button->getDescription());
    // -1 and WHITE are what the getters report while no title label exists yet.
    EXPECT_FLOAT_EQ(-1.0f, button->getTitleFontSize());
    EXPECT_EQ(engine::Color3B::WHITE, button->getTitleColor());
    EXPECT_EQ("", button->getTitleText());
    button->setTitleText("");
    EXPECT_EQ(nullptr, button->getTitleLabel()) << "the current text makes no label";

    button->setTitleText("Run");
    ASSERT_NE(nullptr, button->getTitleLabel());
    // Once the label exists the font size reads 12 instead of -1.
    EXPECT_FLOAT_EQ(12.0f, button->getTitleFontSize());
    EXPECT_EQ(button->getTitleLabel(), button->getTitleRenderer());
    // The title sits at local z order -1 within the button.
    EXPECT_EQ(-1, button->getTitleLabel()->getLocalZOrder());
    // No normal image and a title: the button (ignore-size on) takes the title's size, centred on it.
    const Size labelSize = button->getTitleLabel()->getContentSize();
    EXPECT_GT(labelSize.width, 0.0f);
    // Worked: with ignore-size on and no normal image, the button's size equals the label's, and
    // the label's position is half that size on each axis, its centre.
    EXPECT_SIZE(labelSize, button->getContentSize());
    EXPECT_VEC2(Vec2(labelSize.width * 0.5f, labelSize.height * 0.5f), button->getTitleLabel()->getPosition());

    // The font size is set before the new text and is kept through the text change.
    button->setTitleFontSize(20.0f);
    button->setTitleText("Stop");
    EXPECT_FLOAT_EQ(20.0f, button->getTitleFontSize());
    button->setTitleColor(engine::Color3B(10, 20, 30));
    EXPECT_EQ(engine::Color3B(10, 20, 30), button->getTitleColor());
    // Setting a Color3B leaves the label's text alpha at 255.
    EXPECT_EQ(255, button->getTitleLabel()->getTextColor().a);

    // With a normal image the image's size counts.
    Button* imaged = Button::create(normal);
    imaged->setTitleText("A");
    // The one-letter title does not change the size taken from the 60 by 30 image.
    EXPECT_SIZE(Size(60, 30), imaged->getContentSize());
    // With unify-size on the larger of title and image wins on each side.
    Button* unified = Button::create(normal);
    unified->setUnifySizeEnabled(true);
    unified->setTitleFontSize(60.0f);
    // The check below holds whichever side the long title exceeds, since each axis takes its own
    // maximum of image and title.
    unified->setTitleText("WWWWWWWW");
    const Size title = unified->getTitleLabel()->getContentSize();
    EXPECT_SIZE(Size(std::max(60.0f, title.width), std::max(30.0f, title.height)), unified->getContentSize());
}

TEST_F(Buttons, TitleFontNameChoosesTheKindOfFont)
{
    Button* button = Button::create();
    button->setTitleFontName("No Such Font Family");
    // Setting only a font name already creates the title label; an unknown family name gives the
    // STRING_TEXTURE kind.
    EXPECT_EQ(engine::Label::LabelType::STRING_TEXTURE, button->getTitleLabel()->getLabelType());
    EXPECT_EQ("No Such Font Family", button->getTitleFontName());
    const std::string font = qelt::test::sourcePath("resources/fonts/roboto/Roboto-Bold.ttf");
    button->setTitleFontSize(18.0f);
    button->setTitleFontName(font);
    button->setTitleText("Trig");
    // Whether the font file loads as TTF is not asserted; the name check applies only when it
    // does.
    if (button->getTitleLabel()->getLabelType() == engine::Label::LabelType::TTF) {
        EXPECT_EQ(font, button->getTitleFontName());
    }
}

TEST_F(Buttons, NineSliceKeepsTheCustomSizeAndRestoresIgnoreSize)
{
    Button* button = Button::create(normal, pressed);
    // A new button ignores custom sizes and takes 60 by 30 from its normal image.
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    EXPECT_SIZE(Size(60, 30), button->getContentSize());

    // Nine-slice turns ignore-size off and switches each state's renderer to SLICE rendering.
    button->setScale9Enabled(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(Scale9Sprite::RenderingType::SLICE, button->getRendererNormal()->getRenderingType());
    EXPECT_EQ(Scale9Sprite::RenderingType::SLICE, button->getRendererDisabled()->getRenderingType());
    button->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize()) << "refused while nine-slice is on";
    button->setContentSize(Size(200, 50));
    EXPECT_SIZE(Size(200, 50), button->getContentSize());
    // The renderer's size and centre are checked after a visit with the identity transform: 200 by
    // 50, placed at (100, 25), half the button's size.
    button->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    EXPECT_SIZE(Size(200, 50), button->getRendererNormal()->getContentSize());
    EXPECT_VEC2(Vec2(100, 25), button->getRendererNormal()->getPosition());

    // Turning nine-slice off turns ignore-size back on, returns to SIMPLE rendering and drops the
    // 200 by 50 size for the image's 60 by 30.
    button->setScale9Enabled(false);
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(Scale9Sprite::RenderingType::SIMPLE, button->getRendererNormal()->getRenderingType());
    EXPECT_SIZE(Size(60, 30), button->getContentSize());

    // Cap insets are clamped against each state's image.
    struct Case
    {
        const char* name;
        Rect given;
        Rect stored;
    };
    // Worked clamp on the 60 by 30 image: 5 + 70 exceeds the width 60, so x becomes 60 / 2 = 30
    // with width 1; 5 + 40 exceeds the height 30, so y becomes 15 with height 1; the other axis
    // keeps its given values.
    const Case cases[] = {
        {"fits", {5, 5, 20, 10}, {5, 5, 20, 10}},
        {"wider than the image", {5, 5, 70, 10}, {30, 5, 1, 10}},
        {"taller than the image", {5, 5, 20, 40}, {5, 15, 20, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One call sets the insets of every state; normal and pressed have images of the same
        // size, so both store the same rect.
        button->setCapInsets(c.given);
        EXPECT_RECT(c.stored, button->getCapInsetsNormalRenderer());
        EXPECT_RECT(c.stored, button->getCapInsetsPressedRenderer());
    }
    // The disabled state has no image: every inset is too large for a zero size.
    EXPECT_RECT(Rect(0, 0, 0, 0), button->getCapInsetsDisabledRenderer());
}

TEST_F(Buttons, CloneCopiesImagesTitleAndPressBehaviour)
{
    // The empty disabled name is copied as empty, as checked below.
    Button* model = Button::create(normal, pressed, "");
    model->setScale9Enabled(true);
    // The copy's normal texture size below is still the image's 60 by 30, not this 120 by 40.
    model->setContentSize(Size(120, 40));
    model->setCapInsets(Rect(10, 5, 40, 20));
    model->setTitleFontSize(16.0f);
    model->setTitleText("Clone me");
    model->setTitleColor(engine::Color3B(1, 2, 3));
    model->setPressedActionEnabled(true);
    model->setZoomScale(0.25f);

    auto* copy = dynamic_cast<Button*>(model->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(model, copy);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_EQ(normal, copy->getNormalFile().file);
    EXPECT_EQ(pressed, copy->getPressedFile().file);
    EXPECT_EQ("", copy->getDisabledFile().file);
    EXPECT_SIZE(Size(60, 30), copy->getNormalTextureSize());
    EXPECT_RECT(Rect(10, 5, 40, 20), copy->getCapInsetsNormalRenderer());
    EXPECT_EQ("Clone me", copy->getTitleText());
    EXPECT_FLOAT_EQ(16.0f, copy->getTitleFontSize());
    EXPECT_EQ(engine::Color3B(1, 2, 3), copy->getTitleColor());
    EXPECT_FLOAT_EQ(0.25f, copy->getZoomScale());
    // The copy owns its own title label rather than sharing the model's.
    EXPECT_NE(model->getTitleLabel(), copy->getTitleLabel());
    // The copy presses like the model: the pressed image zooms.
    copy->setHighlighted(true);
    EXPECT_FALSE(copy->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(1.25f, copy->getRendererNormal()->getScaleX());
    scene->addChild(copy);
    advance(0.0f);
    advance(0.05f);
    EXPECT_FLOAT_EQ(1.25f, copy->getRendererClicked()->getScaleX());
}

TEST_F(Buttons, MissingImageStillCountsAsLoaded)
{
    // The pressed path names a file that was never written.
    Button* button = Button::create(normal, home.path() + "/missing.png");
    button->setHighlighted(true);
    // The pressed state believes it has an image: the normal one hides behind an empty renderer.
    EXPECT_FALSE(button->getRendererNormal()->isVisible());
    EXPECT_TRUE(button->getRendererClicked()->isVisible());
    EXPECT_EQ(home.path() + "/missing.png", button->getPressedFile().file);
    // Resetting clears the stored pressed file name to empty.
    button->resetPressedRender();
    EXPECT_EQ("", button->getPressedFile().file);
}

TEST_F(Buttons, ImagesComeFromFilesOrFramesOfTheSpriteFrameCache)
{
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    // Two frames cut from the top-left of the normal and pressed images, 24 by 12 and 20 by 10,
    // under keys that the PLIST type looks up.
    frames->addSpriteFrame(engine::SpriteFrame::create(normal, Rect(0, 0, 24, 12)), "ok.normal");
    frames->addSpriteFrame(engine::SpriteFrame::create(pressed, Rect(0, 0, 20, 10)), "ok.pressed");

    Button* button = Button::create("ok.normal", "ok.pressed", "", Button::TextureResType::PLIST);
    EXPECT_SIZE(Size(24, 12), button->getNormalTextureSize());
    EXPECT_SIZE(Size(24, 12), button->getContentSize());
    // The resource type is stored as an int in the file record.
    EXPECT_EQ(static_cast<int>(Button::TextureResType::PLIST), button->getNormalFile().type);
    EXPECT_EQ("ok.pressed", button->getPressedFile().file);

    // A frame the cache lacks still counts as loaded, and leaves the renderer as it was.
    button->loadTextureNormal("no.such.frame", Button::TextureResType::PLIST);
    EXPECT_EQ("no.such.frame", button->getNormalFile().file);
    EXPECT_SIZE(Size(24, 12), button->getNormalTextureSize());

    // ImageView resolves the same key to the 20 by 10 frame.
    engine::ui::ImageView* view = engine::ui::ImageView::create("ok.pressed", Button::TextureResType::PLIST);
    EXPECT_SIZE(Size(20, 10), view->getContentSize());
    // The cache is a process-wide instance, so the frames are removed before the next test.
    frames->removeSpriteFrames();
}

} // namespace
