// The help page of an instrument menu: rows of an indent, a bold label and a grey explanation, or an indent and
// an italic note, wrapped afresh to the page's width at every layout.
#pragma once

#include "app/shell/MenuLayer.h"

#include <cstdint>
#include <string>

class MenuInfo : public MenuLayer
{
public:
    // The page of a menu type (0-6); any other type gives a page without rows.
    static MenuInfo* create(int32_t type);
    bool initWithType(int32_t type);

    float getMenuWidth() override;
    float getMenuHeight() override;
    void formatLayout(engine::ui::Layout* layout) override;

    static engine::ui::Layout* createEntryRow(const std::string& label, const std::string& explanation, int32_t tag);
    static engine::ui::Layout* createNoteRow(const std::string& note, int32_t tag);

    // Row levels (row tags) and the roles of the texts in a row (text tags).
    static constexpr int32_t headingRow = 256;
    static constexpr int32_t itemRow = 1024;
    enum TextRole : int32_t
    {
        EntryIndent = 1,
        Label = 2,
        Explanation = 3,
        NoteIndent = 4,
        Note = 5
    };
};
