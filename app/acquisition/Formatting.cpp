/*
 * Turns wall-clock readings and float values into texts through std::to_chars, so no formatter
 * depends on the process locale or on shared buffers. printFixed is the one place that prints a
 * number, and printWithPrefix appends a space and a unit prefix to its result. The three public
 * formatters each choose a scale and a number of decimals before calling them. getDataLogDirectory
 * resolves the data-log folder through the engine's file utilities.
 */
#include "app/acquisition/Formatting.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

const std::string dataLogFolderName = "Qelt";

namespace {

// Prints a float as a double with a fixed number of decimals into a text of decimals + 50 characters, as
// "%.*f" does in the C locale; a value that does not fit gives an empty text.
std::string printFixed(unsigned decimals, float value)
{
    // to_chars writes no terminator, so once the number is printed the text is cut back to
    // result.ptr.
    std::string text(static_cast<size_t>(decimals) + 50, '\0');
    const std::to_chars_result result =
        std::to_chars(text.data(), text.data() + text.size(), static_cast<double>(value), std::chars_format::fixed,
                      static_cast<int>(decimals));
    if (result.ec != std::errc()) {
        return std::string();
    }
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

std::string printWithPrefix(unsigned decimals, float value, const char* prefix)
{
    std::string text = printFixed(decimals, value);
    if (text.empty()) {
        return text;
    }
    // An empty prefix still leaves the trailing space, so "5.00 " has the same layout as "5.00 m".
    text += ' ';
    text += prefix;
    return text;
}

} // namespace

int64_t currentTimeMicroseconds()
{
    // system_clock is the wall clock, so successive readings can step backwards when the system
    // time is set.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
}

int64_t microsecondsToMilliseconds(int64_t microseconds)
{
    // Integer division truncates toward zero: -1500 µs gives -1 ms.
    return microseconds / 1000;
}

int64_t currentTimeMilliseconds()
{
    return microsecondsToMilliseconds(currentTimeMicroseconds());
}

float linearToDecibels(float x)
{
    // The negated test also catches NaN, which compares false with everything.
    if (!(x > 0.0f)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // The natural log divided by ln 10 is log10: x = 10 gives 20 dB, and x = 0.5 gives about -6.02
    // dB.
    return 20.0f * std::log(x) / 2.30258512f;
}

float decibelsToLinear(float decibels)
{
    // 20 dB gives 10, and 0 dB gives 1.
    return std::exp(decibels * 2.30258512f / 20.0f);
}

std::string formatFixed(unsigned precision, float value)
{
    return printFixed(precision, value);
}

std::string formatWithPrefix(unsigned precision, float value)
{
    // Zero would fall into the nano row below, so it is printed unscaled: precision 2 gives "0.00
    // ".
    if (value == 0.0f) {
        return printWithPrefix(precision, value, "");
    }
    const double magnitude = std::fabs(static_cast<double>(value));
    // Each bound sits just below a power of 1000, so a value right at the power gets the larger
    // unit: 0.001 passes to the milli row and prints "1.00 m" with precision 2.
    if (magnitude < 0.00000099999999) {
        return printWithPrefix(precision, value * 1e9f, "n");
    }
    if (magnitude < 0.00099999999) {
        return printWithPrefix(precision, value * 1e6f, "\u00B5");
    }
    if (magnitude < 0.99999999) {
        return printWithPrefix(precision, value * 1000.0f, "m");
    }
    if (magnitude < 999.99999) {
        return printWithPrefix(precision, value, "");
    }
    if (magnitude < 999999.99) {
        // The k, M and G scales multiply in double and round back to float only once.
        return printWithPrefix(precision, static_cast<float>(static_cast<double>(value) * 0.001), "k");
    }
    if (magnitude < 999999990.0) {
        return printWithPrefix(precision, static_cast<float>(static_cast<double>(value) * 0.000001), "M");
    }
    // Infinity and NaN land here too.
    return printWithPrefix(precision, static_cast<float>(static_cast<double>(value) * 0.000000001), "G");
}

std::string formatThreeDigits(uint8_t wholeOnly, float value)
{
    if (value == 0.0f) {
        return "0 ";
    }
    struct Row
    {
        float atLeast;
        const char* prefix;
        // Scale in double for the large prefixes, in float for the rest.
        bool scaleInDouble;
        double scale;
        unsigned decimals;
    };
    static const Row rows[] = {
        {100000000.0f, "M", true, 0.000001, 0},
        {10000000.0f, "M", true, 0.000001, 1},
        {1000000.0f, "M", true, 0.000001, 2},
        {100000.0f, "k", true, 0.001, 0},
        {10000.0f, "k", true, 0.001, 1},
        {1000.0f, "k", true, 0.001, 2},
        {100.0f, "", false, 1.0, 0},
        {10.0f, "", false, 1.0, 1},
        {1.0f, "", false, 1.0, 2},
        {0.1f, "m", false, 1000.0, 0},
        {0.01f, "m", false, 1000.0, 1},
        {0.001f, "m", false, 1000.0, 2},
        {0.0001f, "\u03BC", false, 1000000.0, 0},
        {0.00001f, "\u03BC", false, 1000000.0, 1},
        {0.000001f, "\u03BC", false, 1000000.0, 2},
        {0.0000001f, "n", false, 1e9, 0},
        {0.00000001f, "n", false, 1e9, 1},
        {0.000000001f, "n", false, 1e9, 2},
    };
    // Rows run from the largest threshold down, and the first one the magnitude reaches wins: 1234
    // meets the 1000 row, is scaled by 0.001 to 1.234 and prints "1.23 k".
    const float magnitude = std::fabs(value);
    // When no row matches, as for magnitudes below 1e-9, this stays value × 0, which keeps the
    // sign: -1e-12 prints as "-0 ".
    float scaled = value * 0.0f;
    const char* prefix = "";
    unsigned decimals = 0;
    for (const Row& row : rows) {
        if (magnitude >= row.atLeast) {
            scaled = row.scaleInDouble ? static_cast<float>(static_cast<double>(value) * row.scale)
                                       : value * static_cast<float>(row.scale);
            prefix = row.prefix;
            decimals = row.decimals;
            break;
        }
    }
    // 12.34 meets the 10 row with one decimal, so truncation turns "12.3 " into "12.0 ".
    if (wholeOnly != 0) {
        scaled = std::trunc(scaled);
    }
    return printWithPrefix(decimals, scaled, prefix);
}

std::string getDataLogDirectory()
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Without file utilities the function logs the problem and returns the bare relative folder
    // name.
    if (files == nullptr) {
        engine::log("getDataLogDirectory: no file utilities");
        return dataLogFolderName + "/";
    }
    const std::string path = files->getWritablePath() + dataLogFolderName + "/";
    if (!files->isDirectoryExist(path)) {
        // The result of createDirectory is not checked here.
        files->createDirectory(path);
    }
    return path;
}
