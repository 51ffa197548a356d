/*
 * Gives a node a second list of children, the protected ones, kept apart from the ordinary list
 * but handled alongside it. They have their own add and remove calls, are sorted lazily by z order
 * and arrival, are visited interleaved with the ordinary children around the node's own draw, and
 * get each enter, exit and cleanup event after the base node. Colour, opacity, global z order and
 * camera mask are handed down to them too. NodeGrid instead retains a grid and a target node and
 * wraps its visit in the grid's begin and end draw hooks.
 */
#include "engine/scene/ProtectedNode.h"

#include "engine/actions/GridBase.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {

// The capacity reserved on the first protected child, so the first few adds do not grow the list
// one at a time.
constexpr size_t kProtectedReserve = 4;

} // namespace

// ----- ProtectedNode -----

ProtectedNode::~ProtectedNode()
{
    removeAllProtectedChildrenWithCleanup(true);
}

ProtectedNode* ProtectedNode::create()
{
    // If either allocation or init fails, the result is null; the half-built node is deleted, and
    // deleting a null pointer does nothing.
    auto* node = new (std::nothrow) ProtectedNode();
    if (node != nullptr && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

void ProtectedNode::addProtectedChild(Node* child)
{
    // Checked here because the child's z order and tag are read before the three-argument overload
    // gets to check it.
    if (child == nullptr) {
        log("ProtectedNode::addProtectedChild: the child is null; not added");
        return;
    }
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder)
{
    if (child == nullptr) {
        log("ProtectedNode::addProtectedChild: the child is null; not added");
        return;
    }
    addProtectedChild(child, localZOrder, child->getTag());
}

// Makes no checks of its own, so addProtectedChild validates first; marking the list dirty makes
// the next visit sort it.
void ProtectedNode::insertProtectedChild(Node* child, int localZOrder)
{
    _reorderProtectedChildDirty = true;
    _protectedChildren.pushBack(child);
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag)
{
    // A child can have only one parent, and adding an ancestor would turn the tree into a cycle;
    // both are refused with a log.
    if (child == nullptr || child->getParent() != nullptr) {
        log("ProtectedNode::addProtectedChild: the child is null or has a parent already; not added");
        return;
    }
    if (isAncestorOrSelf(child)) {
        log("ProtectedNode::addProtectedChild: the child is this node or holds it; not added");
        return;
    }
    if (_protectedChildren.empty()) {
        _protectedChildren.reserve(kProtectedReserve);
    }
    insertProtectedChild(child, localZOrder);
    child->setTag(tag);
    child->setGlobalZOrder(_globalZOrder);
    child->setParent(this);
    child->updateOrderOfArrival();
    // Enter events go out only if this node is already running, and the transition-finished event
    // only if its own transition has finished, so a child joining a live scene catches up on what
    // it missed.
    if (_running) {
        child->onEnter();
        if (_isTransitionFinished) {
            child->onEnterTransitionDidFinish();
        }
    }
    // Brings the new child's displayed colour and opacity in line with this node when cascading is
    // on.
    if (_cascadeColorEnabled) {
        updateCascadeColor();
    }
    if (_cascadeOpacityEnabled) {
        updateCascadeOpacity();
    }
}

Node* ProtectedNode::getProtectedChildByTag(int tag)
{
    // Returns the first match in list order, which after a sort is z order then arrival; later
    // children with the same tag are never reached.
    for (Node* child : _protectedChildren) {
        if (child != nullptr && child->getTag() == tag) {
            return child;
        }
    }
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    // A child missing from the protected list, including one in the ordinary list, is left alone.
    if (_protectedChildren.empty()) {
        return;
    }
    const auto found = std::find(_protectedChildren.begin(), _protectedChildren.end(), child);
    if (found == _protectedChildren.end()) {
        return;
    }
    // As for an ordinary child: the exit handlers may change the protected children, and the child is found again.
    detachFrom(_protectedChildren, child, static_cast<size_t>(found - _protectedChildren.begin()), cleanup);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup)
{
    if (Node* child = getProtectedChildByTag(tag)) {
        removeProtectedChild(child, cleanup);
    }
}

void ProtectedNode::removeAllProtectedChildren()
{
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup)
{
    // Over the protected children there were, as removeAllChildrenWithCleanup walks the ordinary ones.
    removeAllFrom(_protectedChildren, cleanup);
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder)
{
    _reorderProtectedChildDirty = true;
    // A fresh arrival number puts the child after any others of the same z order once the list is
    // next sorted.
    child->updateOrderOfArrival();
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren()
{
    if (!_reorderProtectedChildDirty) {
        return;
    }
    // Sorts only when dirty; the key compares z order first, then arrival.
    _protectedChildren.sort([](const Node* a, const Node* b) {
        return a->getLocalZOrderAndArrival() < b->getLocalZOrderAndArrival();
    });
    _reorderProtectedChildDirty = false;
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    // Both lists must be sorted, because the loops below stop at the first child with a z order of
    // zero or more. With ordinary z orders -1 and 2 and protected ones -3 and 0, the visit order
    // is -1, -3, this node's draw, 0, then 2.
    sortAllChildren();
    sortAllProtectedChildren();

    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    size_t j = 0;
    for (; j < _protectedChildren.size(); ++j) {
        Node* child = _protectedChildren.at(j);
        if (child->getLocalZOrder() >= 0) {
            break;
        }
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera()) {
        draw(renderer, _modelViewTransform, flags);
    }
    for (; j < _protectedChildren.size(); ++j) {
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }

    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void ProtectedNode::cleanup()
{
    // In each of these event methods the base node's handler runs before the protected children
    // get the event.
    Node::cleanup();
    walkList(_protectedChildren, &Node::cleanup, false);
}

void ProtectedNode::onEnter()
{
    Node::onEnter();
    walkList(_protectedChildren, &Node::onEnter, false);
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    walkList(_protectedChildren, &Node::onEnterTransitionDidFinish, false);
}

void ProtectedNode::onExit()
{
    Node::onExit();
    walkList(_protectedChildren, &Node::onExit, false);
}

void ProtectedNode::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    walkList(_protectedChildren, &Node::onExitTransitionDidStart, false);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    // Protected children take the mask only with applyChildren, and then hand it all the way down.
    Node::setCameraMask(mask, applyChildren);
    if (applyChildren) {
        for (Node* child : _protectedChildren) {
            child->setCameraMask(mask, true);
        }
    }
}

void ProtectedNode::setGlobalZOrder(float globalZOrder)
{
    // Every protected child always follows this node's global z order.
    Node::setGlobalZOrder(globalZOrder);
    for (Node* child : _protectedChildren) {
        child->setGlobalZOrder(globalZOrder);
    }
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // The displayed value is real × parent / 255, truncated: real 128 under parent 128 gives 64.
    // Ordinary children get it only with cascading on; protected children always do.
    _displayedOpacity = static_cast<uint8_t>(static_cast<double>(_realOpacity) * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedOpacity(_displayedOpacity);
        }
    }
    for (Node* child : _protectedChildren) {
        child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor)
{
    // Each channel is scaled the same way: real 200 under parent 51 gives 40.
    _displayedColor.r = static_cast<uint8_t>(static_cast<double>(_realColor.r) * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(static_cast<double>(_realColor.g) * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(static_cast<double>(_realColor.b) * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) {
            child->updateDisplayedColor(_displayedColor);
        }
    }
    for (Node* child : _protectedChildren) {
        child->updateDisplayedColor(_displayedColor);
    }
}

void ProtectedNode::disableCascadeOpacity()
{
    // Children are recomputed as if under a fully opaque parent, so their own real opacity shows
    // again.
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) {
        child->updateDisplayedOpacity(255);
    }
    for (Node* child : _protectedChildren) {
        child->updateDisplayedOpacity(255);
    }
}

void ProtectedNode::disableCascadeColor()
{
    // Recomputing under white leaves each child's displayed colour equal to its real colour, since
    // x × 255 / 255 = x.
    for (Node* child : _children) {
        child->updateDisplayedColor(Color3B{255, 255, 255});
    }
    for (Node* child : _protectedChildren) {
        child->updateDisplayedColor(Color3B{255, 255, 255});
    }
}

// ----- NodeGrid -----

NodeGrid::~NodeGrid()
{
    // Both pointers hold a retain taken in setGrid or setTarget.
    if (_nodeGrid != nullptr) {
        _nodeGrid->release();
    }
    if (_gridTarget != nullptr) {
        _gridTarget->release();
    }
}

NodeGrid* NodeGrid::create()
{
    auto* node = new (std::nothrow) NodeGrid();
    if (node != nullptr && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

NodeGrid* NodeGrid::create(const Rect& rect)
{
    NodeGrid* node = create();
    if (node != nullptr) {
        node->_gridRect = rect;
    }
    return node;
}

void NodeGrid::setTarget(Node* target)
{
    // Retaining the new object before releasing the old one keeps it alive when the same object is
    // set again.
    if (target != nullptr) {
        target->retain();
    }
    if (_gridTarget != nullptr) {
        _gridTarget->release();
    }
    _gridTarget = target;
}

void NodeGrid::setGrid(GridBase* grid)
{
    if (grid != nullptr) {
        grid->retain();
    }
    if (_nodeGrid != nullptr) {
        _nodeGrid->release();
    }
    _nodeGrid = grid;
}

void NodeGrid::onGridBeginDraw()
{
    // Both hooks do nothing without an active grid, so visit can call onGridBeginDraw in every
    // case.
    if (_nodeGrid != nullptr && _nodeGrid->isActive()) {
        _nodeGrid->beforeDraw();
    }
}

void NodeGrid::onGridEndDraw()
{
    if (_nodeGrid != nullptr && _nodeGrid->isActive()) {
        _nodeGrid->afterDraw(this);
    }
}

void NodeGrid::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Only the transform flag is handed on from here.
    uint32_t flags = 0;
    // The model-view transform is recomputed only when the parent's or this node's own transform
    // changed; otherwise the cached one is reused.
    if ((parentFlags & FLAGS_TRANSFORM_DIRTY) != 0 || _transformUpdated) {
        _modelViewTransform = transform(parentTransform);
        flags = FLAGS_TRANSFORM_DIRTY;
    }
    _transformUpdated = false;

    _director->pushMatrix(Director::MatrixStackType::MODELVIEW);
    _director->loadMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    // This default is never applied; the projection is saved and restored only when the grid is
    // active.
    Director::Projection savedProjection = Director::Projection::_3D;
    if (_nodeGrid != nullptr && _nodeGrid->isActive()) {
        savedProjection = _director->getProjection();
        _nodeGrid->set2DProjection();
    }
    onGridBeginDraw();

    // The target is visited first with this node's transform, then the ordinary children around
    // this node's draw, all between the grid's hooks.
    if (_gridTarget != nullptr) {
        _gridTarget->visit(renderer, _modelViewTransform, flags);
    }
    const bool visibleByCamera = isVisitableByVisitingCamera();
    visitChildrenAroundDraw(renderer, flags, visibleByCamera);

    // The projection is restored before the grid's end hook, and the pop below matches the push
    // made earlier.
    if (_nodeGrid != nullptr && _nodeGrid->isActive()) {
        _director->setProjection(savedProjection);
        onGridEndDraw();
    }
    _director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

} // namespace engine
