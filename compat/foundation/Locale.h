// The user's language and country, taken from the POSIX locale variables.
#pragma once

#include <string>

namespace compat::foundation {

// The locale name in force for messages: the first non-empty of LC_ALL, LC_MESSAGES and LANG, or "C".
std::string currentLocaleName();

// The lower-case language code ("de" for "de_AT.UTF-8"); "en" for the C and POSIX locales or an unusable name.
std::string languageCode();

// The upper-case country code ("AT" for "de_AT.UTF-8"); empty text when the locale names no country.
std::string countryCode();

} // namespace compat::foundation
