#include "engine/platform/SAXParser.h"

#include "engine/platform/FileUtils.h"

#include <cstring>
#include <tinyxml2.h>
#include <vector>

namespace rapidxml {

namespace {

bool isWhitespace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isElementNameCharacter(char c)
{
    return c != '\0' && !isWhitespace(c) && c != '/' && c != '>' && c != '?';
}

bool isAttributeNameCharacter(char c)
{
    return c != '\0' && !isWhitespace(c) && c != '!' && c != '/' && c != '<' && c != '=' && c != '>' && c != '?';
}

// The value of a hexadecimal digit, or -1.
int digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr unsigned long LargestCode = 0x10FFFF;

// The reader keeps no tree: one pass over the buffer with a stack of the open elements' names.
class Reader
{
public:
    Reader(char* buffer, int64_t length, xml_sax2_handler& handler)
        : _text(buffer), _end(length >= 1 ? buffer + length : nullptr), _handler(handler)
    {
    }

    void parse()
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(_text);
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            _text += 3;
        }
        for (;;) {
            skipWhitespace();
            if (atEnd() || *_text == '\0') {
                return;
            }
            if (*_text != '<') {
                fail("expected <");
            }
            ++_text;
            readNode();
            readOpenElements();
        }
    }

private:
    struct OpenElement
    {
        char* name;
        size_t length;
    };

    [[noreturn]] void fail(const char* message) { throw parse_error(message, _text); }

    // The scans of white space and names stop at the end that a given length sets.
    bool atEnd() const { return _end != nullptr && _text >= _end; }

    void skipWhitespace()
    {
        while (!atEnd() && isWhitespace(*_text)) {
            ++_text;
        }
    }

    template <typename Predicate> void skipName(Predicate isNameCharacter)
    {
        while (!atEnd() && isNameCharacter(*_text)) {
            ++_text;
        }
    }

    bool startsWith(const char* prefix) const
    {
        // Stops at the buffer's zero byte, which never matches.
        for (size_t i = 0; prefix[i] != '\0'; ++i) {
            if (_text[i] != prefix[i]) {
                return false;
            }
        }
        return true;
    }

    // Skips past the next occurrence of the marker.
    void skipPast(const char* marker)
    {
        const size_t length = std::strlen(marker);
        while (!startsWith(marker)) {
            if (*_text == '\0') {
                fail("unexpected end of data");
            }
            ++_text;
        }
        _text += length;
    }

    // The node after a '<' (already consumed).
    void readNode()
    {
        if (*_text == '!') {
            ++_text;
            if (startsWith("[CDATA[")) {
                _text += 7;
                skipPast("]]>");
            } else if (startsWith("DOCTYPE") && isWhitespace(_text[7])) {
                _text += 8;
                skipDoctype();
            } else if (startsWith("--")) {
                _text += 2;
                skipPast("-->");
            } else {
                skipPast(">");
            }
            return;
        }
        if (*_text == '?') {
            // The declaration and processing instructions end alike.
            ++_text;
            skipPast("?>");
            return;
        }
        readElement();
    }

    void skipDoctype()
    {
        while (*_text != '>') {
            if (*_text == '\0') {
                fail("unexpected end of data");
            }
            if (*_text == '[') {
                // A bracketed group, which may nest, is skipped whole: its '>' do not end the declaration.
                ++_text;
                for (size_t depth = 1; depth > 0; ++_text) {
                    if (*_text == '[') {
                        ++depth;
                    } else if (*_text == ']') {
                        --depth;
                    } else if (*_text == '\0') {
                        fail("unexpected end of data");
                    }
                }
            } else {
                ++_text;
            }
        }
        ++_text;
    }

    void readElement()
    {
        char* name = _text;
        skipName(isElementNameCharacter);
        if (_text == name) {
            fail("expected element name");
        }
        const size_t length = static_cast<size_t>(_text - name);
        _handler.elementStart(name, length);
        skipWhitespace();
        readAttributes();
        _handler.attributesEnd();
        if (*_text == '/') {
            ++_text;
            if (*_text != '>') {
                fail("expected >");
            }
            ++_text;
            name[length] = '\0';
            _handler.elementEnd(name, length);
        } else if (*_text == '>') {
            ++_text;
            _open.push_back({name, length});
        } else {
            fail("expected >");
        }
    }

    void readAttributes()
    {
        while (isAttributeNameCharacter(*_text)) {
            char* name = _text;
            skipName(isAttributeNameCharacter);
            char* nameEnd = _text;
            skipWhitespace();
            if (*_text != '=') {
                fail("expected =");
            }
            char* equals = _text;
            *nameEnd = '\0';
            _text = equals + 1;
            skipWhitespace();
            const char quote = *_text;
            if (quote != '\'' && quote != '"') {
                fail("expected ' or \"");
            }
            ++_text;
            char* value = _text;
            char* valueEnd = decode(quote);
            if (*_text != quote) {
                fail("expected ' or \"");
            }
            ++_text;
            *valueEnd = '\0';
            _handler.attribute(name, static_cast<size_t>(nameEnd - name), value, static_cast<size_t>(valueEnd - value));
            skipWhitespace();
        }
    }

    // The content of the open elements, until the outermost of them is closed.
    void readOpenElements()
    {
        while (!_open.empty()) {
            char* start = _text;
            skipWhitespace();
            char next = *_text;
            if (next == '\0') {
                fail("unexpected end of data");
            }
            if (next != '<') {
                _text = start;
                char* textEnd = decode('<');
                // The terminator may land on the '<' itself, so the byte is taken first.
                next = *_text;
                *textEnd = '\0';
                _handler.text(start, static_cast<size_t>(textEnd - start));
                if (next == '\0') {
                    fail("unexpected end of data");
                }
            }
            if (_text[1] == '/') {
                // Closing names are not compared with the opening ones.
                _text += 2;
                skipName(isElementNameCharacter);
                skipWhitespace();
                if (*_text != '>') {
                    fail("expected >");
                }
                ++_text;
                const OpenElement element = _open.back();
                _open.pop_back();
                element.name[element.length] = '\0';
                _handler.elementEnd(element.name, element.length);
            } else {
                ++_text;
                readNode();
            }
        }
    }

    // Decodes the entities of the text from the current position up to the stop byte or a zero byte, writing the
    // result over the text itself; returns the end of the decoded text and leaves the position at the stop byte.
    char* decode(char stop)
    {
        char* out = _text;
        while (*_text != stop && *_text != '\0') {
            if (*_text != '&') {
                *out++ = *_text++;
                continue;
            }
            if (startsWith("&amp;")) {
                *out++ = '&';
                _text += 5;
            } else if (startsWith("&lt;")) {
                *out++ = '<';
                _text += 4;
            } else if (startsWith("&gt;")) {
                *out++ = '>';
                _text += 4;
            } else if (startsWith("&quot;")) {
                *out++ = '"';
                _text += 6;
            } else if (startsWith("&apos;")) {
                *out++ = '\'';
                _text += 6;
            } else if (_text[1] == '#') {
                out = decodeNumericReference(out);
            } else {
                *out++ = *_text++;
            }
        }
        return out;
    }

    // "&#" followed by decimal or "&#x" by hexadecimal digits and ';'. Decimal digits are read with the hexadecimal
    // table, so "a" to "f" count 10 to 15 there too.
    char* decodeNumericReference(char* out)
    {
        unsigned long base = 10;
        _text += 2;
        if (*_text == 'x') {
            base = 16;
            ++_text;
        }
        unsigned long code = 0;
        for (int digit = digitValue(*_text); digit >= 0; digit = digitValue(*++_text)) {
            // Once past the largest code the value stays there, so long references cannot wrap to a valid one.
            if (code <= LargestCode) {
                code = code * base + static_cast<unsigned long>(digit);
            }
        }
        out = writeUtf8(out, code);
        if (*_text != ';') {
            fail("expected ;");
        }
        ++_text;
        return out;
    }

    char* writeUtf8(char* out, unsigned long code)
    {
        if (code < 0x80) {
            *out++ = static_cast<char>(code);
        } else if (code < 0x800) {
            *out++ = static_cast<char>(0xC0 | (code >> 6));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (code >> 12));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code <= LargestCode) {
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            fail("invalid numeric character entity");
        }
        return out;
    }

    char* _text;
    char* const _end;
    xml_sax2_handler& _handler;
    std::vector<OpenElement> _open;
};

} // namespace

xml_sax2_handler::~xml_sax2_handler() = default;

void xml_sax2_handler::elementStart(char*, size_t) {}

void xml_sax2_handler::attribute(char*, size_t, char*, size_t) {}

void xml_sax2_handler::attributesEnd() {}

void xml_sax2_handler::elementEnd(char* name, size_t length)
{
    endElementEvent(name, length);
}

void xml_sax2_handler::text(char* text, size_t length)
{
    textEvent(text, length);
}

bool parseInPlace(char* buffer, int64_t length, xml_sax2_handler& handler, parse_error* error)
{
    if (buffer == nullptr) {
        if (error != nullptr) {
            *error = parse_error("no data", nullptr);
        }
        return false;
    }
    try {
        Reader(buffer, length, handler).parse();
    } catch (const parse_error& fault) {
        if (error != nullptr) {
            *error = fault;
        }
        return false;
    }
    return true;
}

} // namespace rapidxml

namespace engine {

// Turns the in-place reader's findings into the delegator's callbacks.
class RapidXmlSaxHander : public rapidxml::xml_sax2_handler
{
public:
    explicit RapidXmlSaxHander(SAXParser* parser) : _parser(parser) { _attributes.reserve(64); }

    void elementStart(char* name, size_t length) override
    {
        _name = name;
        _length = length;
    }

    void attribute(char* name, size_t, char* value, size_t) override
    {
        _attributes.push_back(name);
        _attributes.push_back(value);
    }

    void attributesEnd() override
    {
        _attributes.push_back(nullptr);
        // The byte after the name still belongs to the markup the reader is about to read: lend it only for the call.
        const char kept = _name[_length];
        _name[_length] = '\0';
        startElementEvent(_name, _length, _attributes.data(), _attributes.size() / 2);
        _name[_length] = kept;
        _attributes.clear();
    }

    void startElementEvent(char* name, size_t, const char** attributes, size_t) override
    {
        if (SAXDelegator* delegator = _parser->_delegator) {
            delegator->startElement(_parser, name, attributes);
        }
    }

    void endElementEvent(char* name, size_t) override
    {
        if (SAXDelegator* delegator = _parser->_delegator) {
            delegator->endElement(_parser, name);
        }
    }

    void textEvent(char* text, size_t length) override
    {
        if (SAXDelegator* delegator = _parser->_delegator) {
            delegator->textHandler(_parser, text, length);
        }
    }

private:
    SAXParser* _parser;
    char* _name = nullptr;
    size_t _length = 0;
    std::vector<const char*> _attributes;
};

// Walks a tinyxml2 document and reports its elements and texts to the delegator.
class XmlSaxHander : public tinyxml2::XMLVisitor
{
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override
    {
        std::vector<const char*> attributes;
        for (const tinyxml2::XMLAttribute* attribute = first; attribute != nullptr; attribute = attribute->Next()) {
            attributes.push_back(attribute->Name());
            attributes.push_back(attribute->Value());
        }
        attributes.push_back(nullptr);
        if (SAXDelegator* delegator = _parser->_delegator) {
            delegator->startElement(_parser, element.Value(), attributes.data());
        }
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        if (SAXDelegator* delegator = _parser->_delegator) {
            delegator->endElement(_parser, element.Value());
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        if (SAXDelegator* delegator = _parser->_delegator) {
            delegator->textHandler(_parser, text.Value(), std::strlen(text.Value()));
        }
        return true;
    }

private:
    SAXParser* _parser;
};

bool SAXParser::init(const char*)
{
    return true;
}

void SAXParser::setDelegator(SAXDelegator* delegator)
{
    _delegator = delegator;
}

bool SAXParser::parseIntrusive(char* xmlData, int64_t length)
{
    RapidXmlSaxHander handler(this);
    return rapidxml::parseInPlace(xmlData, length, handler);
}

bool SAXParser::parse(const char* xmlData, size_t length)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(xmlData, length);
    XmlSaxHander handler(this);
    return document.Accept(&handler);
}

bool SAXParser::parse(const std::string& filename)
{
    FileUtils* files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    const Data data = files->getDataFromFile(filename);
    if (data.isNull()) {
        return false;
    }
    return parse(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

} // namespace engine
