// Background images of layouts: loading, nine-slice stretching, removal and clones.
#include "UiExpect.h"

#include "engine/ui/Layout.h"
#include "engine/ui/Scale9Sprite.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::Scale9Sprite;

// Adds nothing to TextureCacheStage; it gives the background tests their own fixture name and
// writePng.
class LayoutBackgrounds : public testsupport::TextureCacheStage
{
};

// A new background is drawn behind the layout at z -1 and centred at half the layout size, (100,
// 50). Without nine-slice it keeps the texture's 30×20. With nine-slice it stretches to the layout
// size, follows later resizes (300×60, recentred at (150, 30)) and returns to 30×20 when switched
// off.
TEST_F(LayoutBackgrounds, ImageIsCentredAndStretchedOnlyAsNineSlices)
{
    const std::string image = writePng("panel.png", 30, 20);
    Layout* layout = Layout::create();
    layout->setContentSize(Size(200, 100));
    layout->setBackGroundImage("");
    EXPECT_EQ(nullptr, layout->getBackGroundImage());

    layout->setBackGroundImage(image);
    Scale9Sprite* background = layout->getBackGroundImage();
    ASSERT_NE(nullptr, background);
    EXPECT_EQ(-1, background->getLocalZOrder());
    EXPECT_EQ(Scale9Sprite::RenderingType::SIMPLE, background->getRenderingType());
    EXPECT_SIZE(Size(30, 20), layout->getBackGroundImageTextureSize());
    EXPECT_SIZE(Size(30, 20), background->getContentSize());
    EXPECT_VEC2(Vec2(100, 50), background->getPosition());
    EXPECT_EQ(image, layout->getRenderFile().file);

    layout->setBackGroundImageCapInsets(Rect(5, 5, 100, 5));
    // Stored unclamped.
    EXPECT_RECT(Rect(5, 5, 100, 5), layout->getBackGroundImageCapInsets());
    layout->setBackGroundImageScale9Enabled(true);
    EXPECT_EQ(Scale9Sprite::RenderingType::SLICE, background->getRenderingType());
    EXPECT_SIZE(Size(200, 100), background->getContentSize());
    layout->setContentSize(Size(300, 60));
    EXPECT_SIZE(Size(300, 60), background->getContentSize());
    EXPECT_VEC2(Vec2(150, 30), background->getPosition());
    layout->setBackGroundImageScale9Enabled(false);
    EXPECT_SIZE(Size(30, 20), background->getContentSize());

    // Colour and opacity set on the layout reach the background sprite.
    layout->setBackGroundImageColor(engine::Color3B(1, 2, 3));
    layout->setBackGroundImageOpacity(40);
    EXPECT_EQ(engine::Color3B(1, 2, 3), background->getColor());
    EXPECT_EQ(40, background->getOpacity());

    // An empty name keeps the image; removing it forgets the name but not the source.
    layout->setBackGroundImage("");
    EXPECT_EQ(background, layout->getBackGroundImage());
    // Removal clears the sprite, the render file name and the texture size.
    layout->removeBackGroundImage();
    EXPECT_EQ(nullptr, layout->getBackGroundImage());
    EXPECT_EQ("", layout->getRenderFile().file);
    EXPECT_SIZE(Size(0, 0), layout->getBackGroundImageTextureSize());
}

// Nine-slice is enabled before the image is loaded and still applies to it. The copy carries the
// background, gradient colours, opacity, vector, layout type, clipping, loop focus, size and one
// child.
TEST_F(LayoutBackgrounds, CloneCopiesBackgroundsTypeAndClipping)
{
    const std::string image = writePng("panel.png", 30, 20);
    Layout* model = Layout::create();
    model->setContentSize(Size(120, 80));
    model->setBackGroundImageScale9Enabled(true);
    model->setBackGroundImage(image);
    model->setBackGroundImageCapInsets(Rect(2, 3, 4, 5));
    model->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    model->setBackGroundColor(engine::Color3B(9, 8, 7), engine::Color3B(6, 5, 4));
    model->setBackGroundColorOpacity(77);
    model->setBackGroundColorVector(Vec2(1, 0));
    model->setLayoutType(Layout::Type::HORIZONTAL);
    model->setClippingType(Layout::ClippingType::SCISSOR);
    model->setClippingEnabled(true);
    model->setLoopFocus(true);
    model->addChild(Layout::create());

    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->isBackGroundImageScale9Enabled());
    EXPECT_EQ(image, copy->getRenderFile().file);
    EXPECT_RECT(Rect(2, 3, 4, 5), copy->getBackGroundImageCapInsets());
    EXPECT_EQ(Layout::BackGroundColorType::GRADIENT, copy->getBackGroundColorType());
    EXPECT_EQ(engine::Color3B(9, 8, 7), copy->getBackGroundStartColor());
    EXPECT_EQ(engine::Color3B(6, 5, 4), copy->getBackGroundEndColor());
    EXPECT_EQ(77, copy->getBackGroundColorOpacity());
    EXPECT_VEC2(Vec2(1, 0), copy->getBackGroundColorVector());
    EXPECT_EQ(Layout::Type::HORIZONTAL, copy->getLayoutType());
    EXPECT_EQ(Layout::ClippingType::SCISSOR, copy->getClippingType());
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_TRUE(copy->isLoopFocus());
    EXPECT_EQ(1u, copy->getChildrenCount());
    EXPECT_SIZE(Size(120, 80), copy->getContentSize());
}

} // namespace
