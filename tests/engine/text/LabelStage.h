// A director with a recording GPU backend and a bitmap font of known metrics, for the label tests.
//
// The font "grid.fnt" (size 10, line height 12): every lower-case letter is 8 × 10 pixels and advances 10; a space
// advances 5 and has no image; "T" stands 4 pixels above the line top; U+4E2D is 16 × 10 and advances 18; U+00A0 has
// no glyph of its own.
#pragma once

#include "engine/renderer/Image.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/text/Label.h"

#include "TextStage.h"
#include "support/TempHome.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace texttest {

class LabelStage : public TextStage
{
protected:
    void SetUp() override
    {
        TextStage::SetUp();
        engine::Image image;
        std::vector<unsigned char> pixels(256 * 64 * 4, 0xFF);
        ASSERT_TRUE(image.initWithRawData(pixels.data(), int64_t(pixels.size()), 256, 64, 8, false));
        ASSERT_TRUE(image.saveToFile(home.file("grid.png"), false));
        std::ostringstream fnt;
        fnt << "info face=\"Grid\" size=10 padding=0,0,0,0\n"
            << "common lineHeight=12\n"
            << "page id=0 file=\"grid.png\"\n";
        for (int c = 'a'; c <= 'z'; ++c) {
            fnt << "char id=" << c << " x=" << (c - 'a') * 8 << " y=0 width=8 height=10 xoffset=0 yoffset=0 "
                << "xadvance=10\n";
        }
        fnt << "char id=32 x=0 y=20 width=0 height=0 xoffset=0 yoffset=0 xadvance=5\n"
            << "char id=84 x=0 y=30 width=8 height=14 xoffset=0 yoffset=-4 xadvance=10\n"
            << "char id=20013 x=16 y=30 width=16 height=10 xoffset=0 yoffset=0 xadvance=18\n";
        std::ofstream(home.file("grid.fnt")) << fnt.str();
        gridFont = home.file("grid.fnt");
    }

    void TearDown() override
    {
        drain();
        TextStage::TearDown();
    }

    engine::Label* gridLabel(const std::string& text, int maxLineWidth = 0)
    {
        engine::Label* label =
            engine::Label::createWithBMFont(gridFont, text, engine::TextHAlignment::LEFT, maxLineWidth);
        EXPECT_NE(label, nullptr);
        return label;
    }

    static size_t quadCount(engine::Label* label)
    {
        size_t total = 0;
        for (engine::SpriteBatchNode* page : label->getPageBatchNodes()) {
            total += page->getTextureAtlas()->getTotalQuads();
        }
        return total;
    }

    qelt::test::TempHome home;
    std::string gridFont;
};

} // namespace texttest
