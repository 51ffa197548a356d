// Keeps a node's size and position relative to its parent (fractions of the parent's size, an edge with a margin,
// or a stretch between two margins) and applies them again down a subtree on refresh.
#pragma once

#include "engine/scene/Component.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

namespace engine {
class Node;
}

namespace engine::ui {

// Main thread only.
class LayoutComponent : public Component
{
public:
    // The name a node carries its layout component under.
    static constexpr const char* COMPONENT_NAME = "__ui_layout";

    enum class HorizontalEdge : int {
        None = 0,
        Left = 1,
        Right = 2,
        Center = 3,
    };
    enum class VerticalEdge : int {
        None = 0,
        Bottom = 1,
        Top = 2,
        Center = 3,
    };

    static LayoutComponent* create();
    // The node's layout component, made and attached when it has none; null only when making one fails.
    static LayoutComponent* bindLayoutComponent(Node* node);

    bool init() override;

    Node* getOwnerParent();

    // Position.
    Vec2 getPosition() const;
    void setPosition(const Vec2& position);
    Vec2 getAnchorPosition() const;
    // Keeps the owner's box where it is.
    void setAnchorPosition(const Vec2& anchor);

    // Position as fractions of the parent's size.
    bool isPositionPercentXEnabled() const { return _usingPositionPercentX; }
    void setPositionPercentXEnabled(bool enabled);
    float getPositionPercentX() const { return _positionPercentX; }
    void setPositionPercentX(float percent);
    bool isPositionPercentYEnabled() const { return _usingPositionPercentY; }
    void setPositionPercentYEnabled(bool enabled);
    float getPositionPercentY() const { return _positionPercentY; }
    void setPositionPercentY(float percent);

    // Edges and margins; the margins are plain stores until the next refresh.
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setHorizontalEdge(HorizontalEdge edge);
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }
    void setVerticalEdge(VerticalEdge edge);
    float getLeftMargin() const { return _leftMargin; }
    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }

    // Size.
    Size getSize() const;
    void setSize(const Size& size);
    float getSizeWidth() const;
    void setSizeWidth(float width);
    float getSizeHeight() const;
    void setSizeHeight(float height);

    // Size as fractions of the parent's size.
    bool getUsingPercentContentSize() const { return _usingPercentWidth && _usingPercentHeight; }
    void setUsingPercentContentSize(bool enabled);
    Vec2 getPercentContentSize() const { return Vec2(_percentWidth, _percentHeight); }
    void setPercentContentSize(const Vec2& percent);
    bool isPercentWidthEnabled() const { return _usingPercentWidth; }
    void setPercentWidthEnabled(bool enabled);
    float getPercentWidth() const { return _percentWidth; }
    void setPercentWidth(float percent);
    bool isPercentHeightEnabled() const { return _usingPercentHeight; }
    void setPercentHeightEnabled(bool enabled);
    float getPercentHeight() const { return _percentHeight; }
    void setPercentHeight(float percent);

    // Stretch between the two margins of an axis.
    bool isStretchWidthEnabled() const { return _usingStretchWidth; }
    void setStretchWidthEnabled(bool enabled);
    bool isStretchHeightEnabled() const { return _usingStretchHeight; }
    void setStretchHeightEnabled(bool enabled);

    void setPercentOnlyEnabled(bool enabled) { _isPercentOnly = enabled; }
    void setActiveEnabled(bool enabled) { _actived = enabled; }

    // Applies the recorded relations to the owner, then to every descendant that carries a layout component.
    void refreshLayout();

protected:
    LayoutComponent();
    ~LayoutComponent() override = default;

    void refreshHorizontalMargin();
    void refreshVerticalMargin();

    HorizontalEdge _horizontalEdge = HorizontalEdge::None;
    VerticalEdge _verticalEdge = VerticalEdge::None;
    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;
    bool _usingStretchWidth = false;
    bool _usingStretchHeight = false;
    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;
    bool _actived = true;
    bool _isPercentOnly = false;
};

} // namespace engine::ui
