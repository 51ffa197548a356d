// Feeds arbitrary bytes to both readers of the SAX front end: the in-place reader, with the length as a bound, with
// part of it, and with the zero byte alone, and the tinyxml2 buffer path. Each in-place buffer is allocated to its
// exact size, so a read or write past its zero byte is caught, and every pointer handed to the delegator must lie
// in the buffer and be terminated there.
#include "engine/platform/SAXParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "SaxFuzz: %s\n", what);
    std::abort();
}

class Checker : public engine::SAXDelegator
{
public:
    Checker(engine::SAXParser& parser, const char* first, const char* last)
        : _parser(parser), _first(first), _last(last)
    {
    }

    void startElement(void* context, const char* name, const char** attributes) override
    {
        checkContext(context);
        checkTerminated(name);
        for (; *attributes != nullptr; attributes += 2) {
            checkTerminated(attributes[0]);
            if (attributes[1] == nullptr) {
                fault("an attribute without a value");
            }
            checkTerminated(attributes[1]);
        }
    }

    void endElement(void* context, const char* name) override
    {
        checkContext(context);
        checkTerminated(name);
    }

    void textHandler(void* context, const char* text, size_t length) override
    {
        checkContext(context);
        if (_first != nullptr && (text < _first || text + length > _last)) {
            fault("text outside the buffer");
        }
        if (text[length] != '\0') {
            fault("text not terminated");
        }
    }

private:
    void checkContext(void* context) const
    {
        if (context != &_parser) {
            fault("wrong context");
        }
    }

    // A name or value must end in a zero byte inside the buffer (anywhere, for tinyxml2's own copies).
    void checkTerminated(const char* text) const
    {
        if (text == nullptr) {
            fault("a null name or value");
        }
        if (_first == nullptr) {
            (void)std::strlen(text);
            return;
        }
        if (text < _first || text > _last ||
            std::memchr(text, '\0', static_cast<size_t>(_last - text) + 1) == nullptr) {
            fault("a name or value not terminated inside the buffer");
        }
    }

    engine::SAXParser& _parser;
    const char* _first;
    // The buffer's zero byte.
    const char* _last;
};

void parseInPlace(const uint8_t* data, size_t size, int64_t length)
{
    // An exact block, so that the address sanitizer sees any step past the zero byte.
    char* exact = static_cast<char*>(std::malloc(size + 1));
    if (size > 0) {
        std::memcpy(exact, data, size);
    }
    exact[size] = '\0';
    engine::SAXParser parser;
    Checker checker(parser, exact, exact + size);
    parser.setDelegator(&checker);
    parser.parseIntrusive(exact, length);
    std::free(exact);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parseInPlace(data, size, static_cast<int64_t>(size));
    parseInPlace(data, size, static_cast<int64_t>(size / 2));
    parseInPlace(data, size, 0);

    engine::SAXParser parser;
    Checker checker(parser, nullptr, nullptr);
    parser.setDelegator(&checker);
    parser.parse(reinterpret_cast<const char*>(data), size);
    return 0;
}
