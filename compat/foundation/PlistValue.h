// One property-list object: a string, boolean, integer, real, data, date, array or dictionary (or null,
// which a list may not contain but a caller may build).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace compat::foundation {

class PlistValue
{
public:
    enum class Kind {
        Null,
        String,
        Boolean,
        Integer,
        Real,
        Data,
        Date,
        Array,
        Dictionary,
    };
    using Array = std::vector<PlistValue>;
    // Entries in the order they were read or added; keys are unique.
    using Dictionary = std::vector<std::pair<std::string, PlistValue>>;

    PlistValue() = default;

    static PlistValue string(std::string text);
    static PlistValue boolean(bool value);
    static PlistValue integer(int64_t value);
    static PlistValue real(double value);
    // A real stored with single precision, which the engine reads as a float rather than a double.
    static PlistValue singlePrecisionReal(float value);
    // Data keeps its base64 text and a date its ISO 8601 text: the engine reads neither, only carries them.
    static PlistValue data(std::string base64);
    static PlistValue date(std::string iso8601);
    static PlistValue array(Array elements = {});
    static PlistValue dictionary(Dictionary entries = {});

    Kind kind() const { return _kind; }

    // The text of a string, data or date; empty text for other kinds.
    const std::string& text() const { return _text; }
    bool booleanValue() const { return _boolean; }
    int64_t integerValue() const { return _integer; }
    double realValue() const { return _real; }
    bool isSinglePrecision() const { return _singlePrecision; }

    const Array& elements() const { return _array; }
    Array& elements() { return _array; }
    const Dictionary& entries() const { return _dictionary; }

    // The value under the key, or null when the dictionary has no such key (or this is not a dictionary).
    const PlistValue* find(const std::string& key) const;
    // Replaces the value under the key, or appends the entry; makes this value a dictionary first if needed.
    void set(const std::string& key, PlistValue value);

    bool operator==(const PlistValue& other) const;

private:
    Kind _kind = Kind::Null;
    bool _boolean = false;
    bool _singlePrecision = false;
    int64_t _integer = 0;
    double _real = 0.0;
    std::string _text;
    Array _array;
    Dictionary _dictionary;
};

} // namespace compat::foundation
