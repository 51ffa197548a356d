/*
 * Makes fonts at a size in points from font files: each factory asks the locator for a file and
 * shares one helper that opens its face, and every metric scales the face's font units by size
 * over units per em.
 */
#include "compat/text/Font.h"

#include "compat/text/FontLocator.h"

#include <utility>

namespace compat::text {

namespace {

// An empty path is how the locator says that no font answers, so nothing is opened.
std::optional<Font> fontFromFile(const std::string& file, double size)
{
    if (file.empty()) {
        return std::nullopt;
    }
    auto face = FontFace::open(file);
    if (!face) {
        return std::nullopt;
    }
    return Font(std::move(face), size);
}

} // namespace

std::optional<Font> Font::named(const std::string& name, double size)
{
    return fontFromFile(findFontFile(name), size);
}

std::optional<Font> Font::systemFont(double size)
{
    return fontFromFile(systemFontFile(), size);
}

std::optional<Font> Font::standIn(const std::string& name, double size)
{
    return fontFromFile(standInFontFile(name), size);
}

Font::Font(std::shared_ptr<FontFace> face, double size) : _face(std::move(face)), _size(size) {}

Font Font::withSize(double size) const
{
    // Copies the face pointer, so both fonts use the one face.
    return Font(_face, size);
}

double Font::ascender() const
{
    return _face->ascender() * scale();
}

double Font::lineHeight() const
{
    return _face->lineHeight() * scale();
}

double Font::advance(unsigned glyph) const
{
    return _face->advance(glyph) * scale();
}

double Font::kerning(unsigned left, unsigned right) const
{
    return _face->kerning(left, right) * scale();
}

double Font::scale() const
{
    // At 12 points on a 2048-unit em the factor is 12 / 2048, about 0.00586; a size of 0 or less
    // makes every metric 0.
    return _size > 0.0 ? _size / _face->unitsPerEm() : 0.0;
}

} // namespace compat::text
