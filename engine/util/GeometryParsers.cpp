/*
 * Parses points, sizes and rectangles from text in brace form, "{x,y}" and "{{x,y},{w,h}}".
 * splitWithForm finds the first brace pair and splits its contents at commas into exactly two
 * pieces. RectFromString first cuts the outer braces, then splits the rest into a point part and a
 * size part. Any text that fails a step gives the ZERO value.
 */
#include "engine/util/GeometryParsers.h"

#include "engine/util/Utils.h"

namespace engine {

namespace {

float parsePiece(const std::string& piece)
{
    return static_cast<float>(utils::parseDecimal(piece.c_str()));
}

} // namespace

Vec2 PointFromString(const std::string& str)
{
    std::vector<std::string> pieces;
    if (!splitWithForm(str, pieces)) {
        return Vec2::ZERO;
    }
    // splitWithForm succeeds only with exactly two pieces, so both indices exist.
    return Vec2(parsePiece(pieces[0]), parsePiece(pieces[1]));
}

Size SizeFromString(const std::string& str)
{
    std::vector<std::string> pieces;
    if (!splitWithForm(str, pieces)) {
        return Size::ZERO;
    }
    return Size(parsePiece(pieces[0]), parsePiece(pieces[1]));
}

Rect RectFromString(const std::string& str)
{
    if (str.empty()) {
        return Rect::ZERO;
    }
    // For "{{1,2},{3,4}}", left is 0, right is 12 and content is "{1,2},{3,4}". In content the
    // first "}" is at 4 and the comma after it at 5.
    const size_t left = str.find('{');
    // The rectangle ends at the third "}": one closes the point, one the size, one the whole.
    size_t right = str.find('}');
    for (int i = 0; i < 2 && right != std::string::npos; ++i) {
        right = str.find('}', right + 1);
    }
    // A closing brace before the opening one leaves no text between them.
    if (left == std::string::npos || right == std::string::npos || right < left) {
        return Rect::ZERO;
    }
    const std::string content = str.substr(left + 1, right - left - 1);

    const size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos) {
        return Rect::ZERO;
    }
    const size_t comma = content.find(',', pointEnd);
    if (comma == std::string::npos) {
        return Rect::ZERO;
    }

    std::vector<std::string> point;
    std::vector<std::string> size;
    if (!splitWithForm(content.substr(0, comma), point) || !splitWithForm(content.substr(comma + 1), size)) {
        return Rect::ZERO;
    }
    return Rect(parsePiece(point[0]), parsePiece(point[1]), parsePiece(size[0]), parsePiece(size[1]));
}

bool splitWithForm(const std::string& content, std::vector<std::string>& strs)
{
    if (content.empty()) {
        return false;
    }
    // Only the first pair counts and text around it is ignored, so "a{1,2}b" splits.
    const size_t left = content.find('{');
    const size_t right = content.find('}');
    if (left == std::string::npos || right == std::string::npos || right < left) {
        return false;
    }
    const std::string inner = content.substr(left + 1, right - left - 1);
    if (inner.empty() || inner.find_first_of("{}") != std::string::npos) {
        return false;
    }

    // The early returns leave strs as given; from here on, a failure empties it.
    strs.clear();
    size_t start = 0;
    for (size_t comma = inner.find(','); comma != std::string::npos; comma = inner.find(',', start)) {
        strs.push_back(inner.substr(start, comma - start));
        start = comma + 1;
    }
    strs.push_back(inner.substr(start));

    // There must be exactly one comma with nothing empty on either side: "{1,}" and "{1,2,3}" both
    // fail.
    if (strs.size() != 2 || strs[0].empty() || strs[1].empty()) {
        strs.clear();
        return false;
    }
    return true;
}

} // namespace engine
