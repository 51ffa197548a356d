// The pop-up panel of the instrument's general settings: lines or dots, graticule and alert choosers, the
// persistence time, the display mode and the 1 kHz output; and the entry points of the screen capture, the CSV data
// log with its file menu, and the three named configuration slots with the factory reset.
#pragma once

#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuLayer.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Ref;
namespace ui {
class Button;
class Layout;
class Slider;
class Text;
} // namespace ui
} // namespace engine

class SettingsMenu : public MenuLayer, public LabelInputMenuDelegate
{
public:
    static constexpr uint32_t noSlot = 0xFFFFFFFFu;

    // Initialised and autoreleased; null when it cannot be made.
    static SettingsMenu* create();

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void layoutMenu() override;
    void updateMenu() override;
    // Before each draw, the data-log row catches up with a state that changed behind the menu's back.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    using engine::Node::visit;

    // The touch handler of every button; acts on touch-ended (2), and gives a cancelled (3) press its look back.
    void onTouch(engine::Ref* sender, int32_t phase);
    // The slider's listener: a changed percent (event 0) stores its persistence time.
    void sliderEvent(engine::Ref* sender, int32_t type);
    void updateGraticuleButton();
    void updateAlertButton();
    void updatePersistenceTimeLabel();

    // Accessors of the scope-state singleton, without locking.
    static int32_t getDotsMode();
    static void setDotsMode(int32_t mode);
    static int32_t getDisplayMode();
    static void setDisplayMode(int32_t mode);
    static float getPersistenceTime();
    static void setPersistenceTime(float seconds);
    static bool isPersistenceEnabled();
    static void setPersistenceEnabled(bool enabled);
    static bool isOutput1kHzEnabled();
    static void setOutput1kHzEnabled(bool enabled);
    static int32_t getDataLogState();
    static void setDataLogState(int32_t state);
    static int32_t getGraticuleMask();
    static void setGraticuleMask(int32_t mask);
    static int32_t getAlertMask();
    static void setAlertMask(int32_t mask);

    // Slider percent 0-100 and persistence time 0.1-10 s, in single precision so that every percent round-trips.
    static int32_t persistenceTimeToPercent(float seconds);
    static float percentToPersistenceTime(int32_t percent);
    static uint32_t graticuleRowToMask(uint32_t row);
    static uint32_t alertRowToMask(uint32_t row);
    static std::string graticuleMaskToTitle(uint32_t mask);
    static std::string alertMaskToTitle(uint32_t mask);
    static uint32_t getGraticuleRowCount() { return 6; }
    static uint32_t getAlertRowCount() { return 3; }
    // The new mask after the middle button of a chooser is pressed on a choice's mask; all is 31 or 3.
    static uint32_t toggledMask(uint32_t current, uint32_t choice, uint32_t all);

    // Configuration slots 1-3 (0 is the working configuration the application keeps by itself).
    static std::string getConfigName(int32_t slot);
    static void setConfigName(const std::string& text, int32_t slot);
    void saveConfigurationSlot(int32_t slot);
    void loadConfigurationSlot(int32_t slot);
    void resetConfiguration();
    // The end of the naming that follows a SAVE: stores the name of the slot being named.
    void labelInputMenuDidFinish(LabelInputMenu* menu) override;
    void finishRename(const std::string& text);
    uint32_t getRenameSlotIndex() const { return _renameSlotIndex; }

    // The data-log handshake: the menu asks only for 0 -> 1 and 1 or 2 -> 3; the receiving side moves 1 -> 2 and
    // 3 -> 0. A start waits until a pending stop has closed the old file. Each returns whether it changed the state.
    static bool requestDataLogStart();
    static bool requestDataLogStop();

    // "Qelt_" + local date and time "%d%.2d%.2d_%.2d%.2d%.2d" + ".png", without the folder.
    static std::string screenshotFileName(const std::tm& localTime);
    // The path of a capture taken at the time: in the data-log folder, with "_1", "_2", ... when a capture of that
    // second exists already or was just asked for.
    static std::string screenshotPath(std::time_t now);
    // Asks the engine to save the next frame at screenshotPath(now); done, when set, hears whether it was saved.
    static void captureScreenshot(const std::function<void(bool)>& done = {});
    // Runs the hide, wait, capture, wait, show sequence on the running scene.
    static void takeScreenshot();

    engine::ui::Button* getLinesButton() const { return _linesButton; }
    engine::ui::Button* getDotsButton() const { return _dotsButton; }
    engine::ui::Button* getGraticulePrevious() const { return _graticulePrevious; }
    engine::ui::Button* getGraticuleButton() const { return _graticuleButton; }
    engine::ui::Button* getGraticuleNext() const { return _graticuleNext; }
    engine::ui::Button* getAlertPrevious() const { return _alertPrevious; }
    engine::ui::Button* getAlertButton() const { return _alertButton; }
    engine::ui::Button* getAlertNext() const { return _alertNext; }
    engine::ui::Slider* getPersistenceSlider() const { return _persistenceSlider; }
    engine::ui::Text* getPersistenceValueLabel() const { return _persistenceValue; }
    engine::ui::Button* getPersistenceOffButton() const { return _persistenceOff; }
    engine::ui::Button* getPersistenceOnButton() const { return _persistenceOn; }
    engine::ui::Button* getYtButton() const { return _ytButton; }
    engine::ui::Button* getXyButton() const { return _xyButton; }
    engine::ui::Button* getOutputButton() const { return _outputButton; }
    engine::ui::Button* getScreenshotButton() const { return _screenshotButton; }
    engine::ui::Button* getStartButton() const { return _startButton; }
    engine::ui::Button* getStopButton() const { return _stopButton; }
    engine::ui::Button* getManageFilesButton() const { return _manageFilesButton; }
    engine::ui::Button* getResetButton() const { return _resetButton; }
    engine::ui::Text* getSlotLabel(int32_t slot) const { return _slotLabels[slot - 1]; }
    engine::ui::Button* getSaveButton(int32_t slot) const { return _saveButtons[slot - 1]; }
    engine::ui::Button* getLoadButton(int32_t slot) const { return _loadButtons[slot - 1]; }
    uint32_t getGraticuleRow() const { return _graticuleRow; }
    uint32_t getAlertRow() const { return _alertRow; }

private:
    engine::ui::Layout* makeRow();
    engine::ui::Button* makeButton(const char* title);
    engine::ui::Text* makeLabel(const char* text);
    void openManageFiles();
    void openNameEntry(int32_t slot);
    void showDrawStyleButtons();
    void showPersistenceButtons();
    void showDisplayModeButtons();
    void showDataLogButtons(uint8_t connected, int32_t logState);
    void showChoiceOf(engine::Ref* button);

    uint32_t _graticuleRow = 0;
    uint32_t _alertRow = 0;
    uint32_t _renameSlotIndex = noSlot;
    // What the data-log row shows, so that a draw refreshes it only when the state has moved on since.
    int32_t _shownConnected = -1;
    int32_t _shownDataLogState = -1;
    // The widgets, kept by the menu.
    engine::ui::Layout* _linesRow = nullptr;
    engine::ui::Button* _linesButton = nullptr;
    engine::ui::Button* _dotsButton = nullptr;
    engine::ui::Layout* _graticuleChooserRow = nullptr;
    engine::ui::Button* _graticulePrevious = nullptr;
    engine::ui::Button* _graticuleButton = nullptr;
    engine::ui::Button* _graticuleNext = nullptr;
    engine::ui::Layout* _alertChooserRow = nullptr;
    engine::ui::Button* _alertPrevious = nullptr;
    engine::ui::Button* _alertButton = nullptr;
    engine::ui::Button* _alertNext = nullptr;
    engine::ui::Layout* _persistenceRow = nullptr;
    engine::ui::Text* _persistenceLabel = nullptr;
    engine::ui::Slider* _persistenceSlider = nullptr;
    engine::ui::Text* _persistenceValue = nullptr;
    engine::ui::Layout* _digitalPersistenceRow = nullptr;
    engine::ui::Text* _digitalPersistenceLabel = nullptr;
    engine::ui::Button* _persistenceOff = nullptr;
    engine::ui::Button* _persistenceOn = nullptr;
    engine::ui::Layout* _displayModeRow = nullptr;
    engine::ui::Text* _displayModeLabel = nullptr;
    engine::ui::Button* _ytButton = nullptr;
    engine::ui::Button* _xyButton = nullptr;
    engine::ui::Layout* _outputRow = nullptr;
    engine::ui::Button* _outputButton = nullptr;
    engine::ui::Layout* _screenshotRow = nullptr;
    engine::ui::Button* _screenshotButton = nullptr;
    engine::ui::Layout* _dataLogRow = nullptr;
    engine::ui::Text* _dataLogLabel = nullptr;
    engine::ui::Button* _startButton = nullptr;
    engine::ui::Button* _stopButton = nullptr;
    engine::ui::Layout* _manageFilesRow = nullptr;
    engine::ui::Button* _manageFilesButton = nullptr;
    engine::ui::Layout* _resetRow = nullptr;
    engine::ui::Button* _resetButton = nullptr;
    engine::ui::Layout* _slotRows[3] = {};
    engine::ui::Text* _slotLabels[3] = {};
    engine::ui::Button* _saveButtons[3] = {};
    engine::ui::Button* _loadButtons[3] = {};
};
