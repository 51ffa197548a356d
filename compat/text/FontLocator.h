// Finds the font file behind a font name: the bundle's fonts first, then the installed ones through fontconfig.
#pragma once

#include <string>

namespace compat::text {

// The lookups below keep what they have found and run on the main thread only, like all text drawing.

// The bundled font that stands in for the system font.
inline constexpr const char* SYSTEM_FONT_NAME = "Roboto-Regular";

// The file of the font called name, or empty text when no font answers to it. A bundled font (any .ttf, .otf or .ttc
// below the bundle's "fonts" folder) answers to its file name without extension and to its PostScript name; an
// installed font answers to its family name, its PostScript name or its full name, in any letter case.
std::string findFontFile(const std::string& name);

// The file of the bundled font called name, or empty text.
std::string findBundledFontFile(const std::string& name);

// The file of the installed font called name, or empty text; fontconfig's stand-ins for unknown names do not count.
std::string findInstalledFontFile(const std::string& name);

// The file of the system font, or empty text when the bundle lacks it.
std::string systemFontFile();

// The file that stands in for a font of another system that is not installed here ("Helvetica", "Verdana",
// "Thonburi", "Marker Felt"): an installed font of like design where Debian has one, else the system font. Empty
// text when neither exists.
std::string standInFontFile(const std::string& name);

// The file of an installed sans-serif face that has the character, for drawing a glyph that the chosen font lacks;
// empty text when no installed font has it. Answers are kept per character.
std::string fallbackFontFileFor(char32_t character);

} // namespace compat::text
