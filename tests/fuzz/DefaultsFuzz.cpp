// Feeds arbitrary bytes to the defaults-file reader as if they were the settings file found on disk. Whatever it
// accepts must write back to a file that it accepts again with the same entries, apart from what the XML text form
// cannot carry (see xmlTextForm), and a second rewrite must change nothing.
#include "compat/defaults/DefaultsFile.h"
#include "compat/foundation/PropertyListSerialization.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using compat::defaults::DefaultsEntries;
using compat::defaults::Object;

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "DefaultsFuzz: %s\n", what);
    std::abort();
}

// A text as it reads back after the XML writer: tinyxml2 turns CR and CR LF into LF and drops a text that is white
// space alone.
std::string xmlTextForm(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            result += text[i];
        }
    }
    for (const char c : result) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return result;
        }
    }
    return {};
}

Object xmlForm(const Object& object)
{
    if (const std::string* text = object.string()) {
        return Object::withString(xmlTextForm(*text));
    }
    if (const std::vector<std::string>* texts = object.stringArray()) {
        std::vector<std::string> forms;
        for (const std::string& text : *texts) {
            forms.push_back(xmlTextForm(text));
        }
        return Object::withStringArray(std::move(forms));
    }
    return object;
}

void rewrite(const DefaultsEntries& entries, DefaultsEntries& out)
{
    std::string xml;
    if (!compat::foundation::serializePropertyList(compat::defaults::defaultsPropertyList(entries), xml)) {
        fault("accepted entries cannot be written");
    }
    if (!compat::defaults::readDefaults(xml.data(), xml.size(), out)) {
        // The next start would move the file it just wrote aside as damaged.
        fault("a written file does not read back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DefaultsEntries first;
    if (!compat::defaults::readDefaults(data, size, first)) {
        return 0;
    }
    DefaultsEntries second;
    rewrite(first, second);

    // Keys that the text form merges may land in either order; every other entry must survive.
    std::map<std::string, int> keyForms;
    for (const auto& entry : first) {
        ++keyForms[xmlTextForm(entry.first)];
    }
    for (const auto& [key, object] : first) {
        const std::string form = xmlTextForm(key);
        const auto found = second.find(form);
        if (found == second.end()) {
            fault("an entry was lost");
        }
        if (keyForms[form] == 1 && !(found->second == xmlForm(object))) {
            fault("an entry changed");
        }
    }
    if (second.size() != keyForms.size()) {
        fault("entries were added");
    }

    DefaultsEntries third;
    rewrite(second, third);
    if (!(third == second)) {
        fault("a second rewrite changed the entries");
    }
    return 0;
}
