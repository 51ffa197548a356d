// Feeds arbitrary bytes after the binary property-list header: the trailer, the offset table and every object
// kind. Whatever reads must be a tree of valid UTF-8 texts that the XML writer can write.
#include "compat/foundation/BinaryPropertyList.h"
#include "compat/foundation/PropertyListSerialization.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using compat::foundation::PlistValue;

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "BinaryPropertyListFuzz: %s\n", what);
    std::abort();
}

// Takes a lead byte under 0x80 as one byte, 110xxxxx as two, 1110xxxx as three and 11110xxx as
// four, each followed by bytes of the form 10xxxxxx. For example, 0xE2 fails (lead >> 5) == 0x6
// but passes (lead >> 4) == 0xE, so it starts three bytes. Any other lead, such as 0x80 or 0xF8,
// gives length 0 and fails.
bool validUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        // A sequence cut off by the end of the text fails here, before its continuation bytes are
        // read.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Walks the whole tree depth first, checking every node's text and every dictionary key; the first
// bad one aborts.
void check(const PlistValue& value)
{
    if (!validUtf8(value.text())) {
        fault("a text that is not UTF-8");
    }
    for (const PlistValue& element : value.elements()) {
        check(element);
    }
    for (const auto& [key, element] : value.entries()) {
        if (!validUtf8(key)) {
            fault("a key that is not UTF-8");
        }
        check(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped.
    if (size > 1u << 20) {
        return 0;
    }
    // The header is fixed so that every input reaches the trailer and object readers.
    std::string bytes = "bplist00";
    bytes.append(reinterpret_cast<const char*>(data), size);
    PlistValue value;
    std::string error;
    if (!compat::foundation::readPropertyList(bytes.data(), bytes.size(), value, &error)) {
        if (error.empty()) {
            fault("a refusal without a reason");
        }
        return 0;
    }
    check(value);
    std::string xml;
    if (!compat::foundation::serializePropertyList(value, xml)) {
        fault("a list that was read cannot be written");
    }
    return 0;
}
