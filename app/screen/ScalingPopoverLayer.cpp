/*
 * Shows a scaling popover: a magnifying-glass icon on a background, a label above each of its top
 * corners with per-division values, a row of step boxes under the icon and a column of them to its
 * left. Setters only store step counts and positions and mark the layout dirty; visit lays out
 * once when dirty, then steps the opacity towards shown or hidden. Box sprites are pooled and
 * retained by the layer, as are the icon, background and labels, all released in the destructor.
 * Cascaded opacity makes the whole popover fade as one.
 */
#include "app/screen/ScalingPopoverLayer.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/screen/MathChannel.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/ImageView.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kFont = "fonts/roboto/Roboto-Regular.ttf";
constexpr const char* kBoxImage = "ScalingPopoverBox.png";
// Opacity steps per visit when animated: showing goes from 0 to 255 in 7 visits, hiding takes 43.
constexpr int kOpacityRise = 40;
constexpr int kOpacityFall = 6;

engine::Color3B colourOf(const uint8_t* rgb)
{
    return engine::Color3B(rgb[0], rgb[1], rgb[2]);
}

// Falls back to the system font when the TrueType font cannot be loaded; null only if both fail.
engine::Label* makeLabel(const std::string& text, float size)
{
    engine::Label* label = engine::Label::createWithTTF(text, kFont, size);
    if (label == nullptr) {
        label = engine::Label::createWithSystemFont(text, "", size);
    }
    return label;
}

} // namespace

ScalingPopoverLayer* ScalingPopoverLayer::create()
{
    // Uses the shared scope state; if there is none, create logs and returns null.
    return create(ScopeState::getInstance());
}

ScalingPopoverLayer* ScalingPopoverLayer::create(ScopeState* state)
{
    if (state == nullptr) {
        engine::log("ScalingPopoverLayer::create: no scope state");
        return nullptr;
    }
    auto* layer = new (std::nothrow) ScalingPopoverLayer(*state);
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

ScalingPopoverLayer::ScalingPopoverLayer(ScopeState& state) : _state(state) {}

ScalingPopoverLayer::~ScalingPopoverLayer()
{
    // Releases the four nodes retained in init and each pooled box; the null checks cover an init
    // that failed and cleared the pointers.
    for (engine::Ref* node : {static_cast<engine::Ref*>(_icon), static_cast<engine::Ref*>(_background),
                              static_cast<engine::Ref*>(_verticalLabel), static_cast<engine::Ref*>(_horizontalLabel)}) {
        if (node != nullptr) {
            node->release();
        }
    }
    for (engine::Sprite* box : _boxes) {
        box->release();
    }
}

bool ScalingPopoverLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    setCascadeOpacityEnabled(true);
    // Demonstration steps until the touch layer loads real ones.
    _verticalStepCount = 6;
    _verticalStep = 2;
    _verticalStartStep = 0;
    _horizontalStepCount = 16;
    _horizontalStep = 10;
    _horizontalStartStep = 9;
    _shown = 0;
    _animated = 0;

    // Layout 0 is the small screen: boxes touch and labels use the smaller font.
    const bool small = _state.screenLayout.load(std::memory_order_relaxed) == 0;
    // Only the picture's size is kept; boxRect cuts the sheet into quarters from it.
    if (engine::Texture2D* texture = _director->getTextureCache()->addImage(kBoxImage)) {
        _boxTextureSize = texture->getContentSize();
    } else {
        engine::log("ScalingPopoverLayer::init: no picture %s", kBoxImage);
    }
    _boxSpacing = small ? 0.0f : 2.0f;
    _margin = engine::Size(10.0f, 10.0f);
    const float fontSize = small ? 14.0f : 17.0f;

    const engine::Vec2 centre(_contentSize.width / 2, _contentSize.height / 2);
    _icon = engine::ui::ImageView::create("magnifying-glass.png");
    _background = engine::ui::ImageView::create("ScalingPopoverBackground.png");
    _horizontalLabel = makeLabel("T:20 Hz", fontSize);
    _verticalLabel = makeLabel("A:20 dbM", fontSize);
    if (_icon == nullptr || _background == nullptr || _horizontalLabel == nullptr || _verticalLabel == nullptr) {
        engine::log("ScalingPopoverLayer::init: the icon, background or labels could not be made");
        // Cleared without release because nothing was retained yet, so the destructor releases
        // nothing it does not hold.
        _icon = _background = nullptr;
        _horizontalLabel = _verticalLabel = nullptr;
        return false;
    }
    // Retained on top of addChild so the pointers stay valid for the destructor's release.
    _icon->retain();
    _background->retain();
    _horizontalLabel->retain();
    _verticalLabel->retain();

    _icon->ignoreContentAdaptWithSize(true);
    _icon->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _icon->setPosition(centre);
    addChild(_icon, 10);

    _background->ignoreContentAdaptWithSize(true);
    _background->setScale9Enabled(true);
    _background->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    // Adapting to the image is turned off after scale-9 is enabled so the content size set next,
    // and later by layoutBoxes, is used.
    _background->ignoreContentAdaptWithSize(false);
    _background->setContentSize(_icon->getContentSize() * 1.5f);
    _background->setPosition(centre);
    addChild(_background, -1);

    const engine::Rect iconBox = _icon->getBoundingBox();
    // Labels stand with their bottom centre on the icon's top corners: time on the right, volts on
    // the left.
    _horizontalLabel->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    _horizontalLabel->setPosition(engine::Vec2(iconBox.getMaxX(), iconBox.getMaxY()));
    addChild(_horizontalLabel, 10);
    _verticalLabel->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
    _verticalLabel->setPosition(engine::Vec2(iconBox.getMinX(), iconBox.getMaxY()));
    addChild(_verticalLabel, 10);

    // When the background is sized, labels count as no narrower than six X characters in this
    // font; the measuring label is never added to the layer.
    if (engine::Label* measure = makeLabel("XXXXXX", fontSize)) {
        _minLabelWidth = measure->getContentSize().width;
    }
    setOpacity(0);
    _dirty = 1;
    return true;
}

void ScalingPopoverLayer::setVerticalStepCount(int32_t count)
{
    // Setters store without checks and leave the work to the next visit.
    _verticalStepCount = count;
    _dirty = 1;
}

void ScalingPopoverLayer::setVerticalStep(int32_t step)
{
    _verticalStep = step;
    _dirty = 1;
}

void ScalingPopoverLayer::setVerticalStartStep(int32_t step)
{
    _verticalStartStep = step;
    _dirty = 1;
}

void ScalingPopoverLayer::setHorizontalStepCount(int32_t count)
{
    _horizontalStepCount = count;
    _dirty = 1;
}

void ScalingPopoverLayer::setHorizontalStep(int32_t step)
{
    _horizontalStep = step;
    _dirty = 1;
}

void ScalingPopoverLayer::setHorizontalStartStep(int32_t step)
{
    _horizontalStartStep = step;
    _dirty = 1;
}

void ScalingPopoverLayer::show(bool animated)
{
    // Only the target is set; visit moves the opacity towards it.
    _shown = 1;
    _animated = animated ? 1 : 0;
}

void ScalingPopoverLayer::hide(bool animated)
{
    _shown = 0;
    _animated = animated ? 1 : 0;
}

ScalingPopoverLayer::BoxKind ScalingPopoverLayer::boxKind(int32_t i, int32_t current, int32_t start)
{
    // Boxes from start to current inclusive are marked. With start 0 and current 2, boxes 0, 1, 2
    // are Start, Current, Current and the rest Plain; when start equals current that box is
    // Current.
    if (i == current) {
        return BoxKind::Current;
    }
    if (i == start) {
        return BoxKind::Start;
    }
    if (i > std::min(current, start) && i < std::max(current, start)) {
        return BoxKind::Current;
    }
    return BoxKind::Plain;
}

engine::Rect ScalingPopoverLayer::boxRect(BoxKind kind, const engine::Size& textureSize)
{
    // Each kind is one quarter of the sheet: Plain at offset (0, 0), Start at (w, 0), Current at
    // (0, h).
    const float w = textureSize.width / 2;
    const float h = textureSize.height / 2;
    switch (kind) {
    case BoxKind::Start:
        return engine::Rect(w, 0, w, h);
    case BoxKind::Current:
        return engine::Rect(0, h, w, h);
    case BoxKind::Plain:
        break;
    }
    return engine::Rect(0, 0, w, h);
}

void ScalingPopoverLayer::updateTexts()
{
    // Both labels are emptied first, so any case below that sets nothing leaves its label blank.
    _horizontalLabel->setString("");
    _verticalLabel->setString("");
    const bool connected = _state.connected.load(std::memory_order_relaxed) != 0;
    const float probeA = probeFactor(_state.channelA, connected);
    const float probeB = probeFactor(_state.channelB, connected);
    const engine::Color3B white(255, 255, 255);

    // Holds the state mutex from here on while the tables and settings are read.
    PollingLockGuard lock(_state.stateMutex);
    const bool noVolts = _state.deviceInfo.voltsPerDivisionTable.empty();
    // Display mode 1 shows volts on both labels, in channel A's and channel B's colours, and no
    // time.
    if (_state.common.displayMode == 1) {
        if (noVolts) {
            return;
        }
        const float volts = _state.getVoltsPerDivisionA();
        _horizontalLabel->setString(formatWithPrefix(0, volts * probeA) + "V");
        _horizontalLabel->setColor(colourOf(_state.channelA.color));
        _verticalLabel->setString(formatWithPrefix(0, volts * probeB) + "V");
        _verticalLabel->setColor(colourOf(_state.channelB.color));
        return;
    }
    // Selected channel 0 or 1 is analog A or B, 2 to 5 the digital channels, 6 math; zoom indices
    // above 2 show 5 x.
    const int32_t channel = _state.common.selectedChannel;
    if ((channel == 0 || channel == 1) && !noVolts) {
        const AnalogChannelSettings& settings = channel == 0 ? _state.channelA : _state.channelB;
        _verticalLabel->setString(formatWithPrefix(0, _state.getVoltsPerDivisionA() * probeFactor(settings, connected)) +
                                  "V");
        _verticalLabel->setColor(colourOf(settings.color));
    } else if (channel >= 2 && channel <= 5) {
        static const char* const zooms[] = {"1 x", "2 x", "5 x"};
        _verticalLabel->setString(zooms[std::min<int>(_state.common.timeZoomIndex, 2)]);
        _verticalLabel->setColor(colourOf(_state.digitalChannels[channel - 2].color));
    } else if (channel == 6 && !noVolts) {
        _verticalLabel->setString(formatWithPrefix(0, _state.getVoltsPerDivisionB()) + "V");
        _verticalLabel->setColor(colourOf(_state.mathChannel.color));
    }
    // Every mode but 1 shows time per division here, or T: -- without a time table.
    if (_state.deviceInfo.timePerDivisionTable.empty()) {
        _horizontalLabel->setString("T: --");
    } else {
        _horizontalLabel->setString("T: " + formatWithPrefix(0, _state.getTimePerDivision()) + "s");
    }
    _horizontalLabel->setColor(white);
}

engine::Sprite* ScalingPopoverLayer::getBox(size_t n)
{
    // Boxes are reused by index; a new one starts as Plain and is both retained by the pool and
    // added as a child.
    if (n < _boxes.size()) {
        return _boxes[n];
    }
    engine::Sprite* box = engine::Sprite::create(kBoxImage, boxRect(BoxKind::Plain, _boxTextureSize));
    if (box == nullptr) {
        return nullptr;
    }
    box->retain();
    addChild(box);
    _boxes.push_back(box);
    return box;
}

void ScalingPopoverLayer::layoutBoxes()
{
    updateTexts();
    _horizontalLabel->setOpacity(_horizontalStepCount != 0 ? 255 : 0);
    _verticalLabel->setOpacity(_verticalStepCount != 0 ? 255 : 0);

    const float w = _boxTextureSize.width / 2;
    const float h = _boxTextureSize.height / 2;
    const engine::Rect icon = _icon->getBoundingBox();
    size_t used = 0;

    const int32_t columns = std::max(_horizontalStepCount, 0);
    // Row width for boxes with gaps only between them: with w = 10, spacing 2 and 16 columns, 12 ×
    // 16 − 2 = 190, so the row starts 95 left of the icon's centre.
    const float rowWidth = (w + _boxSpacing) * columns - _boxSpacing;
    engine::Vec2 at(icon.getMidX() - rowWidth / 2, icon.getMinY());
    for (int32_t i = 0; i < columns; ++i) {
        if (engine::Sprite* box = getBox(used++)) {
            box->setTextureRect(boxRect(boxKind(i, _horizontalStep, _horizontalStartStep), _boxTextureSize));
            box->setAnchorPoint(engine::Vec2(0.0f, 1.0f));
            box->setPosition(at);
        }
        at.x += w + _boxSpacing;
    }

    const int32_t rows = std::max(_verticalStepCount, 0);
    const float columnHeight = (h + _boxSpacing) * rows - _boxSpacing;
    // The column hangs from the icon's left edge by its boxes' bottom-right corners, is centred
    // one sixth of the icon height above its middle, and grows upward.
    at = engine::Vec2(icon.getMinX(), icon.getMidY() + icon.size.height / 6 - columnHeight / 2);
    for (int32_t i = 0; i < rows; ++i) {
        if (engine::Sprite* box = getBox(used++)) {
            box->setTextureRect(boxRect(boxKind(i, _verticalStep, _verticalStartStep), _boxTextureSize));
            box->setAnchorPoint(engine::Vec2(1.0f, 0.0f));
            box->setPosition(at);
        }
        at.y += h + _boxSpacing;
    }

    // Boxes beyond those just placed are detached and released, so the pool shrinks when step
    // counts drop.
    while (_boxes.size() > used) {
        engine::Sprite* box = _boxes.back();
        _boxes.pop_back();
        box->removeFromParent();
        box->release();
    }

    const engine::Size hLabel = _horizontalLabel->getContentSize();
    const engine::Size vLabel = _verticalLabel->getContentSize();
    const engine::Size labels(std::max({hLabel.width, vLabel.width, _minLabelWidth}),
                              std::max(hLabel.height, vLabel.height));
    const bool row = columns > 0;
    // The background covers icon plus widest label across and icon plus label plus one box row
    // down, at least the row width and column height, plus the margin on each side.
    engine::Size size(icon.size.width + labels.width, icon.size.height + labels.height + (row ? h : 0.0f));
    size.width = std::max(size.width, rowWidth);
    size.height = std::max(size.height, columnHeight);
    size.width += 2 * _margin.width;
    size.height += 2 * _margin.height;
    _background->setContentSize(size);
    // Moving up by half the label height and down by half a box keeps the labels above and the row
    // below inside the background.
    _background->setPosition(
        engine::Vec2(_contentSize.width / 2, _contentSize.height / 2 + labels.height / 2 - (row ? h / 2 : 0.0f)));
    _dirty = 0;
}

void ScalingPopoverLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    // Several setter calls in one frame cost one layout.
    if (_dirty != 0) {
        layoutBoxes();
    }
    int opacity = getOpacity();
    if (_animated != 0) {
        opacity = _shown != 0 ? std::min(opacity + kOpacityRise, 255) : std::max(opacity - kOpacityFall, 0);
    } else {
        opacity = _shown != 0 ? 255 : 0;
    }
    if (opacity != getOpacity()) {
        setOpacity(static_cast<uint8_t>(opacity));
    }
    Layer::visit(renderer, parentTransform, parentFlags);
}
