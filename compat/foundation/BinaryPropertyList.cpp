#include "compat/foundation/BinaryPropertyList.h"

#include "compat/defaults/Base64Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace compat::foundation {

namespace {

constexpr char Magic[] = "bplist00";
constexpr size_t MagicSize = 8;
constexpr size_t TrailerSize = 32;
// The same bound as the XML reader: far deeper than any real list, shallow enough for the stack.
constexpr int MaximumDepth = 512;
// Seconds from 1970-01-01 to 2001-01-01, the epoch of stored dates.
constexpr double DateEpochOffset = 978307200.0;

// Object markers: the high nibble names the kind, the low nibble holds a size or a count.
enum Marker : uint8_t {
    SimpleMarker = 0x00,
    IntegerMarker = 0x10,
    RealMarker = 0x20,
    DateMarker = 0x30,
    DataMarker = 0x40,
    AsciiStringMarker = 0x50,
    Utf16StringMarker = 0x60,
    ArrayMarker = 0xA0,
    DictionaryMarker = 0xD0,
};
constexpr uint8_t FalseByte = 0x08;
constexpr uint8_t TrueByte = 0x09;
constexpr uint8_t DateByte = 0x33;
// A low nibble of 0xF means the count follows as an integer object.
constexpr uint8_t CountFollows = 0x0F;

void appendUtf8(std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The date as the XML form writes it; a time outside years 1 to 9999 (or not a number) has no such text and
// is carried as empty text, which nothing in the engine reads.
std::string dateText(double secondsSince2001)
{
    const double unixSeconds = std::floor(secondsSince2001 + DateEpochOffset);
    if (!std::isfinite(unixSeconds) || unixSeconds < -62135596800.0 || unixSeconds > 253402300799.0) {
        return {};
    }
    const time_t seconds = static_cast<time_t>(unixSeconds);
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) {
        return {};
    }
    // Wide enough for any int fields, which the compiler cannot see are bounded.
    char text[96];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

class Reader
{
public:
    Reader(const uint8_t* bytes, size_t size, std::string* error) : _bytes(bytes), _size(size), _error(error) {}

    bool read(PlistValue& out)
    {
        if (_size < MagicSize + TrailerSize) {
            return fail("too short for a binary property list");
        }
        if (std::memcmp(_bytes, Magic, MagicSize) != 0) {
            return fail("not a binary property list of version 00");
        }
        const size_t trailer = _size - TrailerSize;
        _offsetSize = _bytes[trailer + 6];
        _referenceSize = _bytes[trailer + 7];
        const uint64_t objectCount = readUnsigned(trailer + 8, 8);
        const uint64_t topObject = readUnsigned(trailer + 16, 8);
        const uint64_t tableOffset = readUnsigned(trailer + 24, 8);
        if (_offsetSize < 1 || _offsetSize > 8 || _referenceSize < 1 || _referenceSize > 8) {
            return fail("bad offset or reference width in the trailer");
        }
        // The offset table sits between the objects and the trailer, one entry per object.
        if (tableOffset < MagicSize || tableOffset > trailer) {
            return fail("the offset table lies outside the file");
        }
        if (objectCount == 0 || objectCount > (trailer - tableOffset) / _offsetSize) {
            return fail("the object count does not fit the offset table");
        }
        if (topObject >= objectCount) {
            return fail("the top object is not in the offset table");
        }
        _objectCount = objectCount;
        _tableOffset = static_cast<size_t>(tableOffset);
        _onPath.assign(static_cast<size_t>(objectCount), 0);
        // Objects may be shared (writers store each distinct key once); each use is materialised, so a budget
        // keeps a small file from expanding into an enormous tree.
        _budget = std::min<uint64_t>(std::max<uint64_t>(uint64_t{64} * _size, uint64_t{16} << 20), uint64_t{1} << 30);

        PlistValue value;
        if (!readObject(topObject, 0, value)) {
            return false;
        }
        out = std::move(value);
        return true;
    }

private:
    bool fail(const std::string& text)
    {
        if (_error != nullptr) {
            *_error = text;
        }
        return false;
    }

    // Big-endian, at most eight bytes; the caller has checked the bounds.
    uint64_t readUnsigned(size_t position, size_t width) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            value = (value << 8) | _bytes[position + i];
        }
        return value;
    }

    // Whether [position, position + length) lies inside the object area, before the offset table.
    bool fits(size_t position, uint64_t length) const
    {
        return position <= _tableOffset && length <= _tableOffset - position;
    }

    bool spend(uint64_t cost)
    {
        if (cost > _budget) {
            return fail("the list expands beyond any real property list (shared objects used too often)");
        }
        _budget -= cost;
        return true;
    }

    // The count of a data, string, array or dictionary object, from its low nibble or the integer after it.
    // position moves past the marker and any count; the count must leave room for unit bytes per item.
    bool readCount(size_t& position, uint64_t unit, uint64_t& count)
    {
        const uint8_t nibble = _bytes[position] & 0x0F;
        ++position;
        if (nibble != CountFollows) {
            count = nibble;
        } else {
            if (!fits(position, 1)) {
                return fail("a count runs past the objects");
            }
            const uint8_t marker = _bytes[position];
            const size_t width = size_t{1} << (marker & 0x0F);
            if ((marker & 0xF0) != IntegerMarker || width > 8 || !fits(position + 1, width)) {
                return fail("a count that is not a stored integer");
            }
            count = readUnsigned(position + 1, width);
            position += 1 + width;
        }
        if (count > (_tableOffset - position) / unit) {
            return fail("a count larger than the file");
        }
        return true;
    }

    bool readReference(size_t position, uint64_t& index)
    {
        index = readUnsigned(position, _referenceSize);
        if (index >= _objectCount) {
            return fail("a reference to an object that does not exist");
        }
        return true;
    }

    bool readObject(uint64_t index, int depth, PlistValue& out)
    {
        if (depth > MaximumDepth) {
            return fail("nesting too deep");
        }
        if (_onPath[index] != 0) {
            return fail("an object that contains itself");
        }
        if (!spend(sizeof(PlistValue))) {
            return false;
        }
        const uint64_t offset = readUnsigned(_tableOffset + index * _offsetSize, _offsetSize);
        if (offset < MagicSize || offset >= _tableOffset) {
            return fail("an object offset outside the object area");
        }
        size_t position = static_cast<size_t>(offset);
        const uint8_t marker = _bytes[position];
        const uint8_t nibble = marker & 0x0F;
        switch (marker & 0xF0) {
        case SimpleMarker:
            if (marker == FalseByte || marker == TrueByte) {
                out = PlistValue::boolean(marker == TrueByte);
                return true;
            }
            return fail("a null or fill object, which a property list cannot hold");
        case IntegerMarker: {
            // 1, 2 and 4 bytes are unsigned, 8 are signed; 16 bytes carry large unsigned values in the low half.
            if (nibble > 4 || !fits(position + 1, size_t{1} << nibble)) {
                return fail("a bad integer");
            }
            const size_t width = size_t{1} << nibble;
            const size_t low = width == 16 ? position + 9 : position + 1;
            out = PlistValue::integer(static_cast<int64_t>(readUnsigned(low, std::min<size_t>(width, 8))));
            return true;
        }
        case RealMarker:
            if (nibble == 2 && fits(position + 1, 4)) {
                const uint32_t bits = static_cast<uint32_t>(readUnsigned(position + 1, 4));
                float value = 0.0F;
                std::memcpy(&value, &bits, sizeof(value));
                out = PlistValue::singlePrecisionReal(value);
                return true;
            }
            if (nibble == 3 && fits(position + 1, 8)) {
                out = PlistValue::real(readDouble(position + 1));
                return true;
            }
            return fail("a bad real");
        case DateMarker:
            if (marker != DateByte || !fits(position + 1, 8)) {
                return fail("a bad date");
            }
            out = PlistValue::date(dateText(readDouble(position + 1)));
            return true;
        case DataMarker: {
            uint64_t count = 0;
            if (!readCount(position, 1, count) || !spend(count * 2)) {
                return false;
            }
            out = PlistValue::data(defaults::encodeBase64Text(_bytes + position, static_cast<size_t>(count)));
            return true;
        }
        case AsciiStringMarker: {
            uint64_t count = 0;
            if (!readCount(position, 1, count) || !spend(count * 2)) {
                return false;
            }
            // Bytes above 0x7F are not ASCII; read as Latin-1 they still give valid UTF-8 text.
            std::string text;
            text.reserve(static_cast<size_t>(count));
            for (uint64_t i = 0; i < count; ++i) {
                appendUtf8(text, _bytes[position + i]);
            }
            out = PlistValue::string(std::move(text));
            return true;
        }
        case Utf16StringMarker: {
            uint64_t count = 0;
            if (!readCount(position, 2, count) || !spend(count * 3)) {
                return false;
            }
            out = PlistValue::string(utf16Text(position, static_cast<size_t>(count)));
            return true;
        }
        case ArrayMarker:
            return readArray(index, position, depth, out);
        case DictionaryMarker:
            return readDictionary(index, position, depth, out);
        default:
            return fail("an object of a kind a property list does not hold (marker " + std::to_string(marker) + ")");
        }
    }

    double readDouble(size_t position) const
    {
        const uint64_t bits = readUnsigned(position, 8);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Big-endian UTF-16; a lone surrogate becomes U+FFFD so the text stays valid UTF-8.
    std::string utf16Text(size_t position, size_t count) const
    {
        std::string text;
        text.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            uint32_t unit = static_cast<uint32_t>(readUnsigned(position + 2 * i, 2));
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
                const uint32_t next = static_cast<uint32_t>(readUnsigned(position + 2 * (i + 1), 2));
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                    ++i;
                    continue;
                }
            }
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                unit = 0xFFFD;
            }
            appendUtf8(text, unit);
        }
        return text;
    }

    bool readArray(uint64_t index, size_t position, int depth, PlistValue& out)
    {
        uint64_t count = 0;
        if (!readCount(position, _referenceSize, count)) {
            return false;
        }
        _onPath[index] = 1;
        PlistValue::Array elements;
        elements.reserve(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t element = 0;
            PlistValue value;
            if (!readReference(position + i * _referenceSize, element) || !readObject(element, depth + 1, value)) {
                return false;
            }
            elements.push_back(std::move(value));
        }
        _onPath[index] = 0;
        out = PlistValue::array(std::move(elements));
        return true;
    }

    // The keys' references come first, then the values' references, in the same order.
    bool readDictionary(uint64_t index, size_t position, int depth, PlistValue& out)
    {
        uint64_t count = 0;
        if (!readCount(position, uint64_t{2} * _referenceSize, count)) {
            return false;
        }
        _onPath[index] = 1;
        PlistValue::Dictionary entries;
        entries.reserve(static_cast<size_t>(count));
        const size_t values = position + static_cast<size_t>(count) * _referenceSize;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t keyIndex = 0;
            uint64_t valueIndex = 0;
            PlistValue key;
            PlistValue value;
            if (!readReference(position + i * _referenceSize, keyIndex) || !readObject(keyIndex, depth + 1, key)) {
                return false;
            }
            if (key.kind() != PlistValue::Kind::String) {
                return fail("a dictionary key that is not a string");
            }
            if (!readReference(values + i * _referenceSize, valueIndex) || !readObject(valueIndex, depth + 1, value)) {
                return false;
            }
            entries.emplace_back(key.text(), std::move(value));
        }
        _onPath[index] = 0;
        out = PlistValue::dictionary(std::move(entries));
        return true;
    }

    const uint8_t* _bytes;
    size_t _size;
    std::string* _error;
    size_t _offsetSize = 0;
    size_t _referenceSize = 0;
    uint64_t _objectCount = 0;
    size_t _tableOffset = 0;
    uint64_t _budget = 0;
    // Marks the containers being read, so a list whose container holds itself is refused instead of followed.
    std::vector<uint8_t> _onPath;
};

} // namespace

bool looksLikeBinaryPropertyList(const void* bytes, size_t size)
{
    return bytes != nullptr && size >= 6 && std::memcmp(bytes, "bplist", 6) == 0;
}

bool readBinaryPropertyList(const void* bytes, size_t size, PlistValue& out, std::string* error)
{
    if (bytes == nullptr) {
        if (error != nullptr) {
            *error = "no bytes";
        }
        return false;
    }
    return Reader(static_cast<const uint8_t*>(bytes), size, error).read(out);
}

} // namespace compat::foundation
