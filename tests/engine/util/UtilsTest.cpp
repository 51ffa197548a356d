/*
 * The tests cover engine utility functions: decimal parsing cut after seven fractional digits,
 * power-of-two rounding, language codes, the version text, the clocks, MD5 digests of data and
 * files, GL to backend blend and sampler mappings, the depth adjust and normal matrices, and
 * ResizableBufferAdapter over Data and std::string. A final test checks that number parsing and
 * formatting ignore a comma-decimal locale. Most tests loop over a case table under SCOPED_TRACE,
 * so a failure names its row. TempFile and CommaDecimalLocale are scope guards that undo their
 * effect in their destructors.
 */
#include "engine/util/Utils.h"

#include "engine/util/ResizableBuffer.h"
#include "engine/util/StringUtils.h"
#include "engine/util/Value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using engine::LanguageType;
namespace utils = engine::utils;
namespace backend = engine::backend;

namespace {

// A file under the test temporary folder, removed again at the end of the test.
class TempFile
{
public:
    explicit TempFile(const std::string& contents)
    {
        // mkstemp replaces the X's to make a unique name. Failures are recorded with EXPECT and do
        // not stop the test, so the path may then name no file.
        std::string pattern = testing::TempDir() + "utils_test_XXXXXX";
        const int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        close(fd);
        _path = pattern;
    }
    ~TempFile() { unlink(_path.c_str()); }
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// Switches the process to a locale that writes decimals with a comma, and back again.
class CommaDecimalLocale
{
public:
    // The name returned for the current locale is copied into a string because later setlocale
    // calls may overwrite it. The candidates are tried in order, and the first one that installs
    // with a comma as the decimal point is kept. If none does, the previous locale is restored and
    // active() returns false.
    CommaDecimalLocale() : _previous(setlocale(LC_ALL, nullptr))
    {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"}) {
            if (setlocale(LC_ALL, name) != nullptr && strcmp(localeconv()->decimal_point, ",") == 0) {
                _active = true;
                return;
            }
        }
        setlocale(LC_ALL, _previous.c_str());
    }
    ~CommaDecimalLocale() { setlocale(LC_ALL, _previous.c_str()); }
    bool active() const { return _active; }

private:
    std::string _previous;
    bool _active = false;
};

} // namespace

TEST(Utils, ParseDecimalKeepsSevenDigitsAfterThePoint)
{
    struct Case
    {
        const char* name;
        const char* text;
        double expected;
    };
    // Digits beyond the seventh after the point are cut, not rounded: "1.123456789" gives
    // 1.1234567, not 1.1234568. An exponent survives only within those seven characters, so
    // "-3.5e2" gives -350 while "1.2345678e3" loses its "e3". Null, empty or digitless text gives
    // 0.
    const Case cases[] = {
        {"nine decimals", "1.123456789", 1.1234567},
        {"integer", "12", 12.0},
        {"null", nullptr, 0.0},
        {"empty", "", 0.0},
        {"no digits", "abc", 0.0},
        {"leading blanks and sign", "  -2.5", -2.5},
        {"exponent within the kept digits", "-3.5e2", -350.0},
        {"exponent cut away", "1.2345678e3", 1.2345678},
        {"leading point", ".5", 0.5},
        {"trailing text", "7.25px", 7.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::parseDecimal(c.text), c.expected);
    }
}

TEST(Utils, ParseDecimalStaysWithinItsWorkingCopyForLongText)
{
    struct Case
    {
        const char* name;
        std::string text;
        double expected;
    };
    const Case cases[] = {
        // The point at index 241 still cuts the text 7 digits after it.
        {"point early, long tail", std::string(240, '0') + "1.25" + std::string(100, '9'), 1.2599999},
        // The point at index 250 lies beyond the cut limit: the first 255 characters are read as they are.
        {"point late", std::string(249, '0') + "2.5" + std::string(100, '0'), 2.5},
        {"300 digits", "1" + std::string(299, '0'), 1e254},
        {"point beyond the copy", std::string(300, '0') + ".5", 0.0},
    };
    // The last two cases show that only the first 255 characters are read. "1" with 299 zeros
    // keeps "1" and 254 zeros, giving 1e254. 300 zeros followed by ".5" leaves only zeros, giving
    // 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::parseDecimal(c.text.c_str()), c.expected);
    }
}

TEST(Utils, NextPowerOfTwoRoundsUp)
{
    struct Case
    {
        int x;
        int expected;
    };
    // Zero and negative inputs give 0. So does any value above 1 << 30, because the next power, 1
    // << 31, does not fit in an int.
    const Case cases[] = {
        {1, 1}, {2, 2},  {3, 4},       {64, 64},           {65, 128},          {1000, 1024},
        {0, 0}, {-5, 0}, {INT_MIN, 0}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}, {INT_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(engine::nextPowerOfTwo(c.x), c.expected);
    }
}

TEST(Utils, LanguageFollowsTheFirstTwoLettersOfTheCode)
{
    struct Case
    {
        const char* code;
        LanguageType expected;
        int number;
    };
    // Only an exact lower-case prefix from the table counts; "ZH", "z", "", "no" and null all fall
    // back to ENGLISH. The check at the end also fixes each enumerator's integer value, so
    // reordering the enum fails here.
    const Case cases[] = {
        {"en", LanguageType::ENGLISH, 0},        {"zh", LanguageType::CHINESE, 1},
        {"fr", LanguageType::FRENCH, 2},         {"it", LanguageType::ITALIAN, 3},
        {"de", LanguageType::GERMAN, 4},         {"es", LanguageType::SPANISH, 5},
        {"nl", LanguageType::DUTCH, 6},          {"ru", LanguageType::RUSSIAN, 7},
        {"ko", LanguageType::KOREAN, 8},         {"ja", LanguageType::JAPANESE, 9},
        {"hu", LanguageType::HUNGARIAN, 10},     {"pt", LanguageType::PORTUGUESE, 11},
        {"ar", LanguageType::ARABIC, 12},        {"nb", LanguageType::NORWEGIAN, 13},
        {"pl", LanguageType::POLISH, 14},        {"tr", LanguageType::TURKISH, 15},
        {"uk", LanguageType::UKRAINIAN, 16},     {"ro", LanguageType::ROMANIAN, 17},
        {"bg", LanguageType::BULGARIAN, 18},     {"be", LanguageType::BELARUSIAN, 19},
        {"pt-BR", LanguageType::PORTUGUESE, 11}, {"zh_Hant", LanguageType::CHINESE, 1},
        {"ZH", LanguageType::ENGLISH, 0},        {"z", LanguageType::ENGLISH, 0},
        {"", LanguageType::ENGLISH, 0},          {"no", LanguageType::ENGLISH, 0},
        {nullptr, LanguageType::ENGLISH, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code ? c.code : "(null)");
        EXPECT_EQ(utils::getLanguageTypeByISO2(c.code), c.expected);
        EXPECT_EQ(static_cast<int>(c.expected), c.number);
    }
}

TEST(Utils, EngineVersionText)
{
    EXPECT_STREQ(engine::engineVersion(), "engine-4.0beta");
}

TEST(Utils, ClocksReadTheWallClock)
{
    // Bracketed by the same wall clock read in nanoseconds: time() reads the kernel's coarse copy of it, which may
    // still show the last second for a tick after the next began.
    const auto microsecondsNow = [] {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    };
    const int64_t before = microsecondsNow();
    const double seconds = utils::getTimeInSeconds();
    const int64_t milliseconds = utils::getTimeInMilliseconds();
    const int64_t after = microsecondsNow();
    // Whole microseconds, as the clock gives them; a double of this size keeps them to a quarter of one.
    const int64_t secondsInMicroseconds = std::llround(seconds * 1e6);
    EXPECT_GE(secondsInMicroseconds, before);
    EXPECT_LE(secondsInMicroseconds, after);
    // Integer division of the microsecond bracket gives the millisecond bounds. For example,
    // 1000001234 µs before the call gives a lower bound of 1000001 ms.
    EXPECT_GE(milliseconds, before / 1000);
    EXPECT_LE(milliseconds, after / 1000);
    // The milliseconds are read after the seconds, so they cannot be earlier once both are in
    // milliseconds.
    EXPECT_GE(milliseconds, secondsInMicroseconds / 1000);
}

TEST(Utils, DataMD5HashIsLowerCaseHex)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool adoptEmptyBlock;
        const char* expected;
    };
    // Empty input gives an empty string, not the digest of zero bytes. That holds both for a Data
    // with no block and for one given a block of size 0. The other rows use known digests.
    const Case cases[] = {
        {"no bytes", "", false, ""},
        {"block with size 0", "", true, ""},
        {"abc", "abc", false, "900150983cd24fb0d6963f7d28e17f72"},
        {"binary", std::string("\0\xFF", 2), false, "d07d34efac6328007ad67c7e0a985e00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Data data;
        if (c.adoptEmptyBlock) {
            // fastSet hands the malloc'd one-byte block to data with a size of 0.
            data.fastSet(static_cast<unsigned char*>(malloc(1)), 0);
        } else {
            data.copy(reinterpret_cast<const unsigned char*>(c.bytes.data()), static_cast<int64_t>(c.bytes.size()));
        }
        EXPECT_EQ(utils::getDataMD5Hash(data), c.expected);
    }
}

TEST(Utils, FileMD5HashDigestsTheWholeFile)
{
    const TempFile text("message digest");
    const TempFile empty("");
    // 100000 bytes that cycle through 0 to 250. The expected digest comes from the same bytes held
    // in a Data, so the file must be digested to its end.
    std::string large(100000, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i % 251);
    }
    const TempFile big(large);
    engine::Data bigData;
    bigData.copy(reinterpret_cast<const unsigned char*>(large.data()), static_cast<int64_t>(large.size()));

    struct Case
    {
        const char* name;
        std::string path;
        std::string expected;
    };
    // An empty file, a missing file, a directory and an empty name all give an empty string.
    const Case cases[] = {
        {"text", text.path(), "f96b697d7cb7938d525a2f31aaf161d0"},
        {"large", big.path(), utils::getDataMD5Hash(bigData)},
        {"empty file", empty.path(), ""},
        {"missing file", text.path() + ".missing", ""},
        {"directory", testing::TempDir(), ""},
        {"empty name", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::getFileMD5Hash(c.path), c.expected);
    }
}

TEST(Utils, BlendFactorsMapBetweenGLAndBackend)
{
    using BF = backend::BlendFactor;
    struct Case
    {
        int gl;
        BF backend;
        int backToGL;
    };
    // Each row maps a GL value forward and the backend value back. Unmapped GL values, -1
    // included, become ONE. Both constant-alpha factors convert back to 1 rather than to their GL
    // value.
    const Case cases[] = {
        {0, BF::ZERO, 0},
        {1, BF::ONE, 1},
        {768, BF::SRC_COLOR, 768},
        {769, BF::ONE_MINUS_SRC_COLOR, 769},
        {770, BF::SRC_ALPHA, 770},
        {771, BF::ONE_MINUS_SRC_ALPHA, 771},
        {774, BF::DST_COLOR, 774},
        {775, BF::ONE_MINUS_DST_COLOR, 775},
        {772, BF::DST_ALPHA, 772},
        {773, BF::ONE_MINUS_DST_ALPHA, 773},
        {32771, BF::CONSTANT_ALPHA, 1},
        {776, BF::SRC_ALPHA_SATURATE, 776},
        {32772, BF::ONE_MINUS_CONSTANT_ALPHA, 1},
        {32773, BF::BLEND_COLOR, 32773},
        {32769, BF::ONE, 1},
        {-1, BF::ONE, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gl);
        EXPECT_EQ(utils::toBackendBlendFactor(c.gl), c.backend);
        EXPECT_EQ(utils::toGLBlendFactor(c.backend), c.backToGL);
    }
    // Backend values outside the enumerators also convert back to 1.
    EXPECT_EQ(utils::toGLBlendFactor(static_cast<BF>(14)), 1);
    EXPECT_EQ(utils::toGLBlendFactor(static_cast<BF>(0xFFFFFFFFu)), 1);
}

TEST(Utils, SamplerStatesMapFromGL)
{
    struct Case
    {
        int gl;
        backend::SamplerFilter filter;
        backend::SamplerAddressMode mode;
    };
    using F = backend::SamplerFilter;
    using A = backend::SamplerAddressMode;
    // The filter and the address mode are derived separately from one GL value. Each falls back to
    // LINEAR or REPEAT for values outside its own set, so one row checks both functions.
    const Case cases[] = {
        {9728, F::NEAREST, A::REPEAT},
        {9984, F::NEAREST, A::REPEAT},
        {9729, F::LINEAR, A::REPEAT},
        {9987, F::LINEAR, A::REPEAT},
        {10496, F::LINEAR, A::CLAMP_TO_EDGE},
        {33071, F::LINEAR, A::CLAMP_TO_EDGE},
        {33648, F::LINEAR, A::MIRROR_REPEAT},
        {10497, F::LINEAR, A::REPEAT},
        {0, F::LINEAR, A::REPEAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gl);
        EXPECT_EQ(utils::toBackendSamplerFilter(c.gl), c.filter);
        EXPECT_EQ(utils::toBackendAddressMode(c.gl), c.mode);
    }
}

TEST(Utils, AdjustMatrixMapsClipDepthToZeroOne)
{
    const engine::Mat4& adjust = utils::getAdjustMatrix();
    // Every call returns a reference to the same matrix object.
    EXPECT_EQ(&adjust, &utils::getAdjustMatrix());
    // Column-major order with 0.5 at indices 10 and 14 gives depth = 0.5 * z + 0.5 * w. With w =
    // 1, clip z of -1, 0 and 1 maps to 0, 0.5 and 1.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1};
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(adjust.m[i], expected[i]);
    }
    struct Case
    {
        float clipZ;
        float depth;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipZ);
        // Row 3 of the matrix applied to (x, y, clipZ, 1).
        EXPECT_EQ(adjust.m[2] * 0.3f + adjust.m[6] * 0.7f + adjust.m[10] * c.clipZ + adjust.m[14], c.depth);
    }
}

TEST(Utils, NormalMatrixIsTheInverseTransposeWithoutTranslation)
{
    struct Case
    {
        const char* name;
        engine::Mat4 matrix;
        float expected[9];
    };
    // The translation column never reaches the 3x3 result, and scales 2, 4 and 8 invert to 0.5,
    // 0.25 and 0.125.
    const Case cases[] = {
        {"translation only", engine::Mat4(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1), {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"scale",
         engine::Mat4(2, 0, 0, 9, 0, 4, 0, 9, 0, 0, 8, 9, 0, 0, 0, 1),
         {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}},
        // Shear x += y: the inverse transpose has -1 in row 1, column 0.
        {"shear", engine::Mat4(1, 1, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), {1, -1, 0, 0, 1, 0, 0, 0, 1}},
        {"rotation about z",
         engine::Mat4(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        // Singular: not inverted, only transposed.
        {"singular", engine::Mat4(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 0, 0, 0, 0, 0, 1), {1, 2, 3, 2, 4, 6, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> normal = utils::getNormalMat3OfMat4(c.matrix);
        ASSERT_EQ(normal.size(), 9u);
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            // Inversion involves float rounding, so entries are compared within 1e-6.
            EXPECT_NEAR(normal[i], c.expected[i], 1e-6f);
        }
    }
}

TEST(ResizableBufferAdapter, GrowsAndShrinksADataItDoesNotOwn)
{
    engine::Data data;
    {
        engine::ResizableBufferAdapter<engine::Data> adapter(&data);
        engine::ResizableBuffer& buffer = adapter;
        EXPECT_EQ(buffer.buffer(), nullptr);

        // Growing from nothing allocates a block in the Data, and buffer() then points into it.
        buffer.resize(5);
        ASSERT_EQ(data.getSize(), 5);
        EXPECT_EQ(buffer.buffer(), data.getBytes());
        memcpy(buffer.buffer(), "hello", 5);

        const void* block = buffer.buffer();
        // Resizing to the current size keeps the same block.
        buffer.resize(5);
        EXPECT_EQ(buffer.buffer(), block);

        // Growing and then shrinking both keep the leading bytes.
        buffer.resize(4096);
        ASSERT_EQ(data.getSize(), 4096);
        EXPECT_EQ(memcmp(data.getBytes(), "hello", 5), 0);

        buffer.resize(2);
        EXPECT_EQ(data.getSize(), 2);
        EXPECT_EQ(memcmp(data.getBytes(), "he", 2), 0);

        // Too large to allocate: the Data keeps what it had.
        const void* before = data.getBytes();
        buffer.resize(UINT64_MAX);
        EXPECT_EQ(data.getBytes(), before);
        EXPECT_EQ(data.getSize(), 2);

        // A resize to 0 leaves the Data null with no block. The following resize to 3 provides the
        // block checked after the adapter is gone.
        buffer.resize(0);
        EXPECT_TRUE(data.isNull());
        EXPECT_EQ(data.getBytes(), nullptr);
        buffer.resize(3);
    }
    // The adapter's end leaves the Data with its block.
    EXPECT_EQ(data.getSize(), 3);
}

TEST(ResizableBufferAdapter, GrowsATextWithZeroBytes)
{
    std::string text = "ab";
    engine::ResizableBufferAdapter<std::string> adapter(&text);
    // Growing a string pads it with zero bytes.
    adapter.resize(4);
    EXPECT_EQ(text, std::string("ab\0\0", 4));
    EXPECT_EQ(adapter.buffer(), text.data());
    // After a resize to 0 the adapter reports nullptr, even though the string's data() still
    // points somewhere.
    adapter.resize(0);
    EXPECT_EQ(adapter.buffer(), nullptr);
}

TEST(Locale, NumbersIgnoreACommaDecimalLocale)
{
    CommaDecimalLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "no locale with a comma decimal separator is installed";
    }
    char check[16];
    // Proves the locale is active before the checks below: the C library now prints 1.5 as "1,5".
    snprintf(check, sizeof(check), "%.1f", 1.5);
    ASSERT_STREQ(check, "1,5");

    EXPECT_EQ(utils::parseDecimal("1.5"), 1.5);
    // The parser stops at the comma, so "2,5" reads as 2.
    EXPECT_EQ(utils::parseDecimal("2,5"), 2.0);
    EXPECT_EQ(engine::Value("2.25").asDouble(), 2.25);
    EXPECT_EQ(engine::Value("2.25").asFloat(), 2.25f);
    EXPECT_EQ(engine::Value("-17").asInt(), -17);
    // Float values print with 7 decimals and double values with 16, always with a point.
    EXPECT_EQ(engine::Value(1.5f).asString(), "1.5000000");
    EXPECT_EQ(engine::Value(0.1).asString(), "0.1000000000000000");
    EXPECT_EQ(engine::Value(engine::ValueMap{{"k", engine::Value(0.5f)}}).getDescription(), "\n{\n\tk: 0.5000000\n}\n");
    EXPECT_EQ(engine::StringUtils::format("%.2f|%g|%d", 3.25, 0.5, 1234567), "3.25|0.5|1234567");
    // A 600-character result comes back whole, not cut short.
    EXPECT_EQ(engine::StringUtils::format("%s", std::string(600, '.').c_str()).size(), 600u);
}
