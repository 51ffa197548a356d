/*
 * Wraps one stored value in a variant whose alternatives follow the order of Object::Kind, so the
 * kind is simply the variant's index and each accessor is a get_if that yields null for other
 * kinds. propertyList and fromPropertyList translate each kind to and from property-list values,
 * with byte buffers carried as base64 text in both directions. fromPropertyList reports a refused
 * value's reason through one local helper that also produces the empty result.
 */
#include "compat/defaults/Object.h"

#include "compat/defaults/Base64Text.h"

namespace compat::defaults {

using foundation::PlistValue;

Object Object::withNumber(Number value)
{
    return Object(Storage(std::in_place_type<Number>, value));
}

Object Object::withString(std::string text)
{
    return Object(Storage(std::in_place_type<std::string>, std::move(text)));
}

Object Object::withData(const void* bytes, size_t length)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t> copy;
    // Null or zero length yields an empty buffer without reading the pointer.
    if (first != nullptr && length > 0) {
        copy.assign(first, first + length);
    }
    return Object(Storage(std::in_place_type<std::vector<uint8_t>>, std::move(copy)));
}

Object Object::withStringArray(std::vector<std::string> texts)
{
    return Object(Storage(std::in_place_type<std::vector<std::string>>, std::move(texts)));
}

Object::Kind Object::kind() const
{
    // Correct only while Storage lists its alternatives in the same order as Kind.
    return static_cast<Kind>(_value.index());
}

const Number* Object::number() const
{
    return std::get_if<Number>(&_value);
}

const std::string* Object::string() const
{
    return std::get_if<std::string>(&_value);
}

const std::vector<uint8_t>* Object::data() const
{
    return std::get_if<std::vector<uint8_t>>(&_value);
}

const std::vector<std::string>* Object::stringArray() const
{
    return std::get_if<std::vector<std::string>>(&_value);
}

PlistValue Object::propertyList() const
{
    switch (kind()) {
    case Kind::Number:
        return number()->propertyList();
    case Kind::String:
        return PlistValue::string(*string());
    case Kind::Data:
        return PlistValue::data(encodeBase64Text(data()->data(), data()->size()));
    case Kind::StringArray:
        // The list case is built after the switch, one string value per text, in order.
        break;
    }
    PlistValue::Array elements;
    elements.reserve(stringArray()->size());
    for (const std::string& text : *stringArray()) {
        elements.push_back(PlistValue::string(text));
    }
    return PlistValue::array(std::move(elements));
}

std::optional<Object> Object::fromPropertyList(const PlistValue& value, std::string* error)
{
    const auto fail = [error](const char* reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return std::nullopt;
    };
    switch (value.kind()) {
    case PlistValue::Kind::Boolean:
    case PlistValue::Kind::Integer:
    case PlistValue::Kind::Real:
        // The dereference cannot meet an empty result: Number::fromPropertyList answers a value
        // for exactly these three kinds.
        return withNumber(*Number::fromPropertyList(value));
    case PlistValue::Kind::String:
        return withString(value.text());
    case PlistValue::Kind::Data: {
        std::vector<uint8_t> bytes;
        if (!decodeBase64Text(value.text(), bytes)) {
            return fail("a <data> value that is not base64");
        }
        // Constructed directly so the decoded bytes are moved in rather than copied again by
        // withData.
        return Object(Storage(std::in_place_type<std::vector<uint8_t>>, std::move(bytes)));
    }
    case PlistValue::Kind::Array: {
        std::vector<std::string> texts;
        texts.reserve(value.elements().size());
        for (const PlistValue& element : value.elements()) {
            // One non-text element rejects the whole list; an empty list becomes an empty string
            // array.
            if (element.kind() != PlistValue::Kind::String) {
                return fail("a list holding something other than texts");
            }
            texts.push_back(element.text());
        }
        return withStringArray(std::move(texts));
    }
    // These kinds share the failure after the switch.
    case PlistValue::Kind::Null:
    case PlistValue::Kind::Date:
    case PlistValue::Kind::Dictionary:
        break;
    }
    return fail("a kind of value that the store does not keep");
}

} // namespace compat::defaults
