/*
 * Builds and runs a modal alert. Initialisation stores the texts and installs a touch listener
 * that claims every touch. show lays out the title, message and buttons from the per-layout
 * Metrics in a content layer over a spotlight and background image, then fades everything in.
 * dismiss disables the buttons, tells the delegate once, and fades the alert out before it removes
 * itself. Button tags carry the index passed to the delegate, and the dialog parts are found again
 * by the tag constants.
 */
#include "app/shell/AlertViewLayer.h"

#include "app/acquisition/ScopeState.h"
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/scene/Scene.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <new>

using engine::Size;
using engine::Vec2;

namespace {

const char* const kTitleFont = "fonts/roboto/Roboto-Bold.ttf";
const char* const kTextFont = "fonts/roboto/Roboto-Regular.ttf";
constexpr float kFadeInAlertTime = 0.125f;
constexpr float kFadeTime = 0.35f;
constexpr uint8_t kDimOpacity = 127;

// Labels wrap at the given width and grow in height to fit the text, so their measured height
// drives the dialog layout; cascading opacity lets them fade with their parent.
engine::Label* makeLabel(const std::string& text, const char* font, float fontSize, float width)
{
    engine::Label* label =
        engine::Label::createWithTTF(text, font, fontSize, Size(width, 0.0f), engine::TextHAlignment::CENTER);
    if (label != nullptr) {
        label->setOverflow(engine::Label::Overflow::RESIZE_HEIGHT);
        label->setCascadeOpacityEnabled(true);
    }
    return label;
}

} // namespace

// The dialog width follows the visible width except in layout 3, which is a fixed 384 points. An
// unknown layout keeps half the visible width with every margin, gap, font size and button height
// 0. Example: layout 0 at a visible width of 1000 gives a dialog 500 wide and a content width of
// 500 − 15 − 15 = 470.
AlertViewLayer::Metrics AlertViewLayer::metricsForLayout(int screenLayoutIndex, float visibleWidth)
{
    switch (screenLayoutIndex) {
    case 0:
        return {0.5f * visibleWidth, 15, 10, 15, 10, 16, 16, 5, 10, 14, 8, 30};
    case 1:
        return {0.4f * visibleWidth, 15, 10, 15, 10, 14, 14, 10, 10, 11, 5, 32};
    case 2:
        return {0.3f * visibleWidth, 15, 10, 15, 15, 18, 16, 8, 8, 16, 4, 32};
    case 3:
        return {384.0f, 15, 10, 15, 15, 18, 16, 8, 8, 16, 4, 32};
    default:
        return {0.5f * visibleWidth, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
}

AlertViewLayer* AlertViewLayer::create(const std::string& title, const std::string& message,
                                       const std::string& cancelButtonTitle,
                                       const std::vector<std::string>& otherButtonTitles)
{
    // A nothrow new yields null when allocation fails. When initialisation fails, the object is
    // deleted directly because it was never autoreleased.
    auto* alert = new (std::nothrow) AlertViewLayer();
    if (alert != nullptr && alert->initWithTitle(title, message, cancelButtonTitle, otherButtonTitles)) {
        alert->autorelease();
        return alert;
    }
    delete alert;
    return nullptr;
}

AlertViewLayer::~AlertViewLayer() = default;

bool AlertViewLayer::initWithTitle(const std::string& title, const std::string& message,
                                   const std::string& cancelButtonTitle,
                                   const std::vector<std::string>& otherButtonTitles)
{
    // A half-transparent black colour layer covers the screen behind the dialog.
    if (!initWithColor(engine::Color4B(0, 0, 0, kDimOpacity))) {
        return false;
    }
    _title = title;
    _message = message;
    _cancelButtonTitle = cancelButtonTitle;
    _otherButtonTitles = otherButtonTitles;

    auto* listener = engine::EventListenerTouchOneByOne::create();
    // With swallowing on and a began handler that always returns true, every touch this listener
    // receives stops here.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) { return onTouchBegan(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

bool AlertViewLayer::onTouchBegan(engine::Touch* /*touch*/, engine::Event* /*event*/)
{
    return true;
}

void AlertViewLayer::show()
{
    engine::Director* director = engine::Director::getInstance();
    engine::Scene* scene = director->getRunningScene();
    // A shown alert already has a parent, so a second call to show returns here instead of
    // building the dialog twice.
    if (getParent() != nullptr || scene == nullptr) {
        return;
    }
    const Vec2 origin = director->getVisibleOrigin();
    const Size visible = director->getVisibleSize();
    // The metrics depend on the screen layout in effect when the alert is shown, not when it was
    // created.
    const Metrics m = metricsForLayout(ScopeState::getInstance()->screenLayout.load(), visible.width);
    const float w = m.dialogWidth - m.marginLeft - m.marginRight;
    const Vec2 centre(origin.x + visible.width / 2.0f, origin.y + visible.height / 2.0f);

    // An empty text makes no label, and the height sums and gaps below then skip that part.
    engine::Label* titleLabel = _title.empty() ? nullptr : makeLabel(_title, kTitleFont, m.titleFontSize, w);
    engine::Label* messageLabel =
        _message.empty() ? nullptr : makeLabel(_message, kTextFont, m.messageFontSize, w);

    std::vector<engine::ui::Button*> buttons;
    auto makeButton = [&](const std::string& text, const char* normal, const char* selected, int tag) {
        engine::ui::Button* button = engine::ui::Button::create(normal, selected);
        if (button == nullptr) {
            return;
        }
        button->setScale9Enabled(true);
        button->setTitleText(text);
        button->setTitleFontName(kTextFont);
        button->setTitleFontSize(m.buttonFontSize);
        button->setTitleColor(engine::Color3B::WHITE);
        button->setCascadeOpacityEnabled(true);
        button->setTag(tag);
        // Only a completed tap (ENDED) dismisses. The pressed button's tag becomes the delegate's
        // index, -1 for cancel.
        button->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
            if (type != engine::ui::Widget::TouchEventType::ENDED) {
                return;
            }
            if (auto* pressed = dynamic_cast<engine::ui::Button*>(sender)) {
                dismiss(pressed->getTag());
            }
        });
        buttons.push_back(button);
    };
    // The cancel button, when present, is always first in buttons, and the placement loop relies
    // on that.
    const bool hasCancel = !_cancelButtonTitle.empty();
    if (hasCancel) {
        makeButton(_cancelButtonTitle, "ButtonUnselected.png", "ButtonSelected.png", -1);
    }
    for (size_t i = 0; i < _otherButtonTitles.size(); ++i) {
        makeButton(_otherButtonTitles[i], "AlertButtonUnselected.png", "AlertButtonSelected.png", static_cast<int>(i));
    }

    // Content height: two buttons share a row, every further one takes its own.
    const float t = titleLabel != nullptr ? titleLabel->getContentSize().height : 0.0f;
    const float messageHeight = messageLabel != nullptr ? messageLabel->getContentSize().height : 0.0f;
    const size_t n = buttons.size();
    // Example: 1 or 2 buttons need 1 row, 3 buttons need 2 rows, and 4 buttons need 3 rows.
    const size_t rows = n == 0 ? 0 : (n <= 2 ? 1 : n - 1);
    float contentHeight = t + messageHeight;
    if (rows >= 1) {
        contentHeight += static_cast<float>(rows) * m.buttonHeight + static_cast<float>(rows - 1) * m.buttonGap;
    }
    // A gap is added only between parts that are present: below the title when something follows
    // it, and below the message when buttons follow.
    if (titleLabel != nullptr && (messageLabel != nullptr || n > 0)) {
        contentHeight += m.gapBelowTitle;
    }
    if (messageLabel != nullptr && n > 0) {
        contentHeight += m.gapBelowMessage;
    }

    // A message too long for the screen gives up the excess and scrolls; title and buttons keep their size.
    float messageAreaHeight = messageHeight;
    if (messageLabel != nullptr) {
        const float maxHeight = visible.height - m.marginTop - m.marginBottom;
        if (contentHeight > maxHeight) {
            const float excess = contentHeight - maxHeight;
            // Example: a title of 20, a message of 100 and one row of two buttons at layout 0
            // (height 30) give 20 + 100 + 30 + 5 + 10 = 165. A visible height of 160 sets the
            // limit at 160 − 10 − 10 = 140, so the excess of 25 shrinks the message area to 75. An
            // excess at least the message height shrinks the area to 0.
            messageAreaHeight = excess >= messageHeight ? 0.0f : messageHeight - excess;
            contentHeight = maxHeight;
        }
    }
    const Size dialogSize(m.dialogWidth, m.marginTop + contentHeight + m.marginBottom);

    auto* spotlight = engine::ui::ImageView::create("AlertViewSpotlight.png");
    if (spotlight != nullptr) {
        // The spotlight is a square 1.25 times the dialog's diagonal, so, centred on the dialog,
        // it reaches past the dialog's corners.
        const float side = 1.25f * std::sqrt(dialogSize.width * dialogSize.width + dialogSize.height * dialogSize.height);
        spotlight->ignoreContentAdaptWithSize(false);
        spotlight->setContentSize(Size(side, side));
        spotlight->setAnchorPoint(Vec2(0.5f, 0.5f));
        spotlight->setIgnoreAnchorPointForPosition(false);
        spotlight->setPosition(centre);
        spotlight->setOpacity(0);
        spotlight->setCascadeOpacityEnabled(true);
        addChild(spotlight, 0, kSpotlightTag);
    }

    auto* background = engine::ui::ImageView::create("AlertViewBackground.png");
    if (background != nullptr) {
        background->setScale9Enabled(true);
        background->setAnchorPoint(Vec2(0.5f, 0.5f));
        background->setIgnoreAnchorPointForPosition(false);
        background->setContentSize(dialogSize);
        background->setPosition(centre);
        background->setOpacity(0);
        background->setCascadeOpacityEnabled(true);
        addChild(background, 0, kBackgroundTag);
    }

    // The content layer is w wide and contentHeight tall, centred on the screen; its children are
    // placed in its own coordinates.
    auto* content = engine::Layer::create();
    content->setContentSize(Size(w, contentHeight));
    content->setAnchorPoint(Vec2(0.5f, 0.5f));
    content->setIgnoreAnchorPointForPosition(false);
    content->setPosition(centre);
    content->setCascadeOpacityEnabled(true);
    addChild(content, 0, kContentTag);

    // y marks the top edge of the next part and is lowered after each part by that part's height
    // plus the gap below it.
    float y = contentHeight;
    if (titleLabel != nullptr) {
        titleLabel->setAnchorPoint(Vec2(0.5f, 1.0f));
        titleLabel->setPosition(Vec2(w / 2.0f, y));
        content->addChild(titleLabel);
        y -= m.gapBelowTitle + t;
    }
    if (messageLabel != nullptr) {
        auto* scroll = engine::ui::ScrollView::create();
        scroll->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
        scroll->setContentSize(Size(w, messageAreaHeight));
        scroll->setAnchorPoint(Vec2::ZERO);
        scroll->setPosition(Vec2(0.0f, y - messageAreaHeight));
        scroll->setClippingType(engine::ui::Layout::ClippingType::SCISSOR);
        scroll->setCascadeOpacityEnabled(true);
        scroll->setScrollBarColor(engine::Color3B::WHITE);
        // The inner container holds the message's full height, so the scroll view can move it
        // through a shorter visible area.
        scroll->setInnerContainerSize(Size(w, messageHeight));
        // When the whole message fits, bouncing and the scroll bar are off; otherwise a thin grey
        // bar shows and the view bounces.
        if (messageAreaHeight >= messageHeight) {
            scroll->setBounceEnabled(false);
            scroll->setScrollBarEnabled(false);
        } else {
            scroll->setScrollBarEnabled(true);
            scroll->setScrollBarWidth(2.0f);
            scroll->setScrollBarPositionFromCornerForVertical(Vec2(2.0f, 8.0f));
            scroll->setScrollBarColor(engine::Color3B(192, 192, 192));
            scroll->setBounceEnabled(true);
        }
        messageLabel->setAnchorPoint(Vec2::ZERO);
        messageLabel->setPosition(Vec2::ZERO);
        scroll->addChild(messageLabel);
        content->addChild(scroll);
        y -= m.gapBelowMessage + messageAreaHeight;
    }

    // Two half-width buttons share a row with one buttonGap between them: the left starts at 0 and
    // the right at (w + gap) / 2.
    const float pitch = m.buttonHeight + m.buttonGap;
    const Size halfSize((w - m.buttonGap) / 2.0f, m.buttonHeight);
    const Size fullSize(w, m.buttonHeight);
    for (size_t k = 0; k < n; ++k) {
        engine::ui::Button* button = buttons[k];
        button->ignoreContentAdaptWithSize(false);
        const bool isCancel = hasCancel && k == 0;
        if (n == 1) {
            // A lone button takes the whole row.
            button->setContentSize(fullSize);
            // A lone cancel button is anchored at its left edge at x 0 and any other lone button
            // at its centre, so both fill the same full-width row. The cursor stays put after a
            // lone cancel button because nothing follows it.
            button->setAnchorPoint(isCancel ? Vec2(0.0f, 1.0f) : Vec2(0.5f, 1.0f));
            button->setPosition(isCancel ? Vec2(0.0f, y) : Vec2(w / 2.0f, y));
            if (!isCancel) {
                y -= pitch;
            }
        } else if (isCancel) {
            // The cancel button takes the left half without moving the cursor; the next button sits beside it.
            button->setContentSize(halfSize);
            button->setAnchorPoint(Vec2(0.0f, 1.0f));
            button->setPosition(Vec2(0.0f, y));
        } else if (k == 0) {
            button->setContentSize(halfSize);
            button->setAnchorPoint(Vec2(0.0f, 1.0f));
            button->setPosition(Vec2(0.0f, y));
        } else if (k == 1) {
            button->setContentSize(halfSize);
            button->setAnchorPoint(Vec2(0.0f, 1.0f));
            button->setPosition(Vec2((w + m.buttonGap) / 2.0f, y));
            y -= pitch;
        } else {
            // From the third button on, each button takes a full row of its own, which matches the
            // row count used for the content height.
            button->setContentSize(fullSize);
            button->setAnchorPoint(Vec2(0.5f, 1.0f));
            button->setPosition(Vec2(w / 2.0f, y));
            y -= pitch;
        }
        content->addChild(button);
    }

    // The alert joins the running scene at z-order 100, fully transparent. The dim layer reaches
    // kDimOpacity faster than the dialog parts reach full opacity.
    setLocalZOrder(100);
    setOpacity(0);
    content->setOpacity(0);
    scene->addChild(this, 100);
    runAction(engine::FadeTo::create(kFadeInAlertTime, kDimOpacity));
    content->runAction(engine::FadeTo::create(kFadeTime, 255));
    if (spotlight != nullptr) {
        spotlight->runAction(engine::FadeTo::create(kFadeTime, 255));
    }
    if (background != nullptr) {
        background->runAction(engine::FadeTo::create(kFadeTime, 255));
    }
}

void AlertViewLayer::dismiss(int buttonIndex)
{
    // Later calls return here, so the delegate hears of only one button per alert.
    if (_dismissing) {
        return;
    }
    _dismissing = true;
    // The fade takes a while; buttons that still answered would tell the delegate again.
    if (auto* content = getChildByTag(kContentTag)) {
        for (engine::Node* child : content->getChildren()) {
            if (auto* button = dynamic_cast<engine::ui::Button*>(child)) {
                button->setTouchEnabled(false);
            }
        }
    }
    // The delegate may remove the alert or show another one at once.
    retain();
    if (_delegate != nullptr) {
        _delegate->alertViewLayerDidDismiss(this, buttonIndex);
    }
    // Each dialog part fades out on its own; a part that was never made has no node with its tag
    // and is skipped.
    for (int tag : {kContentTag, kSpotlightTag, kBackgroundTag}) {
        if (engine::Node* node = getChildByTag(tag)) {
            node->runAction(engine::FadeOut::create(kFadeTime));
        }
    }
    // The dim layer fades out over the same time and then removes itself from the scene with
    // cleanup.
    runAction(engine::Sequence::createWithTwoActions(engine::FadeOut::create(kFadeTime),
                                                     engine::RemoveSelf::create(true)));
    // Balances the retain above, and nothing uses the alert after this call.
    release();
}
