/*
 * Implements the platform's file utilities over a foundation compatibility layer. Relative
 * resource names are looked up in a bundle held behind a private record, while absolute paths are
 * probed on disk. Property lists are converted to and from the engine's Value trees by two
 * recursive helpers: readers parse a list, require a dictionary or an array at the top and convert
 * each child, and writers convert each value back and hand the tree to the layer's file writer.
 * Directory removal walks the tree depth-first with nftw and reports entry failures through a
 * thread-local flag that removeDirectory resets before each walk.
 */
#include "engine/platform/FileUtilsApple.h"

#include "compat/foundation/Bundle.h"
#include "compat/foundation/FileManager.h"
#include "compat/foundation/PropertyListSerialization.h"
#include "compat/foundation/StandardDirectories.h"
#include "engine/base/Log.h"

#include <cerrno>
#include <cstring>
#include <ftw.h>
#include <limits>

namespace engine {

using compat::foundation::PlistValue;

// Keeps the bundle type out of the header, which only forward-declares it; setBundle overwrites
// the bundle inside this record, so every later lookup uses the new one.
struct FileUtilsApple::BundleRecord
{
    compat::foundation::Bundle bundle;
};

namespace {

// Converts one property-list node, recursing into dictionaries and arrays; null, data and date
// nodes come back as Value::Null, and the caller stores that too, so a dictionary entry holding a
// date still appears in the map.
Value valueFromPlist(const PlistValue& object)
{
    switch (object.kind()) {
    case PlistValue::Kind::String:
        return Value(object.text());
    case PlistValue::Kind::Boolean:
        return Value(object.booleanValue());
    // XML reals are double precision; a binary list may store a real in four bytes, which reads as a float.
    case PlistValue::Kind::Real:
        return object.isSinglePrecision() ? Value(static_cast<float>(object.realValue())) : Value(object.realValue());
    // Wider integers keep their low 32 bits, as the platform's int conversion does.
    case PlistValue::Kind::Integer:
        // For example, the integer 4294967301 (2^32 + 5) reads as 5.
        return Value(static_cast<int>(object.integerValue()));
    case PlistValue::Kind::Dictionary: {
        ValueMap map;
        for (const auto& [key, child] : object.entries()) {
            // If the entries repeat a key, the later one wins, since operator[] assigns over the
            // earlier value.
            map[key] = valueFromPlist(child);
        }
        return Value(std::move(map));
    }
    case PlistValue::Kind::Array: {
        ValueVector vector;
        vector.reserve(object.elements().size());
        for (const PlistValue& child : object.elements()) {
            vector.push_back(valueFromPlist(child));
        }
        return Value(std::move(vector));
    }
    case PlistValue::Kind::Null:
    case PlistValue::Kind::Data:
    case PlistValue::Kind::Date:
        break;
    }
    // Reached only for the null, data and date kinds.
    return Value::Null;
}

// NONE and integer-keyed maps have no property-list form; they become the null object, which the writer refuses.
PlistValue plistFromValue(const Value& value)
{
    switch (value.getType()) {
    // BYTE and UNSIGNED are both written as plain integers, so reading the list back yields
    // INTEGER values.
    case Value::Type::BYTE:
        return PlistValue::integer(value.asByte());
    case Value::Type::INTEGER:
        return PlistValue::integer(value.asInt());
    case Value::Type::UNSIGNED:
        return PlistValue::integer(value.asUnsignedInt());
    case Value::Type::FLOAT:
        return PlistValue::real(value.asFloat());
    case Value::Type::DOUBLE:
        return PlistValue::real(value.asDouble());
    case Value::Type::BOOLEAN:
        return PlistValue::boolean(value.asBool());
    case Value::Type::STRING:
        return PlistValue::string(value.asString());
    case Value::Type::VECTOR: {
        PlistValue::Array elements;
        elements.reserve(value.asValueVector().size());
        for (const Value& element : value.asValueVector()) {
            elements.push_back(plistFromValue(element));
        }
        return PlistValue::array(std::move(elements));
    }
    case Value::Type::MAP: {
        PlistValue::Dictionary entries;
        entries.reserve(value.asValueMap().size());
        for (const auto& [key, element] : value.asValueMap()) {
            entries.emplace_back(key, plistFromValue(element));
        }
        return PlistValue::dictionary(std::move(entries));
    }
    case Value::Type::NONE:
    case Value::Type::INT_KEY_MAP:
        break;
    }
    return PlistValue();
}

// nftw gives its callback no user pointer; whether an entry's removal failed (and was logged) comes back here.
thread_local bool removeFailed = false;

// Runs once per entry; because of FTW_DEPTH, children come before their directory, so each
// directory is already empty when remove reaches it. Returning -1 stops the walk at the first
// failure and makes nftw return -1.
int removeTreeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    if (::remove(path) != 0) {
        log("Fail to remove: %s ", path);
        removeFailed = true;
        return -1;
    }
    return 0;
}

} // namespace

// Starts with the main bundle; setBundle can replace it later.
FileUtilsApple::FileUtilsApple()
    : _bundle(std::make_unique<BundleRecord>(BundleRecord{compat::foundation::Bundle::mainBundle()}))
{
}

FileUtilsApple::~FileUtilsApple() = default;

void FileUtilsApple::setBundle(const compat::foundation::Bundle& bundle)
{
    _bundle->bundle = bundle;
}

// Returns the stored writable path when it is not empty; otherwise it returns the documents
// directory with a slash appended, so "/x/Documents" becomes "/x/Documents/" and callers can
// append a file name directly.
std::string FileUtilsApple::getWritablePath() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!_writablePath.empty()) {
        return _writablePath;
    }
    return compat::foundation::documentsDirectory() + "/";
}

ValueMap FileUtilsApple::getValueMapFromFile(const std::string& filename) const
{
    const Data data = getDataFromFile(filename);
    // getValueMapFromData takes an int size, so anything above 2147483647 bytes is refused here
    // rather than truncated by the cast. An empty or missing file passes this check with size 0
    // and is rejected as having no data.
    if (data.getSize() > std::numeric_limits<int>::max()) {
        log("FileUtils::getValueMapFromFile: %s is too large for a property list", filename.c_str());
        return {};
    }
    return getValueMapFromData(reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()));
}

ValueMap FileUtilsApple::getValueMapFromData(const char* filedata, int filesize) const
{
    // A null pointer or a zero length gives the same empty map as a parse failure, so callers
    // cannot tell an empty dictionary from an error.
    if (filedata == nullptr || filesize <= 0) {
        log("FileUtils::getValueMapFromData: no data");
        return {};
    }
    PlistValue top;
    std::string error;
    if (!compat::foundation::readPropertyList(filedata, static_cast<size_t>(filesize), top, &error)) {
        log("FileUtils::getValueMapFromData: not a property list (%s)", error.c_str());
        return {};
    }
    // Top-level arrays are rejected; getValueVectorFromFile reads those.
    if (top.kind() != PlistValue::Kind::Dictionary) {
        log("FileUtils::getValueMapFromData: the property list is not a dictionary");
        return {};
    }
    ValueMap map;
    for (const auto& [key, object] : top.entries()) {
        map[key] = valueFromPlist(object);
    }
    return map;
}

bool FileUtilsApple::writeToFile(ValueMap& dict, const std::string& fullPath) const
{
    // Same as writeValueMapToFile, including the in-place compaction of the caller's map.
    return writeValueMapToFile(dict, fullPath);
}

bool FileUtilsApple::writeValueMapToFile(ValueMap& dict, const std::string& fullPath) const
{
    // Compaction changes the caller's dict in place, so it loses its NONE entries even if the
    // write then fails.
    valueMapCompact(dict);
    PlistValue::Dictionary entries;
    entries.reserve(dict.size());
    for (const auto& [key, value] : dict) {
        entries.emplace_back(key, plistFromValue(value));
    }
    std::string error;
    if (!compat::foundation::writePropertyListFile(PlistValue::dictionary(std::move(entries)), fullPath, &error)) {
        log("FileUtils::writeValueMapToFile: %s", error.c_str());
        return false;
    }
    return true;
}

bool FileUtilsApple::writeValueVectorToFile(ValueVector& vecData, const std::string& fullPath) const
{
    PlistValue::Array elements;
    elements.reserve(vecData.size());
    for (const Value& value : vecData) {
        elements.push_back(plistFromValue(value));
    }
    std::string error;
    if (!compat::foundation::writePropertyListFile(PlistValue::array(std::move(elements)), fullPath, &error)) {
        log("FileUtils::writeValueVectorToFile: %s", error.c_str());
        return false;
    }
    return true;
}

ValueVector FileUtilsApple::getValueVectorFromFile(const std::string& filename) const
{
    // Resolution goes through the search paths; an empty result means no search path holds the
    // file.
    const std::string fullPath = fullPathForFilename(filename);
    PlistValue top;
    std::string error;
    if (fullPath.empty()) {
        log("FileUtils::getValueVectorFromFile: %s not found", filename.c_str());
        return {};
    }
    // Parses straight from the resolved path, unlike getValueMapFromFile, which loads the bytes
    // first and checks their size.
    if (!compat::foundation::readPropertyListFile(fullPath, top, &error)) {
        log("FileUtils::getValueVectorFromFile: cannot read %s (%s)", filename.c_str(), error.c_str());
        return {};
    }
    if (top.kind() != PlistValue::Kind::Array) {
        log("FileUtils::getValueVectorFromFile: %s is not an array", filename.c_str());
        return {};
    }
    ValueVector vector;
    vector.reserve(top.elements().size());
    for (const PlistValue& element : top.elements()) {
        vector.push_back(valueFromPlist(element));
    }
    return vector;
}

bool FileUtilsApple::createDirectory(const std::string& dirPath) const
{
    // An existing directory counts as success, so repeated calls keep returning true.
    if (isDirectoryExist(dirPath)) {
        return true;
    }
    std::string error;
    if (!compat::foundation::createDirectory(dirPath, &error)) {
        log("FileUtils::createDirectory: cannot create %s (%s)", dirPath.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool FileUtilsApple::removeDirectory(const std::string& dirPath) const
{
    if (dirPath.empty()) {
        log("FileUtils::removeDirectory: empty path");
        return false;
    }
    // The flag is thread_local and outlives each call; without this reset, a true left by an
    // earlier walk on the same thread would suppress the walk-error log below.
    removeFailed = false;
    // nftw may keep up to 64 directories open at once. FTW_PHYS stops it from following symbolic
    // links, so a link is removed rather than its target. A path naming a regular file makes nftw
    // visit only that file, which is then removed.
    const int result = ::nftw(dirPath.c_str(), removeTreeEntry, 64, FTW_DEPTH | FTW_PHYS);
    // A nonzero result with the flag still false means nftw itself failed, for example on a
    // missing path, and errno describes why; entry failures were already logged in
    // removeTreeEntry.
    if (result != 0 && !removeFailed) {
        log("FileUtils::removeDirectory: cannot walk %s (%s)", dirPath.c_str(), std::strerror(errno));
    }
    return result == 0;
}

bool FileUtilsApple::isFileExistInternal(const std::string& filePath) const
{
    if (filePath.empty()) {
        return false;
    }
    // Absolute paths are checked on disk; relative ones are split at the last slash into a bundle
    // subdirectory and a name, so "fonts/a.ttf" gives "fonts/" and "a.ttf", and "a.ttf" gives ""
    // and "a.ttf". The empty type leaves the extension inside the name.
    if (filePath[0] == '/') {
        return compat::foundation::fileExists(filePath);
    }
    const size_t slash = filePath.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    return !_bundle->bundle.pathForResource(file, "", directory).empty();
}

std::string FileUtilsApple::getFullPathForFilenameWithinDirectory(const std::string& directory,
                                                                  const std::string& filename) const
{
    // An absolute directory is joined by plain concatenation, so it must end in a slash: "/data/"
    // with "a.png" gives "/data/a.png". A relative one is looked up in the bundle, and a miss
    // gives an empty string.
    if (!directory.empty() && directory[0] == '/') {
        const std::string path = directory + filename;
        return compat::foundation::fileExists(path) ? path : std::string();
    }
    return _bundle->bundle.pathForResource(filename, "", directory);
}

void FileUtilsApple::valueMapCompact(ValueMap& valueMap) const
{
    // erase returns the next iterator, and continue skips the ++it at the bottom, so no entry is
    // stepped over; nested maps and vectors are compacted recursively.
    for (auto it = valueMap.begin(); it != valueMap.end();) {
        switch (it->second.getType()) {
        case Value::Type::NONE:
            it = valueMap.erase(it);
            continue;
        case Value::Type::MAP:
            valueMapCompact(it->second.asValueMap());
            break;
        case Value::Type::VECTOR:
            valueVectorCompact(it->second.asValueVector());
            break;
        default:
            break;
        }
        ++it;
    }
}

void FileUtilsApple::valueVectorCompact(ValueVector& valueVector) const
{
    // Nested containers are compacted first; only then are the NONE elements at this level
    // dropped.
    for (Value& element : valueVector) {
        if (element.getType() == Value::Type::MAP) {
            valueMapCompact(element.asValueMap());
        } else if (element.getType() == Value::Type::VECTOR) {
            valueVectorCompact(element.asValueVector());
        }
    }
    // One pass that keeps the order of the remaining elements.
    std::erase_if(valueVector, [](const Value& element) { return element.getType() == Value::Type::NONE; });
}

} // namespace engine
