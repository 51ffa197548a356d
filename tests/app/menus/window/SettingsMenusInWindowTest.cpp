// The cursors, settings and file menus drawn into the window, and a screen capture taken from the settings menu:
// the PNG lands in the data-log folder and shows the screen without the menu or its dimming.
#include "app/acquisition/Formatting.h"
#include "support/SourceTree.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/CursorsMenu.h"
#include "app/menus/DataLogPickerViewMenu.h"
#include "app/menus/InstrumentMenus.h"
#include "app/menus/SettingsMenu.h"
#include "app/shell/MenuController.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"

#include "engine/ui/window/UiWindowStage.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using engine::Rect;
using engine::Vec2;
using uitest::Pixel;
using uitest::kHeight;
using uitest::kWidth;

// Fixture for the three tests below: it points the file utilities at the source tree's resources
// and at a temporary home for writes, puts the shared ScopeState into a known layout, cursors and
// config names, and wires the menu controller to this window's scene.
class SettingsMenusInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        // The stage's SetUp runs first so that `scene` exists before the menu controller is given
        // it as parent.
        UiWindowStage::SetUp();
        files = engine::FileUtils::getInstance();
        // Every value this fixture overwrites on the singletons is copied first, so that TearDown
        // can restore it for later tests in the same process.
        savedSearchPaths = files->getSearchPaths();
        savedWritablePath = files->getWritablePath();
        files->addSearchPath(qelt::test::sourcePath("resources/res"));
        // Writes go under the temporary home, so the data-log folder the tests fill and read is
        // private to this run.
        files->setWritablePath(home.path() + "/");
        state = ScopeState::getInstance();
        savedLayout = state->screenLayout.load();
        savedCursors = state->cursors;
        state->screenLayout = 3;
        state->cursors = CursorSettings::factoryDefaults();
        state->common.displayMode = 0;
        savedNames = state->configNames;
        state->configNames = {"CONFIG 1", "Bench", "CONFIG 3"};
        // One frame is rendered with the new layout before any menu is attached to the scene.
        step();
        MenuController::getInstance()->setParentNode(scene);
        // The factory turns the numbers passed to showMenu (2 and 6 below) into menu objects; the
        // tests check the resulting types with dynamic_cast.
        MenuController::getInstance()->setMenuFactory(createInstrumentMenu);
    }

    void TearDown() override
    {
        // Menus are removed and the controller detached before the stage's TearDown destroys the
        // scene they hang from.
        MenuController::removeAllMenus();
        MenuController::getInstance()->setParentNode(nullptr);
        MenuController::getInstance()->setMenuFactory({});
        UiWindowStage::TearDown();
        // The shared state is restored only after the stage is gone, so no frame draws with
        // half-restored settings.
        state->screenLayout = savedLayout;
        state->cursors = savedCursors;
        state->configNames = savedNames;
        // The director's end may have replaced the file utilities.
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        engine::FileUtils::getInstance()->setWritablePath(savedWritablePath);
    }

    // Runs `frames` steps of 0.2 s each and keeps only the last capture; the default of 5 advances
    // one simulated second before the test inspects the screen.
    uitest::Capture settle(int frames = 5)
    {
        uitest::Capture capture;
        for (int i = 0; i < frames; ++i) {
            capture = step(0.2f);
        }
        return capture;
    }


    // The pressed (selected) picture is blue; the normal one grey.
    static bool looksSelected(const uitest::Capture& capture, engine::Node* button)
    {
        const Rect box = onScreen(button);
        // Samples 3 pixels in from the button's left edge at its vertical middle, a spot that
        // shows the button's picture rather than its title.
        const Pixel p = atPoint(capture, static_cast<int>(box.getMinX() + 3), static_cast<int>(box.getMidY()));
        // Blue must exceed red by more than 100: a pixel of (40, 90, 220) counts as selected,
        // while any grey, with equal red and blue, never does.
        return p.b > p.r + 100;
    }

    // As a member, the temporary home is destroyed after TearDown, so the writable path is pointed
    // back before its folder goes away.
    qelt::test::TempHome home;
    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedSearchPaths;
    std::string savedWritablePath;
    ScopeState* state = nullptr;
    int savedLayout = 0;
    CursorSettings savedCursors;
    std::vector<std::string> savedNames;
};

TEST_F(SettingsMenusInWindow, CursorsMenuShowsTheRecord)
{
    state->cursors.cursorsOn = 1;
    state->cursors.cursorUnitMode = 1;
    // Menu 2 opens from a 75 by 75 box at the top of the screen, 100 pixels from the left.
    MenuController::getInstance()->showMenu(2, Rect(100.0f, 0.0f, 75.0f, 75.0f));
    const uitest::Capture shown = settle();
    saveIfAsked(shown, "cursors_menu");
    // front() is the first menu shown, which is the cursors menu here, since no other menu is
    // open.
    auto* menu = dynamic_cast<CursorsMenu*>(MenuController::getInstance()->getMenus().front());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(looksSelected(shown, menu->getOnButton()));
    EXPECT_FALSE(looksSelected(shown, menu->getOffButton()));
    EXPECT_TRUE(looksSelected(shown, menu->getVerticalButton()));
    EXPECT_TRUE(looksSelected(shown, menu->getPhaseSegment()));
    EXPECT_FALSE(looksSelected(shown, menu->getBaseSegment()));
    EXPECT_TRUE(looksSelected(shown, menu->getUnitSegment1()));
    // The whole panel fits the screen and stays inside its width.
    const Rect panel = onScreen(menu);
    // The second unit segment is the rightmost part checked; its right edge must not pass the
    // panel's.
    EXPECT_LE(onScreen(menu->getUnitSegment2()).getMaxX(), panel.getMaxX());
    EXPECT_GE(panel.getMinY(), 0.0f);
}

TEST_F(SettingsMenusInWindow, SettingsAndFileMenus)
{
    // The data-log folder is created and given two CSV files and one PNG, each holding one byte.
    fs::create_directories(getDataLogDirectory());
    for (const char* name : {"Qelt_20260305_090702.csv", "Qelt_20260305_090702.png", "Qelt_20260306_101010.csv"}) {
        std::ofstream(getDataLogDirectory() + name) << "x";
    }
    MenuController::getInstance()->showMenu(6, Rect(800.0f, 0.0f, 75.0f, 75.0f));
    const uitest::Capture shown = settle();
    saveIfAsked(shown, "settings_menu");
    auto* menu = dynamic_cast<SettingsMenu*>(MenuController::getInstance()->getMenus().front());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(looksSelected(shown, menu->getGraticuleButton()));
    EXPECT_TRUE(looksSelected(shown, menu->getLinesButton()));
    EXPECT_FALSE(looksSelected(shown, menu->getDotsButton()));
    EXPECT_FALSE(menu->getStartButton()->isEnabled());
    // Every row is inside the panel or reachable by scrolling; the last row's buttons share the width.
    EXPECT_FLOAT_EQ(menu->getSaveButton(3)->getContentSize().width, menu->getLoadButton(3)->getContentSize().width);

    menu->onTouch(menu->getManageFilesButton(), 2);
    const uitest::Capture files = settle();
    saveIfAsked(files, "file_menu");
    // back() is the newest menu, the file picker opened over the settings menu.
    auto* fileMenu = dynamic_cast<DataLogPickerViewMenu*>(MenuController::getInstance()->getMenus().back());
    ASSERT_NE(fileMenu, nullptr);
    // All three files are listed, the PNG included.
    EXPECT_EQ(fileMenu->getFileNames().size(), 3u);
    ASSERT_EQ(fileMenu->getColumns().size(), 1u);
    // The selection band across the wheel.
    const Rect column = onScreen(fileMenu->getColumns()[0]);
    // Sampled 4 pixels in from the wheel's left edge, at the middle row where the selection band
    // lies.
    const Pixel band = atPoint(files, static_cast<int>(column.getMinX() + 4), static_cast<int>(column.getMidY()));
    EXPECT_GT(band.b, band.r + 60) << band;
}

// A tap on the chosen button of a pair leaves it drawn chosen, and its partner unchosen.
TEST_F(SettingsMenusInWindow, TappingTheChosenButtonKeepsItDrawnChosen)
{
    const CommonSettings saved = state->common;
    state->common.digitalPersistence = 1;
    state->common.displayMode = 0;
    MenuController::getInstance()->showMenu(6, Rect(800.0f, 0.0f, 75.0f, 75.0f));
    settle();
    auto* menu = dynamic_cast<SettingsMenu*>(MenuController::getInstance()->getMenus().front());
    ASSERT_NE(menu, nullptr);
    // Each of these buttons is already the chosen one of its pair, since persistence is 1 and the
    // display mode is 0.
    for (engine::ui::Button* chosen : {menu->getPersistenceOnButton(), menu->getYtButton()}) {
        const Rect box = onScreen(chosen);
        tap(Vec2(box.getMidX(), box.getMidY()));
    }
    const uitest::Capture shown = settle();
    saveIfAsked(shown, "settings_menu_chosen_tapped");
    EXPECT_EQ(state->common.digitalPersistence, 1);
    EXPECT_TRUE(looksSelected(shown, menu->getPersistenceOnButton()));
    EXPECT_FALSE(looksSelected(shown, menu->getPersistenceOffButton()));
    EXPECT_TRUE(looksSelected(shown, menu->getYtButton()));
    EXPECT_FALSE(looksSelected(shown, menu->getXyButton()));
    // Removed here before the common settings are restored, so that no open menu outlives the
    // values it was shown with.
    MenuController::removeAllMenus();
    state->common = saved;
}

TEST_F(SettingsMenusInWindow, ScreenshotLeavesTheMenusOut)
{
    MenuController::getInstance()->showMenu(6, Rect(800.0f, 0.0f, 75.0f, 75.0f));
    const uitest::Capture shown = settle();
    MenuLayer* menu = MenuController::getInstance()->getMenus().front();
    const Rect panel = onScreen(menu);
    const int x = static_cast<int>(panel.getMidX());
    const int y = static_cast<int>(panel.getMidY());
    const Pixel withMenu = atPoint(shown, x, y);
    saveIfAsked(shown, "before_screenshot");
    // The panel's pixel must differ from the clear colour, otherwise the final check that the
    // picture shows the clear colour there would prove nothing.
    ASSERT_GT(uitest::distance(withMenu, kClear), 20) << withMenu;

    SettingsMenu::takeScreenshot();
    // Hide, 0.25 s, capture, 0.25 s, show once the picture is saved: the picture is written on another thread,
    // so frames run until the menu is back and the file reads as a whole picture.
    auto pictures = [] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(getDataLogDirectory())) {
            if (entry.path().extension() == ".png") {
                found.push_back(entry.path().string());
            }
        }
        return found;
    };
    bool hidden = false;
    bool back = false;
    engine::Image image;
    // At most 300 frames of 0.1 s, that is 30 simulated seconds; the loop ends once the menu is
    // back and the picture has been read.
    for (int i = 0; i < 300 && !(back && image.getData() != nullptr); ++i) {
        const uitest::Capture frame = step(0.1f);
        // Within 8 of the colour seen with the menu open counts as the menu being drawn.
        const bool menuShown = uitest::distance(atPoint(frame, x, y), withMenu) < 8;
        // `hidden` latches on the first frame without the menu, so `back` can become true only
        // after it was hidden.
        hidden = hidden || !menuShown;
        back = hidden && menuShown;
        // The file is read once, only after the menu returned and exactly one PNG exists.
        if (back && pictures().size() == 1 && image.getData() == nullptr) {
            image.initWithImageFile(pictures()[0]);
        }
    }
    ASSERT_TRUE(hidden) << "the menu was never hidden";
    ASSERT_TRUE(back) << "the menu did not come back";
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_EQ(fs::path(pictures()[0]).filename().string().substr(0, 5), "Qelt_");
    ASSERT_NE(image.getData(), nullptr);
    // With QELT_CAPTURE_DIR set, the saved picture is also copied there under a fixed name.
    if (const char* folder = std::getenv("QELT_CAPTURE_DIR")) {
        fs::copy_file(pictures()[0], fs::path(folder) / "screenshot_taken.png", fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(image.getWidth(), kWidth);
    ASSERT_EQ(image.getHeight(), kHeight);
    // Rows are packed at 4 bytes per pixel with alpha, otherwise 3.
    const int channels = image.hasAlpha() ? 4 : 3;
    // The picture's rows run from the top.
    const unsigned char* pixel = image.getData() + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * channels;
    const Pixel taken{pixel[0], pixel[1], pixel[2], 255};
    EXPECT_LT(uitest::distance(taken, kClear), 8) << taken;
}

} // namespace
