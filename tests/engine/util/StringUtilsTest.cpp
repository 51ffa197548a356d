/*
 * Tests the text helpers in engine::StringUtils and the UTF routines beside them: printf-style
 * format, whole-string conversions between UTF-8, UTF-16 and UTF-32, range conversions that report
 * where and why they stopped, UTF-8 validation and counting, character classes, trailing-space
 * trimming, and StringUTF8, which keeps text as one element per character. Whole-string
 * conversions either succeed or return false with the output untouched. Range routines advance
 * caller-owned source and target cursors, and runRange reduces each call to a status, the source
 * units used and the units written.
 */
#include "engine/util/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace su = engine::StringUtils;
using engine::UtfRangeMode;
using engine::UtfRangeResult;

TEST(StringUtils, FormatReturnsTheWholeText)
{
    struct Case
    {
        const char* name;
        size_t length;
    };
    // 512 fits the first attempt exactly; 513 and longer need the second.
    const Case cases[] = {{"empty", 0}, {"511", 511}, {"512", 512}, {"513", 513}, {"5000", 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected(c.length, 'x');
        // Passing the text through %s checks that nothing is cut at either attempt's boundary.
        EXPECT_EQ(su::format("%s", expected.c_str()), expected);
    }
    EXPECT_EQ(su::format("%d-%.2f-%s-%05x", -3, 2.5, "t", 255), "-3-2.50-t-000ff");
    // Reaches the 512 boundary through two specifiers instead of one long argument.
    EXPECT_EQ(su::format("%s%c", std::string(511, 'y').c_str(), 'z'), std::string(511, 'y') + "z");
}

TEST(StringUtils, ValidTextConvertsBetweenAllEncodings)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        std::u32string utf32;
    };
    // All three encodings of a case hold the same text, so all six directions are checked against
    // one table; the embedded NUL case shows the string's length, not a terminator, ends the
    // input.
    const Case cases[] = {
        {"ascii", "Qelt 2", u"Qelt 2", U"Qelt 2"},
        {"two bytes", "\xC3\xA9", u"\u00E9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC", U"\u20AC"},
        {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF", U"\uD7FF"},
        {"four bytes", "\xF0\x9D\x84\x9E", u"\U0001D11E", U"\U0001D11E"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", U"\U0010FFFF"},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", u"a\u00E9\u20AC\U0001F600z", U"a\u00E9\u20AC\U0001F600z"},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::u32string(U"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string utf16;
        std::u32string utf32;
        std::string utf8;
        ASSERT_TRUE(su::UTF8ToUTF16(c.utf8, utf16));
        EXPECT_EQ(utf16, c.utf16);
        ASSERT_TRUE(su::UTF8ToUTF32(c.utf8, utf32));
        EXPECT_EQ(utf32, c.utf32);
        ASSERT_TRUE(su::UTF16ToUTF8(c.utf16, utf8));
        EXPECT_EQ(utf8, c.utf8);
        ASSERT_TRUE(su::UTF16ToUTF32(c.utf16, utf32));
        EXPECT_EQ(utf32, c.utf32);
        ASSERT_TRUE(su::UTF32ToUTF8(c.utf32, utf8));
        EXPECT_EQ(utf8, c.utf8);
        ASSERT_TRUE(su::UTF32ToUTF16(c.utf32, utf16));
        EXPECT_EQ(utf16, c.utf16);
    }
}

TEST(StringUtils, EmptyInputClearsTheOutput)
{
    // The outputs start non-empty, so passing shows that an empty input replaces them rather than
    // leaving them alone.
    std::string utf8 = "old";
    std::u16string utf16 = u"old";
    std::u32string utf32 = U"old";
    EXPECT_TRUE(su::UTF16ToUTF8(u"", utf8));
    EXPECT_TRUE(su::UTF8ToUTF16("", utf16));
    EXPECT_TRUE(su::UTF8ToUTF32("", utf32));
    EXPECT_EQ(utf8, "");
    EXPECT_EQ(utf16, u"");
    EXPECT_EQ(utf32, U"");
}

TEST(StringUtils, MalformedUtf8FailsAndLeavesTheOutputAlone)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Each bad form must make the whole conversion fail, even when valid text comes before it.
    const Case cases[] = {
        {"ends inside two bytes", "ab\xC3"},
        {"ends inside three bytes", "\xE2\x82"},
        {"ends inside four bytes", "\xF0\x9D\x84"},
        {"lone continuation byte", "a\x80"},
        {"overlong C0", "\xC0\x80"},
        {"overlong C1", "\xC1\xBF"},
        {"overlong E0", "\xE0\x9F\xBF"},
        {"overlong F0", "\xF0\x8F\xBF\xBF"},
        {"encoded high surrogate", "\xED\xA0\x80"},
        {"encoded low surrogate", "\xED\xBF\xBF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead above F4", "\xF5\x80\x80\x80"},
        {"five bytes", "\xF8\x88\x80\x80\x80"},
        {"six bytes", "\xFC\x84\x80\x80\x80\x80"},
        {"lead FF", "\xFF"},
        {"missing continuation", "\xC3"
                                 "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string utf16 = u"keep";
        std::u32string utf32 = U"keep";
        EXPECT_FALSE(su::UTF8ToUTF16(c.text, utf16));
        EXPECT_FALSE(su::UTF8ToUTF32(c.text, utf32));
        EXPECT_EQ(utf16, u"keep");
        EXPECT_EQ(utf32, U"keep");
        // Invalid text also gives a count of 0 and an empty StringUTF8 rather than a partial
        // result.
        EXPECT_EQ(su::getCharacterCountInUTF8String(c.text), 0);
        EXPECT_EQ(su::StringUTF8(c.text).length(), 0u);
    }
}

TEST(StringUtils, MalformedUtf16AndUtf32FailAndLeaveTheOutputAlone)
{
    struct Case16
    {
        const char* name;
        std::u16string text;
    };
    // A surrogate is accepted only as a high unit directly followed by a low one.
    const Case16 cases16[] = {
        {"lone low surrogate", std::u16string{u'a', char16_t(0xDC00)}},
        {"high surrogate at the end", std::u16string{u'a', char16_t(0xD800)}},
        {"high surrogate before a letter", std::u16string{char16_t(0xDBFF), u'a'}},
        {"two high surrogates", std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}},
    };
    for (const auto& c : cases16) {
        SCOPED_TRACE(c.name);
        std::string utf8 = "keep";
        std::u32string utf32 = U"keep";
        EXPECT_FALSE(su::UTF16ToUTF8(c.text, utf8));
        EXPECT_FALSE(su::UTF16ToUTF32(c.text, utf32));
        EXPECT_EQ(utf8, "keep");
        EXPECT_EQ(utf32, U"keep");
    }

    struct Case32
    {
        const char* name;
        std::u32string text;
    };
    // UTF-32 input must avoid the surrogate range and stay at or below U+10FFFF.
    const Case32 cases32[] = {
        {"high surrogate", std::u32string{U'a', char32_t(0xD800)}},
        {"low surrogate", std::u32string{char32_t(0xDFFF)}},
        {"beyond U+10FFFF", std::u32string{char32_t(0x110000), U'a'}},
        {"far beyond", std::u32string{char32_t(0xFFFFFFFF)}},
    };
    for (const auto& c : cases32) {
        SCOPED_TRACE(c.name);
        std::string utf8 = "keep";
        std::u16string utf16 = u"keep";
        EXPECT_FALSE(su::UTF32ToUTF8(c.text, utf8));
        EXPECT_FALSE(su::UTF32ToUTF16(c.text, utf16));
        EXPECT_EQ(utf8, "keep");
        EXPECT_EQ(utf16, u"keep");
    }
}

namespace {

// Status of one range call plus how far it got in the source before stopping.
struct RangeOutcome
{
    UtfRangeResult result;
    size_t sourceUsed;
    std::u32string written; // the target's units, widened
};

// The target holds exactly targetUnits, so running out of room can be provoked; sourceUsed is how
// far the source cursor moved, and written is everything from the target start up to the target
// cursor.
template <typename Source, typename Target>
RangeOutcome runRange(UtfRangeResult (*routine)(const Source**, const Source*, Target**, Target*, UtfRangeMode),
                      std::vector<Source> source, size_t targetUnits, UtfRangeMode mode)
{
    std::vector<Target> target(targetUnits);
    const Source* s = source.data();
    Target* t = target.data();
    const UtfRangeResult result = routine(&s, s + source.size(), &t, t + target.size(), mode);
    return {result, size_t(s - source.data()), std::u32string(target.data(), t)};
}

} // namespace

TEST(UtfRange, ReportsWhyItStoppedAndWhere)
{
    using R = UtfRangeResult;
    const auto strict = UtfRangeMode::STRICT;
    const auto lenient = UtfRangeMode::LENIENT;
    struct Case
    {
        const char* name;
        RangeOutcome actual;
        RangeOutcome expected;
    };
    // On TARGET_FULL and SOURCE_TRUNCATED the source cursor stays at the start of what did not
    // fit: 'a' and a four-byte sequence into 2 UTF-16 units leaves one unit for a pair that needs
    // two, so 1 unit is used. Lenient mode lets lone UTF-16 surrogates through and turns bad
    // UTF-32 into U+FFFD for UTF-16, but UTF-8 truncation and encoded surrogates fail in either
    // mode. Strict mode skips a UTF-32 value past U+10FFFF, so all 3 units count as used.
    const Case cases[] = {
        {"utf8 pair without room",
         runRange(engine::utf8RangeToUtf16, {'a', 0xF0, 0x9D, 0x84, 0x9E}, 2, strict),
         {R::TARGET_FULL, 1, U"a"}},
        {"utf8 truncated, lenient too",
         runRange(engine::utf8RangeToUtf32, {'a', 'b', 0xE2, 0x82}, 4, lenient),
         {R::SOURCE_TRUNCATED, 2, U"ab"}},
        {"utf8 surrogate, lenient too",
         runRange(engine::utf8RangeToUtf32, {'a', 0xED, 0xA0, 0x80, 'b'}, 4, lenient),
         {R::SOURCE_ILLEGAL, 1, U"a"}},
        {"utf16 lone low, strict",
         runRange(engine::utf16RangeToUtf8, {u'a', 0xDC00, u'b'}, 8, strict),
         {R::SOURCE_ILLEGAL, 1, U"a"}},
        {"utf16 lone low, lenient",
         runRange(engine::utf16RangeToUtf8, {u'a', 0xDC00, u'b'}, 8, lenient),
         {R::OK, 3, std::u32string{U'a', 0xED, 0xB0, 0x80, U'b'}}},
        {"utf16 high before letter, lenient",
         runRange(engine::utf16RangeToUtf32, {0xD800, u'b'}, 4, lenient),
         {R::OK, 2, std::u32string{0xD800, U'b'}}},
        {"utf16 high at end, lenient too",
         runRange(engine::utf16RangeToUtf32, {u'a', 0xD83D}, 4, lenient),
         {R::SOURCE_TRUNCATED, 1, U"a"}},
        {"utf16 pair", runRange(engine::utf16RangeToUtf32, {0xD83D, 0xDE00}, 4, strict), {R::OK, 2, U"\U0001F600"}},
        {"utf16 pair to utf8 without room",
         runRange(engine::utf16RangeToUtf8, {u'a', 0xD83D, 0xDE00}, 4, strict),
         {R::TARGET_FULL, 1, U"a"}},
        {"utf32 surrogate to utf16, strict",
         runRange(engine::utf32RangeToUtf16, {U'a', 0xD800, U'b'}, 4, strict),
         {R::SOURCE_ILLEGAL, 1, U"a"}},
        {"utf32 surrogate to utf16, lenient",
         runRange(engine::utf32RangeToUtf16, {U'a', 0xD800, U'b'}, 4, lenient),
         {R::OK, 3, U"a\uFFFDb"}},
        {"utf32 beyond range to utf16, strict skips",
         runRange(engine::utf32RangeToUtf16, {U'a', 0x110000, U'b'}, 4, strict),
         {R::SOURCE_ILLEGAL, 3, U"ab"}},
        {"utf32 beyond range to utf16, lenient",
         runRange(engine::utf32RangeToUtf16, {U'a', 0x110000, U'b'}, 4, lenient),
         {R::OK, 3, U"a\uFFFDb"}},
        {"utf32 pair without room",
         runRange(engine::utf32RangeToUtf16, {0x1F600}, 1, strict),
         {R::TARGET_FULL, 0, U""}},
        {"utf32 surrogate to utf8, lenient",
         runRange(engine::utf32RangeToUtf8, {U'a', 0xDFFF, U'b'}, 8, lenient),
         {R::OK, 3, std::u32string{U'a', 0xED, 0xBF, 0xBF, U'b'}}},
        {"utf32 beyond range to utf8, either mode",
         runRange(engine::utf32RangeToUtf8, {U'a', 0x110000, U'b'}, 8, lenient),
         {R::SOURCE_ILLEGAL, 3, std::u32string{U'a', 0xEF, 0xBF, 0xBD, U'b'}}},
        {"utf32 to utf8 without room",
         runRange(engine::utf32RangeToUtf8, {U'a', 0x20AC}, 3, strict),
         {R::TARGET_FULL, 1, U"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual.result, c.expected.result);
        EXPECT_EQ(c.actual.sourceUsed, c.expected.sourceUsed);
        EXPECT_EQ(c.actual.written, c.expected.written);
    }
}

TEST(UtfRange, ValidatesUtf8Sequences)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int announced;
        bool valid;
    };
    // utf8SequenceLength reads only the lead byte, so it announces 5 and 6 for F8 and FC and 1 for
    // a continuation byte, though none of these is valid.
    const Case cases[] = {
        {"ascii", "A", 1, true},
        {"NUL", std::string(1, '\0'), 1, true},
        {"continuation as lead", "\x80", 1, false},
        {"C2 80", "\xC2\x80", 2, true},
        {"C1 BF", "\xC1\xBF", 2, false},
        {"DF BF", "\xDF\xBF", 2, true},
        {"E0 A0 80", "\xE0\xA0\x80", 3, true},
        {"E0 9F BF", "\xE0\x9F\xBF", 3, false},
        {"ED 9F BF", "\xED\x9F\xBF", 3, true},
        {"ED A0 80", "\xED\xA0\x80", 3, false},
        {"EF BF BF", "\xEF\xBF\xBF", 3, true},
        {"E1 C0 80", "\xE1\xC0\x80", 3, false},
        {"F0 90 80 80", "\xF0\x90\x80\x80", 4, true},
        {"F0 8F BF BF", "\xF0\x8F\xBF\xBF", 4, false},
        {"F4 8F BF BF", "\xF4\x8F\xBF\xBF", 4, true},
        {"F4 90 80 80", "\xF4\x90\x80\x80", 4, false},
        {"F7 BF BF BF", "\xF7\xBF\xBF\xBF", 4, false},
        {"F8 five", "\xF8\x88\x80\x80\x80", 5, false},
        {"FC six", "\xFC\x84\x80\x80\x80\x80", 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(engine::utf8SequenceLength(bytes[0]), c.announced);
        // The length overload and the end-pointer overload must agree on every case.
        EXPECT_EQ(engine::isValidUtf8Sequence(bytes, c.announced), c.valid);
        EXPECT_EQ(engine::isValidUtf8Sequence(bytes, bytes + c.bytes.size()), c.valid);
        // One byte short of what the lead announces.
        EXPECT_FALSE(engine::isValidUtf8Sequence(bytes, bytes + c.announced - 1));
    }

    const std::string text = "ab\xC3\xA9\xE2\x82"
                             "c";
    const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* cursor = begin;
    // Validation stops at the start of the first bad sequence: after 'a', 'b' and a two-byte
    // character the cursor rests at 4, before the cut-off three-byte sequence.
    EXPECT_FALSE(engine::isValidUtf8Range(&cursor, begin + text.size()));
    EXPECT_EQ(cursor - begin, 4);
    cursor = begin;
    // Ending the range right before the broken bytes makes the same prefix valid.
    EXPECT_TRUE(engine::isValidUtf8Range(&cursor, begin + 4));
    EXPECT_EQ(cursor - begin, 4);

    // An incomplete sequence anywhere makes the whole count 0, as does nullptr.
    EXPECT_EQ(engine::utf8CodePointCount(reinterpret_cast<const uint8_t*>("a\xC3\xA9\xF0\x9F\x98\x80")), 3u);
    EXPECT_EQ(engine::utf8CodePointCount(reinterpret_cast<const uint8_t*>("")), 0u);
    EXPECT_EQ(engine::utf8CodePointCount(reinterpret_cast<const uint8_t*>("ab\xE2\x82")), 0u);
    EXPECT_EQ(engine::utf8CodePointCount(nullptr), 0u);
}

TEST(StringUtils, ClassifiesCharacters)
{
    struct Case
    {
        char32_t ch;
        bool space;
        bool cjk;
        bool nonBreaking;
    };
    // Range ends are checked on both sides, such as 0x2FDF and 0x2FF0 in and 0x2FE0 out. 0x3000 is
    // both space and CJK; 0x2060 is non-breaking but no space, and 0x200B and 0xFEFF are neither.
    const Case cases[] = {
        {0x0008, false, false, false}, {0x0009, true, false, false},  {0x000D, true, false, false},
        {0x000E, false, false, false}, {0x0020, true, false, false},  {0x0085, true, false, false},
        {0x00A0, true, false, true},   {0x1680, true, false, false},  {0x2000, true, false, false},
        {0x2007, true, false, true},   {0x200A, true, false, false},  {0x200B, false, false, false},
        {0x2028, true, false, false},  {0x2029, true, false, false},  {0x202F, true, false, true},
        {0x205F, true, false, false},  {0x2060, false, false, true},  {0x3000, true, true, false},
        {0xFEFF, false, false, false}, {0x2E80, false, true, false},  {0x2FDF, false, true, false},
        {0x2FE0, false, false, false}, {0x2FF0, false, true, false},  {0x31BF, false, true, false},
        {0x4E00, false, true, false},  {0x9FBF, false, true, false},  {0x9FC0, false, false, false},
        {0xAC00, false, true, false},  {0xD7AF, false, true, false},  {0xF900, false, true, false},
        {0xFE30, false, true, false},  {0xFE4F, false, true, false},  {0xFF01, false, false, false},
        {0x1F004, false, true, false}, {0x1F682, false, true, false}, {0x1F683, false, false, false},
        {U'a', false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.ch));
        EXPECT_EQ(su::isUnicodeSpace(c.ch), c.space);
        EXPECT_EQ(su::isCJKUnicode(c.ch), c.cjk);
        EXPECT_EQ(su::isUnicodeNonBreaking(c.ch), c.nonBreaking);
    }
}

TEST(StringUtils, TrimsTrailingWhiteSpace)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        std::u16string trimmed;
        int lastNotSpace;
    };
    const Case cases[] = {
        {"empty", u"", u"", -1},
        {"no trailing space", u"a b", u"a b", 2},
        {"spaces and tabs", u"ab \t\n", u"ab", 1},
        {"only spaces", u"   ", u"", -1},
        {"ideographic space", u"x\u3000", u"x", 0},
        {"zero-width space is kept", u"x\u200B", u"x\u200B", 1},
        {"inner space kept", u" a ", u" a", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char16_t> units = su::getChar16VectorFromUTF16String(c.text);
        EXPECT_EQ(units, std::vector<char16_t>(c.text.begin(), c.text.end()));
        // The expected index comes from find_last_not_of, with npos turned into -1.
        EXPECT_EQ(su::getIndexOfLastNotChar16(units, u' '),
                  c.text.find_last_not_of(u' ') == std::u16string::npos ? -1 : int(c.text.find_last_not_of(u' ')));
        // Trailing tabs, newlines and the ideographic space go, while the zero-width space, which
        // isUnicodeSpace also rejects, stays.
        su::trimUTF16Vector(units);
        EXPECT_EQ(std::u16string(units.begin(), units.end()), c.trimmed);

        // The same text widened to UTF-32 must trim to the same result.
        std::vector<char32_t> wide(c.text.begin(), c.text.end());
        su::trimUTF32Vector(wide);
        EXPECT_EQ(std::u32string(wide.begin(), wide.end()), std::u32string(c.trimmed.begin(), c.trimmed.end()));
    }
    EXPECT_EQ(su::getIndexOfLastNotChar16({u'a', u'x', u'x'}, u'x'), 0);
    EXPECT_EQ(su::getIndexOfLastNotChar16({u'x', u'x'}, u'x'), -1);
}

TEST(StringUtils, CountsCharactersOfUtf8Text)
{
    struct Case
    {
        const char* name;
        std::string text;
        int count;
    };
    // Counting stops at the first NUL, so five bytes count 2, and invalid text counts 0.
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "Qelt", 4},
        {"mixed widths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
        {"invalid", "a\xC0\x80", 0},
        {"stops at NUL", std::string("ab\0cd", 5), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(su::getCharacterCountInUTF8String(c.text), c.count);
    }
}

TEST(StringUTF8, HoldsOneElementPerCharacter)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> characters;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"mixed widths",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}},
        {"invalid stays empty", "ab\xED\xA0\x80", {}},
        {"bytes after NUL ignored", std::string("ab\0\xC3\xA9", 5), {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from other text shows replace discards it even when the new text is empty or
        // invalid.
        su::StringUTF8 text("previous");
        text.replace(c.text);
        ASSERT_EQ(text.length(), c.characters.size());
        std::string joined;
        for (size_t i = 0; i < c.characters.size(); ++i) {
            // Indexes are characters, so element i is one whole sequence of one to four bytes.
            EXPECT_EQ(text.getAsCharSequence(i, 1), c.characters[i]);
            joined += c.characters[i];
        }
        EXPECT_EQ(text.getAsCharSequence(), joined);
    }
}

TEST(StringUTF8, EditsCharacterByCharacter)
{
    // Four characters of one, two, one and three bytes.
    const su::StringUTF8 text("a\xC3\xA9"
                              "b\xE2\x82\xAC");
    struct Case
    {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // Start and count are in characters; a count past the end is clipped, and a start at or past
    // the length gives an empty string.
    const Case sequences[] = {
        {"from 1", text.getAsCharSequence(1),
         "\xC3\xA9"
         "b\xE2\x82\xAC"},
        {"from 1, two", text.getAsCharSequence(1, 2),
         "\xC3\xA9"
         "b"},
        {"count beyond end", text.getAsCharSequence(2, 99), "b\xE2\x82\xAC"},
        {"at end", text.getAsCharSequence(4), ""},
        {"past end", text.getAsCharSequence(9, 1), ""},
    };
    for (const auto& c : sequences) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }

    struct Edit
    {
        const char* name;
        bool (*apply)(su::StringUTF8& s);
        bool result;
        std::string after;
    };
    // Index 4 equals the length: deleteChar rejects it while insert appends there, and an insert
    // past it fails. Invalid text counts as a successful insert yet adds nothing, and inserting
    // the string into itself puts a full copy of the original after the first character.
    const Edit edits[] = {
        {"delete first", [](su::StringUTF8& s) { return s.deleteChar(0); }, true,
         "\xC3\xA9"
         "b\xE2\x82\xAC"},
        {"delete wide", [](su::StringUTF8& s) { return s.deleteChar(1); }, true, "ab\xE2\x82\xAC"},
        {"delete at length", [](su::StringUTF8& s) { return s.deleteChar(4); }, false,
         "a\xC3\xA9"
         "b\xE2\x82\xAC"},
        {"insert in middle", [](su::StringUTF8& s) { return s.insert(2, std::string("\xC3\xBC!")); }, true,
         "a\xC3\xA9\xC3\xBC!b\xE2\x82\xAC"},
        {"insert at length appends", [](su::StringUTF8& s) { return s.insert(4, std::string("z")); }, true,
         "a\xC3\xA9"
         "b\xE2\x82\xAC"
         "z"},
        {"insert past length", [](su::StringUTF8& s) { return s.insert(5, std::string("z")); }, false,
         "a\xC3\xA9"
         "b\xE2\x82\xAC"},
        {"insert invalid text", [](su::StringUTF8& s) { return s.insert(0, std::string("\xC0\x80")); }, true,
         "a\xC3\xA9"
         "b\xE2\x82\xAC"},
        {"insert itself", [](su::StringUTF8& s) { return s.insert(1, s); }, true,
         "aa\xC3\xA9"
         "b\xE2\x82\xAC\xC3\xA9"
         "b\xE2\x82\xAC"},
    };
    for (const auto& c : edits) {
        SCOPED_TRACE(c.name);
        // Each edit works on its own copy, so every case starts from the same four characters.
        su::StringUTF8 edited = text;
        EXPECT_EQ(c.apply(edited), c.result);
        EXPECT_EQ(edited.getAsCharSequence(), c.after);
    }
}
