// Reading property lists in their binary form, the "bplist00" files that Apple's tools write by default.
#pragma once

#include "compat/foundation/PlistValue.h"

#include <cstddef>
#include <string>

namespace compat::foundation {

// True when the bytes begin as a binary property list of any version; readBinaryPropertyList decides whether
// it can read them.
bool looksLikeBinaryPropertyList(const void* bytes, size_t size);

// Parses a binary property list held in memory. True with the top-level object in out; false (out untouched)
// with the reason in *error when one is given. A damaged or hostile list (offsets outside the file, objects that
// contain themselves, nesting too deep, counts larger than the file) is refused, never followed; the work done
// is bounded by a budget proportional to the size of the input, so shared objects cannot multiply without end.
bool readBinaryPropertyList(const void* bytes, size_t size, PlistValue& out, std::string* error = nullptr);

} // namespace compat::foundation
