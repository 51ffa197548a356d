/*
 * Keeps the printable ASCII lead of a string; the cast makes bytes of 128 and above count as
 * large.
 */
#include "app/shell/TextCleaning.h"

#include <algorithm>

std::string printableAsciiPrefix(const std::string& text)
{
    const auto end = std::find_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte >= 127;
    });
    return std::string(text.begin(), end);
}
