// Texts shared by the instrument menus: shortened button and picker titles, and channel labels copied into their
// fixed-size fields.
#pragma once

#include <cstddef>
#include <string>

namespace menutexts {

// The number of characters (UTF-8 code points) of a text; a stray continuation byte counts as a character of
// its own.
size_t characterCount(const std::string& text);

// A text of fewer than limit characters unchanged; a longer one as its first keep characters, "..." and its last
// keep characters. Cuts fall between characters, never inside one.
std::string shortenMiddle(const std::string& text, size_t limit, size_t keep);

// Copies text into a label field of size bytes, keeping at most size - 1 bytes and the terminating zero. A
// multi-byte character that would be cut at the end is dropped whole.
void copyLabel(char* field, size_t size, const std::string& text);

// The stored label of a field: the bytes up to its first zero, or the whole field when it has none.
std::string readLabel(const char* field, size_t size);

} // namespace menutexts
