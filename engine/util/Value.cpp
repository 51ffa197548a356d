/*
 * Implements Value as a 32-bit tag plus a union payload. Bytes, numbers and booleans sit inline in
 * the union, while texts and the three container kinds are heap objects that the value owns and
 * frees. Every assignment goes through clear, reset, adopt or inlineSlot, which free the old
 * payload and leave a zeroed NONE before the new kind is set. The as* readers convert from any
 * kind: text is read in the C locale, and floating values are truncated with saturation. Equality
 * needs matching tags, and getDescription prints nested containers by mutual recursion with tab
 * indentation.
 */
#include "engine/util/Value.h"

#include "engine/util/Utils.h"

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

namespace engine {

// Built at compile time by the constexpr default constructor, so it is already NONE before any
// dynamic initialiser runs.
constinit const Value Value::Null;
// The empty containers that the const container accessors return when the value holds some other
// kind.
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;

namespace {

// The C locale is made once, on the first call, and kept for the whole run. If newlocale fails it
// stays locale_t(0), and callers then use the plain functions, which follow the current global
// locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The C library's atoi and strtoul, read in the C locale.
int textToInt(const std::string& text)
{
    const locale_t locale = cLocale();
    // strtol skips leading spaces, reads an optional sign and digits, and stops at the first other
    // character: "12abc" gives 12, and text without digits gives 0.
    const long value =
        locale != locale_t(0) ? strtol_l(text.c_str(), nullptr, 10, locale) : strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(value);
}

// strtoul negates a leading minus in unsigned arithmetic, so "-1" gives ULONG_MAX.
unsigned long textToUnsignedLong(const std::string& text)
{
    const locale_t locale = cLocale();
    return locale != locale_t(0) ? strtoul_l(text.c_str(), nullptr, 10, locale) : strtoul(text.c_str(), nullptr, 10);
}

// Truncation toward zero that stays defined outside the target's range: saturate, and NaN gives 0.
int32_t truncateToInt32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2147483648.0 is 2^31, the first double above INT32_MAX.
    if (value >= 2147483648.0) {
        return INT32_MAX;
    }
    // The bound is one below INT32_MIN, so -2147483648.5 still truncates toward zero to INT32_MIN
    // instead of saturating.
    if (value <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int64_t truncateToInt64(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable, and doubles this large are whole numbers, so anything at or
    // above it saturates.
    if (value >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    // -2^63 equals INT64_MIN and converts exactly, so only values strictly below it saturate.
    if (value < -9223372036854775808.0) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

template <typename T> std::string fixedText(T value, int decimals)
{
    // Wide enough for the largest double in fixed notation (309 digits) with its sign and decimals.
    char buffer[400];
    // Fixed notation with the given number of decimals: fixedText(1.5f, 7) gives "1.5000000".
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

template <typename T> std::string integerText(T value)
{
    // 24 characters hold any 64-bit integer with its sign (at most 20 digits).
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

template <typename Container> Container& scratch()
{
    // One container per thread and per type, emptied on every call. A reference taken earlier on
    // the same thread is emptied by the next call, and nothing written into it reaches any Value.
    thread_local Container container;
    container.clear();
    return container;
}

template <typename Map> bool mapsEqual(const Map& left, const Map& right)
{
    // Keys are unique, so equal sizes plus every left key found in right with an equal value
    // proves equality, whatever the bucket order.
    if (left.size() != right.size()) {
        return false;
    }
    for (const auto& [key, value] : left) {
        const auto it = right.find(key);
        if (it == right.end() || !(value == it->second)) {
            return false;
        }
    }
    return true;
}

// Declared early because describeContainer and describeValue call each other.
std::string describeValue(const Value& value, int depth);

template <typename Key> std::string keyText(const Key& key)
{
    if constexpr (std::is_same_v<Key, std::string>) {
        return key;
    } else {
        return integerText(key);
    }
}

template <typename Container>
std::string describeContainer(const Container& container, int depth, const char* open, const char* close)
{
    // For the vector [1, "a"] at depth 0 the text is "[\n\t0: 1\n\t1: a\n]\n". A nested container
    // starts with its own newline and indentation, so it appears on the line below its key. Map
    // entries follow the unordered maps' iteration order.
    std::string text;
    if (depth > 0) {
        text += "\n";
    }
    text.append(depth, '\t');
    text += open;
    text += "\n";
    size_t index = 0;
    for (const auto& element : container) {
        text.append(depth + 1, '\t');
        if constexpr (std::is_same_v<Container, ValueVector>) {
            text += integerText(index++);
            text += ": ";
            text += describeValue(element, depth + 1);
        } else {
            text += keyText(element.first);
            text += ": ";
            text += describeValue(element.second, depth + 1);
        }
    }
    text.append(depth, '\t');
    text += close;
    text += "\n";
    return text;
}

std::string describeValue(const Value& value, int depth)
{
    switch (value.getType()) {
    case Value::Type::VECTOR:
        return describeContainer(value.asValueVector(), depth, "[", "]");
    case Value::Type::MAP:
        return describeContainer(value.asValueMap(), depth, "{", "}");
    case Value::Type::INT_KEY_MAP:
        return describeContainer(value.asIntKeyMap(), depth, "{", "}");
    default:
        // Scalars and NONE print through asString, so NONE prints as an empty line.
        return value.asString() + "\n";
    }
}

} // namespace

// Each converting constructor first delegates to the default one, so the payload is a zeroed NONE
// before assignment runs clear on it.
Value::Value(unsigned char v) : Value()
{
    *this = v;
}

Value::Value(int v) : Value()
{
    *this = v;
}

Value::Value(unsigned int v) : Value()
{
    *this = v;
}

Value::Value(float v) : Value()
{
    *this = v;
}

Value::Value(double v) : Value()
{
    *this = v;
}

Value::Value(bool v) : Value()
{
    *this = v;
}

Value::Value(const char* v) : Value()
{
    *this = v;
}

Value::Value(const std::string& v) : Value()
{
    *this = v;
}

Value::Value(const ValueVector& v) : Value()
{
    *this = v;
}

Value::Value(ValueVector&& v) : Value()
{
    *this = std::move(v);
}

Value::Value(const ValueMap& v) : Value()
{
    *this = v;
}

Value::Value(ValueMap&& v) : Value()
{
    *this = std::move(v);
}

Value::Value(const ValueMapIntKey& v) : Value()
{
    *this = v;
}

Value::Value(ValueMapIntKey&& v) : Value()
{
    *this = std::move(v);
}

Value::Value(const Value& other) : Value()
{
    *this = other;
}

// Takes the payload bits, including any container pointer, without copying the container. The
// source is zeroed to NONE so that its destructor frees nothing.
Value::Value(Value&& other) noexcept : _field(other._field), _type(other._type)
{
    std::memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
}

Value::~Value()
{
    clear();
}

Value& Value::operator=(const Value& other)
{
    if (this == &other) {
        return *this;
    }
    // Container and text kinds forward to the typed overloads, which copy deeply: a MAP value gets
    // a new ValueMap holding copies of every element.
    switch (other._type) {
    case Type::STRING:
        return *this = *other._field.strVal;
    case Type::VECTOR:
        return *this = *other._field.vectorVal;
    case Type::MAP:
        return *this = *other._field.mapVal;
    case Type::INT_KEY_MAP:
        return *this = *other._field.intKeyMapVal;
    default: {
        // Read the source first: it may live inside the container that the reset frees.
        const Payload payload = other._field;
        const Type type = other._type;
        // For a scalar tag, reset only switches the tag, and the saved bits then fill the payload.
        // For NONE, it just clears.
        reset(type);
        _field = payload;
        return *this;
    }
    }
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    // Detach the source before clearing: it may live inside the container being freed.
    const Payload payload = other._field;
    const Type type = other._type;
    std::memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
    // Only the pointer changes hands. After the clear, this value owns the source's container and
    // the source is NONE.
    clear();
    _field = payload;
    _type = type;
    return *this;
}

Value& Value::operator=(unsigned char v)
{
    // inlineSlot frees any owned container and sets the tag, and then only the matching union
    // member is written.
    inlineSlot(Type::BYTE).byteVal = v;
    return *this;
}

Value& Value::operator=(int v)
{
    inlineSlot(Type::INTEGER).intVal = v;
    return *this;
}

Value& Value::operator=(unsigned int v)
{
    inlineSlot(Type::UNSIGNED).unsignedVal = v;
    return *this;
}

Value& Value::operator=(float v)
{
    inlineSlot(Type::FLOAT).floatVal = v;
    return *this;
}

Value& Value::operator=(double v)
{
    inlineSlot(Type::DOUBLE).doubleVal = v;
    return *this;
}

Value& Value::operator=(bool v)
{
    inlineSlot(Type::BOOLEAN).boolVal = v;
    return *this;
}

Value& Value::operator=(const char* v)
{
    // A null pointer is stored as empty text.
    const char* text = v ? v : "";
    if (_type == Type::STRING) {
        _field.strVal->assign(text);
    } else {
        // The new string is built from text before adopt frees the old payload, so text may point
        // into a string held inside the container being replaced. If allocation fails, the value
        // becomes NONE.
        adopt(Type::STRING, new (std::nothrow) std::string(text));
    }
    return *this;
}

Value& Value::operator=(const std::string& v)
{
    if (_type == Type::STRING) {
        *_field.strVal = v;
    } else {
        // As above, the copy exists before adopt frees the old payload.
        adopt(Type::STRING, new (std::nothrow) std::string(v));
    }
    return *this;
}

// Container assignments build the new contents before letting go of the old ones, because the source may be
// an element of the container being replaced.
Value& Value::operator=(const ValueVector& v)
{
    // The argument is fully built before adopt clears the old payload.
    if (_type != Type::VECTOR) {
        adopt(Type::VECTOR, new (std::nothrow) ValueVector(v));
    } else if (&v != _field.vectorVal) {
        // For a value holding [x, [y]], assigning the inner vector copies [y] first, and only then
        // does the move free the old elements, the inner vector among them.
        ValueVector copy(v);
        *_field.vectorVal = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(ValueVector&& v)
{
    if (_type != Type::VECTOR) {
        // The new vector takes over v's elements, and v is left moved-from.
        adopt(Type::VECTOR, new (std::nothrow) ValueVector(std::move(v)));
    } else if (&v != _field.vectorVal) {
        ValueVector taken(std::move(v));
        *_field.vectorVal = std::move(taken);
    }
    return *this;
}

Value& Value::operator=(const ValueMap& v)
{
    if (_type != Type::MAP) {
        adopt(Type::MAP, new (std::nothrow) ValueMap(v));
    } else if (&v != _field.mapVal) {
        ValueMap copy(v);
        *_field.mapVal = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(ValueMap&& v)
{
    if (_type != Type::MAP) {
        adopt(Type::MAP, new (std::nothrow) ValueMap(std::move(v)));
    } else if (&v != _field.mapVal) {
        ValueMap taken(std::move(v));
        *_field.mapVal = std::move(taken);
    }
    return *this;
}

Value& Value::operator=(const ValueMapIntKey& v)
{
    if (_type != Type::INT_KEY_MAP) {
        adopt(Type::INT_KEY_MAP, new (std::nothrow) ValueMapIntKey(v));
    } else if (&v != _field.intKeyMapVal) {
        ValueMapIntKey copy(v);
        *_field.intKeyMapVal = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(ValueMapIntKey&& v)
{
    if (_type != Type::INT_KEY_MAP) {
        adopt(Type::INT_KEY_MAP, new (std::nothrow) ValueMapIntKey(std::move(v)));
    } else if (&v != _field.intKeyMapVal) {
        ValueMapIntKey taken(std::move(v));
        *_field.intKeyMapVal = std::move(taken);
    }
    return *this;
}

// Calling clear twice is harmless, because the second call sees NONE. Zeroing the payload keeps a
// freed pointer from being read as live.
void Value::clear()
{
    switch (_type) {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    std::memset(&_field, 0, sizeof(_field));
    _type = Type::NONE;
}

void Value::reset(Type type)
{
    // With the same tag the contents stay: reset(VECTOR) on a filled vector keeps its elements.
    if (_type == type) {
        return;
    }
    clear();
    switch (type) {
    case Type::STRING:
        adopt(type, new (std::nothrow) std::string());
        break;
    case Type::VECTOR:
        adopt(type, new (std::nothrow) ValueVector());
        break;
    case Type::MAP:
        adopt(type, new (std::nothrow) ValueMap());
        break;
    case Type::INT_KEY_MAP:
        adopt(type, new (std::nothrow) ValueMapIntKey());
        break;
    // Scalar kinds keep the zeroed payload from clear, so after reset(INTEGER) asInt gives 0.
    default:
        _type = type;
        break;
    }
}

void Value::adopt(Type type, void* container)
{
    // Always frees the old payload first, even when container is null.
    clear();
    // A container that could not be made leaves the value NONE.
    if (container == nullptr) {
        return;
    }
    // Only the four heap kinds are taken; any other type leaves the value NONE.
    switch (type) {
    case Type::STRING:
        _field.strVal = static_cast<std::string*>(container);
        break;
    case Type::VECTOR:
        _field.vectorVal = static_cast<ValueVector*>(container);
        break;
    case Type::MAP:
        _field.mapVal = static_cast<ValueMap*>(container);
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = static_cast<ValueMapIntKey*>(container);
        break;
    default:
        return;
    }
    _type = type;
}

Value::Payload& Value::inlineSlot(Type type)
{
    // With the same tag the old bits remain. A new kind starts from the zero bits that clear
    // leaves.
    if (_type != type) {
        clear();
        _type = type;
    }
    return _field;
}

unsigned char Value::asByte() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        // Narrowing keeps the low 8 bits: INTEGER 300, FLOAT 300.7 and the text "300" all give 44.
        return static_cast<unsigned char>(_field.intVal);
    case Type::UNSIGNED:
        return static_cast<unsigned char>(_field.unsignedVal);
    case Type::FLOAT:
        return static_cast<unsigned char>(truncateToInt32(_field.floatVal));
    case Type::DOUBLE:
        return static_cast<unsigned char>(truncateToInt32(_field.doubleVal));
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return static_cast<unsigned char>(textToInt(*_field.strVal));
    default:
        return 0;
    }
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::UNSIGNED:
        // UNSIGNED 4294967295 reads as -1, and FLOAT 1e10 saturates to INT32_MAX.
        return static_cast<int>(_field.unsignedVal);
    case Type::FLOAT:
        return truncateToInt32(_field.floatVal);
    case Type::DOUBLE:
        return truncateToInt32(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return textToInt(*_field.strVal);
    default:
        return 0;
    }
}

unsigned int Value::asUnsignedInt() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return static_cast<unsigned int>(_field.intVal);
    case Type::UNSIGNED:
        return _field.unsignedVal;
    case Type::FLOAT:
        // Going through 64 bits keeps values up to 4294967295: 3e9 gives 3000000000, and -1.0
        // gives 4294967295.
        return static_cast<unsigned int>(truncateToInt64(_field.floatVal));
    case Type::DOUBLE:
        return static_cast<unsigned int>(truncateToInt64(_field.doubleVal));
    case Type::BOOLEAN:
        return _field.boolVal ? 1u : 0u;
    case Type::STRING:
        // "-1" becomes ULONG_MAX, whose low 32 bits give 4294967295.
        return static_cast<unsigned int>(textToUnsignedLong(*_field.strVal));
    default:
        return 0;
    }
}

float Value::asFloat() const
{
    switch (_type) {
    case Type::BYTE:
        return static_cast<float>(_field.byteVal);
    case Type::INTEGER:
        return static_cast<float>(_field.intVal);
    case Type::UNSIGNED:
        return static_cast<float>(_field.unsignedVal);
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return static_cast<float>(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0f : 0.0f;
    case Type::STRING:
        // parseDecimal keeps no digits beyond the seventh after the point, and a text that is not
        // a number is read by its rules rather than by strtof's.
        return static_cast<float>(utils::parseDecimal(_field.strVal->c_str()));
    default:
        return 0.0f;
    }
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE:
        return static_cast<double>(_field.byteVal);
    case Type::INTEGER:
        return static_cast<double>(_field.intVal);
    case Type::UNSIGNED:
        return static_cast<double>(_field.unsignedVal);
    case Type::FLOAT:
        return static_cast<double>(_field.floatVal);
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        return utils::parseDecimal(_field.strVal->c_str());
    default:
        return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal != 0;
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::UNSIGNED:
        return _field.unsignedVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        // Only the exact texts "0" and "false" are false, so "", "FALSE" and "0.0" are true.
        return *_field.strVal != "0" && *_field.strVal != "false";
    default:
        return false;
    }
}

std::string Value::asString() const
{
    switch (_type) {
    case Type::BYTE:
        // A byte becomes one character, not digits: 65 gives "A".
        return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
        return integerText(_field.intVal);
    case Type::UNSIGNED:
        return integerText(_field.unsignedVal);
    case Type::FLOAT:
        // FLOAT 0.5 gives "0.5000000", and DOUBLE 0.1 gives "0.1000000000000000".
        return fixedText(_field.floatVal, 7);
    case Type::DOUBLE:
        return fixedText(_field.doubleVal, 16);
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        return std::string();
    }
}

ValueVector& Value::asValueVector()
{
    // On a kind mismatch, writes go to this thread's scratch vector and are lost on the next call.
    return _type == Type::VECTOR ? *_field.vectorVal : scratch<ValueVector>();
}

const ValueVector& Value::asValueVector() const
{
    return _type == Type::VECTOR ? *_field.vectorVal : ValueVectorNull;
}

ValueMap& Value::asValueMap()
{
    return _type == Type::MAP ? *_field.mapVal : scratch<ValueMap>();
}

const ValueMap& Value::asValueMap() const
{
    return _type == Type::MAP ? *_field.mapVal : ValueMapNull;
}

ValueMapIntKey& Value::asIntKeyMap()
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : scratch<ValueMapIntKey>();
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : ValueMapIntKeyNull;
}

bool Value::operator==(const Value& other) const
{
    if (this == &other) {
        return true;
    }
    // Tags must match, so INTEGER 1 and DOUBLE 1.0 are unequal.
    if (_type != other._type) {
        return false;
    }
    switch (_type) {
    case Type::NONE:
        return true;
    case Type::BYTE:
        return _field.byteVal == other._field.byteVal;
    case Type::BOOLEAN:
        return _field.boolVal == other._field.boolVal;
    case Type::INTEGER:
        return _field.intVal == other._field.intVal;
    case Type::UNSIGNED:
        return _field.unsignedVal == other._field.unsignedVal;
    case Type::FLOAT:
        // The tolerance is absolute, about 1.19e-7, so for large magnitudes this is exact
        // equality. NaN is unequal to everything, including an equal copy; only the same object
        // compares equal, through the check above.
        return std::fabs(_field.floatVal - other._field.floatVal) <= FLT_EPSILON;
    case Type::DOUBLE:
        return std::fabs(_field.doubleVal - other._field.doubleVal) <= DBL_EPSILON;
    case Type::STRING:
        return *_field.strVal == *other._field.strVal;
    case Type::VECTOR:
        // Element by element with this operator, so order matters.
        return *_field.vectorVal == *other._field.vectorVal;
    case Type::MAP:
        return mapsEqual(*_field.mapVal, *other._field.mapVal);
    case Type::INT_KEY_MAP:
        return mapsEqual(*_field.intKeyMapVal, *other._field.intKeyMapVal);
    }
    // Reached only for a tag outside the enumerators.
    return false;
}

bool Value::operator!=(const Value& other) const
{
    return !(*this == other);
}

std::string Value::getDescription() const
{
    // The extra leading newline puts the top level on a line of its own.
    return "\n" + describeValue(*this, 0);
}

} // namespace engine
