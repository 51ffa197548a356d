/*
 * Checks the XML property list reader and writer through PlistValue. It covers reading every
 * element kind and rejecting bad input while leaving the output value as it was. It also covers
 * round trips through a file and a string, whitespace-only texts surviving a write, and failed
 * writes that leave an existing file unchanged with no extra files.
 */
#include "compat/foundation/PropertyListSerialization.h"

#include "support/TempHome.h"

#include <cmath>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace cf = compat::foundation;
using Kind = cf::PlistValue::Kind;

namespace {

// Wraps a body in the XML declaration, DOCTYPE and plist element, so cases spell out only the
// object inside.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// Passes data and size rather than a C string, so every byte of the text reaches the reader.
bool read(const std::string& text, cf::PlistValue& out, std::string* error = nullptr)
{
    return cf::readPropertyList(text.data(), text.size(), out, error);
}

std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string repeated(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    // The folder must exist, as the result of opendir goes straight to readdir.
    DIR* folder = ::opendir(path.c_str());
    while (dirent* entry = ::readdir(folder)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(folder);
    return names;
}

} // namespace

TEST(PropertyListSerialization, ReadsEveryKindOfObject)
{
    cf::PlistValue value;
    std::string error;
    // The test expects spaces inside a string to be kept but around an integer to be trimmed,
    // entities to be decoded, and data and date to keep their text.
    ASSERT_TRUE(read(plist("<dict>\n"
                           "\t<key>s</key><string> two  words </string>\n"
                           "\t<key>empty</key><string/>\n"
                           "\t<key>t</key><true/><key>f</key><false/>\n"
                           "\t<key>i</key><integer> -42 </integer>\n"
                           "\t<key>big</key><integer>18446744073709551615</integer>\n"
                           "\t<key>r</key><real>+2.5e-1</real>\n"
                           "\t<key>inf</key><real>-inf</real>\n"
                           "\t<key>d</key><data>AAEC</data>\n"
                           "\t<key>date</key><date>2020-01-02T03:04:05Z</date>\n"
                           "\t<key>a</key><array><integer>1</integer><array/><dict/></array>\n"
                           "\t<key>n</key><dict><key>k</key><string>&lt;&amp;&gt;</string></dict>\n"
                           "\t<key>dup</key><integer>1</integer><key>dup</key><integer>2</integer>\n"
                           "</dict>"),
                     value, &error))
        << error;
    ASSERT_EQ(value.kind(), Kind::Dictionary);
    // 14 keys appear but dup repeats, so 13 entries; the first key in the document stays first.
    EXPECT_EQ(value.entries().size(), 13u);
    EXPECT_EQ(value.entries().front().first, "s");

    EXPECT_EQ(*value.find("s"), cf::PlistValue::string(" two  words "));
    EXPECT_EQ(*value.find("empty"), cf::PlistValue::string(""));
    EXPECT_EQ(*value.find("t"), cf::PlistValue::boolean(true));
    EXPECT_EQ(*value.find("f"), cf::PlistValue::boolean(false));
    EXPECT_EQ(*value.find("i"), cf::PlistValue::integer(-42));
    // 18446744073709551615 is 2^64 - 1, which is -1 as a signed 64-bit value.
    EXPECT_EQ(*value.find("big"), cf::PlistValue::integer(-1)); // all 64 bits kept
    EXPECT_EQ(*value.find("r"), cf::PlistValue::real(0.25));
    EXPECT_TRUE(std::isinf(value.find("inf")->realValue()));
    EXPECT_EQ(*value.find("d"), cf::PlistValue::data("AAEC"));
    EXPECT_EQ(*value.find("date"), cf::PlistValue::date("2020-01-02T03:04:05Z"));
    EXPECT_EQ(*value.find("a"), cf::PlistValue::array({cf::PlistValue::integer(1), cf::PlistValue::array(),
                                                       cf::PlistValue::dictionary()}));
    EXPECT_EQ(*value.find("n"), cf::PlistValue::dictionary({{"k", cf::PlistValue::string("<&>")}}));
    EXPECT_EQ(*value.find("dup"), cf::PlistValue::integer(2));

    // A top level without the plist element and a top level that is not a dictionary are lists too.
    ASSERT_TRUE(read("<array><string>x</string></array>", value));
    EXPECT_EQ(value, cf::PlistValue::array({cf::PlistValue::string("x")}));
    ASSERT_TRUE(read(plist("<string>only</string>"), value));
    EXPECT_EQ(value, cf::PlistValue::string("only"));
}

TEST(PropertyListSerialization, RejectsWhatIsNotAList)
{
    const std::string full = plist("<dict><key>a</key><string>b</string></dict>");
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Half of a full document ends mid-element, and 600 nested arrays are expected to exceed the
    // reader's depth limit.
    const Case cases[] = {
        {"empty", ""},
        {"plain text", "hello"},
        {"binary list", std::string("bplist00\xd1\x01\x02Q", 12)},
        {"truncated", full.substr(0, full.size() / 2)},
        {"no object", plist("")},
        {"unknown element", plist("<dict><key>a</key><color>red</color></dict>")},
        {"key without value", plist("<dict><key>a</key></dict>")},
        {"value without key", plist("<dict><string>a</string><string>b</string></dict>")},
        {"integer with letters", plist("<integer>12ab</integer>")},
        {"empty integer", plist("<integer></integer>")},
        {"real with comma", plist("<real>1,5</real>")},
        {"nested too deep", plist(repeated("<array>", 600) + repeated("</array>", 600))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a known string shows that a failed read leaves the value as it was rather
        // than half filled.
        cf::PlistValue value = cf::PlistValue::string("untouched");
        std::string error;
        EXPECT_FALSE(read(c.text, value, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(value, cf::PlistValue::string("untouched"));
    }
    cf::PlistValue value;
    // A null buffer fails even with a non-zero size.
    EXPECT_FALSE(cf::readPropertyList(nullptr, 10, value));
}

TEST(PropertyListSerialization, WritesWhatItReadsBack)
{
    qelt::test::TempHome home;
    // Covers escaping of <, & and quotes, UTF-8, INT64_MIN, and 0.1 and the smallest subnormal
    // double, which read back equal only if written with enough digits; keys and strings made only
    // of blanks or line ends are included too.
    const cf::PlistValue original = cf::PlistValue::dictionary({
        {"text", cf::PlistValue::string("a < b & \"c\" \xc3\xa9")},
        {"empty", cf::PlistValue::string("")},
        {"yes", cf::PlistValue::boolean(true)},
        {"no", cf::PlistValue::boolean(false)},
        {"min", cf::PlistValue::integer(INT64_MIN)},
        {"tenth", cf::PlistValue::real(0.1)},
        {"tiny", cf::PlistValue::real(5e-324)},
        {"data", cf::PlistValue::data("AAEC")},
        {"date", cf::PlistValue::date("2020-01-02T03:04:05Z")},
        {"list", cf::PlistValue::array({cf::PlistValue::integer(3), cf::PlistValue::dictionary()})},
        {"", cf::PlistValue::string("empty key")},
        {"line ends", cf::PlistValue::string("a\r\nb\rc\n")},
        {"blank", cf::PlistValue::string(" \t\r\n ")},
        {"form feed", cf::PlistValue::string("\f")},
        {"vertical tab", cf::PlistValue::string("\v")},
        {"\v\f", cf::PlistValue::string(" \v\f\t\r\n")},
        {" ", cf::PlistValue::string("blank key")},
        {"\r", cf::PlistValue::string("<string> </string>")},
    });
    const std::string path = home.file("out.plist");
    std::string error;
    ASSERT_TRUE(cf::writePropertyListFile(original, path, &error)) << error;

    const std::string text = slurp(path);
    // rfind from position 0 checks that the file starts with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos);

    cf::PlistValue readBack;
    ASSERT_TRUE(cf::readPropertyListFile(path, readBack, &error)) << error;
    EXPECT_EQ(readBack, original);
    // Only out.plist remains, so the write left nothing else beside it.
    EXPECT_EQ(folderEntries(home.path()), std::vector<std::string>{"out.plist"});
}

// Found by fuzzing the settings file: the XML reader drops a text of only form feeds or vertical tabs just as one of
// spaces, so "\f" was written raw and read back empty.
TEST(PropertyListSerialization, WhitespaceOnlyTextsReadBackFromWhatWasWritten)
{
    cf::PlistValue first;
    // &#12; is the form feed the assertion expects, so the reference must read as a one-character
    // string, not an empty one.
    ASSERT_TRUE(read(plist("<dict><key></key><string>&#12;</string></dict>"), first));
    ASSERT_EQ(first, cf::PlistValue::dictionary({{"", cf::PlistValue::string("\f")}}));

    const char blanks[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    for (const char blank : blanks) {
        // Each blank is tried alone, three times, and followed by a space and form feed, as both
        // key and value.
        for (const std::string& text : {std::string(1, blank), std::string(3, blank), std::string(1, blank) + " \f"}) {
            SCOPED_TRACE(static_cast<int>(blank));
            const cf::PlistValue value = cf::PlistValue::dictionary({{text, cf::PlistValue::string(text)}});
            std::string xml;
            // serializePropertyList writes to a string, so the round trip needs no file.
            ASSERT_TRUE(cf::serializePropertyList(value, xml));
            cf::PlistValue readBack;
            std::string error;
            ASSERT_TRUE(read(xml, readBack, &error)) << error;
            EXPECT_EQ(readBack, value);
        }
    }
    // The reference value must also survive a second write and read.
    std::string xml;
    ASSERT_TRUE(cf::serializePropertyList(first, xml));
    cf::PlistValue second;
    ASSERT_TRUE(read(xml, second));
    EXPECT_EQ(second, first);
}

TEST(PropertyListSerialization, FailedWritesLeaveTheOldFile)
{
    qelt::test::TempHome home;
    const std::string path = home.writeFile("keep.plist", "old contents");
    home.makeDirectory("folder");
    struct Case
    {
        const char* name;
        cf::PlistValue value;
        std::string path;
    };
    // Null values at any depth make the write fail, while the other cases fail at the file system.
    const Case cases[] = {
        {"null at the top", cf::PlistValue(), path},
        {"null inside", cf::PlistValue::dictionary({{"a", cf::PlistValue::array({cf::PlistValue()})}}), path},
        {"missing folder", cf::PlistValue::string("x"), home.file("missing/out.plist")},
        {"target is a folder", cf::PlistValue::string("x"), home.file("folder")},
        {"empty path", cf::PlistValue::string("x"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(cf::writePropertyListFile(c.value, c.path, &error));
        EXPECT_FALSE(error.empty());
        // keep.plist keeps its old contents in every case, including those aimed at other paths,
        // and the home holds only it and folder.
        EXPECT_EQ(slurp(path), "old contents");
        EXPECT_EQ(folderEntries(home.path()).size(), 2u); // no temporary file left behind
    }
    std::string xml;
    // A null value alone fails serialization, and reading a missing file fails.
    EXPECT_FALSE(cf::serializePropertyList(cf::PlistValue(), xml));
    cf::PlistValue value;
    EXPECT_FALSE(cf::readPropertyListFile(home.file("missing.plist"), value));
}
