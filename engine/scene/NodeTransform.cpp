// The geometric half of Node: local and world transforms, conversions, the visit, colour and opacity.
#include "engine/scene/Node.h"

#include "engine/base/Director.h"
#include "engine/base/Touch.h"
#include "engine/scene/Camera.h"

#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

} // namespace

// Rebuilt only while _transformDirty is set, as T * R * S * K * translate(-anchor), so a node
// point is skewed, scaled, rotated, then moved. Example with no rotation, scale or skew: position
// (100, 50) and anchor in points (20, 10) give m[12] = 80 and m[13] = 40, so the anchor point (20,
// 10) lands on (100, 50).
const Mat4& Node::getNodeToParentTransform() const
{
    if (_transformDirty) {
        float x = _position.x;
        float y = _position.y;
        const float z = _positionZ;
        // When the anchor is ignored for positioning, adding it here cancels the anchor
        // subtraction below. In the example the translation becomes (100, 50), so the bottom-left
        // corner lands on the position.
        if (_ignoreAnchorPointForPosition) {
            x += _anchorPointInPoints.x;
            y += _anchorPointInPoints.y;
        }
        const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;

        Mat4 translation;
        Mat4::createTranslation(x, y, z, &translation);
        Mat4::createRotation(_rotationQuat, &_transform);

        // The rows for x and y are multiplied on the left by [[cy, -sx], [sy, cx]]. The x axis
        // turns by the Y angle and the y axis by the X angle, both clockwise for positive degrees.
        // Example from an identity rotation with X = 0 and Y = 90: the x axis goes to (0, -1) and
        // the y axis stays at (0, 1).
        if (_rotationZ_X != _rotationZ_Y) {
            // Rotation skew: each axis turns by its own angle about Z.
            const float radiansX = -_rotationZ_X * kDegreesToRadians;
            const float radiansY = -_rotationZ_Y * kDegreesToRadians;
            const float cx = std::cos(radiansX);
            const float sx = std::sin(radiansX);
            const float cy = std::cos(radiansY);
            const float sy = std::sin(radiansY);
            float* m = _transform.m;
            const float m0 = m[0], m1 = m[1], m4 = m[4], m5 = m[5], m8 = m[8], m9 = m[9];
            m[0] = cy * m0 - sx * m1;
            m[4] = cy * m4 - sx * m5;
            m[8] = cy * m8 - sx * m9;
            m[1] = sy * m0 + cx * m1;
            m[5] = sy * m4 + cx * m5;
            m[9] = sy * m8 + cx * m9;
        }
        // The translation is multiplied on the left, so it acts after the rotation.
        _transform = translation * _transform;

        float* m = _transform.m;
        // Multiplying a column's first three entries scales that basis axis. This is the same as
        // multiplying by a scale matrix on the right, so scale acts before rotation and
        // translation. Factors of 1 are skipped.
        if (_scaleX != 1.0f) {
            m[0] *= _scaleX;
            m[1] *= _scaleX;
            m[2] *= _scaleX;
        }
        if (_scaleY != 1.0f) {
            m[4] *= _scaleY;
            m[5] *= _scaleY;
            m[6] *= _scaleY;
        }
        if (_scaleZ != 1.0f) {
            m[8] *= _scaleZ;
            m[9] *= _scaleZ;
            m[10] *= _scaleZ;
        }
        // The shear maps x to x + tan(skewX)·y and y to tan(skewY)·x + y. For skewX = 45 that
        // gives x + y. Because it is multiplied on the right, it acts before scale.
        if (needsSkew) {
            Mat4 skew;
            skew.m[1] = std::tan(_skewY * kDegreesToRadians);
            skew.m[4] = std::tan(_skewX * kDegreesToRadians);
            _transform = _transform * skew;
        }
        // Subtracting the linear part applied to the anchor is the same as multiplying by
        // translate(-anchor) on the right. That moves the anchor, not the corner, onto the
        // position.
        if (_anchorPointInPoints.x != 0.0f || _anchorPointInPoints.y != 0.0f) {
            const float ax = _anchorPointInPoints.x;
            const float ay = _anchorPointInPoints.y;
            m[12] -= m[0] * ax + m[4] * ay;
            m[13] -= m[1] * ax + m[5] * ay;
            m[14] -= m[2] * ax + m[6] * ay;
        }
    }

    // Slot [1] keeps the node's own matrix from the latest rebuild, and slot [0] keeps the extra
    // one. The combined matrix is own × extra. It is recomputed from [1] rather than from
    // _transform, so the extra matrix is never applied twice when only _transformUpdated is
    // raised.
    if (_additionalTransform != nullptr) {
        if (_transformDirty) {
            _additionalTransform[1] = _transform;
        }
        if (_transformUpdated) {
            _transform = _additionalTransform[1] * _additionalTransform[0];
        }
    }
    // Cleared only after the additional step, which tests it to decide whether [1] needs a fresh
    // copy.
    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const
{
    AffineTransform result;
    GLToCGAffine(getNodeToParentTransform().m, &result);
    return result;
}

// Multiplies each parent's matrix on the left while walking up. The walk stops below the given
// ancestor, or at the root when the ancestor is null or is not in the chain. Example: for G under
// P under A with ancestor A, the result is P·G.
Mat4 Node::getNodeToParentTransform(Node* ancestor) const
{
    Mat4 t(getNodeToParentTransform());
    for (Node* p = _parent; p != nullptr && p != ancestor; p = p->getParent()) {
        t = p->getNodeToParentTransform() * t;
    }
    return t;
}

AffineTransform Node::getNodeToParentAffineTransform(Node* ancestor) const
{
    AffineTransform t(getNodeToParentAffineTransform());
    for (Node* p = _parent; p != nullptr && p != ancestor; p = p->getParent()) {
        t = AffineTransformConcat(t, p->getNodeToParentAffineTransform());
    }
    return t;
}

// Replaces the computed matrix. Clearing _transformDirty keeps the getter from rebuilding it until
// a setter raises the flag again. Copying it into [1] lets an additional transform compose with
// it.
void Node::setNodeToParentTransform(const Mat4& transform)
{
    _transform = transform;
    _transformDirty = false;
    _transformUpdated = true;
    _inverseDirty = true;
    if (_additionalTransform != nullptr) {
        _additionalTransform[1] = transform;
    }
}

// The inverse is cached separately and rebuilt only after _inverseDirty is raised by a setter,
// raiseTransformFlags or setAdditionalTransform.
const Mat4& Node::getParentToNodeTransform() const
{
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const
{
    AffineTransform result;
    GLToCGAffine(getParentToNodeTransform().m, &result);
    return result;
}

Mat4 Node::getNodeToWorldTransform() const
{
    return getNodeToParentTransform(nullptr);
}

AffineTransform Node::getNodeToWorldAffineTransform() const
{
    return getNodeToParentAffineTransform(nullptr);
}

// Unlike the parent-to-node inverse, the world inverse is computed on every call.
Mat4 Node::getWorldToNodeTransform() const
{
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const
{
    return AffineTransformInvert(getNodeToWorldAffineTransform());
}

// Null restores the node's own matrix from [1] and frees both slots. The first non-null call
// allocates two matrices and seeds [1] with the current _transform. Raising _transformUpdated
// makes the next getNodeToParentTransform recombine them.
void Node::setAdditionalTransform(const Mat4* additionalTransform)
{
    if (additionalTransform == nullptr) {
        if (_additionalTransform != nullptr) {
            _transform = _additionalTransform[1];
            delete[] _additionalTransform;
            _additionalTransform = nullptr;
        }
    } else {
        if (_additionalTransform == nullptr) {
            _additionalTransform = new Mat4[2];
            _additionalTransform[1] = _transform;
        }
        _additionalTransform[0] = *additionalTransform;
    }
    _inverseDirty = true;
    _transformUpdated = true;
}

void Node::setAdditionalTransform(const Mat4& additionalTransform)
{
    setAdditionalTransform(&additionalTransform);
}

void Node::setAdditionalTransform(const AffineTransform& additionalTransform)
{
    Mat4 matrix;
    CGAffineToGL(additionalTransform, matrix.m);
    setAdditionalTransform(&matrix);
}

// ----- conversions -----

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    // w = 1 lets the translation apply. z is taken as 0, and the result's z and w are dropped.
    Vec4 point(worldPoint.x, worldPoint.y, 0.0f, 1.0f);
    Vec4 result;
    getWorldToNodeTransform().transformVector(point, &result);
    return {result.x, result.y};
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec4 point(nodePoint.x, nodePoint.y, 0.0f, 1.0f);
    Vec4 result;
    getNodeToWorldTransform().transformVector(point, &result);
    return {result.x, result.y};
}

Vec2 Node::convertToNodeSpaceAnchored(const Vec2& worldPoint) const
{
    // Measures from the anchor instead of the bottom-left corner. Example: with an anchor of (50,
    // 25) in points, a world point that maps to node (50, 25) gives (0, 0).
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAnchored(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertToWindowSpace(const Vec2& nodePoint) const
{
    return _director->convertToUI(convertToWorldSpace(nodePoint));
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const
{
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAnchored(Touch* touch) const
{
    return convertToNodeSpaceAnchored(touch->getLocation());
}

// ----- visit and draw -----

bool Node::isVisitableByVisitingCamera() const
{
    // Without a visiting camera every node is drawn. Otherwise the mask must share a bit with the
    // camera's flag: the default mask 1 with a camera flag of 2 is not drawn.
    const Camera* camera = Camera::getVisitingCamera();
    return camera == nullptr || (camera->getCameraFlag() & _cameraMask) != 0;
}

Mat4 Node::transform(const Mat4& parentTransform)
{
    return parentTransform * getNodeToParentTransform();
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    // A normalized position is turned into points when the parent's size changed during this visit
    // or the normalized position was just set. Example: (0.5, 0.5) under a 200 × 100 parent gives
    // (100, 50).
    if (_usingNormalizedPosition && _parent != nullptr &&
        ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) != 0 || _normalizedPositionDirty)) {
        const Size& size = _parent->getContentSize();
        _position.x = _normalizedPosition.x * size.width;
        _position.y = _normalizedPosition.y * size.height;
        raiseTransformFlags();
        _normalizedPositionDirty = false;
    }
    // A node that the visiting camera does not draw keeps its flags raised for the pass that does.
    if (!isVisitableByVisitingCamera()) {
        return parentFlags;
    }
    // The node's own dirtiness is ORed into the flags handed down, so every descendant also
    // rebuilds its model-view.
    uint32_t flags = parentFlags;
    flags |= _transformUpdated ? static_cast<uint32_t>(FLAGS_TRANSFORM_DIRTY) : 0u;
    flags |= _contentSizeDirty ? static_cast<uint32_t>(FLAGS_CONTENT_SIZE_DIRTY) : 0u;
    if ((flags & FLAGS_DIRTY_MASK) != 0) {
        _modelViewTransform = transform(parentTransform);
    }
    // Cleared here, so later visits reuse the stored model-view until a setter raises the flags
    // again.
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::draw()
{
    // Draws with the model-view stored by the last visit and reports the transform as dirty.
    draw(_director->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::visit()
{
    visit(_director->getRenderer(), _director->getMatrix(Director::MatrixStackType::MODELVIEW),
          FLAGS_TRANSFORM_DIRTY);
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An invisible node skips its whole subtree and the flag processing, so its dirty flags stay
    // raised until it is shown.
    if (!_visible) {
        return;
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // While the children and draw run, the director's stack holds this node's matrix. The push
    // must be matched by the pop below.
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    const bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty()) {
        visitChildrenAroundDraw(renderer, flags, visibleByCamera);
    } else if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }

    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Node::visitChildrenAroundDraw(Renderer* renderer, uint32_t flags, bool drawSelf)
{
    // Sorting comes first because the split relies on children being ordered by local z. The index
    // carries over, so each child is visited once. Example: for local z -1, 0 and 2, the first
    // child is visited, then the node draws, then the other two.
    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (drawSelf) {
        draw(renderer, _modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
}

void Node::updateTransform()
{
    for (size_t i = 0; i < _children.size(); ++i) {
        _children.at(i)->updateTransform();
    }
}

// ----- opacity and colour -----

void Node::setOpacity(uint8_t opacity)
{
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // Displayed = real × parent / 255, truncated. Example: real 200 under parent 128 gives 100.39,
    // which becomes 100. Children are updated only while cascading is on.
    _displayedOpacity = static_cast<uint8_t>(static_cast<double>(_realOpacity) * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (size_t i = 0; i < _children.size(); ++i) {
            _children.at(i)->updateDisplayedOpacity(_displayedOpacity);
        }
    }
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    // A repeated value returns early without touching any displayed values.
    if (_cascadeOpacityEnabled == enabled) {
        return;
    }
    _cascadeOpacityEnabled = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::updateCascadeOpacity()
{
    // A parent that does not cascade contributes 255, so the displayed opacity equals the real
    // one.
    uint8_t parentOpacity = 255;
    if (_parent != nullptr && _parent->isCascadeOpacityEnabled()) {
        parentOpacity = _parent->getDisplayedOpacity();
    }
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    // Children receive 255, so each falls back to its own real opacity, scaled only by its own
    // cascading below.
    for (size_t i = 0; i < _children.size(); ++i) {
        _children.at(i)->updateDisplayedOpacity(255);
    }
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled the same way as opacity. Example: real (255, 128, 0) under parent
    // (128, 255, 255) gives (128, 128, 0).
    _displayedColor.r = static_cast<uint8_t>(static_cast<double>(_realColor.r) * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(static_cast<double>(_realColor.g) * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(static_cast<double>(_realColor.b) * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled) {
        for (size_t i = 0; i < _children.size(); ++i) {
            _children.at(i)->updateDisplayedColor(_displayedColor);
        }
    }
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled) {
        return;
    }
    _cascadeColorEnabled = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

void Node::updateCascadeColor()
{
    Color3B parentColor{255, 255, 255};
    if (_parent != nullptr && _parent->isCascadeColorEnabled()) {
        parentColor = _parent->getDisplayedColor();
    }
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    for (size_t i = 0; i < _children.size(); ++i) {
        _children.at(i)->updateDisplayedColor(Color3B{255, 255, 255});
    }
}

// ----- hit test -----

bool isScreenPointInRect(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                         Vec3* hitPoint)
{
    // The negated comparisons also reject a NaN size, along with a missing camera and a zero or
    // negative size.
    if (camera == nullptr || !(rect.size.width > 0.0f) || !(rect.size.height > 0.0f)) {
        return false;
    }
    // Depths -1 and 1 give the near and far ends of the ray. Both ends are moved into node space,
    // so the test is done on the node's own plane.
    Vec3 nearPoint = camera->unprojectGL(Vec3(point.x, point.y, -1.0f));
    Vec3 farPoint = camera->unprojectGL(Vec3(point.x, point.y, 1.0f));
    worldToNode.transformPoint(&nearPoint);
    worldToNode.transformPoint(&farPoint);

    const Vec3 direction = farPoint - nearPoint;
    const Vec3 a(rect.origin.x, rect.origin.y, 0.0f);
    const Vec3 b(rect.size.width, 0.0f, 0.0f);
    const Vec3 c(0.0f, rect.size.height, 0.0f);
    Vec3 normal;
    Vec3::cross(b, c, &normal);

    // The normal b × c is (0, 0, width · height), so d is zero only when the ray runs parallel to
    // the plane z = 0.
    const float d = normal.dot(direction);
    if (d == 0.0f) {
        return false;
    }
    // Solves normal · (near + t · direction) = normal · a. Example: near z = 10 and far z = -10
    // give t = 0.5, so the hit point lies midway, on the plane.
    const float t = (normal.dot(a) - normal.dot(nearPoint)) / d;
    const Vec3 hit = nearPoint + direction * t;
    // hitPoint is written whenever the ray meets the plane, even when the point then falls outside
    // the rectangle.
    if (hitPoint != nullptr) {
        *hitPoint = hit;
    }
    return rect.containsPoint(Vec2(hit.x, hit.y));
}

} // namespace engine
