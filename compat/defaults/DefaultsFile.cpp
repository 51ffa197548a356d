/*
 * Reads and writes the defaults file, a property list whose top level is a dictionary mapping keys
 * to Object values. readDefaults parses the bytes, converts each entry with
 * Object::fromPropertyList, and fills out only when every entry converts. Writing converts the
 * entries back through defaultsPropertyList, then writes the file after creating its parent
 * directory.
 */
#include "compat/defaults/DefaultsFile.h"

#include "compat/foundation/FileManager.h"
#include "compat/foundation/PropertyListSerialization.h"

namespace compat::defaults {

using foundation::PlistValue;

bool readDefaults(const void* bytes, size_t size, DefaultsEntries& out, std::string* error)
{
    PlistValue top;
    if (!foundation::readPropertyList(bytes, size, top, error)) {
        return false;
    }
    if (top.kind() != PlistValue::Kind::Dictionary) {
        if (error != nullptr) {
            *error = "the top level is not a dictionary";
        }
        return false;
    }
    DefaultsEntries entries;
    for (const auto& [key, value] : top.entries()) {
        std::string reason;
        std::optional<Object> object = Object::fromPropertyList(value, &reason);
        if (!object) {
            if (error != nullptr) {
                *error = "key \"" + key + "\" holds " + reason;
            }
            return false;
        }
        // insert_or_assign lets a key that appears twice keep its later value.
        entries.insert_or_assign(key, std::move(*object));
    }
    // out is replaced only after all entries converted, so a failure leaves it as it was.
    out = std::move(entries);
    return true;
}

PlistValue defaultsPropertyList(const DefaultsEntries& entries)
{
    PlistValue::Dictionary dictionary;
    dictionary.reserve(entries.size());
    for (const auto& [key, object] : entries) {
        dictionary.emplace_back(key, object.propertyList());
    }
    return PlistValue::dictionary(std::move(dictionary));
}

bool writeDefaultsFile(const DefaultsEntries& entries, const std::string& path, std::string* error)
{
    // A path without a slash, or whose only slash is its first character, creates no directory.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !foundation::createDirectory(path.substr(0, slash), error)) {
        return false;
    }
    return foundation::writePropertyListFile(defaultsPropertyList(entries), path, error);
}

} // namespace compat::defaults
