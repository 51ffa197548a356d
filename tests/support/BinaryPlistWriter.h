// Builds binary property lists byte by byte for tests: objects are added one at a time and refer to each other by
// the index that adding returned, so a test can make shared, self-referring or damaged lists as easily as sound ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qelt::test {

class BinaryPlistWriter
{
public:
    explicit BinaryPlistWriter(int referenceSize = 1, int offsetSize = 1)
        : _referenceSize(referenceSize), _offsetSize(offsetSize)
    {
    }

    // Any bytes as one object; the others are built on this.
    size_t raw(std::vector<uint8_t> bytes)
    {
        _objects.push_back(std::move(bytes));
        return _objects.size() - 1;
    }

    size_t boolean(bool value) { return raw({static_cast<uint8_t>(value ? 0x09 : 0x08)}); }

    // width 1, 2, 4, 8 or 16 bytes; the value is stored in the last (up to) eight of them.
    size_t integer(int64_t value, int width = 8)
    {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(0x10 | log2(width))};
        append(bytes, static_cast<uint64_t>(value), width);
        return raw(std::move(bytes));
    }

    size_t real32(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        std::vector<uint8_t> bytes{0x22};
        append(bytes, bits, 4);
        return raw(std::move(bytes));
    }

    size_t real64(double value)
    {
        std::vector<uint8_t> bytes{0x23};
        append(bytes, bits(value), 8);
        return raw(std::move(bytes));
    }

    size_t date(double secondsSince2001)
    {
        std::vector<uint8_t> bytes{0x33};
        append(bytes, bits(secondsSince2001), 8);
        return raw(std::move(bytes));
    }

    size_t data(const std::string& content)
    {
        std::vector<uint8_t> bytes = header(0x40, content.size());
        bytes.insert(bytes.end(), content.begin(), content.end());
        return raw(std::move(bytes));
    }

    size_t ascii(const std::string& text)
    {
        std::vector<uint8_t> bytes = header(0x50, text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        return raw(std::move(bytes));
    }

    size_t utf16(const std::u16string& text)
    {
        std::vector<uint8_t> bytes = header(0x60, text.size());
        for (char16_t unit : text) {
            append(bytes, unit, 2);
        }
        return raw(std::move(bytes));
    }

    size_t array(const std::vector<size_t>& elements)
    {
        std::vector<uint8_t> bytes = header(0xA0, elements.size());
        for (size_t element : elements) {
            append(bytes, element, _referenceSize);
        }
        return raw(std::move(bytes));
    }

    size_t dictionary(const std::vector<std::pair<size_t, size_t>>& entries)
    {
        std::vector<uint8_t> bytes = header(0xD0, entries.size());
        for (const auto& entry : entries) {
            append(bytes, entry.first, _referenceSize);
        }
        for (const auto& entry : entries) {
            append(bytes, entry.second, _referenceSize);
        }
        return raw(std::move(bytes));
    }

    // A dictionary whose keys are added as new ASCII strings.
    size_t dictionary(const std::vector<std::pair<std::string, size_t>>& entries)
    {
        std::vector<std::pair<size_t, size_t>> references;
        for (const auto& [key, value] : entries) {
            references.emplace_back(ascii(key), value);
        }
        return dictionary(references);
    }

    // Replaces an object added earlier (to make it refer to containers added after it).
    void replace(size_t index, size_t with) { _objects[index] = _objects[with]; }

    // The whole file: header, objects, offset table and trailer, with the given object at the top.
    std::string bytes(size_t top) const
    {
        std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<uint64_t> offsets;
        for (const auto& object : _objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        const uint64_t tableOffset = out.size();
        for (uint64_t offset : offsets) {
            append(out, offset, _offsetSize);
        }
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<uint8_t>(_offsetSize));
        out.push_back(static_cast<uint8_t>(_referenceSize));
        append(out, _objects.size(), 8);
        append(out, top, 8);
        append(out, tableOffset, 8);
        return std::string(out.begin(), out.end());
    }

private:
    static int log2(int width)
    {
        int power = 0;
        while ((1 << power) < width) {
            ++power;
        }
        return power;
    }

    static uint64_t bits(double value)
    {
        uint64_t result = 0;
        std::memcpy(&result, &value, sizeof(result));
        return result;
    }

    // Big-endian; widths above eight bytes are padded with zeros in front.
    static void append(std::vector<uint8_t>& out, uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i) {
            out.push_back(i >= 8 ? 0 : static_cast<uint8_t>(value >> (8 * i)));
        }
    }

    // A marker with the count in its low nibble, or 0xF and the count as an integer object after it.
    static std::vector<uint8_t> header(uint8_t kind, size_t count)
    {
        if (count < 15) {
            return {static_cast<uint8_t>(kind | count)};
        }
        std::vector<uint8_t> bytes{static_cast<uint8_t>(kind | 0x0F), 0x13};
        append(bytes, count, 8);
        return bytes;
    }

    int _referenceSize;
    int _offsetSize;
    std::vector<std::vector<uint8_t>> _objects;
};

} // namespace qelt::test
