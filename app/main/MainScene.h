// The only scene the application runs: the scope screen's layers, the demo-mode picture, the per-frame upkeep
// of trace positions, cursors and graticule from the scope state, and the relayout when the window is resized.
#pragma once

#include "app/screen/UIAndTouchLayer.h"
#include "app/shell/AlertViewLayer.h"
#include "engine/scene/Scene.h"

class ConnectionPopoverLayer;
class CursorsLayer;
class GridLayer;
class ScalingPopoverLayer;
class ScopeState;
class WaveformsLayer;

namespace engine {
class LayerColor;
namespace ui {
class ImageView;
}
} // namespace engine

class MainScene : public engine::Scene, public AlertViewDelegate
{
public:
    // Local z order of the demo-mode picture.
    static constexpr int demoImageZOrder = 65;
    // Opacity of the demo-mode picture while no accessory is connected (it starts at 64).
    static constexpr uint8_t demoImageOpacity = 65;

    // The connected state must hold this long (timer running at twice the frame time) before the disconnect
    // alert is raised or dismissed.
    static constexpr float alertThreshold = 1.0f;
    // The maker's product page that the disconnect alert's "Online Store" button opens.
    static constexpr const char* productPageUrl = "https://www.qelt.example/k2";

    // Over the application's scope state when state is null; the touch layer's reconfiguration requests go to
    // reconfigure. Null when init fails.
    static MainScene* create(ScopeState* state = nullptr, UIAndTouchLayer::Reconfigure reconfigure = {});

    ~MainScene() override;

    void onEnter() override;
    void onExit() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void update(float delta) override;

    void alertViewLayerDidDismiss(AlertViewLayer* alertView, int buttonIndex) override;
    void showConnectionPopover(bool animated);
    void hideConnectionPopover(bool animated);

    // Removes and re-creates the screen layers (background, graticule, traces, cursors) at the current size.
    void buildScreenLayers();

    // Height of the menu bar along the bottom for a screen layout (0-3).
    static float menuBarHeight(int32_t screenLayout);

    GridLayer* getGridLayer() const { return _gridLayer; }
    WaveformsLayer* getWaveformsLayer() const { return _waveformsLayer; }
    CursorsLayer* getCursorsLayer() const { return _cursorsLayer; }
    UIAndTouchLayer* getTouchLayer() const { return _touchLayer; }
    ScalingPopoverLayer* getScalingPopover() const { return _scalingPopover; }
    engine::ui::ImageView* getDemoImage() const { return _demoImage; }
    AlertViewLayer* getDisconnectAlert() const { return _disconnectAlert; }
    bool isConnectionPopoverShown() const { return _popoverShown; }

protected:
    MainScene(ScopeState& state, UIAndTouchLayer::Reconfigure reconfigure);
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
    // Scales the cursor settings from the old scene size to the new one.
    void rescaleCursors(const engine::Size& oldSize, const engine::Size& newSize);

    ScopeState& _state;
    UIAndTouchLayer::Reconfigure _reconfigure;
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
    engine::ui::ImageView* _demoImage = nullptr;
    AlertViewLayer* _disconnectAlert = nullptr;
    bool _needsLayout = true;
};
