// The scope screen's input and readouts. One-finger drags (the left mouse button is finger 0) move a channel's
// trace, the trigger level or the trigger delay; two-finger pinches, the arrow keys and the mouse wheel step the
// timebase, the ranges and the digital zoom; ending a gesture that changes a hardware setting asks the control
// object to reconfigure. The same layer draws the channel markers, the trigger-level bubbles and callout, the delay
// icons and label, the measurement list and the clipping warnings, scissored to the layer. Main thread only.
#pragma once

#include "engine/base/EventKeyboard.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/scene/Layer.h"
#include "engine/util/Color.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CursorsLayer;
class ScalingPopoverLayer;
class ScopeState;

namespace engine {
class DrawNode;
class EventMouse;
class Label;
class LayerColor;
class Sprite;
class Touch;
namespace ui {
class Scale9Sprite;
}
} // namespace engine

class UIAndTouchLayer : public engine::Layer
{
public:
    // What the layer asks of the control object: resend the configuration, and whether to clear the traces.
    using Reconfigure = std::function<void(bool resend, bool clearTraces)>;
    // Wall-clock milliseconds.
    using Clock = std::function<int64_t()>;

    enum Gesture : int32_t { None = 0, Pinch = 1, PositionDrag = 2, LevelDrag = 3, DelayDrag = 4 };
    static constexpr int32_t kChannelCount = 7;
    // A tap on the centre delay icon shorter than this resets the delay.
    static constexpr int64_t kTapMilliseconds = 250;

    // Over the application's scope state; the reconfiguration goes to the given control object's request.
    static UIAndTouchLayer* create(Reconfigure reconfigure);
    // Over a state that outlives the layer; an empty clock reads the system's.
    static UIAndTouchLayer* create(ScopeState* state, Reconfigure reconfigure, Clock clock = {});

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;
    void onKeyPressed(engine::EventKeyboard::KeyCode code, engine::Event* event) override;
    void onKeyReleased(engine::EventKeyboard::KeyCode code, engine::Event* event) override;
    // The desktop's stand-in for a pinch: sideways scrolling, or the wheel over the bottom division of the area,
    // steps the timebase; the wheel anywhere else steps the selected channel's scale. Wheel up zooms in.
    void onMouseScroll(engine::EventMouse* event);

    bool isChannelEnabled(int32_t channel) const;
    float getChannelPosition(int32_t channel) const;
    void setChannelPosition(int32_t channel, float position);
    engine::Color3B getChannelColor(int32_t channel) const;
    int32_t getChannelCount() const { return kChannelCount; }

    // Readout texts.
    std::string channelLabelText(int32_t channel) const;
    std::vector<std::string> measurementNames() const;
    std::vector<std::string> measurementValues() const;
    std::vector<engine::Color3B> measurementColors(bool clipAware) const;

    // The collaborators, when the running scene is not the one to search (tests, or a scene built by hand).
    void setCursorsLayer(CursorsLayer* layer) { _cursorsLayer = layer; }
    void setScalingPopover(ScalingPopoverLayer* popover) { _scalingPopover = popover; }

    int32_t getGesture() const { return _gesture; }
    float getDragLevel() const { return _dragLevel; }
    float getDragDelay() const { return _dragDelay; }
    float getFontSize() const { return _fontSize; }
    const engine::Size& getWideTextSize() const { return _wideTextSize; }
    engine::ui::Scale9Sprite* getGroundLabel(int32_t channel) const;
    engine::Label* getChannelLabel(int32_t channel) const;
    engine::Sprite* getLevelBubble(int32_t index) const { return _levelBubbles[index]; }
    engine::Sprite* getDelayIcon(int32_t index) const { return _delayIcons[index]; }
    engine::Label* getDelayLabel() const { return _delayLabel; }
    engine::Label* getLevelLabel() const { return _levelLabel; }
    engine::DrawNode* getLevelCallout() const { return _levelCallout; }
    const std::vector<engine::Label*>& getMeasurementNameLabels() const { return _measurementNameLabels; }
    const std::vector<engine::Label*>& getMeasurementValueLabels() const { return _measurementValueLabels; }
    engine::LayerColor* getMeasurementBox() const { return _measurementBox; }
    const std::vector<engine::Label*>& getClipLabels() const { return _clipLabels; }
    engine::LayerColor* getClipBox() const { return _clipBox; }

    // Per-frame readout work, split for callers that lay out without drawing.
    void updateReadouts();

protected:
    UIAndTouchLayer(ScopeState& state, Reconfigure reconfigure, Clock clock);
    ~UIAndTouchLayer() override;

private:
    struct OldScales
    {
        int32_t timebaseIndex;
        int32_t rangeIndexA;
        int32_t rangeIndexB;
        int32_t digitalScale;
    };

    bool stopped() const;
    bool running() const;
    bool levelDragAllowed() const;
    bool delayHidden() const;
    engine::Vec2 locationOf(engine::Touch* touch, bool previous = false) const;
    CursorsLayer* cursorsLayer() const;
    ScalingPopoverLayer* scalingPopover() const;
    OldScales currentScales() const;
    void captureHeldValues(const OldScales& scales);
    void loadPopover(const OldScales& before);
    bool stepHorizontal(bool up);
    // In the XY view a pinch steps range A whatever channel is selected; the keys go by the channel.
    bool stepVertical(bool up, bool xyRangeA);
    // Shows the popover, holds a stopped trace and reconfigures after a key or wheel step.
    void afterStep(const OldScales& before);
    void forgetTouches();
    float probeFactorOf(int32_t channel) const;

    void buildReadouts();
    engine::Label* makeLabel(const std::string& text, float size) const;
    void drawTriggerLevelMarker(const engine::Color3B& color, int32_t index, float level, float fade, float probe);
    void drawTriggerDelayMarker(const engine::Color3B& color, int32_t index, float delay);
    void updateLevelReadout(float dt);
    void updateDelayReadout(float dt);
    void updateMeasurementList();
    void updateChannelMarkers();
    void updateClipWarnings();

    ScopeState& _state;
    Reconfigure _reconfigure;
    Clock _clock;
    CursorsLayer* _cursorsLayer = nullptr;
    ScalingPopoverLayer* _scalingPopover = nullptr;

    float _deltaTime = 0.0f;
    float _fontSize = 10.0f;
    float _dragLevel = 0.0f;
    float _dragDelay = 0.0f;
    float _levelFade = 0.0f;
    float _delayFade = 0.0f;
    float _delayLabelFade = 0.0f;
    int64_t _dragStartMs = 0;
    engine::Size _wideTextSize;
    engine::Size _narrowTextSize;
    std::vector<engine::Touch*> _touches;
    int32_t _gesture = None;
    engine::Vec2 _pinchTravel;
    // Seconds the popover stays up after the last wheel step.
    float _wheelPopoverTime = 0.0f;
    std::vector<engine::ui::Scale9Sprite*> _groundLabels;
    std::vector<engine::Label*> _channelLabels;
    std::vector<engine::Label*> _measurementNameLabels;
    std::vector<engine::Label*> _measurementValueLabels;
    engine::LayerColor* _measurementBox = nullptr;
    engine::Sprite* _levelBubbles[2] = {};
    engine::Label* _levelLabel = nullptr;
    engine::DrawNode* _levelCallout = nullptr;
    engine::Sprite* _delayIcons[3] = {};
    engine::Label* _delayLabel = nullptr;
    std::vector<engine::Label*> _clipLabels;
    engine::LayerColor* _clipBox = nullptr;
    engine::CallbackCommand _scissorOn;
    engine::CallbackCommand _scissorOff;
    float _markerMinimumWidth = 0.0f;
};
