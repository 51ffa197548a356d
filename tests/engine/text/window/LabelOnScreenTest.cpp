// Labels drawn by the real director into the application's window, each compared with a reference picture of its
// cell and checked at a few pixels.
//
// The references live in tests/engine/text/window/references. To make them again, run the test with
// QELT_WRITE_REFERENCES=1, look at every picture, and keep them only when they look right.
#include "engine/renderer/Image.h"
#include "support/SourceTree.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"

#include "support/TempHome.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using engine::Color4B;
using engine::Label;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;
// Every label stands in a cell of its own, its lower-left corner at the cell's plus (10, 10).
constexpr int kCellWidth = 240;
constexpr int kCellHeight = 80;

int distance(const Pixel& a, const Pixel& b)
{
    return qelt::test::colourDistance(a, b);
}

std::string executableFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/'));
}

std::string referenceFolder()
{
    return qelt::test::sourcePath("tests/engine/text/window/references");
}

class LabelOnScreen : public qelt::test::WindowStage
{
protected:
    static constexpr Pixel kClear{0, 0, 64, 255};

    LabelOnScreen() : WindowStage(engine::ResolutionPolicy::ShowAll, kClear) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        scene = runEmptyScene();
    }

    void TearDown() override
    {
        WindowStage::TearDown();
        engine::FontAtlasCache::purgeCachedData();
    }

    // Places the label in cell (column, row), counted from the window's lower left.
    void place(Label* label, int column, int row)
    {
        label->setAnchorPoint(Vec2(0, 0));
        label->setPosition(Vec2(float(column * kCellWidth + 10), float(row * kCellHeight + 10)));
        scene->addChild(label);
    }

    // The pixel at a design point (y up).
    static Pixel atPoint(const Capture& capture, int x, int y) { return at(capture, x, y); }

    // The cell's pixels, top row first, RGBA.
    static std::vector<unsigned char> cell(const Capture& capture, int column, int row)
    {
        std::vector<unsigned char> out;
        const int left = column * kCellWidth;
        const int top = kHeight - (row + 1) * kCellHeight;
        for (int y = top; y < top + kCellHeight; ++y) {
            const unsigned char* line = capture.pixels.data() + (size_t(y) * kWidth + left) * 4;
            out.insert(out.end(), line, line + kCellWidth * 4);
        }
        return out;
    }

    // Compares the cell with its reference: a few stray pixels of anti-aliasing may differ, nothing more.
    static void expectLooksLikeReference(const Capture& capture, int column, int row, const std::string& name)
    {
        SCOPED_TRACE(name);
        std::vector<unsigned char> pixels = cell(capture, column, row);
        const std::string file = referenceFolder() + "/" + name + ".png";
        if (std::getenv("QELT_WRITE_REFERENCES") != nullptr) {
            engine::Image image;
            ASSERT_TRUE(image.initWithRawData(pixels.data(), int64_t(pixels.size()), kCellWidth, kCellHeight, 8,
                                              false));
            ASSERT_TRUE(image.saveToFile(file, false));
        }
        auto* reference = new engine::Image();
        ASSERT_TRUE(reference->initWithImageFile(file)) << file;
        ASSERT_EQ(reference->getWidth(), kCellWidth);
        ASSERT_EQ(reference->getHeight(), kCellHeight);
        const int channels = int(reference->getDataLen() / (kCellWidth * kCellHeight));
        ASSERT_GE(channels, 3);
        int differing = 0;
        int inked = 0;
        for (int i = 0; i < kCellWidth * kCellHeight; ++i) {
            const unsigned char* got = &pixels[size_t(i) * 4];
            const unsigned char* want = reference->getData() + size_t(i) * channels;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
            }
            differing += worst > 40 ? 1 : 0;
            inked += distance(Pixel{want[0], want[1], want[2], 255}, kClear) > 40 ? 1 : 0;
        }
        reference->release();
        EXPECT_GT(inked, 30) << "the reference shows nothing";
        EXPECT_LE(differing, 12) << differing << " pixels differ from " << file;
    }

    engine::Scene* scene = nullptr;
    qelt::test::TempHome home;
};

std::string robotoBold()
{
    return executableFolder() + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

// A bitmap font whose "a" is a filled 10 × 14 block and "b" a block with a 4-pixel hole, on one white page.
std::string writeBlockFont(const std::string& folder)
{
    std::vector<unsigned char> pixels(32 * 16 * 4, 0);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool hole = x >= 15 && x < 19 && y >= 5 && y < 9;
            if ((x < 10 || x >= 12) && !hole && x < 22) {
                unsigned char* p = &pixels[size_t(y * 32 + x) * 4];
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
    engine::Image image;
    image.initWithRawData(pixels.data(), int64_t(pixels.size()), 32, 16, 8, false);
    image.saveToFile(folder + "/blocks.png", false);
    std::ofstream(folder + "/blocks.fnt") << "info face=\"Blocks\" size=14 padding=0,0,0,0\n"
                                             "common lineHeight=16\n"
                                             "page id=0 file=\"blocks.png\"\n"
                                             "char id=97 x=0 y=0 width=10 height=14 xoffset=0 yoffset=1 xadvance=12\n"
                                             "char id=98 x=12 y=0 width=10 height=14 xoffset=0 yoffset=1 xadvance=12\n"
                                             "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=6\n";
    return folder + "/blocks.fnt";
}

TEST_F(LabelOnScreen, TextKindsAndEffectsDrawAsTheirReferences)
{
    const std::string font = robotoBold();
    struct Case
    {
        const char* name;
        int column, row;
        std::function<Label*()> make;
    };
    const std::string blocks = writeBlockFont(home.file(""));
    const Case cases[] = {
        {"ttf_plain", 0, 7, [&] { return Label::createWithTTF("Qelt 1.25 V", font, 28); }},
        {"ttf_outline", 1, 7,
         [&] {
             Label* l = Label::createWithTTF("Outline", font, 28);
             l->enableOutline(Color4B(255, 0, 0, 255), 2);
             return l;
         }},
        {"ttf_shadow", 2, 7,
         [&] {
             Label* l = Label::createWithTTF("Shadow", font, 28);
             l->enableShadow(Color4B(255, 255, 0, 255), engine::Size(3, -3));
             return l;
         }},
        {"ttf_glow", 3, 7,
         [&] {
             Label* l = Label::createWithTTF("Glow", font, 28);
             l->enableGlow(Color4B(0, 255, 255, 255));
             return l;
         }},
        {"bmfont", 0, 6,
         [&] {
             Label* l = Label::createWithBMFont(blocks, "ab ba");
             l->setColor(engine::Color3B(255, 160, 0));
             return l;
         }},
        {"ttf_underline", 1, 6,
         [&] {
             Label* l = Label::createWithTTF("Under", font, 28);
             l->enableUnderline();
             return l;
         }},
        {"ttf_strikethrough", 2, 6,
         [&] {
             Label* l = Label::createWithTTF("Struck", font, 28);
             l->enableStrikethrough();
             return l;
         }},
        {"system_font", 3, 6, [&] { return Label::createWithSystemFont("System 12", "Helvetica", 24); }},
    };
    for (const Case& c : cases) {
        Label* label = c.make();
        ASSERT_NE(label, nullptr) << c.name;
        place(label, c.column, c.row);
    }
    const Capture capture = frames(3);
    ASSERT_FALSE(capture.pixels.empty());
    capture.saveIfAsked("labels");
    for (const Case& c : cases) {
        expectLooksLikeReference(capture, c.column, c.row, c.name);
    }

    // The block font: a filled block in the label's colour, its hole and the gaps in the clear colour.
    struct Spot
    {
        const char* name;
        int x, y;
        Pixel expected;
        int tolerance;
    };
    const Pixel orange{255, 160, 0, 255};
    // Label at (10, 490), a line 16 high: block tops one below the line top, rows 491 to 504; "b" holes at rows 497
    // to 500, columns 3 to 6 of the block.
    const Spot spots[] = {
        {"inside the first block", 15, 495, orange, 0},
        {"inside the second block", 23, 495, orange, 0},
        {"the second block's hole", 26, 498, kClear, 0},
        {"between the blocks", 21, 495, kClear, 0},
        {"the block after the space", 41, 495, orange, 0},
        {"above the blocks", 15, 507, kClear, 0},
        // Effects, at points read off the references.
        {"outline ring of the l", 324, 584, {255, 0, 0, 255}, 20},
        {"shadow right below the w", 545, 580, {255, 255, 0, 255}, 20},
        {"glow halo left of the G", 730, 584, {0, 67, 114, 255}, 25},
        {"glow outside the halo", 725, 584, kClear, 0},
        // Underline: a band about a sixth of the line high, centred on the bottom of the line band.
        {"underline", 300, 490, {255, 255, 255, 255}, 0},
        {"underline's lower edge", 300, 487, {255, 255, 255, 255}, 0},
        {"below the underline", 300, 484, kClear, 0},
        {"between baseline and underline", 300, 495, kClear, 0},
        // Strike-through: the same band in the middle of the line.
        {"strike-through", 520, 506, {255, 255, 255, 255}, 0},
        {"strike-through past the last letter", 570, 505, {255, 255, 255, 255}, 0},
        {"right of the strike-through", 580, 506, kClear, 0},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.name);
        const Pixel got = atPoint(capture, s.x, s.y);
        EXPECT_LE(distance(got, s.expected), s.tolerance) << got << " instead of " << s.expected;
    }
}

// Frames with nothing changed keep the quads a label wrote before; a change of colour, text or opacity must still
// show in the very next frame, for a TTF label and for a bitmap-font label with a shadow (its shadow and text write
// the same buffers twice a frame in different colours).
TEST_F(LabelOnScreen, ColourTextAndOpacityChangesShowInTheNextFrame)
{
    Label* ttf = Label::createWithTTF("I", robotoBold(), 48);
    ASSERT_NE(ttf, nullptr);
    place(ttf, 0, 3);
    Label* blocks = Label::createWithBMFont(writeBlockFont(home.file("")), "a");
    ASSERT_NE(blocks, nullptr);
    blocks->enableShadow(Color4B(0, 255, 0, 255), engine::Size(2, -2));
    place(blocks, 1, 3);

    // Pixels of the TTF label's cell within a small distance of the colour.
    const auto inkOf = [](const Capture& capture, const Pixel& colour) {
        int count = 0;
        for (int y = 3 * kCellHeight; y < 4 * kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
                count += distance(atPoint(capture, x, y), colour) <= 8 ? 1 : 0;
            }
        }
        return count;
    };
    const Pixel white{255, 255, 255, 255};
    const Pixel red{255, 0, 0, 255};
    const Pixel green{0, 255, 0, 255};
    // The block label stands at (250, 250): a block over rows 251 to 264 from column 250; a "b" has a hole at
    // columns 253 to 256, rows 257 to 260, where its own shadow shows.
    const int blockX = 254;
    const int blockY = 254;
    const int holeY = 258;

    struct Step
    {
        const char* name;
        std::function<void()> change;
        Pixel ttfInk;
        int minimumInk; // pixels of the TTF label in ttfInk
        Pixel block;
        Pixel hole;
    };
    const Step steps[] = {
        {"first frames", [] {}, white, 150, white, white},
        {"unchanged", [] {}, white, 150, white, white},
        {"coloured red",
         [&] {
             ttf->setColor(engine::Color3B(255, 0, 0));
             blocks->setColor(engine::Color3B(255, 0, 0));
         },
         red, 150, red, red},
        {"unchanged again", [] {}, red, 150, red, red},
        {"text changed", [&] { ttf->setString("II"); blocks->setString("b"); }, red, 300, red, green},
        {"faded out", [&] { ttf->setOpacity(0); }, red, 0, red, green},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const Capture capture = frames(2);
        ASSERT_FALSE(capture.pixels.empty());
        const int ink = inkOf(capture, step.ttfInk);
        if (step.minimumInk == 0) {
            EXPECT_EQ(ink, 0) << "the faded label still shows";
        } else {
            EXPECT_GE(ink, step.minimumInk);
        }
        if (step.ttfInk != white) {
            EXPECT_EQ(inkOf(capture, white), 0) << "the label still shows its old colour";
        }
        EXPECT_LE(distance(atPoint(capture, blockX, blockY), step.block), 0) << atPoint(capture, blockX, blockY);
        EXPECT_LE(distance(atPoint(capture, blockX, holeY), step.hole), 0) << atPoint(capture, blockX, holeY);
    }
}

} // namespace
