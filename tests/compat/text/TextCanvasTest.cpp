/*
 * Draws a two-line Roboto layout into an RGBA buffer once per horizontal alignment and checks that
 * right and centre alignment move the second line's pixels by exactly the spare room, or half of
 * it, compared with left alignment.
 */
#include "compat/text/TextCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace compat::text {
namespace {

// Four bytes per pixel in rows from the top; inked reads the fourth byte of a pixel and does no
// bounds check.
struct Pixels
{
    int width;
    int height;
    std::vector<unsigned char> bytes;

    Pixels(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, 0) {}
    bool inked(int x, int y) const { return bytes[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0; }
};

TEST(TextCanvas, PlacesEachLineWithinTheRectangleByTheAlignment)
{
    auto font = Font::named("Roboto-Regular", 20);
    ASSERT_TRUE(font.has_value());
    const TextLayout layout(*font, U"Qelt 1.0 V/div\nV", 0, 0);
    ASSERT_EQ(layout.lines().size(), 2u);
    // Wider than the text by an even number of pixels more than the short second line, so that the second line
    // moves by whole pixels.
    const double secondLineWidth = layout.lines()[1].width;
    // Example: a gap of 37.4 between the two lines' widths gives 2 × ceil(18.7) = 38, plus 40 is
    // 78, so the right-aligned second line moves 78 pixels and the centred one 39.
    const int spare = 2 * static_cast<int>(std::ceil((layout.width() - secondLineWidth) / 2)) + 40;
    const double rectWidth = secondLineWidth + spare;
    const int width = static_cast<int>(std::ceil(rectWidth)) + 1;
    const int height = static_cast<int>(std::ceil(layout.height()));
    // Only rows from the first line's height down are compared, since the longer first line moves
    // by a different amount.
    const int secondLineTop = static_cast<int>(std::ceil(font->lineHeight()));

    auto draw = [&](HorizontalAlignment alignment) {
        Pixels pixels(width, height);
        TextCanvas(pixels.bytes.data(), width, height).drawText(layout, 0, 0, rectWidth, alignment, {});
        return pixels;
    };
    const Pixels left = draw(HorizontalAlignment::Left);
    struct Case
    {
        const char* name;
        HorizontalAlignment alignment;
        int shift;
    };
    const Case cases[] = {
        {"right", HorizontalAlignment::Right, spare},
        {"centre", HorizontalAlignment::Centre, spare / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels aligned = draw(c.alignment);
        int ink = 0;
        for (int y = secondLineTop; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool expected = x >= c.shift && left.inked(x - c.shift, y);
                ASSERT_EQ(aligned.inked(x, y), expected) << "pixel (" << x << ", " << y << ")";
                ink += expected ? 1 : 0;
            }
        }
        // Guards against a vacuous pass should the second line draw no ink.
        EXPECT_GT(ink, 0);
    }
}

} // namespace
} // namespace compat::text
