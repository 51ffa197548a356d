/*
 * Converts text between UTF-8, UTF-16 and UTF-32, and adds printf-style formatting, Unicode
 * character classes, trimming and per-character editing. The range routines at the end walk a
 * source and a target by pointer. They stop at the first truncated or illegal input or at a full
 * target, then write both pointers back so the caller sees how far they got. The whole-string
 * functions reach them through utfConvert, in strict mode and with a worst-case buffer. StringUTF8
 * keeps its text as one UTF-8 string per code point, so its positions count characters, not bytes.
 */
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <utility>

namespace engine {
namespace {

// Written by the UTF-32 routines in place of a code point they cannot encode.
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxLegalCodePoint = 0x10FFFF;
constexpr char32_t kHighSurrogateStart = 0xD800;
constexpr char32_t kHighSurrogateEnd = 0xDBFF;
constexpr char32_t kLowSurrogateStart = 0xDC00;
constexpr char32_t kLowSurrogateEnd = 0xDFFF;

// The first formatting attempt fits texts below this many characters.
constexpr size_t kFirstFormatLength = 512;
// A formatter that keeps failing is not helped by ever larger buffers.
constexpr size_t kMaxFormatRetryLength = 1 << 20;

// Built once on first use and kept for the life of the process. If newlocale fails it yields
// (locale_t)0, and uselocale with that only queries, so format then runs in the thread's current
// locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

bool isSurrogate(char32_t c)
{
    return c >= kHighSurrogateStart && c <= kLowSurrogateEnd;
}

// Callers pass at most U+10FFFF; anything from U+10000 up takes four bytes.
int utf8EncodedLength(char32_t c)
{
    if (c < 0x80) {
        return 1;
    }
    if (c < 0x800) {
        return 2;
    }
    if (c < 0x10000) {
        return 3;
    }
    return 4;
}

// The lead byte carries the length prefix and the top bits, and each continuation byte carries 6
// bits; U+20AC with length 3 gives E2 82 AC.
void writeUtf8(char32_t c, int length, uint8_t* target)
{
    switch (length) {
    case 1:
        target[0] = uint8_t(c);
        break;
    case 2:
        target[0] = uint8_t(0xC0 | (c >> 6));
        target[1] = uint8_t(0x80 | (c & 0x3F));
        break;
    case 3:
        target[0] = uint8_t(0xE0 | (c >> 12));
        target[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        target[2] = uint8_t(0x80 | (c & 0x3F));
        break;
    default:
        target[0] = uint8_t(0xF0 | (c >> 18));
        target[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        target[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        target[3] = uint8_t(0x80 | (c & 0x3F));
        break;
    }
}

// Masks off the length prefix and each 10 continuation tag; E2 82 AC gives (0x2 << 12) | (0x02 <<
// 6) | 0x2C = 0x20AC. The length must match the lead byte.
char32_t decodeUtf8(const uint8_t* s, int length)
{
    switch (length) {
    case 1:
        return s[0];
    case 2:
        return (char32_t(s[0] & 0x1F) << 6) | char32_t(s[1] & 0x3F);
    case 3:
        return (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | char32_t(s[2] & 0x3F);
    default:
        return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
               char32_t(s[3] & 0x3F);
    }
}

// Writes one code point to UTF-16 or UTF-32; false when its units do not fit.
bool writeUnits(char32_t c, char16_t*& target, char16_t* targetEnd)
{
    if (c > 0xFFFF) {
        // Room for both halves is checked first, so a pair is never written half.
        if (targetEnd - target < 2) {
            return false;
        }
        // U+1F600 becomes 0xF600, whose top 10 bits give D83D and whose low 10 bits give DE00.
        c -= 0x10000;
        *target++ = char16_t((c >> 10) + kHighSurrogateStart);
        *target++ = char16_t((c & 0x3FF) + kLowSurrogateStart);
        return true;
    }
    if (target >= targetEnd) {
        return false;
    }
    *target++ = char16_t(c);
    return true;
}

bool writeUnits(char32_t c, char32_t*& target, char32_t* targetEnd)
{
    if (target >= targetEnd) {
        return false;
    }
    *target++ = c;
    return true;
}

bool writeUnits(char32_t c, uint8_t*& target, uint8_t* targetEnd)
{
    const int length = utf8EncodedLength(c);
    // The whole sequence must fit, so a full target holds no partial character.
    if (targetEnd - target < length) {
        return false;
    }
    writeUtf8(c, length, target);
    target += length;
    return true;
}

// The mode is not taken: UTF-8 input is always checked strictly. When it stops, the source points
// at the start of the failing sequence and the target just past the last full character.
template <typename Target>
UtfRangeResult utf8ToUnits(const uint8_t** sourceStart, const uint8_t* sourceEnd, Target** targetStart,
                           Target* targetEnd)
{
    UtfRangeResult result = UtfRangeResult::OK;
    const uint8_t* source = *sourceStart;
    Target* target = *targetStart;
    while (source < sourceEnd) {
        const int length = utf8SequenceLength(*source);
        // A lead of F8 or above announces 5 or 6 bytes; with fewer bytes left this reports
        // truncation, and with enough it fails validation below.
        if (sourceEnd - source < length) {
            result = UtfRangeResult::SOURCE_TRUNCATED;
            break;
        }
        // No legal sequence decodes to a surrogate or beyond U+10FFFF, so both modes stop here alike.
        if (!isValidUtf8Sequence(source, length)) {
            result = UtfRangeResult::SOURCE_ILLEGAL;
            break;
        }
        if (!writeUnits(decodeUtf8(source, length), target, targetEnd)) {
            result = UtfRangeResult::TARGET_FULL;
            break;
        }
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// A high surrogate followed by a low one becomes one code point. In lenient mode an unpaired
// surrogate passes through as its own value, and the unit after an unpaired high one is read again
// on the next pass.
template <typename Target>
UtfRangeResult utf16ToUnits(const char16_t** sourceStart, const char16_t* sourceEnd, Target** targetStart,
                            Target* targetEnd, UtfRangeMode mode)
{
    UtfRangeResult result = UtfRangeResult::OK;
    const char16_t* source = *sourceStart;
    Target* target = *targetStart;
    while (source < sourceEnd) {
        const char16_t* start = source;
        char32_t c = *source++;
        if (c >= kHighSurrogateStart && c <= kHighSurrogateEnd) {
            // A high surrogate as the last unit is truncation in either mode, left unconsumed so a
            // caller can retry with more input.
            if (source >= sourceEnd) {
                source = start;
                result = UtfRangeResult::SOURCE_TRUNCATED;
                break;
            }
            const char32_t low = *source;
            if (low >= kLowSurrogateStart && low <= kLowSurrogateEnd) {
                // D83D followed by DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
                c = ((c - kHighSurrogateStart) << 10) + (low - kLowSurrogateStart) + 0x10000;
                ++source;
            } else if (mode == UtfRangeMode::STRICT) {
                source = start;
                result = UtfRangeResult::SOURCE_ILLEGAL;
                break;
            }
        } else if (mode == UtfRangeMode::STRICT && c >= kLowSurrogateStart && c <= kLowSurrogateEnd) {
            source = start;
            result = UtfRangeResult::SOURCE_ILLEGAL;
            break;
        }
        if (!writeUnits(c, target, targetEnd)) {
            // Rewound to the first unit of this character, so a pair is consumed whole or not at
            // all.
            source = start;
            result = UtfRangeResult::TARGET_FULL;
            break;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Maps a text type to the unit the range routines take; std::string's char becomes uint8_t so
// bytes above 0x7F compare as unsigned.
template <typename Text> struct UnitOf
{
    using type = typename Text::value_type;
};

template <> struct UnitOf<std::string>
{
    using type = uint8_t;
};

template <typename FromText, typename ToText>
bool utfConvert(const FromText& from, ToText& to,
                UtfRangeResult (*routine)(const typename UnitOf<FromText>::type**,
                                          const typename UnitOf<FromText>::type*, typename UnitOf<ToText>::type**,
                                          typename UnitOf<ToText>::type*, UtfRangeMode))
{
    using FromUnit = typename UnitOf<FromText>::type;
    using ToUnit = typename UnitOf<ToText>::type;
    // Empty input converts to empty output without calling the routine.
    if (from.empty()) {
        to.clear();
        return true;
    }
    // Four bytes per input unit always suffice, so the routine never runs out of room.
    ToText work(from.size() * 4 / sizeof(typename ToText::value_type), typename ToText::value_type(0));
    const auto* source = reinterpret_cast<const FromUnit*>(from.data());
    auto* targetBegin = reinterpret_cast<ToUnit*>(work.data());
    auto* target = targetBegin;
    if (routine(&source, source + from.size(), &target, targetBegin + work.size(), UtfRangeMode::STRICT) !=
        UtfRangeResult::OK) {
        // On failure the output text is left untouched.
        return false;
    }
    work.resize(static_cast<size_t>(target - targetBegin));
    // Only a fully converted text replaces the output.
    to = std::move(work);
    return true;
}

template <typename Unit> void trimTrailingSpaces(std::vector<Unit>& str)
{
    // Each unit is tested alone, so a UTF-16 surrogate half is never a space and ends the run.
    if (str.empty() || !StringUtils::isUnicodeSpace(str.back())) {
        return;
    }
    size_t start = str.size() - 1;
    // Walks back over the run of spaces; {'a', ' ', ' '} stops at start 1 and keeps {'a'}, and a
    // text of only spaces reaches 0 and is cleared.
    while (start > 0 && StringUtils::isUnicodeSpace(str[start - 1])) {
        --start;
    }
    str.erase(str.begin() + static_cast<std::ptrdiff_t>(start), str.end());
}

std::vector<std::string> splitCharacters(const std::string& text)
{
    std::vector<std::string> characters;
    const auto* s = reinterpret_cast<const uint8_t*>(text.c_str());
    // The count is 0 for invalid text as well as for text starting with NUL, so either gives no
    // characters.
    if (text.empty() || utf8CodePointCount(s) == 0) {
        return characters;
    }
    // Validated up to the first NUL, so every announced length lies within the text.
    while (*s != 0) {
        const int length = utf8SequenceLength(*s);
        characters.emplace_back(reinterpret_cast<const char*>(s), static_cast<size_t>(length));
        s += length;
    }
    return characters;
}

} // namespace

namespace StringUtils {

std::string format(const char* format, ...)
{
    // A null format gives an empty text.
    if (format == nullptr) {
        return std::string();
    }
    va_list args;
    va_start(args, format);
    // The first attempt takes 512 characters; vsnprintf is given one more for its terminating NUL,
    // which lands on the string's own terminator.
    std::string text(kFirstFormatLength, '\0');
    auto formatInto = [&](size_t bufferSize) {
        va_list copy;
        // Each attempt formats from a fresh copy, because vsnprintf uses up the va_list it reads.
        va_copy(copy, args);
        // Formats in the C locale and restores the thread's locale afterwards, so numbers do not
        // follow the process locale.
        const locale_t previous = uselocale(cLocale());
        const int written = vsnprintf(text.data(), bufferSize, format, copy);
        uselocale(previous);
        va_end(copy);
        return written;
    };

    int written = formatInto(text.size() + 1);
    // A negative result gives no size to aim for, so the buffer grows by half each time: 512, 768,
    // 1152 and so on, until it reaches 1 << 20.
    while (written < 0 && text.size() < kMaxFormatRetryLength) {
        text.resize(text.size() * 3 / 2);
        written = formatInto(text.size() + 1);
    }
    // A positive result is the full length needed: a 700-character output first reports 700
    // against 512 characters of room, the text is sized to 700 and formatted again.
    if (written >= 0 && static_cast<size_t>(written) > text.size()) {
        text.resize(static_cast<size_t>(written));
        written = formatInto(text.size() + 1);
    }
    va_end(args);
    if (written < 0) {
        return std::string();
    }
    // Cuts off the unused tail of the buffer.
    text.resize(static_cast<size_t>(written));
    return text;
}

bool UTF8ToUTF16(const std::string& in, std::u16string& out)
{
    // Every conversion below is strict and leaves out unchanged when it returns false.
    return utfConvert(in, out, utf8RangeToUtf16);
}

bool UTF8ToUTF32(const std::string& in, std::u32string& out)
{
    return utfConvert(in, out, utf8RangeToUtf32);
}

bool UTF16ToUTF8(const std::u16string& in, std::string& out)
{
    return utfConvert(in, out, utf16RangeToUtf8);
}

bool UTF16ToUTF32(const std::u16string& in, std::u32string& out)
{
    return utfConvert(in, out, utf16RangeToUtf32);
}

bool UTF32ToUTF8(const std::u32string& in, std::string& out)
{
    return utfConvert(in, out, utf32RangeToUtf8);
}

bool UTF32ToUTF16(const std::u32string& in, std::u16string& out)
{
    return utfConvert(in, out, utf32RangeToUtf16);
}

bool isUnicodeSpace(char32_t ch)
{
    // Includes the no-break spaces U+00A0 and U+202F, so trimming removes them too.
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

bool isCJKUnicode(char32_t ch)
{
    // A fixed list of ranges, the last one above U+FFFF, so it is only reached when callers pass
    // whole code points rather than UTF-16 units.
    return (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x30FF) ||
           (ch >= 0x3100 && ch <= 0x31BF) || (ch >= 0x31C0 && ch <= 0x4DFF) || (ch >= 0xAC00 && ch <= 0xD7AF) ||
           (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0x1F004 && ch <= 0x1F682);
}

bool isUnicodeNonBreaking(char32_t ch)
{
    // U+00A0 and U+202F are also spaces for isUnicodeSpace.
    return ch == 0x00A0 || ch == 0x2007 || ch == 0x202F || ch == 0x2060;
}

int getIndexOfLastNotChar16(const std::vector<char16_t>& str, char16_t c)
{
    // Scans from the end; -1 when the vector is empty or holds only c.
    for (int i = static_cast<int>(str.size()) - 1; i >= 0; --i) {
        if (str[static_cast<size_t>(i)] != c) {
            return i;
        }
    }
    return -1;
}

void trimUTF16Vector(std::vector<char16_t>& str)
{
    trimTrailingSpaces(str);
}

void trimUTF32Vector(std::vector<char32_t>& str)
{
    trimTrailingSpaces(str);
}

std::vector<char16_t> getChar16VectorFromUTF16String(const std::u16string& utf16)
{
    return std::vector<char16_t>(utf16.begin(), utf16.end());
}

int getCharacterCountInUTF8String(const std::string& utf8)
{
    // Counts up to the first NUL; invalid text also gives 0, the same as an empty one.
    return static_cast<int>(utf8CodePointCount(reinterpret_cast<const uint8_t*>(utf8.c_str())));
}

StringUTF8::StringUTF8(const std::string& text)
{
    // Invalid UTF-8 leaves the text with no characters.
    replace(text);
}

void StringUTF8::replace(const std::string& text)
{
    _str = splitCharacters(text);
}

std::size_t StringUTF8::length() const
{
    return _str.size();
}

std::string StringUTF8::getAsCharSequence() const
{
    return getAsCharSequence(0, _str.size());
}

std::string StringUTF8::getAsCharSequence(std::size_t pos) const
{
    return getAsCharSequence(pos, _str.size());
}

std::string StringUTF8::getAsCharSequence(std::size_t pos, std::size_t count) const
{
    std::string text;
    if (pos >= _str.size()) {
        return text;
    }
    // count is clamped to what remains before it is added, so a count as large as SIZE_MAX cannot
    // overflow; length 5, pos 3 gives end 5.
    const std::size_t end = pos + std::min(count, _str.size() - pos);
    for (std::size_t i = pos; i < end; ++i) {
        text += _str[i];
    }
    return text;
}

bool StringUTF8::deleteChar(std::size_t pos)
{
    if (pos >= _str.size()) {
        return false;
    }
    // Removes one whole code point, whatever its byte length.
    _str.erase(_str.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

bool StringUTF8::insert(std::size_t pos, const std::string& text)
{
    // Invalid UTF-8 splits into no characters, so nothing is inserted but the result is still true
    // when pos is in range.
    return insert(pos, StringUTF8(text));
}

bool StringUTF8::insert(std::size_t pos, const StringUTF8& text)
{
    // pos equal to the length appends.
    if (pos > _str.size()) {
        return false;
    }
    // Copied first: inserting a text into itself must not read from the vector it grows.
    std::vector<std::string> characters = text._str;
    _str.insert(_str.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(characters.begin()),
                std::make_move_iterator(characters.end()));
    return true;
}

} // namespace StringUtils

UtfRangeResult utf8RangeToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, char16_t** targetStart,
                                char16_t* targetEnd, UtfRangeMode)
{
    // The mode is ignored; UTF-8 input is always checked strictly.
    return utf8ToUnits(sourceStart, sourceEnd, targetStart, targetEnd);
}

UtfRangeResult utf8RangeToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd, char32_t** targetStart,
                                char32_t* targetEnd, UtfRangeMode)
{
    return utf8ToUnits(sourceStart, sourceEnd, targetStart, targetEnd);
}

UtfRangeResult utf16RangeToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd, uint8_t** targetStart,
                                uint8_t* targetEnd, UtfRangeMode mode)
{
    return utf16ToUnits(sourceStart, sourceEnd, targetStart, targetEnd, mode);
}

UtfRangeResult utf16RangeToUtf32(const char16_t** sourceStart, const char16_t* sourceEnd, char32_t** targetStart,
                                 char32_t* targetEnd, UtfRangeMode mode)
{
    return utf16ToUnits(sourceStart, sourceEnd, targetStart, targetEnd, mode);
}

UtfRangeResult utf32RangeToUtf8(const char32_t** sourceStart, const char32_t* sourceEnd, uint8_t** targetStart,
                                uint8_t* targetEnd, UtfRangeMode mode)
{
    UtfRangeResult result = UtfRangeResult::OK;
    const char32_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = *source;
        // In lenient mode a surrogate is encoded as a three-byte sequence as it stands.
        if (mode == UtfRangeMode::STRICT && isSurrogate(c)) {
            result = UtfRangeResult::SOURCE_ILLEGAL;
            break;
        }
        UtfRangeResult outcome = UtfRangeResult::OK;
        // In either mode a value above U+10FFFF becomes U+FFFD, the conversion goes on, and the
        // illegal result is kept unless a full target comes later.
        if (c > kMaxLegalCodePoint) {
            c = kReplacementCharacter;
            outcome = UtfRangeResult::SOURCE_ILLEGAL;
        }
        if (!writeUnits(c, target, targetEnd)) {
            result = UtfRangeResult::TARGET_FULL;
            break;
        }
        if (outcome != UtfRangeResult::OK) {
            result = outcome;
        }
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

UtfRangeResult utf32RangeToUtf16(const char32_t** sourceStart, const char32_t* sourceEnd, char16_t** targetStart,
                                 char16_t* targetEnd, UtfRangeMode mode)
{
    UtfRangeResult result = UtfRangeResult::OK;
    const char32_t* source = *sourceStart;
    char16_t* target = *targetStart;
    while (source < sourceEnd) {
        char32_t c = *source;
        // Lenient mode replaces surrogates and values above U+10FFFF alike with U+FFFD, while
        // utf32RangeToUtf8 encodes lenient surrogates as they are.
        if (isSurrogate(c) || c > kMaxLegalCodePoint) {
            if (mode == UtfRangeMode::LENIENT) {
                c = kReplacementCharacter;
            } else if (isSurrogate(c)) {
                result = UtfRangeResult::SOURCE_ILLEGAL;
                break;
            } else {
                // Beyond the Unicode range: dropped, reported once the rest is converted.
                result = UtfRangeResult::SOURCE_ILLEGAL;
                ++source;
                continue;
            }
        }
        if (!writeUnits(c, target, targetEnd)) {
            result = UtfRangeResult::TARGET_FULL;
            break;
        }
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// The length is taken as given; callers pass utf8SequenceLength of the lead byte.
bool isValidUtf8Sequence(const uint8_t* source, int length)
{
    if (length < 1 || length > 4) {
        return false;
    }
    const uint8_t lead = source[0];
    // From the last byte back: continuation bytes, then the second byte's narrower range, then the lead.
    for (int i = length - 1; i >= 1; --i) {
        if (source[i] < 0x80 || source[i] > 0xBF) {
            return false;
        }
    }
    if (length >= 2) {
        const uint8_t second = source[1];
        // Rejects overlong three- and four-byte forms (E0, F0), the surrogate range (ED A0 80 and
        // up), and values past U+10FFFF (F4 90 and up).
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
    }
    // 80 to BF are continuation bytes, and C0 and C1 could only start overlong two-byte forms;
    // leads above F4 start values past U+10FFFF.
    return !(lead >= 0x80 && lead <= 0xC1) && lead <= 0xF4;
}

bool isValidUtf8Sequence(const uint8_t* source, const uint8_t* sourceEnd)
{
    if (source >= sourceEnd) {
        // An empty range holds no sequence.
        return false;
    }
    const int length = utf8SequenceLength(*source);
    return sourceEnd - source >= length && isValidUtf8Sequence(source, length);
}

int utf8SequenceLength(uint8_t lead)
{
    // Continuation bytes count as 1, and leads from F8 up give 5 or 6; isValidUtf8Sequence rejects
    // all of these.
    if (lead >= 0xFC) {
        return 6;
    }
    if (lead >= 0xF8) {
        return 5;
    }
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

std::size_t utf8CodePointCount(const uint8_t* text)
{
    if (text == nullptr) {
        return 0;
    }
    // Stops at the first NUL, and any invalid sequence before it makes the count 0.
    const uint8_t* end = text + strlen(reinterpret_cast<const char*>(text));
    std::size_t count = 0;
    while (text < end) {
        if (!isValidUtf8Sequence(text, end)) {
            return 0;
        }
        text += utf8SequenceLength(*text);
        ++count;
    }
    return count;
}

bool isValidUtf8Range(const uint8_t** cursor, const uint8_t* end)
{
    // Empty ranges are valid; on failure the cursor is left at the start of the bad sequence.
    while (*cursor < end) {
        if (!isValidUtf8Sequence(*cursor, end)) {
            return false;
        }
        *cursor += utf8SequenceLength(**cursor);
    }
    return true;
}

} // namespace engine
