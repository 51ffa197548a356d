// The application's modal dialog: a title, a message that scrolls when it is too long, a cancel button and any
// number of further buttons over the middle of a dimmed screen. A press tells the delegate which button it was,
// once, and the alert fades away and removes itself.
#pragma once

#include "engine/scene/Layer.h"

#include <string>
#include <vector>

namespace engine {
class Event;
class Touch;
} // namespace engine

class AlertViewLayer;

class AlertViewDelegate
{
public:
    // buttonIndex is -1 for the cancel button, then 0, 1, 2, ... for the other buttons in the order of their titles.
    virtual void alertViewLayerDidDismiss(AlertViewLayer* alertView, int buttonIndex) = 0;

protected:
    ~AlertViewDelegate() = default;
};

// Main thread only.
class AlertViewLayer : public engine::LayerColor
{
public:
    // Tags of the dialog's nodes, children of the alert.
    static constexpr int kContentTag = 10;
    static constexpr int kSpotlightTag = 11;
    static constexpr int kBackgroundTag = 12;

    // The sizes of the dialog for one screen layout.
    struct Metrics {
        float dialogWidth;
        float marginLeft;
        float marginTop;
        float marginRight;
        float marginBottom;
        float titleFontSize;
        float messageFontSize;
        float gapBelowTitle;
        float gapBelowMessage;
        float buttonFontSize;
        float buttonGap;
        float buttonHeight;
    };
    static Metrics metricsForLayout(int screenLayoutIndex, float visibleWidth);

    // Null when allocation or initialisation fails.
    static AlertViewLayer* create(const std::string& title, const std::string& message,
                                  const std::string& cancelButtonTitle,
                                  const std::vector<std::string>& otherButtonTitles);
    bool initWithTitle(const std::string& title, const std::string& message, const std::string& cancelButtonTitle,
                       const std::vector<std::string>& otherButtonTitles);

    void setDelegate(AlertViewDelegate* delegate) { _delegate = delegate; }
    AlertViewDelegate* getDelegate() const { return _delegate; }

    // Builds the dialog and adds the alert to the running scene; nothing when it already has a parent or no scene
    // runs.
    void show();
    // Tells the delegate and fades the alert away. Only the first call counts: the buttons go dead with it, so a
    // second press cannot act twice.
    void dismiss(int buttonIndex);
    bool isDismissing() const { return _dismissing; }

    // Claims every touch that reaches the alert, hiding it from everything below.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;

protected:
    AlertViewLayer() = default;
    ~AlertViewLayer() override;

    std::string _title;
    std::string _message;
    std::string _cancelButtonTitle;
    std::vector<std::string> _otherButtonTitles;
    AlertViewDelegate* _delegate = nullptr;
    bool _dismissing = false;
};
