// Names typed by the user are kept to printable ASCII: the text-entry menu cuts what it is given at the first byte
// that is not.
#pragma once

#include <string>

// The text up to (not including) the first byte below 32, equal to 127 or of 128 and above.
std::string printableAsciiPrefix(const std::string& text);
