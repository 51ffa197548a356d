// The only scene the application runs: the scope screen's layers, the menu bar, the demo-mode picture, the
// per-frame upkeep of trace positions, cursors and graticule from the scope state, and the relayout when the
// window is resized.
#pragma once

#include "app/screen/UIAndTouchLayer.h"
#include "app/shell/AlertViewLayer.h"
#include "app/shell/MenuBar.h"
#include "engine/scene/Scene.h"

class AcquisitionControl;
class ConnectionPopoverLayer;
class CursorsLayer;
class GridLayer;
class ScalingPopoverLayer;
class ScopeState;
class ScreenLog;
class TrimmedPicture;
class WaveformsLayer;

namespace engine {
class EventListenerCustom;
class Label;
class LayerColor;
} // namespace engine

class MainScene : public engine::Scene, public AlertViewDelegate, public MenuBarHost
{
public:
    // The status labels along the menu bar, in the order they are made.
    enum StatusLabel : int {
        ScaleLabelA,
        ScaleLabelB,
        CursorVoltageCaption,
        CursorTimeCaption,
        CursorVoltageValue,
        CursorTimeValue,
        TriggerStatusLabel,
        CursorVoltageDeltaCaption,
        CursorTimeDeltaCaption,
        CursorVoltageDeltaValue,
        CursorTimeDeltaValue,
        TriggerLevelLabel,
        TimebaseLabel,
        StatusLabelCount
    };
    // Local z order of the status labels.
    static constexpr int statusLabelZOrder = 60;
    static constexpr const char* statusFont = "fonts/roboto/Roboto-Regular.ttf";

    // Local z order of the demo-mode picture.
    static constexpr int demoImageZOrder = 65;
    // Opacity of the demo-mode picture while no accessory is connected (it starts at 64).
    static constexpr uint8_t demoImageOpacity = 65;

    // The connected state must hold this long (timer running at twice the frame time) before the disconnect
    // alert is raised or dismissed.
    static constexpr float alertThreshold = 1.0f;
    // The maker's product page that the disconnect alert's "Online Store" button opens: the build setting
    // QELT_PRODUCT_PAGE_URL, empty when none was given (the button then only says so).
    static const char* const productPageUrl;
    // Level of the lines the scene shows in its on-screen log (drawn red).
    static constexpr int screenLogErrorLevel = 1;

    // Over the application's scope state when state is null. The menu bar, the instrument menus and the touch layer
    // send their device requests to control (not owned; none when null). Null when init fails.
    static MainScene* create(ScopeState* state = nullptr, AcquisitionControl* control = nullptr);

    ~MainScene() override;

    void onEnter() override;
    void onExit() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void update(float delta) override;

    void alertViewLayerDidDismiss(AlertViewLayer* alertView, int buttonIndex) override;
    void showConnectionPopover(bool animated);
    // The tooltip set: 0 the screen, 1 the run button, 2 the demo button.
    void showTooltips(int32_t set) override;
    // Writes the scales, timebase, trigger and cursor readouts into the status labels.
    void updateStatusTexts();
    // Fades the status labels by alpha (0 hidden, 1 shown) and places them in their two rows.
    void layoutStatusTexts(float alpha);
    void hideConnectionPopover(bool animated);

    // The window was resized: the view's design area takes the window's new size (same policy), which the next
    // visit lays the screen out for. A minimised window (empty frame) changes nothing.
    void followWindowSize();

    // Removes and re-creates the screen layers (background, graticule, traces, cursors) at the current size.
    void buildScreenLayers();

    // Height of the menu bar along the bottom for a screen layout (0-3).
    static float menuBarHeight(int32_t screenLayout);
    // The smallest window the screen fits in for a screen layout: as wide as the help pages and their margins, as
    // high as the menu bar plus a trace area whose eight divisions each hold a channel marker, so that the spread
    // markers never cover one another. Above it the menu bar takes its wide layout, every button in view.
    static engine::Size minimumWindowSize(int32_t screenLayout);

    GridLayer* getGridLayer() const { return _gridLayer; }
    WaveformsLayer* getWaveformsLayer() const { return _waveformsLayer; }
    CursorsLayer* getCursorsLayer() const { return _cursorsLayer; }
    UIAndTouchLayer* getTouchLayer() const { return _touchLayer; }
    ScalingPopoverLayer* getScalingPopover() const { return _scalingPopover; }
    TrimmedPicture* getDemoImage() const { return _demoImage; }
    AlertViewLayer* getDisconnectAlert() const { return _disconnectAlert; }
    engine::Label* getStatusLabel(StatusLabel which) const { return _statusLabels[which]; }
    bool isConnectionPopoverShown() const { return _popoverShown; }
    // The on-screen log, made with its first line; null until then.
    ScreenLog* getScreenLog() const { return _screenLog; }

protected:
    MainScene(ScopeState& state, AcquisitionControl* control);
    bool init() override;

private:
    float bar() const;
    // Spreads the seven trace positions over the trace area when the scope state asks for it.
    void applyRelayoutRequest();
    // Keeps enabled traces and, while shown, the cursors inside the trace area.
    void clampPositions();
    void updateGraticule();
    void updateConnectionPopover();
    // Raises the disconnect alert once the accessory has been away long enough, dismisses it once it is back.
    void updateDisconnectAlert(float delta);
    void createStatusLabels();
    // What the readouts take from the device tables, copied under the scope-state lock: the device thread replaces
    // the tables when an accessory is identified.
    struct DeviceReadings
    {
        bool roll = false;
        float voltsPerDivisionA = 0.0f;
        float voltsPerDivisionB = 0.0f;
        float timePerDivision = 0.0f;
        int32_t displaySamples = 0;
    };
    DeviceReadings readDeviceReadings();
    // Readouts of the two cursors into the cursor labels.
    void updateTimeCursorTexts(const DeviceReadings& readings);
    void updateVoltageCursorTexts(const DeviceReadings& readings);
    void setStatusText(StatusLabel which, const std::string& text);
    bool statusVisible(StatusLabel which) const;
    // 10 for a channel (0 A, 1 B) on a x10 probe, else 1.
    float probeFactorOf(int32_t channel) const;
    // Opens the product page, or says on screen and in the log why it could not be opened.
    void openProductPage();
    // Says on screen which pages the browser, started earlier, failed to open.
    void reportFailedOpenings();
    // Adds a line to the on-screen log, which is made on first use.
    void showOnScreen(const std::string& text);
    // Scales the cursor settings from the old scene size to the new one.
    void rescaleCursors(const engine::Size& oldSize, const engine::Size& newSize);
    // Scales the seven trace positions with the height of the trace area, so that every trace keeps its place on
    // the divisions when the window is resized.
    void rescaleTracePositions(const engine::Size& oldSize, const engine::Size& newSize);

    ScopeState& _state;
    AcquisitionControl* _control = nullptr;
    float _lastDelta = 0.0f;
    bool _popoverShown = false;
    bool _popoverAnimating = false;
    bool _lastConnected = false;
    bool _firstUpdate = true;
    bool _alertPending = false;
    float _connectionTimer = 0.0f;
    engine::LayerColor* _backgroundLayer = nullptr;
    GridLayer* _gridLayer = nullptr;
    WaveformsLayer* _waveformsLayer = nullptr;
    UIAndTouchLayer* _touchLayer = nullptr;
    CursorsLayer* _cursorsLayer = nullptr;
    ScalingPopoverLayer* _scalingPopover = nullptr;
    ConnectionPopoverLayer* _connectionPopover = nullptr;
    TrimmedPicture* _demoImage = nullptr;
    AlertViewLayer* _disconnectAlert = nullptr;
    bool _needsLayout = true;
    engine::Label* _statusLabels[StatusLabelCount] = {};
    engine::EventListenerCustom* _windowResizedListener = nullptr;
    ScreenLog* _screenLog = nullptr;
};
