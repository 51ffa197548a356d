// Typed names are cut at the first byte that is not printable ASCII.
#include "app/shell/TextCleaning.h"

#include <gtest/gtest.h>

namespace {

// Every byte from space to tilde is kept. Tab, line feed, DEL and a UTF-8 lead byte each end the
// kept prefix; an empty text stays empty.
TEST(TextCleaning, CutsAtTheFirstByteThatIsNotPrintableAscii)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string kept;
    };
    // The DEL and UTF-8 literals are split so that the hex escape does not swallow the letters
    // that follow it as more hex digits.
    const Case cases[] = {
        {"all printable", "CH A ~!@#$%^&*()_+{}|:<>?", "CH A ~!@#$%^&*()_+{}|:<>?"},
        {"empty", "", ""},
        {"tab in the middle", "PRO\tBE", "PRO"},
        {"line feed", "A\nB", "A"},
        {"DEL", std::string("AB\x7F" "CD"), "AB"},
        {"UTF-8 lead byte", "Temp \xC2\xB0" "C", "Temp "},
        {"first byte", "\x01" "ABC", ""},
        {"space is printable", " X ", " X "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printableAsciiPrefix(c.text), c.kept);
    }
}

} // namespace
