/*
 * Draws a text layout into a caller's RGBA buffer of four bytes per pixel. drawText moves a pen
 * along each line, applying alignment, kerning and advances, and renders each glyph; fillGlyph
 * copies the colour into each set bit that falls on the canvas.
 */
#include "compat/text/TextCanvas.h"

#include <cmath>

namespace compat::text {

namespace {

// Pen positions this far outside any canvas cannot put a pixel on it, and stay clear of integer overflow.
constexpr double FAR_OUTSIDE = 1.0e9;

uint8_t premultiplied(uint8_t channel, uint8_t alpha)
{
    // Rounds to nearest: channel 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

} // namespace

TextCanvas::TextCanvas(unsigned char* pixels, int width, int height) : _pixels(pixels), _width(width), _height(height)
{
}

void TextCanvas::drawText(const TextLayout& layout, double x, double y, double rectWidth, HorizontalAlignment alignment,
                          TextColour colour)
{
    const Font& font = layout.font();
    if (font.size() <= 0.0) {
        return;
    }
    const uint8_t pixel[4] = {premultiplied(colour.red, colour.alpha), premultiplied(colour.green, colour.alpha),
                              premultiplied(colour.blue, colour.alpha), colour.alpha};
    const std::u32string& text = layout.text();
    double lineTop = y;
    for (const TextLine& line : layout.lines()) {
        double pen = x;
        if (alignment == HorizontalAlignment::Right) {
            pen += rectWidth - line.width;
        } else if (alignment == HorizontalAlignment::Centre) {
            pen += (rectWidth - line.width) / 2.0;
        }
        // Canvas rows grow downward: a baseline sits one ascender below its line's top, and each
        // next line starts one line height lower.
        const double baseline = lineTop + font.ascender();
        unsigned previous = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const unsigned glyph = font.face().glyphIndex(text[i]);
            // The first glyph of a line is not kerned, so it keeps the aligned pen position.
            if (i > line.begin) {
                pen += font.kerning(previous, glyph);
            }
            previous = glyph;
            GlyphImage image;
            if (std::fabs(pen) < FAR_OUTSIDE && std::fabs(baseline) < FAR_OUTSIDE) {
                // Whole pixels go to fillGlyph and the fraction to render: pen 10.25 draws at
                // column 10 with the outline shifted 0.25 right.
                const double originX = std::floor(pen);
                const double originY = std::floor(baseline);
                if (font.face().render(glyph, font.size(), pen - originX, baseline - originY, image)) {
                    fillGlyph(image, static_cast<long>(originX), static_cast<long>(originY), pixel);
                }
            }
            // The pen advances even when a glyph is skipped or fails, so later glyphs keep their
            // places.
            pen += font.advance(glyph);
        }
        lineTop += font.lineHeight();
    }
}

void TextCanvas::fillGlyph(const GlyphImage& glyph, long originX, long baselineY, const uint8_t* pixel)
{
    const long left = originX + glyph.left;
    const long top = baselineY - glyph.top;
    const long stride = std::labs(static_cast<long>(glyph.pitch));
    for (int row = 0; row < glyph.rows; ++row) {
        const long y = top + row;
        if (y < 0 || y >= _height) {
            continue;
        }
        // A negative pitch means that the rows are stored from the bottom up.
        const unsigned char* bits = glyph.bits + (glyph.pitch >= 0 ? row : glyph.rows - 1 - row) * stride;
        for (int column = 0; column < glyph.width; ++column) {
            const long x = left + column;
            // The most significant bit is the leftmost pixel: column 10 reads byte 1 with mask
            // 0x80 >> 2 = 0x20.
            if (x < 0 || x >= _width || (bits[column / 8] & (0x80 >> (column % 8))) == 0) {
                continue;
            }
            // Set pixels are overwritten with the premultiplied colour, not blended.
            unsigned char* target = _pixels + (static_cast<std::size_t>(y) * _width + x) * 4;
            for (int channel = 0; channel < 4; ++channel) {
                target[channel] = pixel[channel];
            }
        }
    }
}

} // namespace compat::text
