/*
 * Encodes bytes as base64 text and decodes such text back, both through one 64-character alphabet.
 * Decoding looks each character up in a 256-entry table built at compile time, which marks every
 * byte as a six-bit value, padding, white space or invalid. Four six-bit values gather into a
 * 24-bit group that yields three bytes, and a padded last group yields one or two.
 */
#include "compat/defaults/Base64Text.h"

namespace compat::defaults {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t Invalid = 0xFF;
constexpr uint8_t Padding = 0xFE;
constexpr uint8_t Space = 0xFD;

// A constexpr lambda builds the table at compile time; the struct wraps the array because a lambda
// cannot return a plain array.
constexpr auto DecodeTable = [] {
    struct Table
    {
        uint8_t values[256];
    } table{};
    for (uint8_t& value : table.values) {
        value = Invalid;
    }
    for (int i = 0; i < 64; ++i) {
        table.values[static_cast<uint8_t>(Alphabet[i])] = static_cast<uint8_t>(i);
    }
    table.values[static_cast<uint8_t>('=')] = Padding;
    for (const char c : {' ', '\t', '\n', '\r'}) {
        table.values[static_cast<uint8_t>(c)] = Space;
    }
    return table;
}();

} // namespace

std::string encodeBase64Text(const uint8_t* bytes, size_t length)
{
    std::string text;
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        text += Alphabet[(group >> 18) & 63];
        text += Alphabet[(group >> 12) & 63];
        text += Alphabet[(group >> 6) & 63];
        text += Alphabet[group & 63];
    }
    // One or two leftover bytes are zero-filled on the right and padded to four characters: one
    // byte gives two characters and "==", two bytes give three and "=".
    if (i < length) {
        const bool two = i + 1 < length;
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        text += Alphabet[(group >> 18) & 63];
        text += Alphabet[(group >> 12) & 63];
        text += two ? Alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

bool decodeBase64Text(const std::string& text, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int filled = 0;
    int padding = 0;
    for (const char c : text) {
        const uint8_t value = DecodeTable.values[static_cast<uint8_t>(c)];
        if (value == Space) {
            continue;
        }
        if (value == Invalid) {
            return false;
        }
        if (value == Padding) {
            // At most two, and only where they complete the last group.
            if (filled + padding < 2 || ++padding + filled > 4) {
                return false;
            }
            continue;
        }
        // A value after "=" means the padding was not at the end.
        if (padding > 0) {
            return false;
        }
        group = (group << 6) | value;
        if (++filled == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            filled = 0;
        }
    }
    if (padding > 0) {
        if (filled + padding != 4) {
            return false;
        }
        // Shifting in the padded slots puts the values where a full group would hold them, so the
        // same shifts read out the bytes.
        group <<= 6 * padding;
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (filled == 3) {
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        }
    } else if (filled != 0) {
        return false;
    }
    // out is assigned only here, so every failure leaves it as it was.
    out = std::move(bytes);
    return true;
}

} // namespace compat::defaults
