/*
 * Tests SAXParser's two ways of reading XML: the in-place reader, which parseIntrusive and
 * rapidxml::parseInPlace run over a writable, zero-terminated copy, and the parse calls that take
 * a buffer or a file path. A Recorder delegate turns each start, text and end callback into a
 * "|"-terminated token, so a whole run compares as one string. When the Recorder is given the
 * buffer, it also checks that every name, attribute and text pointer lies inside that buffer.
 * Table-driven cases cover accepted markup, the first fault with its message and the events before
 * it, deep nesting, and parsing with no delegator.
 */
#include "engine/platform/SAXParser.h"

#include "engine/platform/FileUtils.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::SAXDelegator;
using engine::SAXParser;

namespace {

// Writes every event as one line: "<name a=1 b=2>", "text:..." or "</name>".
class Recorder : public SAXDelegator
{
public:
    // Registers itself with the parser straight away. Without a buffer, the pointer-range checks
    // are skipped; the buffer and file parse cases use it that way.
    Recorder(SAXParser& parser, const std::vector<char>* buffer = nullptr) : _parser(parser), _buffer(buffer)
    {
        // The parser keeps this raw pointer, so every test declares the Recorder right after its
        // parser in the same scope, and the Recorder lives through every parse call.
        parser.setDelegator(this);
    }

    void startElement(void* context, const char* name, const char** attributes) override
    {
        // The delegate receives the parser's own address as its context, and every callback checks
        // this.
        EXPECT_EQ(context, &_parser);
        expectInBuffer(name);
        std::string line = "<" + std::string(name);
        // The attributes form a flat, null-terminated array of name and value pairs, so the loop
        // steps by two. For example, <a x='1'> gives {"x", "1", nullptr} and the line "<a x=1".
        for (; *attributes != nullptr; attributes += 2) {
            expectInBuffer(attributes[0]);
            expectInBuffer(attributes[1]);
            line += " " + std::string(attributes[0]) + "=" + attributes[1];
        }
        // The "|" terminator keeps tokens apart, so "<a>|</a>|" cannot be confused with a single
        // merged token.
        _events += line + ">|";
    }

    void endElement(void* context, const char* name) override
    {
        EXPECT_EQ(context, &_parser);
        expectInBuffer(name);
        _events += "</" + std::string(name) + ">|";
    }

    void textHandler(void* context, const char* text, size_t length) override
    {
        EXPECT_EQ(context, &_parser);
        expectInBuffer(text);
        // The text must be zero-terminated exactly at length. For "hi &amp; bye", length is 8, the
        // size after decoding, not the 12 bytes of the source.
        EXPECT_EQ(text[length], '\0');
        // The string is built from length rather than by scanning for a terminator, so the zero
        // byte that "&#;" produces survives into the event string.
        _events += "text:" + std::string(text, length) + "|";
    }

    const std::string& events() const { return _events; }

private:
    // The in-place reader hands out pointers into the caller's buffer and builds nothing of its own.
    void expectInBuffer(const char* text) const
    {
        if (_buffer != nullptr) {
            // The range is half-open over the whole copy, terminator included.
            EXPECT_TRUE(text >= _buffer->data() && text < _buffer->data() + _buffer->size());
        }
    }

    SAXParser& _parser;
    const std::vector<char>* _buffer;
    std::string _events;
};

// The in-place reader writes into the text it reads, so each case gets its own mutable buffer. The
// appended '\0' makes size() one more than the text, and it lets a length of 0 mean "read up to
// the zero byte".
std::vector<char> writableCopy(const std::string& xml)
{
    std::vector<char> buffer(xml.begin(), xml.end());
    buffer.push_back('\0');
    return buffer;
}

// This no-op handler lets the fault test call rapidxml::parseInPlace directly and read the
// parse_error's message and position, since parseIntrusive is checked here only as a bool.
class MessageOnly : public rapidxml::xml_sax2_handler
{
public:
    void startElementEvent(char*, size_t, const char**, size_t) override {}
    void endElementEvent(char*, size_t) override {}
    void textEvent(char*, size_t) override {}
};

// The length given with a case: the text's size, or an explicit value.
constexpr int64_t WholeText = -100;

int64_t lengthFor(const std::string& xml, int64_t length)
{
    return length == WholeText ? static_cast<int64_t>(xml.size()) : length;
}

} // namespace

TEST(SAXParser, InPlaceParseReportsEventsInDocumentOrder)
{
    struct Case
    {
        const char* name;
        std::string xml;
        std::string events;
        int64_t length = WholeText;
    };
    // The zero-byte expectation is built with an explicit length of 18 because the literal holds
    // an embedded '\0'. Length 4 on "<a/>x" never reaches the x, whereas length 0 in the fault
    // table reads on to the x and fails.
    const Case cases[] = {
        {"attributes in both quotes, entities", "<a x='1' y=\"&lt;2&gt;\">hi &amp; bye</a>",
         "<a x=1 y=<2>>|text:hi & bye|</a>|"},
        {"empty-element tag", "<br/>", "<br>|</br>|"},
        {"white space alone makes no text", "<a>\n  <b/>\t</a>", "<a>|<b>|</b>|</a>|"},
        {"white space around text is kept", "<a> x </a>", "<a>|text: x |</a>|"},
        {"trailing white space is kept", "<a>x \n</a>", "<a>|text:x \n|</a>|"},
        {"numeric references", "<a>&#65;&#x42;</a>", "<a>|text:AB|</a>|"},
        {"decimal reference reads hex digits", "<a>&#1a;</a>", "<a>|text:\x14|</a>|"},
        {"references become UTF-8", "<a>&#xe9;&#x20AC;&#x1F600;&#x10FFFF;</a>",
         "<a>|text:\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF|</a>|"},
        {"reference without digits is a zero byte", "<a>x&#;y</a>", std::string("<a>|text:x\0y|</a>|", 18)},
        {"other ampersands are copied", "<a>&nbsp; & &amp</a>", "<a>|text:&nbsp; & &amp|</a>|", 0},
        {"entities in attribute values", "<a q=\"'&quot;\" p='\"&apos;'/>", "<a q='\" p=\"'>|</a>|"},
        {"byte order mark", "\xEF\xBB\xBF<a>x</a>", "<a>|text:x|</a>|"},
        {"CDATA makes no text", "<a><![CDATA[<b>]]></a>", "<a>|</a>|"},
        {"CDATA splits text", "<a>x<![CDATA[y]]>z</a>", "<a>|text:x|text:z|</a>|"},
        {"closing names are not compared", "<a>t</b >", "<a>|text:t|</a>|"},
        {"declaration, doctype, comments and instructions are skipped",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"<>\"> [[]] ]>\n<!-- c -->"
         "<a><?pi x?><!-- -- > --><!ELEMENT b></a>",
         "<a>|</a>|"},
        {"nested elements", "<a>1<b>2</b>3</a>", "<a>|text:1|<b>|text:2|</b>|text:3|</a>|"},
        {"white space around =", "<a x = '1'\n/>", "<a x=1>|</a>|"},
        {"name characters", "<a:b-c.d=x y:z='1'/>", "<a:b-c.d=x y:z=1>|</a:b-c.d=x>|"},
        {"several top-level elements", " <a/> <b/>\n", "<a>|</a>|<b>|</b>|"},
        {"empty text", "", ""},
        {"a length stops the scans at its end", "<a/>x", "<a>|</a>|", 4},
    };
    // Each case gets a fresh buffer, parser and recorder, so no event or parser state carries over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer = writableCopy(c.xml);
        SAXParser parser;
        Recorder recorder(parser, &buffer);
        EXPECT_TRUE(parser.parseIntrusive(buffer.data(), lengthFor(c.xml, c.length)));
        EXPECT_EQ(recorder.events(), c.events);
    }
}

TEST(SAXParser, InPlaceParseStopsAtTheFirstFaultWithItsMessage)
{
    struct Case
    {
        const char* name;
        std::string xml;
        const char* message;
        std::string eventsBefore;
        int64_t length = WholeText;
    };
    // Each case runs twice: once through SAXParser to see the events before the fault, and once
    // through rapidxml to read the message.
    const Case cases[] = {
        {"opening tag cut after its name", "<a", "expected >", "<a>|"},
        {"bad empty-element end", "<a/x>", "expected >", "<a>|"},
        {"closing tag not ended", "<a></a x>", "expected >", "<a>|"},
        {"value without quotes", "<a x=1/>", "expected ' or \"", ""},
        {"value not closed", "<a x='1\"/>", "expected ' or \"", ""},
        {"attribute without =", "<a x/>", "expected =", ""},
        {"letter before the first tag", "x<a/>", "expected <", ""},
        {"zero length reads up to the zero byte", "<a/>x", "expected <", "<a>|</a>|", 0},
        {"empty tag", "<>", "expected element name", ""},
        {"space before the name", "< a/>", "expected element name", ""},
        {"element not closed", "<a>", "unexpected end of data", "<a>|"},
        {"text runs to the end", "<a>text", "unexpected end of data", "<a>|text:text|"},
        {"comment not closed", "<a><!-- x", "unexpected end of data", "<a>|"},
        {"CDATA not closed", "<![CDATA[x]]", "unexpected end of data", ""},
        {"instruction not closed", "<?xml x", "unexpected end of data", ""},
        {"doctype group not closed", "<!DOCTYPE a [ [ ] >", "unexpected end of data", ""},
        {"other markup not closed", "<!x", "unexpected end of data", ""},
        {"reference without ;", "<a>&#65</a>", "expected ;", "<a>|"},
        {"capital X is no hex marker", "<a>&#X41;</a>", "expected ;", "<a>|"},
        {"code above U+10FFFF", "<a>&#x110000;</a>", "invalid numeric character entity", "<a>|"},
        {"long reference does not wrap around", "<a>&#x10000000000000041;</a>", "invalid numeric character entity",
         "<a>|"},
        {"reference in an attribute", "<a x='&#1114112;'/>", "invalid numeric character entity", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer = writableCopy(c.xml);
        SAXParser parser;
        Recorder recorder(parser, &buffer);
        EXPECT_FALSE(parser.parseIntrusive(buffer.data(), lengthFor(c.xml, c.length)));
        EXPECT_EQ(recorder.events(), c.eventsBefore);

        // The first run already wrote into the buffer, so the second run starts from a fresh copy.
        buffer = writableCopy(c.xml);
        MessageOnly handler;
        // The error is preset to "none" with no position, so a failure that leaves it unset shows
        // up in the message and position checks.
        rapidxml::parse_error error("none", nullptr);
        EXPECT_FALSE(rapidxml::parseInPlace(buffer.data(), lengthFor(c.xml, c.length), handler, &error));
        EXPECT_STREQ(error.what(), c.message);
        // The fault position must point inside this case's buffer.
        EXPECT_TRUE(error.where() >= buffer.data() && error.where() < buffer.data() + buffer.size());
    }
}

TEST(SAXParser, InPlaceParseNestsWithoutRecursion)
{
    // The document is 200000 opening tags followed by as many closing tags. The test passes if the
    // reader accepts it and returns true.
    constexpr int Depth = 200000;
    std::string xml;
    for (int i = 0; i < Depth; ++i) {
        xml += "<a>";
    }
    for (int i = 0; i < Depth; ++i) {
        xml += "</a>";
    }
    std::vector<char> buffer = writableCopy(xml);
    SAXParser parser;
    // A length of 0 reads up to the terminator that writableCopy appended.
    EXPECT_TRUE(parser.parseIntrusive(buffer.data(), 0));
}

TEST(SAXParser, TinyXmlPathsReportWhatTinyXmlBuilt)
{
    qelt::test::TempHome home;
    // writeFile returns the path of the file it made under the temporary home, and that path is
    // then handed to parse.
    const std::string file = home.writeFile("page.xml", "<a x='1'>hi &amp; <b/>bye</a>");
    const std::string emptyFile = home.writeFile("empty.xml", "");
    struct Case
    {
        const char* name;
        std::string xml;
        const char* path;
        bool result;
        std::string events;
    };
    // As recorded here, a mismatched buffer returns true with no events, while an empty or missing
    // file returns false.
    const Case cases[] = {
        {"buffer", "<a x='1' y=\"&lt;2&gt;\">hi &amp; bye<b/>\n</a>", nullptr, true,
         "<a x=1 y=<2>>|text:hi & bye|<b>|</b>|</a>|"},
        {"CDATA is text to tinyxml2", "<a><![CDATA[<b>]]></a>", nullptr, true, "<a>|text:<b>|</a>|"},
        {"malformed buffer reports nothing", "<a><b></a>", nullptr, true, ""},
        {"file", "", file.c_str(), true, "<a x=1>|text:hi & |<b>|</b>|text:bye|</a>|"},
        {"empty file", "", emptyFile.c_str(), false, ""},
        {"missing file", "", "/nonexistent/qelt.xml", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SAXParser parser;
        // No buffer is passed, because these paths are not the in-place reader and their pointers
        // are not expected to lie in the caller's text.
        Recorder recorder(parser);
        const bool result =
            c.path != nullptr ? parser.parse(std::string(c.path)) : parser.parse(c.xml.data(), c.xml.size());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(recorder.events(), c.events);
    }
    // Releases the FileUtils singleton at the end of this test.
    engine::FileUtils::destroyInstance();
}

TEST(SAXParser, ParsesWithoutADelegator)
{
    SAXParser parser;
    // With no delegator set, init and both parse paths must still succeed on well-formed input.
    EXPECT_TRUE(parser.init("UTF-8"));
    std::vector<char> buffer = writableCopy("<a x='1'>text</a>");
    EXPECT_TRUE(parser.parseIntrusive(buffer.data(), 0));
    EXPECT_TRUE(parser.parse("<a>text</a>", 11));
}
