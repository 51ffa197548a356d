// A font face at a size in points, found by name or taken as the system font, in place of the system's font objects.
#pragma once

#include "compat/text/FontFace.h"

#include <memory>
#include <optional>
#include <string>

namespace compat::text {

// Bitmaps hold 1 pixel per point, so a size is also the font's pixels per em.
class Font
{
public:
    // The font called name (see findFontFile) at size points, or nothing when no font answers to the name.
    static std::optional<Font> named(const std::string& name, double size);
    // The system font at size points, or nothing when it is missing.
    static std::optional<Font> systemFont(double size);
    // The font that stands in for the named one where it is not installed (see standInFontFile).
    static std::optional<Font> standIn(const std::string& name, double size);

    // A face that is not null; a size of 0 or less gives a font without extent.
    Font(std::shared_ptr<FontFace> face, double size);

    // The same face at another size.
    Font withSize(double size) const;

    double size() const { return _size; }
    FontFace& face() const { return *_face; }

    // The face's metrics in points at this size.
    double ascender() const;
    double lineHeight() const;
    double advance(unsigned glyph) const;
    double kerning(unsigned left, unsigned right) const;

private:
    double scale() const;

    std::shared_ptr<FontFace> _face;
    double _size;
};

} // namespace compat::text
