// Moves its target so that a followed node stays at one point of the screen, optionally kept inside a world
// rectangle so that the view never shows what lies beyond it.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Rect.h"
#include "engine/util/Vec2.h"

namespace engine {

class Follow : public Action
{
public:
    // An all-zero rectangle sets no limit. Null, with a log line, without a node to follow.
    static Follow* create(Node* followedNode, const Rect& rect = Rect::ZERO);
    static Follow* createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect = Rect::ZERO);
    bool initWithTarget(Node* followedNode, const Rect& rect = Rect::ZERO);
    bool initWithTarget(Node* followedNode, const Rect& rect, float xOffset, float yOffset);

    ~Follow() override;

    bool isBoundarySet() const { return _boundarySet; }
    void setBoundarySet(bool value) { _boundarySet = value; }

    Follow* clone() const override;
    Follow* reverse() const override;
    // Ends when the followed node leaves the running scene.
    bool isDone() const override;
    void stop() override;
    void step(float dt) override;

protected:
    Follow() = default;

    Node* _followedNode = nullptr;
    bool _boundarySet = false;
    bool _boundaryFullyCovered = false;
    Vec2 _halfScreenSize;
    Vec2 _fullScreenSize;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _offsetX = 0.0f;
    float _offsetY = 0.0f;
    Rect _worldRect;
};

} // namespace engine
