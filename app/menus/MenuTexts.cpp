#include "app/menus/MenuTexts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace menutexts {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The byte offsets at which the characters of a text begin.
std::vector<size_t> characterStarts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        // A continuation byte belongs to the character before it, unless there is none or that run is complete.
        if (!isContinuation(static_cast<unsigned char>(text[i])) || starts.empty()) {
            starts.push_back(i);
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[starts.back()]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i - starts.back() >= length) {
            starts.push_back(i);
        }
    }
    return starts;
}

} // namespace

size_t characterCount(const std::string& text)
{
    return characterStarts(text).size();
}

std::string shortenMiddle(const std::string& text, size_t limit, size_t keep)
{
    const std::vector<size_t> starts = characterStarts(text);
    if (starts.size() < limit || starts.size() < 2 * keep) {
        return text;
    }
    const size_t headEnd = starts[keep];
    const size_t tailStart = starts[starts.size() - keep];
    return text.substr(0, headEnd) + "..." + text.substr(tailStart);
}

void copyLabel(char* field, size_t size, const std::string& text)
{
    if (field == nullptr || size == 0) {
        return;
    }
    size_t length = std::min(text.size(), size - 1);
    // A cut inside a character moves back to that character's first byte (a valid character has at most three
    // continuation bytes).
    for (int back = 0;
         length < text.size() && back < 3 && length > 0 && isContinuation(static_cast<unsigned char>(text[length]));
         ++back) {
        --length;
    }
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}

std::string readLabel(const char* field, size_t size)
{
    if (field == nullptr) {
        return {};
    }
    const void* zero = std::memchr(field, 0, size);
    return std::string(field, zero != nullptr ? static_cast<const char*>(zero) - field : size);
}

} // namespace menutexts
