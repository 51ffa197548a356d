// The only scene the application runs: the scope screen's layers, the demo-mode picture, the per-frame upkeep
// of trace positions, cursors and graticule from the scope state, and the relayout when the window is resized.
#pragma once

#include "engine/scene/Scene.h"

class CursorsLayer;
class GridLayer;
class ScopeState;
class WaveformsLayer;

namespace engine {
class LayerColor;
namespace ui {
class ImageView;
}
} // namespace engine

class MainScene : public engine::Scene
{
public:
    // Local z order of the demo-mode picture.
    static constexpr int demoImageZOrder = 65;
    // Opacity of the demo-mode picture while no accessory is connected (it starts at 64).
    static constexpr uint8_t demoImageOpacity = 65;

    // Over the application's scope state when state is null. Null when init fails.
    static MainScene* create(ScopeState* state = nullptr);

    ~MainScene() override;

    void onEnter() override;
    void onExit() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void update(float delta) override;

    // Removes and re-creates the screen layers (background, graticule, traces, cursors) at the current size.
    void buildScreenLayers();

    // Height of the menu bar along the bottom for a screen layout (0-3).
    static float menuBarHeight(int32_t screenLayout);

    GridLayer* getGridLayer() const { return _gridLayer; }
    WaveformsLayer* getWaveformsLayer() const { return _waveformsLayer; }
    CursorsLayer* getCursorsLayer() const { return _cursorsLayer; }
    engine::ui::ImageView* getDemoImage() const { return _demoImage; }

protected:
    explicit MainScene(ScopeState& state);
    bool init() override;

private:
    float bar() const;
    // Spreads the seven trace positions over the trace area when the scope state asks for it.
    void applyRelayoutRequest();
    // Keeps enabled traces and, while shown, the cursors inside the trace area.
    void clampPositions();
    void updateGraticule();
    // Scales the cursor settings from the old scene size to the new one.
    void rescaleCursors(const engine::Size& oldSize, const engine::Size& newSize);

    ScopeState& _state;
    float _lastDelta = 0.0f;
    engine::LayerColor* _backgroundLayer = nullptr;
    GridLayer* _gridLayer = nullptr;
    WaveformsLayer* _waveformsLayer = nullptr;
    CursorsLayer* _cursorsLayer = nullptr;
    engine::ui::ImageView* _demoImage = nullptr;
    bool _needsLayout = true;
};
