// The fixed rows of the help pages, one page per instrument menu type (0 analog ... 6 settings).
#pragma once

#include <cstdint>
#include <span>

struct HelpRow
{
    // An entry row shows an indent, a bold label and a grey explanation; a note row an indent and an italic note.
    enum class Kind
    {
        Entry,
        Note
    };
    Kind kind;
    // 256 heading level, 1024 item level (indented one step).
    int32_t tag;
    // Entry: the label; note: the note text.
    const char* label;
    // Entry: the explanation; empty for notes.
    const char* text;
};

// The rows of the page of a menu type, top to bottom; empty for a type outside 0-6.
std::span<const HelpRow> helpPageRows(int32_t type);
