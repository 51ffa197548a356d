// RGBA pixels with premultiplied alpha, rows from the top, that laid-out text is drawn into without anti-aliasing.
#pragma once

#include "compat/text/Alignment.h"
#include "compat/text/TextLayout.h"

#include <cstdint>

namespace compat::text {

// A colour as bytes; alpha 255 is opaque.
struct TextColour
{
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
    uint8_t alpha = 255;
};

class TextCanvas
{
public:
    // Draws into width × height × 4 bytes that the caller owns and has cleared.
    TextCanvas(unsigned char* pixels, int width, int height);

    // Draws the layout's lines in the rectangle whose top left corner lies x pixels right of and y pixels below the
    // canvas's top left corner, one line height apart, each line placed within rectWidth by the alignment. Glyph
    // pixels outside the canvas are dropped.
    void drawText(const TextLayout& layout, double x, double y, double rectWidth, HorizontalAlignment alignment,
                  TextColour colour);

private:
    void fillGlyph(const GlyphImage& glyph, long originX, long baselineY, const uint8_t* pixel);

    unsigned char* _pixels;
    int _width;
    int _height;
};

} // namespace compat::text
