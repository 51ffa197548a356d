/*
 * Implements Follow. initWithTarget retains the followed node and stores the screen point where
 * that node should appear: half the window plus the offset. When the world rectangle is not all
 * zero, initWithTarget also turns it into limits on the target's position. Each step places the
 * target at that point minus the followed node's position, clamped into the limits. The followed
 * node therefore stays at that screen point until the view would pass the world's edge.
 */
#include "engine/actions/Follow.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

namespace {

// Below the lower bound gives the lower bound; anything else, not-a-number included, is held to the upper bound.
float clampInto(float value, float bound1, float bound2)
{
    // Taking min and max lets the caller pass the two limits in either order.
    const float low = std::min(bound1, bound2);
    const float high = std::max(bound1, bound2);
    if (value < low) {
        return low;
    }
    return value < high ? value : high;
}

} // namespace

Follow* Follow::create(Node* followedNode, const Rect& rect)
{
    return createWithOffset(followedNode, 0.0f, 0.0f, rect);
}

Follow* Follow::createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect)
{
    auto* follow = new (std::nothrow) Follow();
    return finishCreate(follow, follow != nullptr && follow->initWithTarget(followedNode, rect, xOffset, yOffset));
}

bool Follow::initWithTarget(Node* followedNode, const Rect& rect)
{
    return initWithTarget(followedNode, rect, 0.0f, 0.0f);
}

bool Follow::initWithTarget(Node* followedNode, const Rect& rect, float xOffset, float yOffset)
{
    if (followedNode == nullptr) {
        log("Follow::initWithTarget error: followedNode is nullptr!");
        return false;
    }
    // Retaining before releasing the old node keeps it alive when the same node is passed again.
    followedNode->retain();
    if (_followedNode != nullptr) {
        _followedNode->release();
    }
    _followedNode = followedNode;
    _worldRect = rect;
    _boundarySet = !rect.equals(Rect::ZERO);
    _boundaryFullyCovered = false;

    const Size winSize = Director::getInstance()->getWinSize();
    _fullScreenSize = Vec2(winSize.width, winSize.height);
    // Example: a 480 × 320 window with offset (20, 0) keeps the followed node at (260, 160) on
    // screen.
    _halfScreenSize = _fullScreenSize * 0.5f + Vec2(xOffset, yOffset);
    _offsetX = xOffset;
    _offsetY = yOffset;

    if (_boundarySet) {
        // Example with a 480-wide window and a world from x 0 with width 1000: left is −520 and
        // right is 0, so the target's x stays within [−520, 0].
        _leftBoundary = -((rect.origin.x + rect.size.width) - _fullScreenSize.x);
        _rightBoundary = -rect.origin.x;
        _topBoundary = -rect.origin.y;
        _bottomBoundary = -((rect.origin.y + rect.size.height) - _fullScreenSize.y);
        // With a 300-wide world in that window, left is 180 and right is 0; both become 90, which
        // centres the world.
        if (_rightBoundary < _leftBoundary) {
            // The world is narrower than the screen.
            _rightBoundary = _leftBoundary = (_leftBoundary + _rightBoundary) / 2.0f;
        }
        if (_topBoundary < _bottomBoundary) {
            _topBoundary = _bottomBoundary = (_topBoundary + _bottomBoundary) / 2.0f;
        }
        // With both axes collapsed there is nothing to clamp, and step leaves the target where it
        // is.
        if (_topBoundary == _bottomBoundary && _leftBoundary == _rightBoundary) {
            _boundaryFullyCovered = true;
        }
    }
    return true;
}

Follow::~Follow()
{
    if (_followedNode != nullptr) {
        _followedNode->release();
    }
}

Follow* Follow::clone() const
{
    // The copy follows the same node with the same offsets and world rectangle; reverse returns
    // such a copy as well.
    return createWithOffset(_followedNode, _offsetX, _offsetY, _worldRect);
}

Follow* Follow::reverse() const
{
    return clone();
}

bool Follow::isDone() const
{
    // A successful init always leaves _followedNode non-null.
    return !_followedNode->isRunning();
}

void Follow::stop()
{
    // Clearing the target makes every later step return at once.
    _target = nullptr;
}

void Follow::step(float)
{
    if (_target == nullptr) {
        return;
    }
    const Vec2 followed = _followedNode->getPosition();
    if (!_boundarySet) {
        // Example with a 480 × 320 window and no offset: a followed node at (600, 100) puts the
        // target at (−360, 60).
        _target->setPosition(_halfScreenSize - followed);
        return;
    }
    if (_boundaryFullyCovered) {
        return;
    }
    const Vec2 p = _halfScreenSize - followed;
    _target->setPosition(clampInto(p.x, _leftBoundary, _rightBoundary), clampInto(p.y, _bottomBoundary, _topBoundary));
}

} // namespace engine
