/*
 * Checks the acquisition formatting helpers against tables of inputs and expected strings:
 * SI-prefix scaling with fixed decimals, scaling to three significant digits, plain fixed
 * decimals, decibel conversions, the millisecond and microsecond clocks and the data-log
 * directory. Each table row runs under SCOPED_TRACE with its name, so a failure reports which case
 * broke. One helper switches the C locale to one with a decimal comma, to show the formatters'
 * output does not follow the process locale. The directory test points the FileUtils singleton at
 * a per-process temporary folder and puts the old writable path back afterwards.
 */
#include "app/acquisition/Formatting.h"

#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

// Non-finite inputs, used to pin down which prefix or text the formatters fall to when no range
// comparison holds.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// Runs body under a locale whose decimal separator is a comma, when the machine has one.
template <typename Body> bool underCommaLocale(Body body)
{
    // Passing nullptr only queries the locale. The result is copied into a std::string because
    // later setlocale calls may overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The first installed name wins. If none is installed, the locale is restored and false is
    // returned so the caller can skip instead of passing vacuously.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            body();
            // The locale is restored before returning, so tests that run later in the process see
            // the original locale.
            std::setlocale(LC_ALL, previous.c_str());
            return true;
        }
    }
    std::setlocale(LC_ALL, previous.c_str());
    return false;
}

} // namespace

TEST(Formatting, FormatWithPrefixScalesToSiPrefixes)
{
    struct Case
    {
        const char* name;
        unsigned precision;
        float value;
        const char* expected;
    };
    // Values of one or more are scaled down and values below one are scaled up: 0.0015 becomes
    // 1.50 with prefix m, and 0.9999 becomes 999.9 m. Zero keeps no prefix but keeps the trailing
    // space. NaN and infinity end on G. This formatter writes the micro sign U+00B5.
    const Case cases[] = {
        {"milli", 2, 0.0015f, "1.50 m"},
        {"negative micro sign", 3, -0.0005f, "-500.000 \u00B5"},
        {"mega", 1, 1500000.0f, "1.5 M"},
        {"no prefix keeps the space", 2, 5.0f, "5.00 "},
        {"zero", 0, 0.0f, "0 "},
        {"zero with decimals", 2, 0.0f, "0.00 "},
        {"negative zero is printed unscaled", 2, -0.0f, "-0.00 "},
        {"nano", 1, 2e-9f, "2.0 n"},
        {"kilo", 2, 1500.0f, "1.50 k"},
        {"giga", 0, 2e9f, "2 G"},
        {"just under one", 1, 0.9999f, "999.9 m"},
        {"NaN falls to giga", 2, kNaN, "nan G"},
        {"infinity falls to giga", 2, kInfinity, "inf G"},
        {"negative infinity", 0, -kInfinity, "-inf G"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatWithPrefix(c.precision, c.value), c.expected);
    }
}

TEST(Formatting, FormatThreeDigitsKeepsThreeSignificantDigits)
{
    struct Case
    {
        const char* name;
        uint8_t wholeOnly;
        float value;
        const char* expected;
    };
    // The number of decimals is chosen to leave three significant digits: 1234 becomes 1.234 k and
    // prints as 1.23 k, and 12.34 prints as 12.3. With wholeOnly set, the value is truncated to an
    // integer before scaling, so 1234 gives 1.00 k and -19.99 gives -19.0. M is the top prefix
    // here (1e9 gives 1000 M). Values below nano print as 0 and keep a negative sign, while -0.0
    // prints without one. This formatter writes Greek mu U+03BC.
    const Case cases[] = {
        {"kilo", 0, 1234.0f, "1.23 k"},
        {"no prefix", 0, 12.34f, "12.3 "},
        {"milli", 0, 0.5f, "500 m"},
        {"greek mu", 0, 0.0000012f, "1.20 \u03BC"},
        {"beyond mega", 0, 1e9f, "1000 M"},
        {"whole only truncates", 1, 1234.0f, "1.00 k"},
        {"whole only negative", 1, -19.99f, "-19.0 "},
        {"exact zero", 0, 0.0f, "0 "},
        {"negative zero", 0, -0.0f, "0 "},
        {"below nano", 0, 1e-12f, "0 "},
        {"below nano negative", 0, -1e-12f, "-0 "},
        {"NaN", 0, kNaN, "nan "},
        {"hundreds of mega", 0, 123456789.0f, "123 M"},
        {"tens of mega", 0, 12345678.0f, "12.3 M"},
        {"negative milli", 0, -0.05f, "-50.0 m"},
        {"nano", 0, 1.23e-7f, "123 n"},
        {"tens of nano", 0, 5e-8f, "50.0 n"},
        {"infinity", 0, kInfinity, "inf M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatThreeDigits(c.wholeOnly, c.value), c.expected);
    }
}

TEST(Formatting, FormatFixedPrintsGivenDecimals)
{
    struct Case
    {
        const char* name;
        unsigned precision;
        float value;
        const char* expected;
    };
    // The sign survives on negative zero. -0.25 at one decimal gives -0.2, not -0.3. 3e38f prints
    // every integer digit of the float's exact value, with no exponent.
    const Case cases[] = {
        {"no decimals", 0, 2.0f, "2"},   {"rounds", 3, 1.23456f, "1.235"},
        {"negative", 1, -0.25f, "-0.2"}, {"negative zero", 0, -0.0f, "-0"},
        {"NaN", 2, kNaN, "nan"},         {"large", 0, 3e38f, "300000000549775575777803994281145270272"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatFixed(c.precision, c.value), c.expected);
    }
}

TEST(Formatting, FormattersIgnoreTheProcessLocale)
{
    // All three formatters must still write a decimal point while a comma locale is active.
    const bool ran = underCommaLocale([] {
        EXPECT_EQ(formatFixed(2, 1.5f), "1.50");
        EXPECT_EQ(formatWithPrefix(2, 0.0015f), "1.50 m");
        EXPECT_EQ(formatThreeDigits(0, 12.34f), "12.3 ");
    });
    if (!ran) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
}

TEST(Formatting, DecibelConversions)
{
    struct Case
    {
        const char* name;
        float linear;
    };
    // Each value must match 20·log10 of the linear amplitude and convert back to within a relative
    // 1e-5.
    const Case cases[] = {{"one", 1.0f}, {"ten", 10.0f}, {"half", 0.5f}, {"small", 1e-6f}, {"large", 12345.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float decibels = linearToDecibels(c.linear);
        EXPECT_NEAR(decibels, 20.0 * std::log10(static_cast<double>(c.linear)), 1e-4);
        EXPECT_NEAR(decibelsToLinear(decibels), c.linear, 1e-5 * c.linear);
    }
    // Exact results at the identity points: 1 maps to exactly 0 dB, and 0 dB maps to exactly 1.
    EXPECT_EQ(linearToDecibels(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(linearToDecibels(10.0f), 20.0f);
    // Zero of either sign, negatives, NaN and minus infinity all give NaN, never minus infinity.
    for (float notPositive : {0.0f, -0.0f, -1.0f, kNaN, -kInfinity}) {
        EXPECT_TRUE(std::isnan(linearToDecibels(notPositive))) << notPositive;
    }
    EXPECT_FLOAT_EQ(decibelsToLinear(20.0f), 10.0f);
    EXPECT_EQ(decibelsToLinear(0.0f), 1.0f);
}

TEST(Formatting, MillisecondClockTruncatesMicroseconds)
{
    struct Case
    {
        const char* name;
        int64_t microseconds;
        int64_t milliseconds;
    };
    // Integer division truncates toward zero, so -1500 µs gives -1 ms, not -2.
    const Case cases[] = {
        {"the example", 1500000000123456LL, 1500000000123LL},
        {"below one", 999, 0},
        {"before the epoch truncates toward zero", -1500, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(microsecondsToMilliseconds(c.microseconds), c.milliseconds);
    }
    using namespace std::chrono;
    // Two system_clock reads bracket currentTimeMilliseconds, which checks that it returns a
    // current time in milliseconds since the same epoch.
    const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t now = currentTimeMilliseconds();
    const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    const int64_t micros = currentTimeMicroseconds();
    // The microsecond clock is read later, so it must be at least the millisecond reading times
    // 1000.
    EXPECT_LE(now * 1000, micros);
}

TEST(Formatting, DataLogDirectoryIsCreatedUnderTheWritablePath)
{
    namespace fs = std::filesystem;
    // The FileUtils instance is shared by the whole process, so its writable path is saved here
    // and restored at the end.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    ASSERT_NE(files, nullptr);
    const std::string previous = files->getWritablePath();
    // The process id in the folder name keeps concurrent test runs apart. remove_all clears
    // anything left from an earlier run.
    const fs::path root = fs::temp_directory_path() / ("qelt-datalog-" + std::to_string(::getpid()));
    fs::remove_all(root);

    struct Case
    {
        const char* name;
        std::string writablePath;
        bool created;
    };
    const std::string blocker = (root / "file").string();
    // The cases run in order and share the root folder, so the second case meets the folder that
    // the first one created. In every case the returned path is the writable path with the fixed
    // folder name and a slash appended, even when creation fails.
    const Case cases[] = {
        {"missing parents are created", (root / "deeper" / "documents").string() + "/", true},
        {"an existing folder is kept", (root / "deeper" / "documents").string() + "/", true},
        // A plain file in the way: the path still comes back; the next file operation reports the failure.
        {"creation fails quietly", blocker + "/", false},
    };
    fs::create_directories(root);
    // A plain file called "file" makes any directory below it impossible to create, which the
    // third case relies on.
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files->setWritablePath(c.writablePath);
        const std::string directory = getDataLogDirectory();
        EXPECT_EQ(directory, c.writablePath + "Qelt/");
        EXPECT_EQ(fs::is_directory(directory), c.created);
    }
    files->setWritablePath(previous);
    fs::remove_all(root);
}
