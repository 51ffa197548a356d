// A menu of buttons drawn by the director into the window: rows of buttons in horizontal layouts inside a clipped
// vertical layout, with a pressed, a disabled and a titled button, checked on the captured frame.
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"

#include "engine/ui/window/UiWindowStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;
using uitest::Pixel;

namespace {

class ButtonInWindow : public uitest::UiWindowStage
{
protected:
    // A solid RGB image file of the given size.
    std::string image(const std::string& name, int width, int height, Pixel colour)
    {
        testsupport::PngPicture picture;
        picture.width = static_cast<uint32_t>(width);
        picture.height = static_cast<uint32_t>(height);
        for (int i = 0; i < width * height; ++i) {
            picture.pixels.push_back(static_cast<unsigned char>(colour.r));
            picture.pixels.push_back(static_cast<unsigned char>(colour.g));
            picture.pixels.push_back(static_cast<unsigned char>(colour.b));
        }
        const testsupport::Bytes png = testsupport::makePng(picture);
        return home.writeFile(name, std::string(png.begin(), png.end()));
    }

    qelt::test::TempHome home;
};

TEST_F(ButtonInWindow, MenuRowsOfButtonsLandWhereTheLayoutsPutThem)
{
    const Pixel orange{255, 128, 0, 255};
    const Pixel cyan{0, 200, 255, 255};
    const std::string normal = image("normal.png", 80, 40, orange);
    const std::string pressed = image("pressed.png", 80, 40, cyan);

    // The menu: a scissor-clipped vertical layout (100, 100, 400, 200) of four rows 60 high, each a horizontal
    // layout of three 80 x 40 buttons (anchor in the middle) with margins left 20 and top 10. Button (row, column)
    // covers x 120 + 100 column .. +80 and y 100 + 200 - 60 (row + 1) + 10 .. +40; the fourth row hangs out of the
    // menu's bottom and is cut at y 100.
    Layout* menu = Layout::create();
    menu->setPosition(Vec2(100, 100));
    menu->setContentSize(Size(400, 200));
    menu->setLayoutType(Layout::Type::VERTICAL);
    menu->setClippingType(Layout::ClippingType::SCISSOR);
    menu->setClippingEnabled(true);
    scene->addChild(menu);
    Button* buttons[4][3] = {};
    for (int row = 0; row < 4; ++row) {
        Layout* line = Layout::create();
        line->setContentSize(Size(400, 60));
        line->setLayoutType(Layout::Type::HORIZONTAL);
        line->setClippingType(Layout::ClippingType::SCISSOR);
        line->setClippingEnabled(true);
        for (int column = 0; column < 3; ++column) {
            Button* button = Button::create(normal, pressed);
            ASSERT_NE(nullptr, button);
            button->setPressedActionEnabled(true);
            auto* parameter = LinearLayoutParameter::create();
            parameter->setMargin(Margin(20, 10, 0, 0));
            button->setLayoutParameter(parameter);
            line->addChild(button);
            buttons[row][column] = button;
        }
        menu->addChild(line);
    }
    buttons[0][1]->setHighlighted(true);
    buttons[0][2]->setEnabled(false);
    buttons[1][0]->setTitleFontSize(28.0f);
    buttons[1][0]->setTitleText("Go");
    buttons[1][0]->setTitleColor(engine::Color3B(0, 0, 0));

    // Frames of 0.1 s: the pressed zoom (0.05 s) is over by the third.
    uitest::Capture capture;
    for (int frame = 0; frame < 4; ++frame) {
        capture = step(0.1f);
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "button_menu");

    auto left = [](int column) { return 120 + 100 * column; };
    auto bottom = [](int row) { return 100 + 200 - 60 * (row + 1) + 10; };
    std::vector<PixelCase> cases;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 0 && column > 0) {
                continue;
            }
            cases.push_back({"button, lower left", left(column), bottom(row), orange});
            cases.push_back({"button, upper right", left(column) + 79, bottom(row) + 39, orange});
            cases.push_back({"left of the button", left(column) - 1, bottom(row) + 5, kClear});
            cases.push_back({"above the button", left(column) + 5, bottom(row) + 40, kClear});
        }
    }
    // The pressed button shows its pressed image grown by a tenth about its middle: 88 x 44.
    cases.push_back({"pressed, grown left", left(1) - 3, bottom(0) + 20, cyan});
    cases.push_back({"pressed, grown up", left(1) + 40, bottom(0) + 41, cyan});
    cases.push_back({"pressed, beyond the zoom", left(1) - 5, bottom(0) + 20, kClear});
    // The fourth row, cut by the menu's bottom edge.
    cases.push_back({"last row, inside", left(0) + 5, 100, orange});
    cases.push_back({"last row, cut", left(0) + 5, 99, kClear});
    expectPixels(capture, cases.data(), cases.size());

    // Disabled without a disabled image: the normal image in gray.
    const Pixel gray = atPoint(capture, left(2) + 40, bottom(0) + 20);
    EXPECT_LE(std::abs(gray.r - gray.g), 2) << gray;
    EXPECT_LE(std::abs(gray.g - gray.b), 2) << gray;
    EXPECT_GT(gray.r, 60) << gray;

    // The title is drawn in the middle of its button, in black over the image.
    int dark = 0;
    for (int y = bottom(1) + 5; y < bottom(1) + 35; ++y) {
        for (int x = left(0) + 20; x < left(0) + 60; ++x) {
            const Pixel p = atPoint(capture, x, y);
            dark += (p.r < 100 && p.g < 100 && p.b < 100) ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 20) << "no title text drawn";
}

TEST_F(ButtonInWindow, ImageViewStretchesAsOneQuadOrAsNineSlices)
{
    // 30 x 30: a red frame 10 wide around a green middle.
    testsupport::PngPicture picture;
    picture.width = 30;
    picture.height = 30;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool frame = x < 10 || x >= 20 || y < 10 || y >= 20;
            picture.pixels.push_back(frame ? 255 : 0);
            picture.pixels.push_back(frame ? 0 : 255);
            picture.pixels.push_back(0);
        }
    }
    const testsupport::Bytes png = testsupport::makePng(picture);
    const std::string framed = home.writeFile("framed.png", std::string(png.begin(), png.end()));

    // Both 150 x 90 with their lower left corners at (100, 100) and (400, 100).
    auto place = [&](Vec2 corner, bool slices) {
        engine::ui::ImageView* view = engine::ui::ImageView::create(framed);
        view->setScale9Enabled(true);
        view->setCapInsets(engine::Rect(10, 10, 10, 10));
        view->setContentSize(Size(150, 90));
        view->setScale9Enabled(slices);
        view->ignoreContentAdaptWithSize(false);
        view->setContentSize(Size(150, 90));
        view->setAnchorPoint(Vec2(0, 0));
        view->setPosition(corner);
        scene->addChild(view);
        return view;
    };
    place(Vec2(100, 100), true);
    place(Vec2(400, 100), false);

    uitest::Capture capture;
    for (int frame = 0; frame < 3; ++frame) {
        capture = step();
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "image_view_slices");

    const Pixel red{255, 0, 0, 255};
    const Pixel green{0, 255, 0, 255};
    const PixelCase cases[] = {
        // Sliced: the frame keeps its 10 points, the middle takes the rest.
        {"sliced, left frame", 105, 145, red},
        {"sliced, middle inside the left frame", 125, 145, green},
        {"sliced, middle inside the right frame", 225, 145, green},
        {"sliced, right frame", 245, 145, red},
        {"sliced, bottom frame", 175, 105, red},
        {"sliced, middle above the bottom frame", 175, 120, green},
        {"sliced, top frame", 175, 185, red},
        // One quad: the frame scales with the image, 50 points across and 30 up.
        {"simple, left frame", 440, 145, red},
        {"simple, middle", 475, 145, green},
        {"simple, bottom frame", 475, 125, red},
        {"simple, middle above the bottom frame", 475, 135, green},
    };
    expectPixels(capture, cases, std::size(cases), 8);
}

} // namespace
