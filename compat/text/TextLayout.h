// Text broken into lines inside a constraint box and measured, as the system's string drawing lays it out.
#pragma once

#include "compat/text/Font.h"

#include <cstddef>
#include <string>
#include <vector>

namespace compat::text {

// The characters [begin, end) of one line and their width in points; white space at a wrap point hangs past the
// end and is not counted.
struct TextLine
{
    std::size_t begin = 0;
    std::size_t end = 0;
    double width = 0.0;
};

// Laid out from the line fragment origin: lines wrap between words at the box width (inside a word when the word
// alone is too wide), break at line separators, and only the lines that fit the box height are kept (the first one
// always). A constraint of 0 or less, like the largest double, sets no limit.
class TextLayout
{
public:
    TextLayout(Font font, std::u32string text, double constraintWidth, double constraintHeight);

    const Font& font() const { return _font; }
    const std::u32string& text() const { return _text; }
    const std::vector<TextLine>& lines() const { return _lines; }

    // The size of the kept lines, not rounded: the widest line by the number of lines times the line height.
    double width() const { return _width; }
    double height() const { return _height; }

private:
    void breakParagraph(std::size_t begin, std::size_t end, double constraintWidth);

    Font _font;
    std::u32string _text;
    std::vector<TextLine> _lines;
    double _width = 0.0;
    double _height = 0.0;
};

} // namespace compat::text
