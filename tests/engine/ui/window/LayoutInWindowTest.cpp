// Clipping and placing layouts drawn by the director into the window, checked on the captured frame.
#include "engine/scene/Layer.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"

#include "engine/ui/window/UiWindowStage.h"

#include <gtest/gtest.h>

#include <iterator>

using engine::Color3B;
using engine::Color4B;
using engine::LayerColor;
using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;
using uitest::Pixel;

namespace {

class LayoutInWindow : public uitest::UiWindowStage
{
protected:
    static Layout* makeLayout(Vec2 position, Size size)
    {
        Layout* layout = Layout::create();
        layout->setPosition(position);
        layout->setContentSize(size);
        return layout;
    }
    // A colour bigger than any layout here, reaching out on every side.
    static LayerColor* flood(Color4B colour, Vec2 from = Vec2(-200, -200))
    {
        LayerColor* layer = LayerColor::create(colour, 800, 800);
        layer->setPosition(from);
        return layer;
    }
};

TEST_F(LayoutInWindow, StencilScissorAndNestedClippingCutTheirChildren)
{
    // Stencil: a red flood inside (100, 100, 200, 100).
    Layout* stencil = makeLayout(Vec2(100, 100), Size(200, 100));
    stencil->setClippingEnabled(true);
    stencil->addChild(flood(Color4B(255, 0, 0, 255)));
    scene->addChild(stencil);

    // Scissor: a green flood inside (500, 100, 200, 100).
    Layout* scissor = makeLayout(Vec2(500, 100), Size(200, 100));
    scissor->setClippingType(Layout::ClippingType::SCISSOR);
    scissor->setClippingEnabled(true);
    scissor->addChild(flood(Color4B(0, 255, 0, 255)));
    scene->addChild(scissor);

    // Nested scissors: a yellow outer (100, 300, 300, 200) holding a blue inner whose box (300, 400, 200, 200)
    // reaches out of the outer one and is cut to (300, 400, 100, 100).
    Layout* outer = makeLayout(Vec2(100, 300), Size(300, 200));
    outer->setClippingType(Layout::ClippingType::SCISSOR);
    outer->setClippingEnabled(true);
    outer->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    outer->setBackGroundColor(Color3B(255, 255, 0));
    Layout* inner = makeLayout(Vec2(200, 100), Size(200, 200));
    inner->setClippingType(Layout::ClippingType::SCISSOR);
    inner->setClippingEnabled(true);
    inner->addChild(flood(Color4B(0, 0, 255, 255)));
    outer->addChild(inner);
    // After the inner layout has put the outer rectangle back: white over the outer rectangle's right end.
    outer->addChild(flood(Color4B(255, 255, 255, 255), Vec2(250, -200)), 5);
    scene->addChild(outer);

    // A stencil layout inside a scissor layout: magenta clipped by both.
    Layout* box = makeLayout(Vec2(600, 300), Size(200, 200));
    box->setClippingType(Layout::ClippingType::SCISSOR);
    box->setClippingEnabled(true);
    Layout* stencilInside = makeLayout(Vec2(100, 100), Size(200, 200));
    stencilInside->setClippingEnabled(true);
    stencilInside->addChild(flood(Color4B(255, 0, 255, 255)));
    box->addChild(stencilInside);
    scene->addChild(box);

    uitest::Capture capture;
    for (int frame = 0; frame < 3; ++frame) {
        capture = step();
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "layout_clipping");

    const Pixel red{255, 0, 0, 255};
    const Pixel green{0, 255, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    const Pixel yellow{255, 255, 0, 255};
    const Pixel white{255, 255, 255, 255};
    const Pixel magenta{255, 0, 255, 255};
    const PixelCase cases[] = {
        {"stencil, lower left", 101, 101, red},
        {"stencil, upper right", 298, 198, red},
        {"left of the stencil", 98, 150, kClear},
        {"right of the stencil", 301, 150, kClear},
        {"below the stencil", 200, 98, kClear},
        {"above the stencil", 200, 201, kClear},
        {"scissor, lower left", 500, 100, green},
        {"scissor, upper right", 699, 199, green},
        {"left of the scissor", 499, 150, kClear},
        {"right of the scissor", 700, 150, kClear},
        {"below the scissor", 600, 99, kClear},
        {"above the scissor", 600, 200, kClear},
        {"outer only", 150, 350, yellow},
        {"inner, lower left", 300, 400, blue},
        {"inner, cut at the outer top", 340, 499, blue},
        {"inner, left of the white", 349, 450, blue},
        {"outer's right end after the inner", 360, 450, white},
        {"above the outer", 340, 500, kClear},
        {"right of the outer", 400, 450, kClear},
        {"inner's own box beyond the outer", 450, 550, kClear},
        {"stencil inside scissor", 750, 450, magenta},
        {"stencil inside scissor, cut by the scissor top", 750, 500, kClear},
        {"stencil inside scissor, cut by the stencil left", 699, 450, kClear},
    };
    expectPixels(capture, cases, std::size(cases));
}

TEST_F(LayoutInWindow, RowsOfBoxesInHorizontalLayoutsInsideAClippedVerticalLayout)
{
    // A menu: a scissor-clipped vertical layout (100, 100, 300, 200) of four rows 60 high; each row a horizontal
    // layout of three 80 x 40 boxes with margins left 10 and top 10. Rows stack down from the top: row i at
    // y = 200 - 60 (i + 1), so the fourth (-40) hangs out of the bottom and is cut there.
    Layout* menu = Layout::create();
    menu->setPosition(Vec2(100, 100));
    menu->setContentSize(Size(300, 200));
    menu->setLayoutType(Layout::Type::VERTICAL);
    menu->setClippingType(Layout::ClippingType::SCISSOR);
    menu->setClippingEnabled(true);
    scene->addChild(menu);
    auto colourOf = [](int row, int column) {
        return Color3B(static_cast<uint8_t>(60 + 60 * row), static_cast<uint8_t>(80 * column), 200);
    };
    for (int row = 0; row < 4; ++row) {
        Layout* line = Layout::create();
        line->setContentSize(Size(300, 60));
        line->setLayoutType(Layout::Type::HORIZONTAL);
        line->setClippingType(Layout::ClippingType::SCISSOR);
        line->setClippingEnabled(true);
        for (int column = 0; column < 3; ++column) {
            Layout* box = Layout::create();
            box->setContentSize(Size(80, 40));
            box->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
            box->setBackGroundColor(colourOf(row, column));
            auto* parameter = LinearLayoutParameter::create();
            parameter->setMargin(Margin(10, 10, 0, 0));
            box->setLayoutParameter(parameter);
            line->addChild(box);
        }
        menu->addChild(line);
    }

    uitest::Capture capture;
    for (int frame = 0; frame < 3; ++frame) {
        capture = step();
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "layout_menu_rows");

    auto pixelOf = [&](int row, int column) {
        const Color3B c = colourOf(row, column);
        return Pixel{c.r, c.g, c.b, 255};
    };
    std::vector<PixelCase> cases;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Box (row, column) covers x 110 + 90 column .. +80, y 100 + 200 - 60 (row + 1) + 10 .. +40.
            const int left = 110 + 90 * column;
            const int bottom = 100 + 200 - 60 * (row + 1) + 10;
            cases.push_back({"box, lower left", left, bottom, pixelOf(row, column)});
            cases.push_back({"box, upper right", left + 79, bottom + 39, pixelOf(row, column)});
            cases.push_back({"gap left of the box", left - 1, bottom + 20, kClear});
            cases.push_back({"gap above the box", left + 40, bottom + 40, kClear});
        }
    }
    // The fourth row's boxes span y 70 .. 110 and show only from the menu's bottom edge (100) up.
    cases.push_back({"last row, just inside", 150, 100, pixelOf(3, 0)});
    cases.push_back({"last row, top", 150, 109, pixelOf(3, 0)});
    cases.push_back({"last row, cut below the menu", 150, 99, kClear});
    cases.push_back({"last row, cut, third box", 330, 95, kClear});
    expectPixels(capture, cases.data(), cases.size());
}

TEST_F(LayoutInWindow, ScissorFollowsTheDesignScaleAndTheWindowEdges)
{
    // A 480 x 320 design shown in the 960 x 640 window: two pixels a point.
    view->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::ShowAll);
    Layout* scissor = makeLayout(Vec2(50, 50), Size(100, 50));
    scissor->setClippingType(Layout::ClippingType::SCISSOR);
    scissor->setClippingEnabled(true);
    scissor->addChild(flood(Color4B(0, 255, 0, 255)));
    scene->addChild(scissor);
    // Hanging out over the window's left and bottom edges: cut at 150 - 50 = 100 points wide and high.
    Layout* corner = makeLayout(Vec2(-50, -50), Size(100, 100));
    corner->setClippingType(Layout::ClippingType::SCISSOR);
    corner->setClippingEnabled(true);
    corner->addChild(flood(Color4B(255, 0, 0, 255)));
    scene->addChild(corner);
    // The same over the top right corner.
    Layout* far = makeLayout(Vec2(430, 270), Size(100, 100));
    far->setClippingType(Layout::ClippingType::SCISSOR);
    far->setClippingEnabled(true);
    far->addChild(flood(Color4B(0, 0, 255, 255)));
    scene->addChild(far);

    uitest::Capture capture;
    for (int frame = 0; frame < 3; ++frame) {
        capture = step();
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "layout_scissor_scaled");

    const Pixel green{0, 255, 0, 255};
    const Pixel red{255, 0, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    // In window pixels, y up.
    const PixelCase cases[] = {
        {"scissor, lower left", 100, 100, green},    {"scissor, upper right", 299, 199, green},
        {"left of the scissor", 99, 150, kClear},    {"right of the scissor", 300, 150, kClear},
        {"below the scissor", 200, 99, kClear},      {"above the scissor", 200, 200, kClear},
        {"corner, at the window corner", 0, 0, red}, {"corner, last pixel", 99, 99, red},
        {"right of the corner", 100, 50, kClear},    {"above the corner", 50, 100, kClear},
        {"far, first pixel", 860, 540, blue},        {"far, window corner", 959, 639, blue},
        {"left of far", 859, 600, kClear},           {"below far", 900, 539, kClear},
    };
    expectPixels(capture, cases, std::size(cases));
}

TEST_F(LayoutInWindow, BoxInWindowCoordinatesCountsFromTheTopLeft)
{
    // A 40 x 20 box at (100, 50) under a parent moved by (10, 20), one pixel a point.
    engine::Node* parent = engine::Node::create();
    parent->setPosition(Vec2(10, 20));
    scene->addChild(parent);
    engine::Node* box = engine::Node::create();
    box->setContentSize(Size(40, 20));
    box->setPosition(Vec2(90, 30));
    parent->addChild(box);
    const engine::Rect rect = engine::ui::Helper::convertBoundingBoxToScreen(box);
    EXPECT_FLOAT_EQ(100.0f, rect.origin.x);
    EXPECT_FLOAT_EQ(640.0f - 70.0f, rect.origin.y);
    EXPECT_FLOAT_EQ(40.0f, rect.size.width);
    EXPECT_FLOAT_EQ(20.0f, rect.size.height);
}

TEST_F(LayoutInWindow, ScissorFollowsALayoutThatMovesOrGrows)
{
    Layout* scissor = makeLayout(Vec2(100, 100), Size(100, 50));
    scissor->setClippingType(Layout::ClippingType::SCISSOR);
    scissor->setClippingEnabled(true);
    scissor->addChild(flood(Color4B(0, 255, 0, 255), Vec2(-400, -400)));
    scene->addChild(scissor);
    const Pixel green{0, 255, 0, 255};
    uitest::Capture before = step();
    before = step();
    const PixelCase first[] = {
        {"first place", 150, 125, green},
        {"where it will go", 350, 125, kClear},
    };
    expectPixels(before, first, std::size(first));

    // The layout itself moves (its parent does not), then grows.
    scissor->setPosition(Vec2(300, 100));
    const uitest::Capture moved = step();
    const PixelCase second[] = {
        {"new place", 350, 125, green},
        {"old place", 150, 125, kClear},
        {"above the new place", 350, 151, kClear},
    };
    expectPixels(moved, second, std::size(second));

    scissor->setContentSize(Size(100, 100));
    const uitest::Capture grown = step();
    saveIfAsked(grown, "layout_scissor_moved");
    const PixelCase third[] = {
        {"grown part", 350, 190, green},
        {"above the grown box", 350, 201, kClear},
    };
    expectPixels(grown, third, std::size(third));
}

} // namespace
