// One value of the defaults store: a number, a text, a byte buffer or a list of texts.
#pragma once

#include "compat/defaults/Number.h"
#include "compat/foundation/PlistValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace compat::defaults {

class Object
{
public:
    enum class Kind {
        Number,
        String,
        Data,
        StringArray,
    };

    static Object withNumber(Number value);
    static Object withString(std::string text);
    // A copy of the bytes, kept exactly as given.
    static Object withData(const void* bytes, size_t length);
    static Object withStringArray(std::vector<std::string> texts);

    Kind kind() const;
    // Each accessor answers null when the object is of another kind.
    const Number* number() const;
    const std::string* string() const;
    const std::vector<uint8_t>* data() const;
    const std::vector<std::string>* stringArray() const;

    // The object as the property list stores it; bytes travel as base64 text.
    foundation::PlistValue propertyList() const;
    // The object a property-list value holds, or nothing (with the reason in *error) for a value that the store never
    // writes: a date, a dictionary, a list holding anything but texts, or data whose base64 text is broken.
    static std::optional<Object> fromPropertyList(const foundation::PlistValue& value, std::string* error = nullptr);

    bool operator==(const Object& other) const = default;

private:
    using Storage = std::variant<Number, std::string, std::vector<uint8_t>, std::vector<std::string>>;

    explicit Object(Storage value) : _value(std::move(value)) {}

    Storage _value;
};

} // namespace compat::defaults
