// The base64 text that carries byte values inside the defaults file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compat::defaults {

// Standard alphabet with "=" padding, on one line.
std::string encodeBase64Text(const uint8_t* bytes, size_t length);

// Strict decoding: white space may stand anywhere, but any other byte outside the alphabet, a missing or misplaced
// "=", or a length that is not a whole number of groups makes the text invalid (false, out untouched).
bool decodeBase64Text(const std::string& text, std::vector<uint8_t>& out);

} // namespace compat::defaults
