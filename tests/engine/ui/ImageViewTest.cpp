// Loading, size rules, nine-slice switching and clones of image views.
#include "UiExpect.h"

#include "engine/ui/ImageView.h"
#include "engine/ui/Scale9Sprite.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using engine::ui::ImageView;
using engine::ui::Scale9Sprite;

// Writes two PNGs of distinct sizes (40×20 and 10×50) so the tests can tell which image set a
// size. The stored strings are the names that writePng returns. They are passed to loadTexture and
// compared with getRenderFile().file.
class ImageViews : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        image = writePng("image.png", 40, 20);
        other = writePng("other.png", 10, 50);
    }
    std::string image, other;
};

// An empty name still creates a view, but it loads nothing and leaves the size at 0×0. A later
// empty name on a loaded view keeps the current file. Loading other afterwards takes its size,
// 10×50.
TEST_F(ImageViews, TakeTheImageSizeUnlessTheyKeepTheirOwn)
{
    ImageView* empty = ImageView::create("");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ("ImageView", empty->getDescription());
    EXPECT_SIZE(Size(0, 0), empty->getContentSize());
    EXPECT_EQ("", empty->getRenderFile().file);
    empty->loadTexture("");
    EXPECT_EQ("", empty->getRenderFile().file);

    ImageView* view = ImageView::create(image);
    EXPECT_SIZE(Size(40, 20), view->getContentSize());
    EXPECT_VEC2(Vec2(0.5f, 0.5f), view->getAnchorPoint());
    view->loadTexture("");
    EXPECT_EQ(image, view->getRenderFile().file) << "an empty name changes nothing";
    view->loadTexture(other);
    EXPECT_SIZE(Size(10, 50), view->getContentSize());

    // A custom size set before the first image stays; without one the first image's size becomes it.
    ImageView* sized = ImageView::create();
    sized->ignoreContentAdaptWithSize(false);
    sized->setContentSize(Size(70, 80));
    sized->loadTexture(image);
    EXPECT_SIZE(Size(70, 80), sized->getContentSize());
    ImageView* unsized = ImageView::create();
    unsized->ignoreContentAdaptWithSize(false);
    unsized->loadTexture(image);
    EXPECT_SIZE(Size(40, 20), unsized->getContentSize());
    EXPECT_SIZE(Size(40, 20), unsized->getCustomSize());

    // The renderer is refitted to the view's size before it is drawn.
    sized->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    EXPECT_SIZE(Size(70, 80), sized->getImageRenderer()->getContentSize());
    EXPECT_VEC2(Vec2(35, 40), sized->getImageRenderer()->getPosition());
}

// Insets are clamped against the 40×20 image: width 50 > 40 gives x 20 and width 1, while height
// 10 fits and is kept. While nine-slice is on, the ignore-size flag stays false and setTextureRect
// leaves the renderer's rect as it was. Turning nine-slice off sets the flag back to true and
// restores the image size.
TEST_F(ImageViews, NineSliceSwitchesTheRendererAndTheIgnoreSizeFlag)
{
    ImageView* view = ImageView::create(image);
    EXPECT_EQ(Scale9Sprite::RenderingType::SIMPLE, view->getImageRenderer()->getRenderingType());
    view->setCapInsets(Rect(5, 5, 50, 10));
    EXPECT_RECT(Rect(20, 5, 1, 10), view->getCapInsets());

    view->setScale9Enabled(true);
    EXPECT_TRUE(view->isScale9Enabled());
    EXPECT_EQ(Scale9Sprite::RenderingType::SLICE, view->getImageRenderer()->getRenderingType());
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->setContentSize(Size(300, 100));
    view->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    EXPECT_SIZE(Size(300, 100), view->getImageRenderer()->getContentSize());
    const Rect textureRect = view->getImageRenderer()->getTextureRect();
    view->setTextureRect(Rect(0, 0, 5, 5));
    EXPECT_RECT(textureRect, view->getImageRenderer()->getTextureRect());

    view->setScale9Enabled(false);
    EXPECT_EQ(Scale9Sprite::RenderingType::SIMPLE, view->getImageRenderer()->getRenderingType());
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize());
    EXPECT_SIZE(Size(40, 20), view->getContentSize());
    view->setTextureRect(Rect(0, 0, 5, 5));
    EXPECT_RECT(Rect(0, 0, 5, 5), view->getImageRenderer()->getTextureRect());

    // The blend function goes to the renderer, and the view reads it back.
    engine::BlendFunc additive{engine::backend::BlendFactor::ONE, engine::backend::BlendFactor::ONE};
    view->setBlendFunc(additive);
    EXPECT_EQ(additive.src, view->getImageRenderer()->getBlendFunc().src);
    EXPECT_EQ(additive.dst, view->getBlendFunc().dst);
}

// The copy shares the model's texture, nine-slice flag and cap insets. Its render file name is
// empty.
TEST_F(ImageViews, CloneShowsTheModelsFrameButNotItsFileName)
{
    ImageView* model = ImageView::create(image);
    model->setScale9Enabled(true);
    model->setCapInsets(Rect(4, 4, 8, 8));
    auto* copy = dynamic_cast<ImageView*>(model->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_EQ(model->getImageRenderer()->getTexture(), copy->getImageRenderer()->getTexture());
    EXPECT_RECT(Rect(4, 4, 8, 8), copy->getCapInsets());
    EXPECT_EQ("", copy->getRenderFile().file);
}

} // namespace
