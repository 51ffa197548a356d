// The defaults file: one XML property list whose top-level dictionary holds every stored key.
#pragma once

#include "compat/defaults/Object.h"
#include "compat/foundation/PlistValue.h"

#include <cstddef>
#include <map>
#include <string>

namespace compat::defaults {

// The stored keys and their values, sorted by key as the file lists them.
using DefaultsEntries = std::map<std::string, Object>;

// Parses the file's bytes. True with every entry in out; false (out untouched) with the reason in *error when the
// bytes are not a property list, its top level is not a dictionary, or any value is one the store never writes:
// a file is taken whole or not at all.
bool readDefaults(const void* bytes, size_t size, DefaultsEntries& out, std::string* error = nullptr);

// The property list that the file holds for these entries.
foundation::PlistValue defaultsPropertyList(const DefaultsEntries& entries);

// Writes the entries to path atomically, making its folder first. False with the reason in *error on failure.
bool writeDefaultsFile(const DefaultsEntries& entries, const std::string& path, std::string* error = nullptr);

} // namespace compat::defaults
