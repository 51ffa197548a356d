/*
 * Converts property lists between PlistValue trees and their XML text, and hands binary input to
 * the binary reader. Reading parses the bytes with tinyxml2, keeping whitespace, unwraps the plist
 * element and walks the tree recursively through readElement and readDictionary; each level is one
 * deeper and is checked against MaximumDepth. Writing builds a tinyxml2 document through
 * writeElement and prints it. protectFragileText then turns whitespace-only texts and carriage
 * returns into character references, so they survive the next read. writePropertyListFile
 * serializes first and only then touches the disk: it writes a uniquely named sibling file, syncs
 * it and renames it over the target.
 */
#include "compat/foundation/PropertyListSerialization.h"

#include "compat/foundation/BinaryPropertyList.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace compat::foundation {

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Guards the recursion against hostile nesting; tinyxml2 stops far earlier, this only backs it up.
constexpr int MaximumDepth = 512;

// Every error text goes through here, so callers may pass a null error pointer to ignore the
// reasons.
void setError(std::string* error, const std::string& text)
{
    if (error != nullptr) {
        *error = text;
    }
}

// Strips spaces, tabs, CR and LF from both ends; "  42\n" becomes "42". A null text, as from an
// empty element, gives an empty string.
std::string trimmed(const char* text)
{
    if (text == nullptr) {
        return {};
    }
    std::string value(text);
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

// Accepts one optional leading '+', and then the whole rest must be a single base-10 number; out
// changes only on success. "12abc" fails because from_chars stops before the end.
bool parseInteger(const std::string& text, int64_t& out)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    if (first == last) {
        return false;
    }
    int64_t value = 0;
    std::from_chars_result result = std::from_chars(first, last, value);
    // Only values past INT64_MAX that are not negative get the second try. "18446744073709551615"
    // parses as a uint64 and is stored with its bits kept, as -1. A value past UINT64_MAX is still
    // out of range and fails below.
    if (result.ec == std::errc::result_out_of_range && *first != '-') {
        // Unsigned 64-bit values are valid too; their bits are kept.
        uint64_t unsignedValue = 0;
        result = std::from_chars(first, last, unsignedValue);
        value = static_cast<int64_t>(unsignedValue);
    }
    if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    out = value;
    return true;
}

// Same shape as parseInteger: an optional '+', the entire text must be consumed, and out is left
// alone on failure.
bool parseReal(const std::string& text, double& out)
{
    // from_chars ignores the C locale's decimal separator, which strtod would honour.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    double value = 0.0;
    const auto [end, status] = std::from_chars(first, last, value);
    // Empty text, such as an empty <real/>, is rejected along with partial parses such as "1.5x".
    if (first == last || status != std::errc() || end != last) {
        return false;
    }
    out = value;
    return true;
}

// Declared ahead because dictionaries and arrays recurse back into it.
bool readElement(const XMLElement* element, PlistValue& out, int depth, std::string* error);

// Children must come in <key>, value pairs. The key's text becomes the entry name, empty when the
// key has none, and entries keep document order, duplicates included. A key as the last child, or
// any non-key where a key should be, fails the whole read.
bool readDictionary(const XMLElement* element, PlistValue& out, int depth, std::string* error)
{
    PlistValue::Dictionary entries;
    const XMLElement* key = element->FirstChildElement();
    while (key != nullptr) {
        if (std::strcmp(key->Name(), "key") != 0) {
            setError(error, std::string("<") + key->Name() + "> where a <key> was expected");
            return false;
        }
        const XMLElement* valueElement = key->NextSiblingElement();
        if (valueElement == nullptr) {
            setError(error, "a <key> without a value");
            return false;
        }
        PlistValue value;
        // The value counts as one level deeper than the dict, so depth grows with each container.
        if (!readElement(valueElement, value, depth + 1, error)) {
            return false;
        }
        entries.emplace_back(key->GetText() != nullptr ? key->GetText() : "", std::move(value));
        // Skips past the value, so the next child examined is the following key.
        key = valueElement->NextSiblingElement();
    }
    out = PlistValue::dictionary(std::move(entries));
    return true;
}

// Dispatches on the element name. Any name not listed, <plist> included, fails with that name in
// the error. <data> and <date> keep their trimmed text as written, without parsing it.
bool readElement(const XMLElement* element, PlistValue& out, int depth, std::string* error)
{
    if (depth > MaximumDepth) {
        setError(error, "nesting too deep");
        return false;
    }
    const std::string name = element->Name();
    if (name == "dict") {
        return readDictionary(element, out, depth, error);
    }
    if (name == "array") {
        PlistValue::Array elements;
        for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            PlistValue value;
            if (!readElement(child, value, depth + 1, error)) {
                return false;
            }
            elements.push_back(std::move(value));
        }
        out = PlistValue::array(std::move(elements));
        return true;
    }
    if (name == "string") {
        // String text is taken exactly as read, leading and trailing whitespace included, because
        // the document is parsed with whitespace preserved; an empty <string/> becomes an empty
        // string.
        out = PlistValue::string(element->GetText() != nullptr ? element->GetText() : "");
        return true;
    }
    if (name == "true" || name == "false") {
        out = PlistValue::boolean(name == "true");
        return true;
    }
    if (name == "integer") {
        int64_t value = 0;
        // An empty or blank <integer/> trims to an empty string, which parseInteger rejects.
        if (!parseInteger(trimmed(element->GetText()), value)) {
            setError(error, "an <integer> that is not a number");
            return false;
        }
        out = PlistValue::integer(value);
        return true;
    }
    if (name == "real") {
        double value = 0.0;
        if (!parseReal(trimmed(element->GetText()), value)) {
            setError(error, "a <real> that is not a number");
            return false;
        }
        out = PlistValue::real(value);
        return true;
    }
    if (name == "data") {
        out = PlistValue::data(trimmed(element->GetText()));
        return true;
    }
    if (name == "date") {
        out = PlistValue::date(trimmed(element->GetText()));
        return true;
    }
    setError(error, "unknown element <" + name + ">");
    return false;
}

// Builds the element for value and appends it to parent only once all of its children have
// succeeded. Elements are allocated by the document, so on failure the unattached, partly filled
// element is deleted through the document rather than left in its memory.
bool writeElement(XMLDocument& document, XMLElement* parent, const PlistValue& value, int depth, std::string* error)
{
    if (depth > MaximumDepth) {
        setError(error, "nesting too deep");
        return false;
    }
    XMLElement* element = nullptr;
    switch (value.kind()) {
    // Property lists have no null, so a null anywhere in the tree fails the whole serialization.
    case PlistValue::Kind::Null:
        setError(error, "a null value cannot be written");
        return false;
    case PlistValue::Kind::String:
        element = document.NewElement("string");
        element->SetText(value.text().c_str());
        break;
    case PlistValue::Kind::Boolean:
        element = document.NewElement(value.booleanValue() ? "true" : "false");
        break;
    case PlistValue::Kind::Integer:
        element = document.NewElement("integer");
        element->SetText(std::to_string(value.integerValue()).c_str());
        break;
    case PlistValue::Kind::Real: {
        // The shortest text that reads back as the same double.
        char buffer[64];
        // to_chars with no format gives the shortest round-trip form: 0.1 prints as "0.1", not
        // "0.10000000000000001". Sixty-four bytes hold any double written this way.
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value.realValue());
        element = document.NewElement("real");
        element->SetText(std::string(buffer, result.ptr).c_str());
        break;
    }
    case PlistValue::Kind::Data:
        element = document.NewElement("data");
        element->SetText(value.text().c_str());
        break;
    case PlistValue::Kind::Date:
        element = document.NewElement("date");
        element->SetText(value.text().c_str());
        break;
    case PlistValue::Kind::Array:
        element = document.NewElement("array");
        for (const PlistValue& child : value.elements()) {
            if (!writeElement(document, element, child, depth + 1, error)) {
                document.DeleteNode(element);
                return false;
            }
        }
        break;
    case PlistValue::Kind::Dictionary:
        element = document.NewElement("dict");
        for (const auto& [key, child] : value.entries()) {
            // The key is inserted first, so each value follows its key in the pairing that
            // readDictionary expects.
            element->InsertNewChildElement("key")->SetText(key.c_str());
            if (!writeElement(document, element, child, depth + 1, error)) {
                document.DeleteNode(element);
                return false;
            }
        }
        break;
    }
    parent->InsertEndChild(element);
    return true;
}

// A write may take fewer bytes than asked. The loop advances by what was written and retries calls
// cut short by a signal; any other error returns false with errno still set for the caller.
bool writeAll(int descriptor, const std::string& text)
{
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// XML readers turn CR and CR LF into LF, and tinyxml2 keeps no text that is white space alone; character
// references survive both, so every text reads back exactly as it was written.
std::string protectFragileText(std::string_view xml)
{
    // Exactly the bytes the XML reader counts as whitespace (the C locale's isspace below 0x80): a text of only
    // these is dropped as formatting.
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    // A decimal character reference for one byte, so '\n' becomes "&#10;".
    const auto reference = [](char c) { return "&#" + std::to_string(static_cast<unsigned char>(c)) + ";"; };
    std::string out;
    out.reserve(xml.size());
    size_t i = 0;
    struct Tags
    {
        std::string_view open;
        std::string_view close;
    };
    // Made once: this runs over every byte of every settings file written.
    static constexpr Tags textTags[] = {{"<string>", "</string>"}, {"<key>", "</key>"}};
    while (i < xml.size()) {
        for (const auto& [open, close] : textTags) {
            // A cheap first-byte test comes before the full tag comparison.
            if (xml[i] != '<' || xml.compare(i, open.size(), open) != 0) {
                continue;
            }
            const size_t textStart = i + open.size();
            const size_t textEnd = xml.find('<', textStart);
            // Only a non-empty text that runs straight to the matching close tag and is all
            // whitespace is rewritten: "<key> \n</key>" becomes "<key>&#32;&#10;</key>". Text with
            // any other character is left alone here and copied byte by byte below.
            if (textEnd != std::string_view::npos && textEnd > textStart && xml.compare(textEnd, close.size(), close) == 0
                && std::all_of(xml.begin() + textStart, xml.begin() + textEnd, isBlank)) {
                out += open;
                for (size_t k = textStart; k < textEnd; ++k) {
                    out += reference(xml[k]);
                }
                // Resumes at the close tag's '<', which the copy below emits like any other byte.
                i = textEnd;
            }
            break;
        }
        if (i < xml.size()) {
            // A carriage return anywhere else also becomes a reference, so CR and CR LF inside
            // non-blank text read back unchanged.
            if (xml[i] == '\r') {
                out += reference('\r');
            } else {
                out += xml[i];
            }
            ++i;
        }
    }
    return out;
}

} // namespace

// Binary input is recognised by its header and handed off whole. Its reason gets a prefix so
// callers can tell which reader failed.
bool readPropertyList(const void* bytes, size_t size, PlistValue& out, std::string* error)
{
    if (bytes == nullptr || size == 0) {
        setError(error, "no bytes");
        return false;
    }
    if (looksLikeBinaryPropertyList(bytes, size)) {
        std::string reason;
        if (!readBinaryPropertyList(bytes, size, out, &reason)) {
            setError(error, "binary property list: " + reason);
            return false;
        }
        return true;
    }
    // Whitespace is preserved so string values keep their outer spaces. Entity processing stays
    // on, so the references that protectFragileText wrote turn back into their bytes.
    XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(static_cast<const char*>(bytes), size) != tinyxml2::XML_SUCCESS) {
        setError(error, std::string("not XML: ") + document.ErrorStr());
        return false;
    }
    const XMLElement* top = document.RootElement();
    // The usual <plist> wrapper is unwrapped to its first child element, and any later siblings
    // are ignored. A root with another name is read as the object itself.
    if (top != nullptr && std::strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
    }
    if (top == nullptr) {
        setError(error, "no property-list object");
        return false;
    }
    PlistValue value;
    // Parses into a local so that out stays untouched on failure.
    if (!readElement(top, value, 0, error)) {
        return false;
    }
    out = std::move(value);
    return true;
}

bool readPropertyListFile(const std::string& path, PlistValue& out, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        setError(error, "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    // Reads the whole file into memory. bad() catches read errors, while reaching end of file is
    // expected.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        setError(error, "cannot read " + path);
        return false;
    }
    return readPropertyList(bytes.data(), bytes.size(), out, error);
}

bool serializePropertyList(const PlistValue& value, std::string& xml, std::string* error)
{
    XMLDocument document;
    // The declaration and DOCTYPE come before <plist version="1.0">. The DOCTYPE is added as an
    // unknown node, which tinyxml2 prints between <! and >.
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    document.InsertEndChild(document.NewUnknown(
        "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\""));
    XMLElement* plist = document.NewElement("plist");
    plist->SetAttribute("version", "1.0");
    document.InsertEndChild(plist);
    if (!writeElement(document, plist, value, 0, error)) {
        return false;
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating NUL, hence the minus one.
    xml = protectFragileText(std::string_view(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1)));
    return true;
}

bool writePropertyListFile(const PlistValue& value, const std::string& path, std::string* error)
{
    std::string xml;
    // Checked before serializing, so an empty path fails without doing that work.
    if (path.empty()) {
        setError(error, "empty path");
        return false;
    }
    if (!serializePropertyList(value, xml, error)) {
        return false;
    }

    const size_t slash = path.rfind('/');
    // The folder is used only to sync the directory after the rename. "a/b.plist" gives "a/",
    // "b.plist" gives "." and "/b.plist" gives "/".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        // The name joins the path, the pid and a process-wide atomic counter, so threads and
        // processes writing the same path get distinct files. O_EXCL refuses an existing file, and
        // only that case (EEXIST) is retried, up to 100 times.
        temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        // Mode 0666 is narrowed by the process umask as usual.
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (descriptor < 0) {
        setError(error, "cannot create a temporary file beside " + path + ": " + std::strerror(errno));
        return false;
    }

    int failure = 0;
    // fsync puts the data on disk before the rename can make path point at it. failure keeps the
    // first errno, so a later close error cannot hide an earlier write error.
    if (!writeAll(descriptor, xml) || ::fsync(descriptor) != 0) {
        failure = errno;
    }
    if (::close(descriptor) != 0 && failure == 0) {
        failure = errno;
    }
    // rename replaces path in one step within the same folder. It is skipped after any earlier
    // failure.
    if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    // On any failure the temporary file is removed, and path keeps its old contents.
    if (failure != 0) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write " + path + ": " + std::strerror(failure));
        return false;
    }
    // Make the rename itself durable; a failure here does not undo the write.
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return true;
}

} // namespace compat::foundation
