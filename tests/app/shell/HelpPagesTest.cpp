// The fixed rows of the seven help pages: their number, their levels and the texts that carry meaning.
#include "app/shell/HelpPages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HelpPages, EveryPageHasItsRowsFramedByBlankRows)
{
    // The expected number of rows for each page type from 0 to 6, indexed by type.
    const size_t counts[] = {42, 6, 27, 39, 50, 24, 44};
    for (int32_t type = 0; type < 7; ++type) {
        SCOPED_TRACE(type);
        const auto rows = helpPageRows(type);
        ASSERT_EQ(rows.size(), counts[type]);
        // The first and last rows of every page are blank entries: label " ", empty text, tag 256.
        for (const auto* row : {&rows.front(), &rows.back()}) {
            EXPECT_EQ(row->kind, HelpRow::Kind::Entry);
            EXPECT_EQ(row->tag, 256);
            EXPECT_STREQ(row->label, " ");
            EXPECT_STREQ(row->text, "");
        }
        for (const auto& row : rows) {
            // 256 and 1024 are the only tags any row carries, and a note row never has text.
            EXPECT_TRUE(row.tag == 256 || row.tag == 1024);
            if (row.kind == HelpRow::Kind::Note) {
                EXPECT_STREQ(row.text, "");
            }
        }
    }
    // Any type outside 0 to 6, on either side, yields no rows.
    EXPECT_TRUE(helpPageRows(7).empty());
    EXPECT_TRUE(helpPageRows(-1).empty());
}

TEST(HelpPages, TextsKeepTheirSignsAndSpaces)
{
    struct Case
    {
        int32_t type;
        size_t row;
        HelpRow::Kind kind;
        int32_t tag;
        const char* label;
        const char* text;
    };
    // Each case names a page, a row index within that page's count (page 3 has 39 rows, so row 37
    // exists), and the exact bytes expected, including the math symbols and the variation
    // selector.
    const Case cases[] = {
        {0, 24, HelpRow::Kind::Entry, 1024, "\u222B:", "Computes and displays the integral of the input waveform."},
        {0, 25, HelpRow::Kind::Entry, 1024, "\u2202/\u2202t:",
         "Computes and displays the differential of the input waveform."},
        {0, 5, HelpRow::Kind::Entry, 256, "PROBE:", ""},
        {0, 8, HelpRow::Kind::Note, 1024, "* Option only available with hardware.", ""},
        {3, 2, HelpRow::Kind::Entry, 256, "", "The first box selects the measurement type."},
        {3, 23, HelpRow::Kind::Entry, 1024, "Min (|\u2194\uFE0E|):",
         "Minimum value of the most recent trace between the vertical cursors."},
        {3, 37, HelpRow::Kind::Entry, 1024, "Fall Time (|\u2194\uFE0E|):",
         "Fall time of the first wave contained wtihin the most recent trace between the vertical cursors."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.row));
        // Indexing does no bounds check, so each case's row must stay below its page's count from
        // the first test.
        const auto& row = helpPageRows(c.type)[c.row];
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.tag, c.tag);
        EXPECT_STREQ(row.label, c.label);
        EXPECT_STREQ(row.text, c.text);
    }
    // Two trigger explanations begin with a space that is shown.
    int leadingSpaces = 0;
    for (const auto& row : helpPageRows(4)) {
        // An empty text has '\0' as its first character, so only texts that really start with a
        // space are counted.
        leadingSpaces += row.text[0] == ' ' ? 1 : 0;
    }
    EXPECT_EQ(leadingSpaces, 2);
}

} // namespace
