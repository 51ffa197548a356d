/*
 * Builds each kind of PlistValue through factory functions, looks up and updates dictionaries, and
 * compares values deeply. Each factory starts from a default Null value and sets the kind plus the
 * one field that kind uses. Dictionaries are vectors in insertion order with unique keys. The
 * dictionary factory merges duplicates once through a hash map, while find and set scan linearly.
 */
#include "compat/foundation/PlistValue.h"

#include <unordered_map>

namespace compat::foundation {

PlistValue PlistValue::string(std::string text)
{
    PlistValue value;
    value._kind = Kind::String;
    value._text = std::move(text);
    return value;
}

PlistValue PlistValue::boolean(bool flag)
{
    PlistValue value;
    value._kind = Kind::Boolean;
    value._boolean = flag;
    return value;
}

PlistValue PlistValue::integer(int64_t number)
{
    PlistValue value;
    value._kind = Kind::Integer;
    value._integer = number;
    return value;
}

PlistValue PlistValue::real(double number)
{
    PlistValue value;
    value._kind = Kind::Real;
    value._real = number;
    return value;
}

PlistValue PlistValue::singlePrecisionReal(float number)
{
    // The float widens to double through real; equality also compares the flag, so
    // singlePrecisionReal(0.5f) differs from real(0.5).
    PlistValue value = real(number);
    value._singlePrecision = true;
    return value;
}

PlistValue PlistValue::data(std::string base64)
{
    PlistValue value;
    value._kind = Kind::Data;
    value._text = std::move(base64);
    return value;
}

PlistValue PlistValue::date(std::string iso8601)
{
    PlistValue value;
    value._kind = Kind::Date;
    value._text = std::move(iso8601);
    return value;
}

PlistValue PlistValue::array(Array elements)
{
    PlistValue value;
    value._kind = Kind::Array;
    value._array = std::move(elements);
    return value;
}

PlistValue PlistValue::dictionary(Dictionary entries)
{
    PlistValue value;
    value._kind = Kind::Dictionary;
    // Large lists (sprite sheets) have thousands of keys: find duplicates by hash, later entries winning.
    std::unordered_map<std::string, size_t> positions;
    positions.reserve(entries.size());
    for (auto& entry : entries) {
        // Maps each key to its index in the output; emplace copies the key before the entry is
        // moved below.
        const auto [found, inserted] = positions.emplace(entry.first, value._dictionary.size());
        if (inserted) {
            value._dictionary.push_back(std::move(entry));
        } else {
            // Example: entries a=1, b=2, a=3 give [a=3, b=2]; the first position of a is kept and
            // its later value wins.
            value._dictionary[found->second].second = std::move(entry.second);
        }
    }
    return value;
}

const PlistValue* PlistValue::find(const std::string& key) const
{
    // Only dictionary() and set fill _dictionary, so any other kind scans an empty vector and gets
    // nullptr.
    for (const auto& entry : _dictionary) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

void PlistValue::set(const std::string& key, PlistValue value)
{
    if (_kind != Kind::Dictionary) {
        *this = dictionary();
    }
    for (auto& entry : _dictionary) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    // Appending keeps insertion order and, after the scan above, key uniqueness.
    _dictionary.emplace_back(key, std::move(value));
}

bool PlistValue::operator==(const PlistValue& other) const
{
    if (_kind != other._kind) {
        return false;
    }
    switch (_kind) {
    case Kind::Null:
        return true;
    case Kind::String:
    case Kind::Data:
    case Kind::Date:
        return _text == other._text;
    case Kind::Boolean:
        return _boolean == other._boolean;
    case Kind::Integer:
        return _integer == other._integer;
    case Kind::Real:
        // Uses plain double comparison, so a NaN real is unequal even to itself.
        return _real == other._real && _singlePrecision == other._singlePrecision;
    case Kind::Array:
        return _array == other._array;
    case Kind::Dictionary:
        // Keys are unique, so equal sizes plus a match for every key mean equal sets regardless of
        // order; [a, b] equals [b, a].
        if (_dictionary.size() != other._dictionary.size()) {
            return false;
        }
        for (const auto& entry : _dictionary) {
            const PlistValue* match = other.find(entry.first);
            if (match == nullptr || !(*match == entry.second)) {
                return false;
            }
        }
        return true;
    }
    // Reached only for a kind outside the enumeration.
    return false;
}

} // namespace compat::foundation
