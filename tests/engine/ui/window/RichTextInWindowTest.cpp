// A rich-text line of plain text, a blue link and an image, drawn by the director into the window and checked
// against the positions its layout gave each piece; and a status line that is laid out again and again.
#include "engine/base/AutoreleasePool.h"
#include "engine/platform/Device.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/text/Label.h"
#include "engine/ui/RichText.h"

#include "engine/ui/window/UiWindowStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using engine::Color3B;
using engine::Node;
using engine::Size;
using engine::Vec2;
using engine::ui::RichElementImage;
using engine::ui::RichElementText;
using engine::ui::RichText;
using uitest::Pixel;

namespace {

constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

class RichTextInWindow : public uitest::UiTextWindowStage
{
protected:
    // A plain green square.
    std::string writeSquare(int side)
    {
        testsupport::PngPicture picture;
        picture.width = side;
        picture.height = side;
        picture.colorType = PNG_COLOR_TYPE_RGB;
        for (int i = 0; i < side * side; ++i) {
            picture.pixels.insert(picture.pixels.end(), {0, 255, 0});
        }
        const std::vector<unsigned char> bytes = testsupport::makePng(picture);
        return home.writeFile("square.png", std::string(bytes.begin(), bytes.end()));
    }

    // How many pixels of the rectangle (design points, y up, ends excluded) are close to the colour.
    static int countNear(const uitest::Capture& capture, int x0, int y0, int x1, int y1, const Pixel& colour,
                         int tolerance)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (uitest::distance(atPoint(capture, x, y), colour) <= tolerance) {
                    ++count;
                }
            }
        }
        return count;
    }

    qelt::test::TempHome home;
};

TEST_F(RichTextInWindow, ALineWithALinkAndAnImageIsDrawnAsLaidOut)
{
    const Vec2 origin(100.0f, 300.0f);
    RichText* richText = RichText::create();
    richText->ignoreContentAdaptWithSize(false);
    richText->setContentSize(Size(600.0f, 0.0f));
    richText->setAnchorPoint(Vec2::ZERO);
    richText->setPosition(origin);
    richText->addElement(RichElementText::create(0, Color3B(255, 255, 255), 255, "Scope ", uitest::robotoBold(), 40.0f));
    richText->addElement(RichElementText::create(0, Color3B(0, 0, 255), 255, "K1", uitest::robotoBold(), 40.0f,
                                                 RichElementText::URL_FLAG, "https://example.org/k1"));
    RichElementImage* image = RichElementImage::create(0, Color3B(255, 255, 255), 255, writeSquare(16));
    image->setWidth(32);
    image->setHeight(32);
    richText->addElement(image);
    scene->addChild(richText);

    const uitest::Capture capture = frames(2);
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "rich_text_link_and_image");

    const auto& nodes = richText->getProtectedChildren();
    ASSERT_EQ(nodes.size(), 3u);
    struct Box
    {
        int x0, y0, x1, y1;
    };
    const auto boxOf = [&](Node* node) {
        const Vec2 p = origin + node->getPosition();
        const Size s = node->getContentSize();
        return Box{static_cast<int>(p.x), static_cast<int>(p.y), static_cast<int>(p.x + s.width),
                   static_cast<int>(p.y + s.height)};
    };
    const Box plain = boxOf(nodes.at(0));
    const Box link = boxOf(nodes.at(1));
    const Box square = boxOf(nodes.at(2));

    // All three stand on one line, left to right, in the colours of their elements.
    EXPECT_EQ(link.x0, plain.x1);
    EXPECT_EQ(square.x0, link.x1);
    EXPECT_EQ(square.x1 - square.x0, 32);
    EXPECT_GT(countNear(capture, plain.x0, plain.y0, plain.x1, plain.y1, kWhite, 60), 200);
    EXPECT_EQ(countNear(capture, plain.x0, plain.y0, plain.x1, plain.y1, kBlue, 60), 0);
    EXPECT_GT(countNear(capture, link.x0, link.y0, link.x1, link.y1, kBlue, 60), 100);
    EXPECT_EQ(countNear(capture, link.x0, link.y0, link.x1, link.y1, kWhite, 60), 0);
    const PixelCase cases[] = {
        {"image, lower left", square.x0 + 2, square.y0 + 2, kGreen},
        {"image, upper right", square.x1 - 3, square.y1 - 3, kGreen},
        {"right of the image", square.x1 + 4, square.y0 + 16, kClear},
        {"below the line", link.x0 + 4, std::min(plain.y0, square.y0) - 4, kClear},
    };
    expectPixels(capture, cases, std::size(cases), 8);
}

// A status line in the platform font, laid out again with new text until its layouts together have drawn more text
// images than one layout may: the last text is still on screen.
TEST_F(RichTextInWindow, AStatusLineLaidOutAgainAndAgainStillShows)
{
    const Vec2 origin(40.0f, 200.0f);
    RichText* richText = RichText::create();
    richText->setAnchorPoint(Vec2::ZERO);
    richText->setPosition(origin);
    scene->addChild(richText);
    RichElementText* run = nullptr;
    const auto show = [&](int update) {
        if (run != nullptr) {
            richText->removeElement(run);
        }
        // Digits are as wide as each other: every text draws an image of the first one's size.
        run = RichElementText::create(0, Color3B(255, 255, 255), 255, std::to_string(1000 + update) + " mV", "Verdana",
                                      160.0f);
        richText->addElement(run);
        richText->formatText();
    };
    show(0);
    const auto& nodes = richText->getProtectedChildren();
    auto* label = nodes.size() == 1 ? dynamic_cast<engine::Label*>(nodes.at(0)) : nullptr;
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->getTextSprite(), nullptr);
    const engine::Texture2D* image = label->getTextSprite()->getTexture();
    const size_t imageBytes = size_t(image->getPixelsWide()) * size_t(image->getPixelsHigh()) * 4;
    ASSERT_GT(imageBytes, 0u);
    const int updates = int(engine::Device::getLargestTextImagePixels() * 4 / imageBytes) + 2;
    for (int update = 1; update <= updates; ++update) {
        show(update);
    }

    const uitest::Capture capture = frames(2);
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "rich_text_status_line");
    const Size size = richText->getContentSize();
    EXPECT_GT(countNear(capture, int(origin.x), int(origin.y), int(origin.x + size.width), int(origin.y + size.height),
                        kWhite, 60),
              2000)
        << "after " << updates << " layouts";
}

} // namespace
