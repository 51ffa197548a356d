// The thin indicator a scroll view shows along its right or bottom edge: its length tells how much of the content
// is visible, its place where the view is; it shrinks while the content is pulled beyond an edge and fades out
// shortly after scrolling stops. Takes no touches.
#pragma once

#include "engine/scene/ProtectedNode.h"
#include "engine/util/Vec2.h"

#include <cstdint>

namespace engine {
class Sprite;
}

namespace engine::ui {

class ScrollView;

// Main thread only.
class ScrollViewBar : public ProtectedNode
{
public:
    // direction is ScrollView::Direction VERTICAL or HORIZONTAL.
    static ScrollViewBar* create(ScrollView* parent, int direction);

    // After every container move, size change and container resize of the owner.
    virtual void onScrolled(const Vec2& outOfBoundary);
    void onTouchBegan();
    void onTouchEnded();

    // Vertical: x is the margin from the view's edge, y the margin at each end; horizontal the other way round.
    void setPositionFromCorner(const Vec2& positionFromCorner);
    Vec2 getPositionFromCorner() const;
    void setWidth(float width);
    float getWidth() const;
    void setAutoHideEnabled(bool autoHideEnabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float autoHideTime) { _autoHideTime = autoHideTime; }
    float getAutoHideTime() const { return _autoHideTime; }

    // The opacity the bar shows at while scrolling; setting it takes effect at the next scroll step.
    uint8_t getOpacity() const override { return _opacity; }
    void setOpacity(uint8_t opacity) override { _opacity = opacity; }

    void onEnter() override;
    void update(float deltaTime) override;
    bool init() override;

protected:
    ScrollViewBar(ScrollView* parent, int direction);

    void updateLength(float length);
    void processAutoHide(float deltaTime);
    float calculateLength(float innerContainerMeasure, float scrollViewMeasure, float outOfBoundaryValue) const;
    // The distance of the bar's near end from the view's near edge.
    float calculatePosition(float innerContainerMeasure, float scrollViewMeasure, float innerContainerPosition,
                            float outOfBoundaryValue, float length) const;

    ScrollView* _parent;
    int _direction;
    Sprite* _upperHalfCircle = nullptr;
    Sprite* _lowerHalfCircle = nullptr;
    Sprite* _body = nullptr;
    uint8_t _opacity = 102;
    float _marginFromBoundary = 20.0f;
    float _marginForLength = 20.0f;
    bool _touching = false;
    bool _autoHideEnabled = true;
    float _autoHideTime = 0.2f;
    float _autoHideRemainingTime = 0.0f;
};

} // namespace engine::ui
