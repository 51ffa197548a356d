/*
 * Splits the text into paragraphs at line separators, breaks each paragraph into lines no wider
 * than the width limit, then keeps only the lines that fit the height limit and measures them.
 * breakParagraph measures each glyph as the font's advance plus its kerning with the glyph before
 * it, and appends lines to _lines. The constructor therefore finishes breaking every paragraph
 * before it trims and measures.
 */
#include "compat/text/TextLayout.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace compat::text {

namespace {

bool isLineSeparator(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

bool isWrapSpace(char32_t c)
{
    return c == U' ' || c == U'\t';
}

double limitOf(double constraint)
{
    return constraint > 0.0 ? constraint : std::numeric_limits<double>::max();
}

} // namespace

TextLayout::TextLayout(Font font, std::u32string text, double constraintWidth, double constraintHeight)
    : _font(std::move(font)), _text(std::move(text))
{
    const double widthLimit = limitOf(constraintWidth);
    std::size_t paragraph = 0;
    for (;;) {
        std::size_t end = paragraph;
        while (end < _text.size() && !isLineSeparator(_text[end])) {
            ++end;
        }
        // An empty paragraph, from two separators in a row or a separator at the end, still gives
        // one empty line, because breakParagraph pushes a line when its loop ends at once. Empty
        // text gives one line too.
        breakParagraph(paragraph, end, widthLimit);
        if (end == _text.size()) {
            break;
        }
        // A carriage return followed by a line feed ends one line, not two.
        paragraph = end + 1;
        if (_text[end] == U'\r' && paragraph < _text.size() && _text[paragraph] == U'\n') {
            ++paragraph;
        }
    }

    const double lineHeight = _font.lineHeight();
    const double heightLimit = limitOf(constraintHeight);
    // The first line is always kept, even if it is taller than the limit. With a line height of 20
    // and a limit of 50, 2 lines are kept, because 3 × 20 = 60 is over 50.
    std::size_t kept = 1;
    while (kept < _lines.size() && static_cast<double>(kept + 1) * lineHeight <= heightLimit) {
        ++kept;
    }
    _lines.resize(kept);
    for (const TextLine& line : _lines) {
        _width = std::max(_width, line.width);
    }
    _height = static_cast<double>(kept) * lineHeight;
}

void TextLayout::breakParagraph(std::size_t begin, std::size_t end, double constraintWidth)
{
    std::size_t lineStart = begin;
    for (;;) {
        double pen = 0.0;
        unsigned previous = 0;
        bool inSpace = false;
        // The last wrap point: where the visible part ended, its width, and where the next line would start.
        std::size_t wrapEnd = lineStart;
        double wrapWidth = 0.0;
        std::size_t wrapNext = lineStart;
        std::size_t i = lineStart;
        for (; i < end; ++i) {
            const unsigned glyph = _font.face().glyphIndex(_text[i]);
            // Kerning applies only between glyphs on the same line, so a line's first glyph has
            // none.
            const double advance = (i > lineStart ? _font.kerning(previous, glyph) : 0.0) + _font.advance(glyph);
            previous = glyph;
            if (isWrapSpace(_text[i])) {
                // Only the first space of a run marks where the visible text ends, so the whole
                // run hangs past the line's end.
                if (!inSpace) {
                    wrapEnd = i;
                    wrapWidth = pen;
                }
                inSpace = true;
                pen += advance;
                wrapNext = i + 1;
                continue;
            }
            inSpace = false;
            // Spaces never force a break, and a line's first character is always taken, so every
            // line moves on by at least one character.
            if (i > lineStart && pen + advance > constraintWidth) {
                break;
            }
            pen += advance;
        }
        if (i == end) {
            _lines.push_back({lineStart, end, pen});
            return;
        }
        if (wrapEnd > lineStart) {
            _lines.push_back({lineStart, wrapEnd, wrapWidth});
            // The spaces after the wrap point are skipped. With "ab  cd" too wide at 'c', the line
            // is [0,2) and the next line starts at 4.
            lineStart = wrapNext;
        } else {
            // No wrap point after a visible character: the word itself is split.
            _lines.push_back({lineStart, i, pen});
            // The character that did not fit starts the next line.
            lineStart = i;
        }
    }
}

} // namespace compat::text
