/*
 * Checks that the language and country codes come from the first of LC_ALL, LC_MESSAGES and LANG
 * that is set and non-empty. The language is lowercased, the country uppercased, and the encoding
 * and modifier suffixes are dropped.
 */
#include "compat/foundation/Locale.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace cf = compat::foundation;

TEST(Locale, LanguageAndCountryComeFromTheMessagesLocale)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> all;
        std::optional<std::string> messages;
        std::optional<std::string> lang;
        const char* language;
        const char* country;
    };
    // C, POSIX, nothing set and a value without letters all fall back to language en with an empty
    // country.
    const Case cases[] = {
        {"LANG alone", std::nullopt, std::nullopt, "de_AT.UTF-8", "de", "AT"},
        {"LC_MESSAGES before LANG", std::nullopt, "fr_CA", "de_AT.UTF-8", "fr", "CA"},
        {"LC_ALL before both", "ja_JP.eucJP", "fr_CA", "de_AT", "ja", "JP"},
        {"empty values are skipped", "", "", "pt_BR@euro", "pt", "BR"},
        {"no country", std::nullopt, std::nullopt, "nb", "nb", ""},
        {"mixed case", std::nullopt, std::nullopt, "EN_gb.utf8", "en", "GB"},
        {"C locale", std::nullopt, std::nullopt, "C.UTF-8", "en", ""},
        {"POSIX locale", std::nullopt, std::nullopt, "POSIX", "en", ""},
        {"nothing set", std::nullopt, std::nullopt, std::nullopt, "en", ""},
        {"garbage", std::nullopt, std::nullopt, "12_34", "en", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh TempHome; nullopt stands for an unset variable, while an empty
        // string tests a variable that is set but empty.
        qelt::test::TempHome home;
        home.set("LC_ALL", c.all);
        home.set("LC_MESSAGES", c.messages);
        home.set("LANG", c.lang);
        EXPECT_EQ(cf::languageCode(), c.language);
        EXPECT_EQ(cf::countryCode(), c.country);
    }
}
