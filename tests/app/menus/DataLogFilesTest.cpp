// The data-log folder as the menus see it: capture names, the file listing of the file menu, and deleting a file
// after the confirmation.
#include "app/menus/DataLogPickerViewMenu.h"
#include "app/menus/SettingsMenu.h"

#include "app/acquisition/Formatting.h"

#include "../shell/MenuStage.h"

#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using engine::Size;

// Writes one byte so the file exists as a regular file; the temporary stream is closed at the end
// of the statement.
void touchFile(const std::string& path)
{
    std::ofstream(path) << "x";
}

// The listing order is not fixed, so lists are compared after sorting.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class DataLogFolder : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        // The directory string ends with a separator, since names are appended to it directly; it
        // is wiped and recreated so each test starts with an empty folder.
        folder = getDataLogDirectory();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        fs::remove_all(folder);
        MenuStage::TearDown();
    }

    DataLogPickerViewMenu* build()
    {
        DataLogPickerViewMenu* menu = DataLogPickerViewMenu::create();
        scene->addChild(menu);
        menu->setFontSize(16.0f);
        menu->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        menu->setItemSpacing(2.5f);
        menu->setRowSpacing(8.0f);
        const float height = menu->getMenuHeight();
        menu->setContentSize(Size(menu->getMenuWidth(), height));
        draw(menu);
        return menu;
    }

    void draw(DataLogPickerViewMenu* menu) { menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0); }

    std::string folder;
};

TEST_F(DataLogFolder, CaptureNamesComeFromTheLocalTimeAndNeverRepeat)
{
    // std::tm counts years from 1900 and months from 0, so these fields mean 5 March 2026 at
    // 09:07:02.
    std::tm when {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    when.tm_sec = 2;
    // -1 lets mktime decide whether daylight saving applies for the local time below.
    when.tm_isdst = -1;
    EXPECT_EQ(SettingsMenu::screenshotFileName(when), "Qelt_20260305_090702.png");
    std::tm late = when;
    // A five-digit year is not cut: 12026 gives the nine-digit date part 120261231.
    late.tm_year = 12026 - 1900;
    late.tm_mon = 11;
    late.tm_mday = 31;
    late.tm_hour = 23;
    late.tm_min = 59;
    late.tm_sec = 59;
    EXPECT_EQ(SettingsMenu::screenshotFileName(late), "Qelt_120261231_235959.png");

    const std::time_t now = std::mktime(&when);
    const std::string first = SettingsMenu::screenshotPath(now);
    EXPECT_EQ(first, folder + "Qelt_20260305_090702.png");
    // The first name is created on disk, so the next call in the same second must choose a suffix.
    touchFile(first);
    // A second capture in the same second, and a third while the second is not written yet.
    const std::string second = SettingsMenu::screenshotPath(now);
    EXPECT_EQ(second, folder + "Qelt_20260305_090702_1.png");
    // The third call gets _2 although _1 was never written, so the names handed out are remembered
    // and not only checked against the folder.
    EXPECT_EQ(SettingsMenu::screenshotPath(now), folder + "Qelt_20260305_090702_2.png");
    // One second later the base name is free again and carries no suffix.
    EXPECT_EQ(SettingsMenu::screenshotPath(now + 1), folder + "Qelt_20260305_090703.png");
}

TEST_F(DataLogFolder, ListingHoldsTheRegularFilesOnly)
{
    EXPECT_TRUE(DataLogPickerViewMenu::listRegularFiles(folder).empty());
    EXPECT_EQ(DataLogPickerViewMenu::countDataLogFiles(), 0u);
    // An index past the end reads "[Unknown]", and a missing folder lists as empty without
    // failing.
    EXPECT_EQ(DataLogPickerViewMenu::getDataLogFileName(0), "[Unknown]");
    EXPECT_TRUE(DataLogPickerViewMenu::listRegularFiles(folder + "missing/").empty());

    touchFile(folder + "Qelt_20260305_090702.csv");
    touchFile(folder + "Qelt_20260305_090702.png");
    // The hidden file counts, while the subdirectory, its contents and the symlink are left out of
    // all three listings.
    touchFile(folder + ".hidden");
    fs::create_directories(folder + "sub");
    touchFile(folder + "sub/inner.csv");
    fs::create_symlink(folder + "Qelt_20260305_090702.csv", folder + "link.csv");
    const std::vector<std::string> expected = {".hidden", "Qelt_20260305_090702.csv", "Qelt_20260305_090702.png"};
    EXPECT_EQ(sorted(DataLogPickerViewMenu::listRegularFiles(folder)), expected);
    EXPECT_EQ(DataLogPickerViewMenu::countDataLogFiles(), 3u);
    std::vector<std::string> named;
    for (uint32_t k = 0; k < 3; ++k) {
        named.push_back(DataLogPickerViewMenu::getDataLogFileName(k));
    }
    EXPECT_EQ(sorted(named), expected);

    DataLogPickerViewMenu* menu = build();
    EXPECT_EQ(sorted(menu->getFileNames()), expected);
    // One wheel column with a row per file; emailing is off while deleting is on.
    ASSERT_EQ(menu->getColumns().size(), 1u);
    EXPECT_EQ(menu->getColumns()[0]->getChildrenCount(), 3u);
    EXPECT_FALSE(menu->getEmailButton()->isEnabled());
    EXPECT_TRUE(menu->getDeleteButton()->isEnabled());
    EXPECT_EQ(menu->getSnapDelay(), 701u);
    // The buttons above the wheel.
    ASSERT_EQ(menu->getContentChildren().size(), 2u);
    EXPECT_EQ(menu->getContentChildren()[0], menu->getButtonRow());
    EXPECT_EQ(menu->getContentChildren()[1], menu->getFrameRow());
    // With screen layout 0 the width becomes 90% of 960, that is 864.
    state->screenLayout.store(0);
    EXPECT_FLOAT_EQ(menu->getMenuWidth(), 0.9f * 960.0f);
}

TEST_F(DataLogFolder, DeleteAfterOkOnly)
{
    for (const char* name : {"a.csv", "b.png", "c.csv"}) {
        touchFile(folder + name);
    }
    DataLogPickerViewMenu* menu = build();
    const std::vector<std::string> before = menu->getFileNames();
    ASSERT_EQ(before.size(), 3u);
    // Row 1 is selected; the file name is taken from the same listing the wheel shows.
    menu->selectRows({1});
    const std::string chosen = before[1];

    // CANCEL changes nothing and keeps the selection.
    menu->alertViewLayerDidDismiss(nullptr, -1);
    EXPECT_TRUE(fs::exists(folder + chosen));
    EXPECT_EQ(menu->getSelectedRows(), (std::vector<uint32_t>{1}));
    EXPECT_FALSE(menu->needsLayout());

    // OK removes the selected file; the wheel is read again and starts at its first row.
    menu->alertViewLayerDidDismiss(nullptr, 0);
    EXPECT_FALSE(fs::exists(folder + chosen));
    draw(menu);
    EXPECT_EQ(menu->getFileNames().size(), 2u);
    EXPECT_EQ(menu->getSelectedRows(), (std::vector<uint32_t>{0}));

    // A file removed behind the menu's back: OK fails quietly and the list is rebuilt.
    fs::remove(folder + menu->getFileNames()[0]);
    menu->alertViewLayerDidDismiss(nullptr, 0);
    draw(menu);
    EXPECT_EQ(menu->getFileNames().size(), 1u);

    // The file being logged stays: it is open in this process.
    const std::string logged = folder + menu->getFileNames()[0];
    // Opening the file in append mode makes it open in this process, which the menu checks before
    // deleting.
    std::FILE* log = std::fopen(logged.c_str(), "a");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(DataLogPickerViewMenu::isFileOpenInThisProcess(logged));
    menu->alertViewLayerDidDismiss(nullptr, 0);
    EXPECT_TRUE(fs::exists(logged));
    // After closing, the same file no longer counts as open.
    std::fclose(log);
    EXPECT_FALSE(DataLogPickerViewMenu::isFileOpenInThisProcess(logged));

    // An empty folder: OK deletes nothing and the wheel stays empty.
    fs::remove(logged);
    draw(menu);
    menu->alertViewLayerDidDismiss(nullptr, 0);
    draw(menu);
    EXPECT_TRUE(menu->getFileNames().empty());
    EXPECT_TRUE(fs::exists(folder));
}

} // namespace
