// Arbitrary bytes as a property list read into a value map, as sprite sheets and other resource lists arrive.
// Whatever map comes out must write to a file that reads back as the same map, without its NONE entries.
#include "engine/platform/FileUtils.h"
#include "engine/util/Value.h"

#include "FuzzScratch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "PlistValueMapFuzz: %s\n", what);
    std::abort();
}

bool same(const Value& a, const Value& b);

bool sameMap(const ValueMap& a, const ValueMap& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& [key, value] : a) {
        const auto found = b.find(key);
        if (found == b.end() || !same(value, found->second)) {
            return false;
        }
    }
    return true;
}

// Value's own equality, except that a NaN equals a NaN and the sign of a zero counts, and a float (from a binary
// list) equals the double of the same value, as which the XML form reads it back.
bool same(const Value& a, const Value& b)
{
    if (a.getType() == Value::Type::FLOAT && b.getType() == Value::Type::DOUBLE) {
        return same(Value(static_cast<double>(a.asFloat())), b);
    }
    if (a.getType() == Value::Type::DOUBLE && b.getType() == Value::Type::FLOAT) {
        return same(a, Value(static_cast<double>(b.asFloat())));
    }
    if (a.getType() != b.getType()) {
        return false;
    }
    switch (a.getType()) {
    case Value::Type::FLOAT: {
        const float x = a.asFloat();
        const float y = b.asFloat();
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof(x)) == 0;
    }
    case Value::Type::DOUBLE: {
        const double x = a.asDouble();
        const double y = b.asDouble();
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof(x)) == 0;
    }
    case Value::Type::VECTOR: {
        const ValueVector& x = a.asValueVector();
        const ValueVector& y = b.asValueVector();
        if (x.size() != y.size()) {
            return false;
        }
        for (size_t i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i])) {
                return false;
            }
        }
        return true;
    }
    case Value::Type::MAP:
        return sameMap(a.asValueMap(), b.asValueMap());
    default:
        return a == b;
    }
}

// The file the round trip writes every run.
const std::string& scratchPath()
{
    static const std::string path = fuzz::scratchFile("map.plist");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files == nullptr || size > 1u << 20) {
        return 0;
    }
    ValueMap map = files->getValueMapFromData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (map.empty()) {
        return 0;
    }
    ValueMap expected = map;
    files->valueMapCompact(expected);

    if (!files->writeValueMapToFile(map, scratchPath())) {
        fault("a map that was read cannot be written");
    }
    if (!sameMap(map, expected)) {
        fault("writing changed the caller's map beyond dropping NONE entries");
    }
    const ValueMap readBack = files->getValueMapFromFile(scratchPath());
    std::remove(scratchPath().c_str());
    if (!sameMap(readBack, expected)) {
        fault("a written map does not read back the same");
    }
    return 0;
}
