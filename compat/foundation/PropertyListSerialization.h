// Reading property lists in their XML and binary forms, and writing them in the XML form.
#pragma once

#include "compat/foundation/PlistValue.h"

#include <cstddef>
#include <string>

namespace compat::foundation {

// Parses a property list held in memory, XML or binary (told apart by the binary header). True with the
// top-level object in out; false (out untouched) with the reason in *error when one is given.
bool readPropertyList(const void* bytes, size_t size, PlistValue& out, std::string* error = nullptr);

// Reads and parses the file at path, as readPropertyList does.
bool readPropertyListFile(const std::string& path, PlistValue& out, std::string* error = nullptr);

// The XML text of the value. False when the value holds a null anywhere, which a property list cannot express.
bool serializePropertyList(const PlistValue& value, std::string& xml, std::string* error = nullptr);

// Writes the XML text to path atomically: a temporary file in the same folder is written, flushed to the disk and
// renamed over path, so a failure never leaves a half-written list. False with the reason in *error on failure.
bool writePropertyListFile(const PlistValue& value, const std::string& path, std::string* error = nullptr);

} // namespace compat::foundation
