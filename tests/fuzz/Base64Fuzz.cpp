// Arbitrary bytes as base64 text, as the console's upload and the legacy settings file hand it over. Both decoding
// forms must agree and stay inside the block they promise; whatever decodes must encode to text that decodes back
// to the same bytes.
#include "engine/util/Base64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "Base64Fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<unsigned int>(size);
    unsigned char* decoded = nullptr;
    const int decodedLength = engine::base64Decode(data, length, &decoded);

    // The caller's buffer is exactly the promised size, so any write past it is caught.
    std::vector<unsigned char> into(length / 4 * 3 + 1);
    unsigned int intoLength = 0;
    const int errors = engine::base64DecodeInto(data, length, into.data(), &intoLength);
    if ((decoded == nullptr) != (errors != 0)) {
        fault("the two decoders disagree on success");
    }
    if (decoded == nullptr) {
        if (decodedLength != 0) {
            fault("a failed decode reports bytes");
        }
        return 0;
    }
    if (decodedLength < 0 || static_cast<unsigned int>(decodedLength) != intoLength ||
        std::memcmp(decoded, into.data(), intoLength) != 0) {
        std::free(decoded);
        fault("the two decoders disagree on the bytes");
    }

    char* text = nullptr;
    const int textLength = engine::base64Encode(decoded, static_cast<unsigned int>(decodedLength), &text);
    if (text == nullptr || textLength != static_cast<int>((static_cast<unsigned int>(decodedLength) + 2) / 3 * 4) ||
        std::strlen(text) != static_cast<size_t>(textLength)) {
        fault("encoding gives text of the wrong length");
    }
    unsigned char* again = nullptr;
    const int againLength =
        engine::base64Decode(reinterpret_cast<const unsigned char*>(text), static_cast<unsigned int>(textLength), &again);
    if (again == nullptr || againLength != decodedLength || std::memcmp(again, decoded, decodedLength) != 0) {
        fault("encoded text does not decode to the same bytes");
    }
    std::free(again);
    std::free(text);
    std::free(decoded);
    return 0;
}
