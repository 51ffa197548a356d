// Menus and character-map labels drawn by the real director into the application's window, checked on the captured
// frame.
#include "engine/base/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"

#include "support/ImageFixtures.h"
#include "support/TempHome.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using engine::Color4B;
using engine::Director;
using engine::LayerColor;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

// The window stage's size in design points; probes turn their y-up points into capture rows with
// it.
constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

// The largest difference in any one channel, alpha included: {126, 0, 0, 255} against {128, 0, 0,
// 255} gives 2, which the probes' tolerance of 2 still accepts.
int distance(const Pixel& a, const Pixel& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// The window stage with a running empty scene on a dark blue clear, shown whole.
class InWindow : public qelt::test::WindowStage
{
protected:
    // Handed to the stage as the clear colour, so any probe expecting empty window compares
    // against it.
    static constexpr Pixel kClear{0, 0, 64, 255};

    InWindow() : WindowStage(engine::ResolutionPolicy::ShowAll, kClear) {}

    // If the stage's own setup failed fatally, no scene is run and scene stays null; the test body
    // still runs but its checks fail.
    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scene = runEmptyScene();
    }

    // A touch through the window's view, at a point of the design (y up).
    void touch(const char* phase, Vec2 at)
    {
        // One finger with id 1; each handler takes a count and parallel arrays of ids and
        // coordinates.
        intptr_t ids[] = {1};
        float xs[] = {at.x};
        // The view measures y downward from the top, so the design's y-up point is flipped here.
        float ys[] = {static_cast<float>(kHeight) - at.y};
        const std::string p = phase;
        // Any phase other than "began" or "moved" ends the touch, so a misspelled phase ends it.
        if (p == "began") {
            view->handleTouchesBegin(1, ids, xs, ys);
        } else if (p == "moved") {
            view->handleTouchesMove(1, ids, xs, ys);
        } else {
            view->handleTouchesEnd(1, ids, xs, ys);
        }
    }

    struct Probe
    {
        const char* name;
        int x, y; // design points, y up
        Pixel expected;
    };

    // The ASSERT returns only from this helper, so an empty capture skips the probes while the
    // test goes on.
    void expectPixels(const Capture& capture, const std::vector<Probe>& probes)
    {
        ASSERT_FALSE(capture.pixels.empty());
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.name);
            // Capture rows run from the top: design y = 0 reads row kHeight - 1.
            const Pixel got = capture.at(probe.x, kHeight - 1 - probe.y);
            EXPECT_LE(distance(got, probe.expected), 2) << got << " instead of " << probe.expected;
        }
    }

    // Set by SetUp; the tests add their nodes to it.
    engine::Scene* scene = nullptr;
};

constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kGrey{128, 128, 128, 255};
constexpr Pixel kYellow{255, 255, 0, 255};
constexpr Pixel kCyan{0, 255, 255, 255};

// Each item image is 100 x 60, which fixes the layout the probes measure.
LayerColor* block(const Color4B& colour)
{
    return LayerColor::create(colour, 100.0f, 60.0f);
}

TEST_F(InWindow, MenuShowsTheImageOfEachItemsStateAndFollowsTheFinger)
{
    int activations = 0;
    // Both items show red when normal, green while selected and grey when disabled; both callbacks
    // count into one tally.
    auto* first = engine::MenuItemSprite::create(block({255, 0, 0, 255}), block({0, 255, 0, 255}),
                                                 block({128, 128, 128, 255}), [&](engine::Ref*) { ++activations; });
    auto* second = engine::MenuItemSprite::create(block({255, 0, 0, 255}), block({0, 255, 0, 255}),
                                                  block({128, 128, 128, 255}), [&](engine::Ref*) { ++activations; });
    auto* off = engine::MenuItemSprite::create(block({255, 255, 0, 255}), nullptr, nullptr);
    auto* on = engine::MenuItemSprite::create(block({0, 255, 255, 255}), nullptr, nullptr);
    // The toggle starts at index 0, the yellow item, and has no callback; the item list ends at
    // nullptr.
    auto* toggle = engine::MenuItemToggle::createWithCallback(nullptr, off, on, nullptr);
    engine::Menu* menu = engine::Menu::create(first, second, toggle, nullptr);
    // A row across the window's centre: items 100 wide, 20 apart, centred at x = 360, 480 and 600.
    menu->alignItemsHorizontallyWithPadding(20.0f);
    scene->addChild(menu);
    // Disabled after being added to the menu, so the first captured frame already shows it grey.
    second->setEnabled(false);

    const Vec2 onFirst{360.0f, 320.0f};
    const Vec2 onToggle{600.0f, 320.0f};
    // The first frame after a change is drawn and dropped; the checks read the second.
    frame();
    Capture resting = frame();
    resting.saveIfAsked("menu_resting");
    // The first item spans x 310..410 and y 290..350, so 311, 291 is just inside, 308 just left,
    // 352 above; 420 falls in the gap 410..430.
    expectPixels(resting, {
                              {"first, normal", 360, 320, kRed},
                              {"first's left edge", 311, 291, kRed},
                              {"left of the first", 308, 320, kClear},
                              {"second, disabled", 480, 320, kGrey},
                              {"toggle showing its first item", 600, 320, kYellow},
                              {"gap between items", 420, 320, kClear},
                              {"above the row", 360, 352, kClear},
                          });

    touch("began", onFirst);
    Capture pressed = frame();
    pressed.saveIfAsked("menu_pressed");
    expectPixels(pressed, {{"first, selected", 360, 320, kGreen}});

    // Moving to (480, 500), off every item, unselects the first; moving back reselects it, and
    // only the end over the item activates, once.
    touch("moved", {480.0f, 500.0f});
    expectPixels(frame(), {{"first, finger moved off", 360, 320, kRed}});
    touch("moved", onFirst);
    expectPixels(frame(), {{"first, finger back on", 360, 320, kGreen}});
    touch("ended", onFirst);
    expectPixels(frame(), {{"first, released", 360, 320, kRed}});
    EXPECT_EQ(activations, 1);

    // The disabled item takes no touch; the toggle switches to its second item.
    touch("began", {480.0f, 320.0f});
    touch("ended", {480.0f, 320.0f});
    touch("began", onToggle);
    touch("ended", onToggle);
    Capture toggled = frame();
    toggled.saveIfAsked("menu_toggled");
    expectPixels(toggled, {{"second, still disabled", 480, 320, kGrey}, {"toggle's second item", 600, 320, kCyan}});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
}

// A solid PNG file of one colour.
std::string solidPng(const qelt::test::TempHome& home, const std::string& name, const Pixel& colour)
{
    // An 80 x 40 picture of 3-byte RGB pixels, rows in order; the written file's path is returned
    // for loading.
    testsupport::PngPicture picture;
    picture.width = 80;
    picture.height = 40;
    // 80 * 40 = 3200 pixels, 9600 bytes.
    for (int i = 0; i < 80 * 40; ++i) {
        picture.pixels.insert(picture.pixels.end(),
                           {static_cast<unsigned char>(colour.r), static_cast<unsigned char>(colour.g),
                            static_cast<unsigned char>(colour.b)});
    }
    const testsupport::Bytes png = testsupport::makePng(picture);
    return home.writeFile(name, std::string(png.begin(), png.end()));
}

TEST_F(InWindow, MenuOfImageAndFontItemsDrawsTheirSpritesAndText)
{
    qelt::test::TempHome home;
    const std::string red = solidPng(home, "red.png", kRed);
    const std::string green = solidPng(home, "green.png", kGreen);
    int activations = 0;
    auto* image = engine::MenuItemImage::create(red, green, [&](engine::Ref*) { ++activations; });
    auto* text = engine::MenuItemFont::create("RUN");
    engine::Menu* menu = engine::Menu::create(image, text, nullptr);
    menu->alignItemsVerticallyWithPadding(20.0f);
    scene->addChild(menu);
    // A text of width 20 or less would leave the scan below with nearly nothing to find.
    ASSERT_GT(text->getContentSize().width, 20.0f);

    // The image (80 x 40) stands above the text, both centred on x = 480.
    const float imageY = 320.0f + menu->getChildren().at(0)->getPosition().y;
    // Its box, in the menu's space, is shifted by (480, 320) below to reach window points.
    const engine::Rect textBox = text->rect();
    frame();
    Capture resting = frame();
    resting.saveIfAsked("menu_image_and_font");
    const int imageCentre = static_cast<int>(imageY);
    // The image covers x 440..520 and about 20 above and below its centre, so 442 with +18 is
    // inside and 522 outside.
    expectPixels(resting, {
                              {"image, normal", 480, imageCentre, kRed},
                              {"image's corner", 442, imageCentre + 18, kRed},
                              {"right of the image", 522, imageCentre, kClear},
                          });
    // The text's letters are white on the clear colour, inside its box only.
    int lit = 0;
    int litOutside = 0;
    // Every second row, across x 300..659; only near-white pixels count, so the clear colour and
    // the red image are skipped.
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 300; x < 660; ++x) {
            const Pixel p = resting.at(x, kHeight - 1 - y);
            if (p.r < 200 || p.g < 200 || p.b < 200) {
                continue;
            }
            // The box is widened by one point on each side to take in the letters' edge pixels.
            const bool inside = x >= 480 + textBox.origin.x - 1 && x <= 480 + textBox.getMaxX() + 1 &&
                                y >= 320 + textBox.origin.y - 1 && y <= 320 + textBox.getMaxY() + 1;
            (inside ? lit : litOutside)++;
        }
    }
    // Over 20 lit pixels inside the box, none outside it.
    EXPECT_GT(lit, 20);
    EXPECT_EQ(litOutside, 0);

    touch("began", {480.0f, imageY});
    Capture pressed = frame();
    pressed.saveIfAsked("menu_image_pressed");
    expectPixels(pressed, {{"image, selected", 480, imageCentre, kGreen}});
    touch("ended", {480.0f, imageY});
    expectPixels(frame(), {{"image, released", 480, imageCentre, kRed}});
    EXPECT_EQ(activations, 1);
}

// A character map of four 8 x 8 cells in a row, "0" to "3": red, green, blue and white.
std::string fourCellMap(const qelt::test::TempHome& home)
{
    // Cell index is x / 8: x 0..7 red, 8..15 green, 16..23 blue, 24..31 white.
    const Pixel cells[] = {kRed, kGreen, {0, 0, 255, 255}, {255, 255, 255, 255}};
    testsupport::PngPicture picture;
    picture.width = 32;
    picture.height = 8;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Pixel& c = cells[x / 8];
            picture.pixels.insert(picture.pixels.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                                   static_cast<unsigned char>(c.b)});
        }
    }
    const testsupport::Bytes png = testsupport::makePng(picture);
    return home.writeFile("cells.png", std::string(png.begin(), png.end()));
}

TEST_F(InWindow, CharacterMapLabelDrawsEachCharactersCellInTurn)
{
    qelt::test::TempHome home;
    // Cells are 8 x 8 and the map starts at '0', so '0' takes the first cell and '3' the fourth.
    engine::LabelAtlas* label = engine::LabelAtlas::create("0123", fourCellMap(home), 8, 8, '0');
    ASSERT_NE(label, nullptr);
    // Nearest filtering keeps each magnified cell one solid colour to its edges instead of
    // blending into its neighbour.
    label->getTexture()->setAliasTexParameters();
    // Each 8 x 8 cell becomes a 64 x 64 block from (100, 100) on.
    label->setAnchorPoint(Vec2(0.0f, 0.0f));
    label->setPosition(100.0f, 100.0f);
    // Cells land at x 100..164, 164..228, 228..292, 292..356 and y 100..164; each probe at 132,
    // 196, 260, 324 is a cell's centre, 358 and 166 lie just outside.
    label->setScale(8.0f);
    scene->addChild(label);

    const Pixel blue{0, 0, 255, 255};
    const Pixel white{255, 255, 255, 255};
    frame();
    Capture first = frame();
    first.saveIfAsked("label_atlas_0123");
    expectPixels(first, {
                            {"0", 132, 132, kRed},
                            {"1", 196, 132, kGreen},
                            {"2", 260, 132, blue},
                            {"3", 324, 132, white},
                            {"inside the first cell's corner", 102, 162, kRed},
                            {"left of the text", 97, 132, kClear},
                            {"right of the text", 358, 132, kClear},
                            {"above the text", 132, 166, kClear},
                        });

    // A shorter text in another order draws only its own cells; a tint multiplies the cells.
    label->setString("320");
    label->setColor(engine::Color3B(255, 128, 255));
    Capture second = frame();
    second.saveIfAsked("label_atlas_320");
    expectPixels(second, {
                             {"3 tinted", 132, 132, {255, 128, 255, 255}},
                             {"2 tinted", 196, 132, blue},
                             {"0 tinted", 260, 132, kRed},
                             {"no fourth cell", 324, 132, kClear},
                         });
}

TEST_F(InWindow, DisabledAtlasFontItemIsGreyedInItsMenu)
{
    qelt::test::TempHome home;
    // The label draws "01" from the same map, so its cells are red then green.
    auto* item = engine::MenuItemAtlasFont::create("01", fourCellMap(home), 8, 8, '0');
    ASSERT_NE(item, nullptr);
    // Scale 4 makes each 8 x 8 cell 32 x 32; 488 and 520 are the cells' centres, 332 their middle
    // row.
    item->getLabel()->setScale(4.0f);
    engine::Menu* menu = engine::Menu::create(item, nullptr);
    scene->addChild(menu);
    // The item (16 x 8 points, its label drawn 4 times larger from its corner) stands with its centre on the
    // window's centre, so the label's cells cover x 472..504 and 504..536, y 316..348.
    frame();
    expectPixels(frame(), {{"0 enabled", 488, 332, kRed}, {"1 enabled", 520, 332, kGreen}});
    // The probes expect each lit channel at about half brightness, within the tolerance of 2.
    item->setEnabled(false);
    Capture greyed = frame();
    greyed.saveIfAsked("atlas_font_item_disabled");
    expectPixels(greyed, {{"0 greyed", 488, 332, {126, 0, 0, 255}}, {"1 greyed", 520, 332, {0, 126, 0, 255}}});
}

TEST_F(InWindow, StatisticsShowTheirDigitsAtTheBottomLeft)
{
    // Turns on the statistics display, which draws text into the window.
    director->setDisplayStats(true);
    frame();
    Capture capture = frame();
    capture.saveIfAsked("statistics");
    ASSERT_FALSE(capture.pixels.empty());
    // Three lines 22 points apart, 32 high: lit pixels from the bottom up to about 76, none far above or right.
    int lit = 0;
    int litElsewhere = 0;
    // Every pixel is scanned; one counts when some channel differs from the clear colour by 60 or
    // more.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Pixel p = capture.at(x, kHeight - 1 - y);
            if (distance(p, kClear) < 60) {
                continue;
            }
            (x < 200 && y < 80 ? lit : litElsewhere)++;
        }
    }
    // Over 200 such pixels in the bottom-left 200 x 80 points and none anywhere else.
    EXPECT_GT(lit, 200);
    EXPECT_EQ(litElsewhere, 0);
}

} // namespace
