// The strip of icon buttons along the bottom edge: slide handle, the buttons that open the instrument menus, the
// run button and the status area with the connection icon and the hardware-information alert.
#pragma once

#include "app/shell/AcquisitionControl.h"
#include "app/shell/AlertViewLayer.h"

#include "engine/util/Color.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
class Event;
class Sprite;
class Touch;
namespace ui {
class Button;
class Layout;
} // namespace ui
} // namespace engine

class ScopeState;


// What the bar asks of the scene that owns the menu controller (and so the bar): the first-use hints.
class MenuBarHost
{
public:
    // 1 the run-button hint, 2 the demo-button hint.
    virtual void showTooltips(int32_t set) = 0;

protected:
    ~MenuBarHost() = default;
};

class MenuBar : public engine::Layer, public AlertViewDelegate
{
public:
    static MenuBar* create(int32_t screenLayout);
    bool initWithScreenLayout(int32_t screenLayout);
    ~MenuBar() override;

    void recreateMenuBar();
    void updateMenuBar();
    void _updateMenuBar(float elapsed);

    void setConnected(bool connected);
    bool isConnected() const { return _connected; }
    void setRunMode(int32_t runMode);
    int32_t getRunMode() const;
    int32_t getScreenLayout() const { return _screenLayout; }
    bool isWideLayout() const { return _wideLayout; }
    bool demoShowsSettings() const { return _demoShowsSettings; }

    float getHandleWidth() const;
    float getVisiblePercent() const;
    void slideIn(bool animated);
    void slideOut(bool animated);
    void peekFromShown();
    void peekFromHidden();
    void deselectAllButtons();

    // Button 1 of the hardware-information alert ("JTAG TOGGLE") toggles and shows the alert again 0.5 s later. Only
    // the first report of the alert on screen counts, so the toggle is never sent twice for one alert.
    void alertViewLayerDidDismiss(AlertViewLayer* alert, int buttonIndex) override;
    void showHardwareInfoAlert();
    AlertViewLayer* getHardwareInfoAlert() const { return _hardwareAlert; }

    bool onHandleTouchBegan(engine::Touch* touch, engine::Event* event);
    void onHandleTouchMoved(engine::Touch* touch, engine::Event* event);
    void onHandleTouchEnded(engine::Touch* touch, engine::Event* event);
    void onHandleTouchCancelled(engine::Touch* touch, engine::Event* event);
    void onDemoButtonTouch(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onRunButtonTouch(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void onDemoLongPress(float elapsed);
    void onRunLongPress(float elapsed);
    void startDemoLongPress();
    void cancelDemoLongPress();
    void startRunLongPress();
    void cancelRunLongPress();

    // The press handlers as the buttons call them, hints included.
    void narrowDemoAction(engine::Ref* sender, engine::ui::Widget::TouchEventType type);
    void runButtonAction(engine::Ref* sender, engine::ui::Widget::TouchEventType type);

    void setButtonTitle(engine::ui::Button* button, const std::string& text, const std::string& fontFile,
                        const engine::Color3B& colour, float size);

    // Seams: the state the bar reads and writes (the application's by default), the control object, the host of
    // the hints and the wall clock in milliseconds.
    void setScopeState(ScopeState* state);
    void setControl(AcquisitionControl* control) { _control = control; }
    void setHost(MenuBarHost* host) { _host = host; }
    void setClock(std::function<int64_t()> clock);

    engine::ui::Button* getHandleButton() const { return _handleButton; }
    engine::ui::Button* getAnalogButton() const { return _analogButton; }
    engine::ui::Button* getDemoButton() const { return _demoButton; }
    engine::ui::Button* getSettingsButton() const { return _settingsButton; }
    engine::ui::Button* getRunButton() const { return _runButton; }
    engine::ui::Button* getStatusButton() const { return _statusButton; }
    engine::ui::Button* getSpacerButton() const { return _spacerButton; }
    engine::ui::Layout* getButtonRow() const { return _buttonRow; }

private:
    void releaseButtons();
    engine::ui::Button* addIconButton(const std::string& normal, const std::string& pressed, const std::string& title,
                                      float scale, float& x);
    void openMenuFrom(engine::ui::Button* button, int32_t type);
    void setButtonImages(engine::ui::Button* button, const std::string& normal, const std::string& pressed);
    void placeTitle(engine::ui::Button* button);
    void moveBar(float x, float duration, bool refresh);
    bool takeHint(uint8_t& flag, int32_t set, engine::ui::Widget::TouchEventType type);

    int32_t _screenLayout = 0;
    bool _wideLayout = false;
    bool _connected = false;
    bool _demoShowsSettings = false;
    bool _runLongPressed = false;
    int64_t _handlePressTime = 0;
    engine::ui::Layout* _buttonRow = nullptr;
    engine::ui::Button* _handleButton = nullptr;
    engine::ui::Button* _analogButton = nullptr;
    engine::ui::Button* _digitalButton = nullptr;
    engine::ui::Button* _cursorsButton = nullptr;
    engine::ui::Button* _measureButton = nullptr;
    engine::ui::Button* _triggerButton = nullptr;
    engine::ui::Button* _spacerButton = nullptr;
    engine::ui::Button* _demoButton = nullptr;
    engine::ui::Button* _settingsButton = nullptr;
    engine::ui::Button* _runButton = nullptr;
    engine::ui::Button* _statusButton = nullptr;
    engine::Sprite* _connectionIcon = nullptr;

    ScopeState* _state = nullptr;
    AcquisitionControl* _control = nullptr;
    MenuBarHost* _host = nullptr;
    std::function<int64_t()> _clock;
    // The hardware-information alert on screen (retained), null when none.
    AlertViewLayer* _hardwareAlert = nullptr;
};
