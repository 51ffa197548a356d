// The SAX-style XML front end: an XML text becomes start-element, end-element and text callbacks on a delegator,
// read either in place from the caller's writable buffer or through tinyxml2 from a file or a copy of a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace rapidxml {

// Why the in-place reader stopped: a message and the position in the buffer where the fault was found.
class parse_error : public std::exception
{
public:
    parse_error(const char* message, char* where) : _message(message), _where(where) {}
    const char* what() const noexcept override { return _message; }
    char* where() const { return _where; }

private:
    const char* _message;
    char* _where;
};

// The events of the in-place reader, in document order. The first five receive the reader's raw findings; a handler
// turns them into the last three.
class xml_sax2_handler
{
public:
    virtual ~xml_sax2_handler();

    virtual void elementStart(char* name, size_t length);
    // Name and value are zero-terminated in the buffer by now; the value has its entities decoded.
    virtual void attribute(char* name, size_t nameLength, char* value, size_t valueLength);
    virtual void attributesEnd();
    virtual void elementEnd(char* name, size_t length);
    virtual void text(char* text, size_t length);
    // attributes: names and values alternating, then a null entry.
    virtual void startElementEvent(char* name, size_t length, const char** attributes, size_t count) = 0;
    virtual void endElementEvent(char* name, size_t length) = 0;
    virtual void textEvent(char* text, size_t length) = 0;
};

// Reads a writable, zero-terminated buffer in place, decoding entities and writing terminators into it, and reports
// to the handler as it goes. A length of 1 or more also ends the white-space and name scans at buffer + length.
// True at the end of the data; false at the first fault, described in *error when one is given, after the events
// already reported.
bool parseInPlace(char* buffer, int64_t length, xml_sax2_handler& handler, parse_error* error = nullptr);

} // namespace rapidxml

namespace engine {

// Receives the events of a parse; the context is the SAXParser that runs it.
class SAXDelegator
{
public:
    virtual ~SAXDelegator() = default;

    // attributes: names and values alternating, ended by a null entry.
    virtual void startElement(void* context, const char* name, const char** attributes) = 0;
    virtual void endElement(void* context, const char* name) = 0;
    virtual void textHandler(void* context, const char* text, size_t length) = 0;
};

class SAXParser
{
public:
    SAXParser() = default;
    ~SAXParser() = default;

    // Always true: the encoding is ignored.
    bool init(const char* encoding);
    // Not owned. Without one, a parse runs but reports nowhere.
    void setDelegator(SAXDelegator* delegator);
    // Parses the caller's writable, zero-terminated buffer in place (it is rewritten as it is read). A length of 1 or
    // more bounds the white-space and name scans; 0 or less leaves them to the zero byte. False on any parse error;
    // the callbacks made before it stay made.
    bool parseIntrusive(char* xmlData, int64_t length);
    // Parses a copy of the data through tinyxml2 and reports what it built; tinyxml2's parse errors are not reported.
    bool parse(const char* xmlData, size_t length);
    // As above on the bytes of the file, read through the file utilities; false when the file reads as empty.
    bool parse(const std::string& filename);

private:
    friend class RapidXmlSaxHander;
    friend class XmlSaxHander;

    SAXDelegator* _delegator = nullptr;
};

} // namespace engine
