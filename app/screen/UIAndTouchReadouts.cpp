// The readouts half of the touch layer: markers, level bubbles and callout, delay icons and label, the measurement
// list and the clipping warnings, refreshed once per frame from the scope state and the drag in progress.
#include "app/acquisition/Formatting.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/screen/MathChannel.h"
#include "app/screen/UIAndTouchLayer.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cmath>

namespace {

using engine::Color3B;
using engine::Color4B;
using engine::Color4F;
using engine::Rect;
using engine::Size;
using engine::Vec2;

// Builds and repositions the on-screen readouts each frame, called from visit before the children
// are drawn. updateReadouts runs five steps in order: the trigger level bubbles and callout, the
// trigger delay icons and label, the measurement list, the channel ground markers, and the
// clipping warnings. buildReadouts must run once before any update, since every update step
// reaches the sprites and labels it creates without a null check. Nodes made here are retained and
// kept in members or vectors, and the destructor releases each one once. Rows of the measurement
// list and clip warnings are created when needed and trimmed from the back when fewer are needed.
constexpr const char* kFont = "fonts/roboto/Roboto-Regular.ttf";
constexpr const char* kBubbleImage = "WhiteBubbleTextureMap.png";
constexpr const char* kDelayImage = "PositionAndDelayIcon.png";
constexpr const char* kSidewaysImage = "PositionAndDelayIconSideways.png";
constexpr int kDelayBoxTag = 123;
const Color3B kWhite(255, 255, 255);
const Color3B kCyan(0, 255, 255);
const Color3B kGrey(192, 192, 192);
const Color3B kRed(255, 0, 0);
const Color4B kBoxColour(26, 26, 26, 200);

// One row of the measurement table: the shown name, the unit appended to the formatted value, and
// the text shown instead when the value is NaN.
struct MeasurementRow
{
    const char* name;
    const char* unit;
    const char* notANumber;
};

// Indexed by measurement kind modulo 15; kinds 15 to 29 reuse the same rows and add the
// between-cursors mark to the name. The voltage rows start at index 8, which measurementValues
// relies on when it applies the probe factor.
const MeasurementRow kKinds[15] = {
    {"Period", "s", "Low Freq"},    {"Freq", "Hz", "Low Freq"},     {"Rise Time", "s", "--"},
    {"Fall Time", "s", "--"},       {"Duty (+)", "%", "Low Freq"}, {"Duty (-)", "%", "Low Freq"},
    {"Pulse (+)", "s", "Low Freq"}, {"Pulse (-)", "s", "Low Freq"}, {"P-P", "V", "--"},
    {"Max", "V", "--"},             {"Min", "V", "--"},             {"Mean", "V", "--"},
    {"Cycle Mean", "V", "Low Freq"}, {"RMS", "V", "--"},            {"Cycle RMS", "V", "Low Freq"},
};
// Measured between the vertical cursors: a space, a bar, a left-right arrow in text style, a bar.
constexpr const char* kBetweenCursors = " |\u2194\uFE0E|";

Color4B opaque(const Color3B& c)
{
    return Color4B(c.r, c.g, c.b, 255);
}

// Clamps first, so a fade outside 0..1 never wraps; the product is truncated, so 0.5 gives 127
// rather than 128.
uint8_t toOpacity(float factor)
{
    return static_cast<uint8_t>(std::clamp(factor, 0.0f, 1.0f) * 255.0f);
}

// Exact float comparison, so any difference in any of the four fields counts as a different
// rectangle.
bool sameRect(const Rect& a, const Rect& b)
{
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// Sets the texture rect only when it differs from the current one, so the per-frame redraw does
// not reset an unchanged rect.
void setRect(engine::Sprite* sprite, const Rect& rect)
{
    if (!sameRect(sprite->getTextureRect(), rect)) {
        sprite->setTextureRect(rect);
    }
}

} // namespace

// Tries the bundled TTF font first and falls back to the system font at the same size. The result
// can still be null if both fail, so callers that use it without a check depend on one of the two
// succeeding.
engine::Label* UIAndTouchLayer::makeLabel(const std::string& text, float size) const
{
    engine::Label* label = engine::Label::createWithTTF(text, kFont, size);
    if (label == nullptr) {
        engine::log("UIAndTouchLayer: no font %s, using the system font", kFont);
        label = engine::Label::createWithSystemFont(text, "", size);
    }
    if (label != nullptr) {
        label->setAlignment(engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    }
    return label;
}

// Bounds-checked lookup that returns nullptr for a negative channel or one past the end of the
// built markers.
engine::ui::Scale9Sprite* UIAndTouchLayer::getGroundLabel(int32_t channel) const
{
    return channel >= 0 && channel < static_cast<int32_t>(_groundLabels.size()) ? _groundLabels[channel] : nullptr;
}

engine::Label* UIAndTouchLayer::getChannelLabel(int32_t channel) const
{
    return channel >= 0 && channel < static_cast<int32_t>(_channelLabels.size()) ? _channelLabels[channel] : nullptr;
}

// Channels 0 and 1 are the analog inputs, 2 to 5 the digital inputs, and 6 the math channel; any
// other index gives an empty string. A stored label that is not empty takes priority over the
// default name.
std::string UIAndTouchLayer::channelLabelText(int32_t channel) const
{
    if (channel == 0 || channel == 1) {
        const AnalogChannelSettings& settings = channel == 0 ? _state.channelA : _state.channelB;
        if (settings.label[0] != '\0') {
            return settings.label;
        }
        return channel == 0 ? "CH A" : "CH B";
    }
    if (channel >= 2 && channel <= 5) {
        const DigitalChannelSettings& settings = _state.digitalChannels[channel - 2];
        if (settings.label[0] != '\0') {
            return settings.label;
        }
        // Digital channel 2 is named D1 and channel 5 is named D4.
        return "D" + std::to_string(channel - 1);
    }
    if (channel != 6) {
        return "";
    }
    // Builds the math channel's name from its settings. For example, function 2 with operator 2,
    // source A 0 and source B 1 gives "MATH FFT(CH A - CH B)". With useScalar set, the second
    // operand is the scalar with a prefix and a V instead.
    const MathChannelSettings& math = _state.mathChannel;
    static const char* const functions[] = {"", "\u222B", "FFT", "\u2202/\u2202t"};
    static const char* const operators[] = {"", " + ", " - ", " x ", " / "};
    std::string text = "MATH ";
    // A function index of 4 or more adds nothing, so the name falls back to "MATH (CH ...".
    text += math.mathFunction < 4 ? functions[math.mathFunction] : "";
    text += "(CH ";
    text += static_cast<char>('A' + math.sourceA);
    if (math.mathOperator >= 1 && math.mathOperator <= 4) {
        text += operators[math.mathOperator];
        if (math.useScalar != 0) {
            text += formatWithPrefix(2, math.scalar) + "V";
        } else {
            text += "CH ";
            text += static_cast<char>('A' + math.sourceB);
        }
    }
    return text + ")";
}

// Channel 1 uses channel B's settings; every other index, including digital and math channels,
// uses channel A's.
float UIAndTouchLayer::probeFactorOf(int32_t channel) const
{
    const bool connected = _state.connected.load(std::memory_order_relaxed) != 0;
    return probeFactor(channel == 1 ? _state.channelB : _state.channelA, connected);
}

// Builds one name per measurement slot, skipping kinds 30 and up. It uses the same skip rule as
// measurementValues and measurementColors, so the three lists stay aligned row by row. Any slot
// channel other than 1 is reported as channel A.
std::vector<std::string> UIAndTouchLayer::measurementNames() const
{
    std::vector<std::string> names;
    for (const MeasurementSlot& slot : _state.common.measurementSlots) {
        const auto kind = static_cast<uint8_t>(slot.kind);
        if (kind >= 30) {
            continue;
        }
        std::string name = kKinds[kind % 15].name;
        if (kind >= 15) {
            name += kBetweenCursors;
        }
        names.push_back(channelLabelText(slot.channel == 1 ? 1 : 0) + " -> " + name + ":");
    }
    return names;
}

// Reads the values under the state mutex so a row comes from one consistent set of measurements.
// NaN gives the row's notANumber text. Voltage kinds are scaled by the probe factor before
// formatting, so 0.5 V with a factor of 10 is shown as the formatted 5 V.
std::vector<std::string> UIAndTouchLayer::measurementValues() const
{
    std::vector<std::string> values;
    PollingLockGuard lock(_state.stateMutex);
    for (const MeasurementSlot& slot : _state.common.measurementSlots) {
        const auto kind = static_cast<uint8_t>(slot.kind);
        if (kind >= 30) {
            continue;
        }
        const int channel = slot.channel == 1 ? 1 : 0;
        const MeasurementRow& row = kKinds[kind % 15];
        // Indexes values by the full kind, so kinds 15 to 29 read their own between-cursors
        // entries and not the plain ones.
        float value = (channel == 0 ? _state.measurementsA : _state.measurementsB).values[kind];
        if (std::isnan(value)) {
            values.emplace_back(row.notANumber);
            continue;
        }
        if (kind % 15 >= 8) {
            value *= probeFactorOf(channel);
        }
        values.push_back(formatWithPrefix(2, value) + row.unit);
    }
    return values;
}

// With clipAware set, a row turns red when its channel's trace reports clipping; otherwise it
// always takes the channel colour. updateMeasurementList calls this once each way: names never
// turn red, values may.
std::vector<Color3B> UIAndTouchLayer::measurementColors(bool clipAware) const
{
    std::vector<Color3B> colours;
    PollingLockGuard lock(_state.stateMutex);
    for (const MeasurementSlot& slot : _state.common.measurementSlots) {
        const auto kind = static_cast<uint8_t>(slot.kind);
        if (kind >= 30) {
            continue;
        }
        const int channel = slot.channel == 1 ? 1 : 0;
        const uint8_t clipped = channel == 0 ? _state.traceA.clipped : _state.traceB.clipped;
        colours.push_back(clipAware && clipped != 0 ? kRed : getChannelColor(channel));
    }
    return colours;
}

// Runs once to create every readout node. The ground markers and channel labels start fully
// transparent and are shown later by updateChannelMarkers. Each node is retained to match the
// release in the destructor.
void UIAndTouchLayer::buildReadouts()
{
    for (int32_t i = 0; i < kChannelCount; ++i) {
        engine::ui::Scale9Sprite* marker = engine::ui::Scale9Sprite::create("groundLabel.png");
        if (marker == nullptr) {
            engine::log("UIAndTouchLayer::init: no picture groundLabel.png; markers are blank");
            marker = engine::ui::Scale9Sprite::create();
        }
        const float width = marker->getContentSize().width;
        marker->setInsetLeft(0.1857f * width);
        marker->setInsetRight(0.0571f * width);
        marker->setBlendFunc(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
        marker->setOpacity(0);
        marker->retain();
        addChild(marker, i);
        _groundLabels.push_back(marker);

        // The label size is capped to a fraction of the marker picture's height. If the marker has
        // no size, the cap is zero or less and the layer's own font size is used instead.
        const float size = std::min(_fontSize, marker->getContentSize().height * 0.79f * 0.95f);
        engine::Label* label = makeLabel(channelLabelText(i), size > 0.0f ? size : _fontSize);
        label->setOpacity(0);
        label->retain();
        addChild(label, i);
        _channelLabels.push_back(label);
    }
    _levelFade = 0.0f;
    _delayFade = 0.0f;
    _delayLabelFade = 0.0f;
    // These three labels are only measured, never added to the layer. The wide size, widened by a
    // quarter, sizes the delay box and level callout. The narrow size places the measurement
    // column. The width of the sample text is the smallest marker label width.
    if (engine::Label* wide = makeLabel("-00000.00dBm", _fontSize)) {
        _wideTextSize = wide->getContentSize();
        _wideTextSize.width *= 1.25f;
    }
    if (engine::Label* narrow = makeLabel("-00.00mdBm", _fontSize)) {
        _narrowTextSize = narrow->getContentSize();
    }
    if (engine::Label* blank = makeLabel("XXXXX", _fontSize)) {
        _markerMinimumWidth = blank->getContentSize().width;
    }

    engine::TextureCache* cache = _director->getTextureCache();
    engine::Texture2D* bubble = cache->addImage(kBubbleImage);
    engine::Texture2D* delay = cache->addImage(kDelayImage);
    if (bubble == nullptr || delay == nullptr) {
        engine::log("UIAndTouchLayer::init: the bubble or delay pictures are missing");
    }
    const Size b = bubble != nullptr ? bubble->getContentSize() : Size();
    const Size d = delay != nullptr ? delay->getContentSize() : Size();
    // The texture is treated as four quarters, and this one is the in-range bubble shape.
    // drawTriggerLevelMarker swaps between quarters depending on whether the level is below, above
    // or on screen.
    const Rect bubbleOnScreen(b.width / 2, b.height / 2, b.width / 2, b.height / 2);

    // Falls back to an empty sprite when the texture did not load, so later calls on the sprite
    // still find a valid object.
    auto makeSprite = [](engine::Texture2D* texture, const Rect& rect) {
        engine::Sprite* sprite =
            texture != nullptr ? engine::Sprite::createWithTexture(texture, rect) : engine::Sprite::create();
        sprite->retain();
        sprite->setBlendFunc(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
        return sprite;
    };
    _levelBubbles[1] = makeSprite(bubble, bubbleOnScreen);
    _levelBubbles[1]->setPosition(Vec2(100, 100));
    _levelBubbles[1]->setColor(Color3B(255, 127, 0));
    // Icon 0, the fixed centre marker, takes one half of the delay texture. Icons 1 and 2, the set
    // and dragged delay, take the other half, top-anchored so they hang from the top edge.
    _delayIcons[0] = makeSprite(delay, Rect(0, 0, d.width, d.height / 2));
    _delayIcons[0]->setAnchorPoint(Vec2(0.5f, 1.0f));
    _delayIcons[0]->setColor(kCyan);
    for (int i = 1; i <= 2; ++i) {
        _delayIcons[i] = makeSprite(delay, Rect(0, d.height / 2, d.width, d.height / 2));
        _delayIcons[i]->setAnchorPoint(Vec2(0.5f, 1.0f));
        _delayIcons[i]->setColor(kCyan);
    }

    _delayLabel = makeLabel("0.00s", _fontSize);
    _delayLabel->retain();
    _delayLabel->setAnchorPoint(Vec2(0.5f, 1.0f));
    _delayLabel->setPosition(Vec2(_contentSize.width / 2 + _wideTextSize.width / 2, _contentSize.height));
    _delayLabel->setCascadeOpacityEnabled(true);
    // A dark box behind the delay label, found again by its tag to recentre it whenever the
    // label's text changes size. Its z of -1 draws it under the text, and cascading opacity fades
    // it together with the label.
    engine::LayerColor* delayBox =
        engine::LayerColor::create(Color4B(26, 26, 26, 140), _wideTextSize.width, _wideTextSize.height);
    delayBox->setIgnoreAnchorPointForPosition(false);
    delayBox->setAnchorPoint(Vec2(0.5f, 0.5f));
    delayBox->setPosition(Vec2(_delayLabel->getContentSize().width / 2, _delayLabel->getContentSize().height / 2));
    _delayLabel->addChild(delayBox, -1, kDelayBoxTag);

    _levelBubbles[0] = makeSprite(bubble, bubbleOnScreen);
    _levelBubbles[0]->setPosition(Vec2(100, 100));
    _levelBubbles[0]->setColor(Color3B(255, 0, 255));
    _levelCallout = engine::DrawNode::create(2.0f);
    _levelCallout->retain();
    _levelLabel = makeLabel("-00.00 dBm", _fontSize);
    _levelLabel->retain();
    _levelLabel->setTextColor(opaque(kWhite));

    // Insertion order sets the draw order among these equal-z children. The callout is drawn over
    // the stored-level bubble, and the level label last, on top of its own callout box.
    for (engine::Node* node : {static_cast<engine::Node*>(_levelBubbles[1]), static_cast<engine::Node*>(_delayIcons[0]),
                               static_cast<engine::Node*>(_delayIcons[1]), static_cast<engine::Node*>(_delayIcons[2]),
                               static_cast<engine::Node*>(_delayLabel), static_cast<engine::Node*>(_levelBubbles[0]),
                               static_cast<engine::Node*>(_levelCallout), static_cast<engine::Node*>(_levelLabel)}) {
        addChild(node);
    }
}

// Each retained node is released once. Pointers never created are skipped by the null check in
// drop.
UIAndTouchLayer::~UIAndTouchLayer()
{
    forgetTouches();
    auto drop = [](engine::Ref* node) {
        if (node != nullptr) {
            node->release();
        }
    };
    for (auto* node : _groundLabels) {
        drop(node);
    }
    for (auto* list : {&_channelLabels, &_measurementNameLabels, &_measurementValueLabels, &_clipLabels}) {
        for (auto* node : *list) {
            drop(node);
        }
    }
    for (auto* node : _levelBubbles) {
        drop(node);
    }
    for (auto* node : _delayIcons) {
        drop(node);
    }
    drop(_levelLabel);
    drop(_levelCallout);
    drop(_delayLabel);
    drop(_measurementBox);
    drop(_clipBox);
}

void UIAndTouchLayer::drawTriggerLevelMarker(const Color3B& color, int32_t index, float level, float fade,
                                             float probe)
{
    engine::Sprite* bubble = _levelBubbles[index];
    const float W = _contentSize.width;
    const float H = _contentSize.height;
    const Size t = bubble->getTexture() != nullptr ? bubble->getTexture()->getContentSize() : Size();
    // Any trigger source of 1 or more is placed relative to channel B's position.
    const int32_t source = std::min<int32_t>(_state.common.triggerSource, 1);
    float volts;
    {
        PollingLockGuard lock(_state.stateMutex);
        volts = _state.getVoltsPerDivisionA();
    }
    const float y = level * H / (8.0f * volts) + getChannelPosition(source);
    bubble->setColor(color);
    // A level below or above the screen pins the bubble to that edge with a different quarter of
    // the texture. Only an in-range level follows y.
    if (y < 0.0f) {
        setRect(bubble, Rect(t.width / 2, 0, t.width / 2, t.height / 2));
        bubble->setAnchorPoint(Vec2(1.0f, 0.0f));
        bubble->setPosition(Vec2(W, 0.0f));
    } else if (y > H) {
        setRect(bubble, Rect(0, 0, t.width / 2, t.height / 2));
        bubble->setAnchorPoint(Vec2(1.0f, 1.0f));
        bubble->setPosition(Vec2(W, H));
    } else {
        setRect(bubble, Rect(t.width / 2, t.height / 2, t.width / 2, t.height / 2));
        bubble->setAnchorPoint(Vec2(1.0f, 0.5f));
        bubble->setPosition(Vec2(W, y));
    }
    if (index != 1) {
        return;
    }
    bubble->setOpacity(toOpacity(fade));
    _levelCallout->clear();
    _levelLabel->setString(formatThreeDigits(0, level * probe) + "V");
    _levelLabel->setOpacity(255);
    _levelLabel->setTextColor(Color4B(255, 255, 255, toOpacity(fade)));

    // A NaN y, as from a zero volts-per-division, is treated as 0 before clamping to the screen.
    const float yc = std::clamp(std::isnan(y) ? 0.0f : y, 0.0f, H);
    const float bw = _wideTextSize.width;
    const float bh = _wideTextSize.height;
    const float x0 = W - bw - t.height;
    // The box normally sits with its top on the level line. With H 480 and bh 30, yc 200 gives y0
    // 170, yc 20 is raised to 0, and yc 470 is lowered to 450, so the box stays on screen.
    float y0 = yc - bh;
    if (bh > yc) {
        y0 = 0.0f;
    } else if (yc > H - bh / 2) {
        y0 = H - bh;
    }
    _levelCallout->drawSolidRect(Vec2(x0, y0), Vec2(x0 + bw, y0 + bh), Color4F(0.1f, 0.1f, 0.1f, 0.55f * fade));
    const Color4F line(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, fade);
    const float tick = W / 100;
    _levelCallout->drawLine(Vec2(0, yc), Vec2(x0, yc), line);
    _levelCallout->drawLine(Vec2(x0, y0), Vec2(x0, y0 + bh), line);
    _levelCallout->drawLine(Vec2(x0 + bw, y0), Vec2(x0 + bw, y0 + bh), line);
    _levelCallout->drawLine(Vec2(x0, y0), Vec2(x0 + tick, y0), line);
    _levelCallout->drawLine(Vec2(x0 + bw, y0), Vec2(x0 + bw - tick, y0), line);
    _levelCallout->drawLine(Vec2(x0, y0 + bh), Vec2(x0 + tick, y0 + bh), line);
    _levelCallout->drawLine(Vec2(x0 + bw, y0 + bh), Vec2(x0 + bw - tick, y0 + bh), line);
    _levelCallout->drawLine(Vec2(x0 + bw, yc), Vec2(W - bubble->getBoundingBox().size.width, yc), line);
    _levelLabel->setAnchorPoint(Vec2(0.5f, 0.5f));
    _levelLabel->setPosition(Vec2(x0 + bw / 2, y0 + bh / 2));
}

// Screen centre is zero delay and ten divisions span the width. With W 800, 1 ms per division and
// a 2 ms delay, x is 400 - 800/0.01 * 0.002 = 240. A span of zero is replaced by 1 to avoid
// dividing by zero.
void UIAndTouchLayer::drawTriggerDelayMarker(const Color3B& color, int32_t index, float delay)
{
    engine::Sprite* icon = _delayIcons[index];
    const float W = _contentSize.width;
    const float H = _contentSize.height;
    float span;
    {
        PollingLockGuard lock(_state.stateMutex);
        span = 10.0f * _state.getTimePerDivision();
    }
    if (span == 0.0f) {
        span = 1.0f;
    }
    const float x = W / 2 - W / span * delay;
    const float y = H - _delayIcons[0]->getBoundingBox().size.height;
    engine::TextureCache* cache = _director->getTextureCache();
    // A marker that would be left of the screen switches to the sideways picture pinned at the
    // left edge. One beyond the right edge is clamped to W with the normal picture.
    engine::Texture2D* texture = cache->addImage(x < 0.0f ? kSidewaysImage : kDelayImage);
    icon->setColor(color);
    // The colour is already applied, but without a texture the icon keeps its previous rect and
    // position.
    if (texture == nullptr) {
        return;
    }
    const Size t = texture->getContentSize();
    if (icon->getTexture() != texture) {
        icon->setTexture(texture);
    }
    if (x < 0.0f) {
        setRect(icon, Rect(0, 0, t.width / 2, t.height));
        icon->setAnchorPoint(Vec2(0.0f, 0.5f));
        icon->setPosition(Vec2(0.0f, y));
        return;
    }
    setRect(icon, Rect(0, t.height / 2, t.width, t.height / 2));
    icon->setAnchorPoint(Vec2(0.5f, 1.0f));
    icon->setPosition(Vec2(x > W ? W : x, y));
}

// The stored level bubble is shown only while level dragging is allowed. The dragged bubble and
// callout are fully visible during a level drag and then fade out over one second, since
// _levelFade drops by dt each frame. When neither is shown, the callout is cleared so no stale
// lines remain.
void UIAndTouchLayer::updateLevelReadout(float dt)
{
    bool dragShown = false;
    if (levelDragAllowed()) {
        const int32_t source = _state.common.triggerSource;
        const float probe = probeFactorOf(source);
        drawTriggerLevelMarker(getChannelColor(source), 0, _state.common.analogTriggers[source].triggerLevel, 1.0f,
                               probe);
        _levelBubbles[0]->setOpacity(255);
        if (_gesture == LevelDrag) {
            _levelFade = 1.0f;
        } else if (_levelFade > 0.0f) {
            _levelFade = std::max(_levelFade - dt, 0.0f);
        }
        if (_levelFade > 0.0f || _gesture == LevelDrag) {
            drawTriggerLevelMarker(kWhite, 1, _dragLevel, _levelFade, probe);
            dragShown = true;
        }
    } else {
        _levelBubbles[0]->setOpacity(0);
    }
    if (!dragShown) {
        _levelBubbles[1]->setOpacity(0);
        _levelLabel->setOpacity(0);
        _levelCallout->clear();
    }
}

// Icon 0 marks the centre, icon 1 the set delay, and icon 2 the dragged delay. Icon 2 fades out
// over half a second after a drag ends. The label ramps in at two per second while dragging and
// out at the same rate afterwards, and it is hidden at once when not dragging and fully faded.
void UIAndTouchLayer::updateDelayReadout(float dt)
{
    if (delayHidden()) {
        for (engine::Sprite* icon : _delayIcons) {
            icon->setOpacity(0);
        }
        _delayLabel->setOpacity(0);
        return;
    }
    const float W = _contentSize.width;
    const float H = _contentSize.height;
    _delayIcons[0]->setOpacity(255);
    _delayIcons[0]->setColor(kCyan);
    _delayIcons[0]->setPosition(Vec2(W / 2, H));
    _delayIcons[1]->setOpacity(255);
    drawTriggerDelayMarker(kCyan, 1, _state.common.triggerDelay);
    const bool dragging = _gesture == DelayDrag;
    if (dragging) {
        _delayFade = 1.0f;
    } else if (_delayFade > 0.0f) {
        _delayFade = std::max(_delayFade - 2 * dt, 0.0f);
    }
    _delayIcons[2]->setOpacity(toOpacity(_delayFade));
    if (_delayFade > 0.0f) {
        drawTriggerDelayMarker(kWhite, 2, _dragDelay);
    }
    if (!dragging && _delayLabelFade <= 0.0f) {
        _delayLabel->setOpacity(0);
        return;
    }
    _delayLabel->setString(formatThreeDigits(0, _dragDelay) + "s");
    // The box is recentred each frame because the new text can change the label's size.
    if (engine::Node* box = _delayLabel->getChildByTag(kDelayBoxTag)) {
        box->setPosition(Vec2(_delayLabel->getContentSize().width / 2, _delayLabel->getContentSize().height / 2));
    }
    if (dragging) {
        _delayLabelFade = std::min(_delayLabelFade + 2 * dt, 1.0f);
        _delayLabel->setTextColor(opaque(kCyan));
    } else {
        _delayLabelFade = std::max(_delayLabelFade - 2 * dt, 0.0f);
        _delayLabel->setTextColor(opaque(kWhite));
    }
    _delayLabel->setOpacity(toOpacity(_delayLabelFade));
    // The label sits beside the centre icon: right of it for a positive or zero delay, left of it
    // for a negative one.
    const float offset = _wideTextSize.width / 2 + _delayIcons[0]->getBoundingBox().size.width / 2;
    const Vec2 target(W / 2 + (_dragDelay < 0.0f ? -offset : offset), H);
    if (_delayLabel->getPositionY() != H) {
        _delayLabel->setPositionY(H);
    }
    const Vec2 at = _delayLabel->getPosition();
    // A move is started only when none is running, so a target that changes mid-move is taken up
    // after the current half-second move ends instead of restarting it every frame.
    if ((at.x != target.x || at.y != target.y) && _delayLabel->getNumberOfRunningActions() == 0) {
        _delayLabel->runAction(engine::MoveTo::create(0.5f, target));
    }
}

// The row count is the shorter of the name and value lists. Name labels are anchored at their
// right edge and value labels at their left, both at xc, so the two columns meet at xc. The
// background box is created on the first non-empty list and removed when the list is empty.
void UIAndTouchLayer::updateMeasurementList()
{
    const std::vector<std::string> names = measurementNames();
    const std::vector<std::string> values = measurementValues();
    const std::vector<Color3B> nameColours = measurementColors(false);
    const std::vector<Color3B> valueColours = measurementColors(true);
    size_t rows = 0;
    if (!names.empty() && !values.empty()) {
        rows = std::min(names.size(), values.size());
        if (_measurementBox == nullptr) {
            _measurementBox = engine::LayerColor::create(kBoxColour);
            _measurementBox->retain();
            addChild(_measurementBox);
        }
        const float W = _contentSize.width;
        const float xc = W - (_narrowTextSize.width + _levelBubbles[0]->getContentSize().width);
        const float yt = _contentSize.height - _delayIcons[0]->getContentSize().height;
        const float gap = _fontSize / 3;
        float y = yt;
        float widestName = 0.0f;
        float widestValue = 0.0f;
        float total = 0.0f;
        for (size_t i = 0; i < rows; ++i) {
            // Rows are filled in order, so a missing row is always exactly one past the end; a new
            // name and value pair is added then.
            if (i == _measurementNameLabels.size()) {
                engine::Label* name = makeLabel("", _fontSize);
                name->retain();
                name->setAnchorPoint(Vec2(1.0f, 1.0f));
                addChild(name);
                _measurementNameLabels.push_back(name);
                engine::Label* value = makeLabel("", _fontSize);
                value->retain();
                value->setAnchorPoint(Vec2(0.0f, 1.0f));
                addChild(value);
                _measurementValueLabels.push_back(value);
            }
            engine::Label* name = _measurementNameLabels[i];
            engine::Label* value = _measurementValueLabels[i];
            name->setString(names[i]);
            value->setString(values[i]);
            name->setPosition(Vec2(xc, y));
            value->setPosition(Vec2(xc, y));
            name->setTextColor(opaque(nameColours[i]));
            value->setTextColor(opaque(valueColours[i]));
            const float step = gap + std::max(name->getContentSize().height, value->getContentSize().height);
            y -= step;
            total += step;
            widestName = std::max(widestName, name->getContentSize().width);
            widestValue = std::max(widestValue, value->getContentSize().width);
        }
        _measurementBox->setIgnoreAnchorPointForPosition(false);
        _measurementBox->setAnchorPoint(Vec2(0.0f, 1.0f));
        // The box reaches one gap left of the widest name and one gap above the first row, and it
        // is wide enough for both columns plus a gap on each side.
        _measurementBox->setPosition(Vec2(xc - widestName - gap, yt + gap));
        _measurementBox->setContentSize(Size(widestName + widestValue + 2 * gap, total + gap));
    } else if (_measurementBox != nullptr) {
        _measurementBox->removeFromParent();
        _measurementBox->release();
        _measurementBox = nullptr;
    }
    // Removes surplus rows in name and value pairs from the back, so the two vectors keep equal
    // length. With rows at zero, every label is released.
    while (_measurementNameLabels.size() > rows) {
        for (auto* list : {&_measurementNameLabels, &_measurementValueLabels}) {
            engine::Label* label = list->back();
            list->pop_back();
            label->removeFromParent();
            label->release();
        }
    }
}

// Each frame, the marker sits at the channel's position with the channel's colour. It is hidden in
// display mode 1 or when the channel is off. It is widened to fit its label, with at least the
// sample-text width set in buildReadouts. The selected channel is raised to z 8 and gets white
// text; the others get grey.
void UIAndTouchLayer::updateChannelMarkers()
{
    const bool xy = _state.common.displayMode == 1;
    const int32_t selected = _state.common.selectedChannel;
    for (int32_t i = 0; i < kChannelCount; ++i) {
        engine::ui::Scale9Sprite* marker = _groundLabels[i];
        engine::Label* label = _channelLabels[i];
        const uint8_t opacity = !xy && isChannelEnabled(i) ? 255 : 0;
        marker->setOpacity(opacity);
        label->setOpacity(opacity);
        const float position = getChannelPosition(i);
        marker->setColor(getChannelColor(i));
        marker->setAnchorPoint(Vec2(0.0f, 0.0f));
        marker->setPosition(Vec2(0.0f, position));
        const std::string text = channelLabelText(i);
        // The string is reset only when it changes, so an unchanged label is not laid out again
        // each frame.
        if (label->getString() != text) {
            label->setString(text);
        }
        const Size size = marker->getContentSize();
        const float width = marker->getInsetLeft() + marker->getInsetRight() +
                            std::max(label->getContentSize().width, _markerMinimumWidth);
        if (size.width != width) {
            marker->setPreferredSize(Size(width, size.height));
        }
        label->setAnchorPoint(Vec2(0.0f, 0.5f));
        label->setPosition(Vec2(marker->getInsetLeft(), position + size.height * 1.21f * 0.5f));
        // The marker and label z orders are set together, so the label always stays over its own
        // marker.
        const int z = i == selected ? 8 : i;
        if (marker->getLocalZOrder() != z) {
            marker->setLocalZOrder(z);
            label->setLocalZOrder(z);
        }
        label->setTextColor(opaque(i == selected ? kWhite : kGrey));
    }
}

// Shows one row per clipping channel, A before B. A clip value of 1, 2 or 3 picks the negative,
// positive or both text; any higher value gives an empty row. The clip values are copied under the
// mutex, and the drawing is done outside it.
void UIAndTouchLayer::updateClipWarnings()
{
    static const char* const texts[] = {"", "CLIPPING NEG.", "CLIPPING POS.", "CLIPPING POS./NEG."};
    uint8_t clipped[2];
    {
        PollingLockGuard lock(_state.stateMutex);
        clipped[0] = _state.traceA.clipped;
        clipped[1] = _state.traceB.clipped;
    }
    const float gap = _fontSize / 3;
    const Vec2 first(_delayIcons[0]->getContentSize().width,
                     _contentSize.height - _delayIcons[0]->getContentSize().height);
    size_t rows = 0;
    float y = first.y;
    float widest = 0.0f;
    float total = 0.0f;
    for (int channel = 0; channel < 2; ++channel) {
        if (clipped[channel] == 0) {
            continue;
        }
        if (_clipBox == nullptr) {
            _clipBox = engine::LayerColor::create(kBoxColour);
            _clipBox->retain();
            addChild(_clipBox);
        }
        if (rows == _clipLabels.size()) {
            engine::Label* label = makeLabel("", _fontSize);
            label->retain();
            label->setAnchorPoint(Vec2(0.0f, 1.0f));
            addChild(label);
            _clipLabels.push_back(label);
        }
        engine::Label* label = _clipLabels[rows++];
        // The label and its colour are set on every frame, since the same row index can belong to
        // channel A on one frame and channel B on the next.
        label->setString(clipped[channel] <= 3 ? texts[clipped[channel]] : "");
        label->setTextColor(opaque(getChannelColor(channel)));
        label->setPosition(Vec2(first.x, y));
        // Rows stand one first-label height apart.
        const float height = _clipLabels[0]->getContentSize().height;
        y -= height;
        total += label->getContentSize().height;
        widest = std::max(widest, label->getContentSize().width);
    }
    // Extra labels from a frame with more clipping channels are released from the back.
    while (_clipLabels.size() > rows) {
        engine::Label* label = _clipLabels.back();
        _clipLabels.pop_back();
        label->removeFromParent();
        label->release();
    }
    // The box is placed one gap left of and above the first row. It is removed once no channel
    // clips.
    if (rows > 0) {
        _clipBox->setIgnoreAnchorPointForPosition(false);
        _clipBox->setAnchorPoint(Vec2(0.0f, 1.0f));
        _clipBox->setPosition(Vec2(first.x - gap, first.y + gap));
        _clipBox->setContentSize(Size(widest + 2 * gap, total + 2 * gap));
    } else if (_clipBox != nullptr) {
        _clipBox->removeFromParent();
        _clipBox->release();
        _clipBox = nullptr;
    }
}

// Called from visit with the frame time stored in _deltaTime. The blend function is set again on
// the level and delay sprites each frame after their updates have run.
void UIAndTouchLayer::updateReadouts()
{
    updateLevelReadout(_deltaTime);
    updateDelayReadout(_deltaTime);
    for (engine::Sprite* sprite : {_levelBubbles[0], _levelBubbles[1], _delayIcons[0], _delayIcons[1], _delayIcons[2]}) {
        sprite->setBlendFunc(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    }
    updateMeasurementList();
    updateChannelMarkers();
    updateClipWarnings();
}

// Wraps the children's draw commands between a scissor-on command and a scissor-off command.
// Everything drawn by this layer's children is therefore clipped to the layer's rectangle, taken
// from its position and content size. An invisible layer skips both the updates and the drawing.
void UIAndTouchLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // The readouts are brought up to date before the children are drawn: rows come and go, which must not happen
    // while the children are being walked.
    updateReadouts();
    // The scissor commands are members, so their addresses stay valid after visit returns while
    // they wait in the renderer's queue. They are set up again each frame with the current global
    // z order.
    _scissorOn.init(_globalZOrder);
    _scissorOn.func = [this] {
        if (engine::Renderer* r = _director->getRenderer()) {
            r->setScissorTest(true);
        }
        if (engine::GLView* view = _director->getOpenGLView()) {
            view->setScissorInPoints(_position.x, _position.y, _contentSize.width, _contentSize.height);
        }
    };
    renderer->addCommand(&_scissorOn);
    Layer::visit(renderer, parentTransform, parentFlags);
    _scissorOff.init(_globalZOrder);
    _scissorOff.func = [this] {
        if (engine::Renderer* r = _director->getRenderer()) {
            r->setScissorTest(false);
        }
    };
    renderer->addCommand(&_scissorOff);
}
