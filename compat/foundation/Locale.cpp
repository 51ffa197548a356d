/*
 * Derives language and country codes from the POSIX locale variables. Each code function reads the
 * environment again and cuts any ".codeset" or "@modifier" from the name. It then splits the rest
 * at the first "_" and accepts only parts of two or three letters. Otherwise it falls back to "en"
 * for the language or empty text for the country.
 */
#include "compat/foundation/Locale.h"

#include <cctype>
#include <cstdlib>

namespace compat::foundation {

namespace {

// Length is checked first, so empty text fails whenever minimum is above zero.
bool isLetters(const std::string& text, size_t minimum, size_t maximum)
{
    if (text.size() < minimum || text.size() > maximum) {
        return false;
    }
    for (const char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string toCase(std::string text, bool upper)
{
    for (char& c : text) {
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Splits "language[_territory][.codeset][@modifier]" into its first two parts.
void splitLocale(const std::string& name, std::string& language, std::string& territory)
{
    // With neither "." nor "@" present, find_first_of gives npos and the whole name is kept;
    // "sr_RS@latin" becomes "sr_RS".
    const std::string base = name.substr(0, name.find_first_of(".@"));
    const size_t underscore = base.find('_');
    language = base.substr(0, underscore);
    territory = underscore == std::string::npos ? std::string() : base.substr(underscore + 1);
}

} // namespace

std::string currentLocaleName()
{
    // Earlier variables take precedence, and a variable set to empty text is skipped like an unset
    // one.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "C";
}

std::string languageCode()
{
    std::string language;
    std::string territory;
    splitLocale(currentLocaleName(), language, territory);
    // "C" is too short and "POSIX" too long, so both give "en".
    return isLetters(language, 2, 3) ? toCase(language, false) : std::string("en");
}

std::string countryCode()
{
    std::string language;
    std::string territory;
    splitLocale(currentLocaleName(), language, territory);
    // The language is checked too, so a country is reported only beside a usable language.
    if (!isLetters(language, 2, 3) || !isLetters(territory, 2, 3)) {
        return {};
    }
    return toCase(territory, true);
}

} // namespace compat::foundation
