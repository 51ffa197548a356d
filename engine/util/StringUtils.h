// Text helpers: printf-style formatting, strict UTF-8/16/32 conversion, the character classes that label layout
// needs, and a UTF-8 text held character by character for editing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
namespace StringUtils {

// Formats in the C locale, so decimal points stay "." whatever the user's locale is.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Strict conversions: on false (malformed input) the output is left as it was; an empty input clears it.
bool UTF8ToUTF16(const std::string& in, std::u16string& out);
bool UTF8ToUTF32(const std::string& in, std::u32string& out);
bool UTF16ToUTF8(const std::u16string& in, std::string& out);
bool UTF16ToUTF32(const std::u16string& in, std::u32string& out);
bool UTF32ToUTF8(const std::u32string& in, std::string& out);
bool UTF32ToUTF16(const std::u32string& in, std::u16string& out);

bool isUnicodeSpace(char32_t ch);
bool isCJKUnicode(char32_t ch);
bool isUnicodeNonBreaking(char32_t ch);

// Index of the last unit that differs from c, -1 when there is none.
int getIndexOfLastNotChar16(const std::vector<char16_t>& str, char16_t c);
// Removes the run of white-space units at the end.
void trimUTF16Vector(std::vector<char16_t>& str);
void trimUTF32Vector(std::vector<char32_t>& str);
std::vector<char16_t> getChar16VectorFromUTF16String(const std::u16string& utf16);
// The number of code points, 0 when the text is not valid UTF-8.
int getCharacterCountInUTF8String(const std::string& utf8);

// A UTF-8 text held as one element per character, for cursor-wise editing.
class StringUTF8
{
public:
    StringUTF8() = default;
    explicit StringUTF8(const std::string& text);

    // Invalid UTF-8 leaves the text empty; reading stops at the first NUL byte.
    void replace(const std::string& text);
    std::size_t length() const;
    std::string getAsCharSequence() const;
    std::string getAsCharSequence(std::size_t pos) const;
    std::string getAsCharSequence(std::size_t pos, std::size_t count) const;
    bool deleteChar(std::size_t pos);
    bool insert(std::size_t pos, const std::string& text);
    bool insert(std::size_t pos, const StringUTF8& text);

private:
    std::vector<std::string> _str;
};

} // namespace StringUtils

// Range conversions between buffers of code units, with explicit cursors. On return both cursors stand after the
// last character converted; when the routine stops, the source cursor is at the start of the character that
// stopped it. A character is written only when all of its units fit.
enum class UtfRangeResult {
    OK = 0,
    SOURCE_TRUNCATED = 1, // the input ends inside a sequence or after a high surrogate
    TARGET_FULL = 2,      // no room for the next character
    SOURCE_ILLEGAL = 3,   // an illegal sequence or code point
};

enum class UtfRangeMode {
    STRICT = 0,
    LENIENT = 1,
};

UtfRangeResult utf8RangeToUtf16(const uint8_t** sourceStart, const uint8_t* sourceEnd, char16_t** targetStart,
                                char16_t* targetEnd, UtfRangeMode mode);
UtfRangeResult utf8RangeToUtf32(const uint8_t** sourceStart, const uint8_t* sourceEnd, char32_t** targetStart,
                                char32_t* targetEnd, UtfRangeMode mode);
UtfRangeResult utf16RangeToUtf8(const char16_t** sourceStart, const char16_t* sourceEnd, uint8_t** targetStart,
                                uint8_t* targetEnd, UtfRangeMode mode);
UtfRangeResult utf16RangeToUtf32(const char16_t** sourceStart, const char16_t* sourceEnd, char32_t** targetStart,
                                 char32_t* targetEnd, UtfRangeMode mode);
UtfRangeResult utf32RangeToUtf8(const char32_t** sourceStart, const char32_t* sourceEnd, uint8_t** targetStart,
                                uint8_t* targetEnd, UtfRangeMode mode);
UtfRangeResult utf32RangeToUtf16(const char32_t** sourceStart, const char32_t* sourceEnd, char16_t** targetStart,
                                 char16_t* targetEnd, UtfRangeMode mode);

// Whether the length bytes from source form one legal UTF-8 sequence (lengths 1 to 4).
bool isValidUtf8Sequence(const uint8_t* source, int length);
// The same with the length read from the lead byte; false when fewer bytes than that remain before sourceEnd.
bool isValidUtf8Sequence(const uint8_t* source, const uint8_t* sourceEnd);
// 1 plus the number of continuation bytes the lead byte announces (1 to 6).
int utf8SequenceLength(uint8_t lead);
// Code points in a NUL-terminated text; 0 when it is empty or invalid.
std::size_t utf8CodePointCount(const uint8_t* text);
// True when every sequence up to end is complete and legal; on false the cursor is at the first bad one.
bool isValidUtf8Range(const uint8_t** cursor, const uint8_t* end);

} // namespace engine
