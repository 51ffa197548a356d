#include "engine/scene/Node.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptSupport.h"
#include "engine/base/Touch.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentContainer.h"
#include "engine/scene/Scene.h"
#include "engine/util/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <regex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr size_t kChildrenReserve = 4;

// Script event codes of the five life-cycle operations.
constexpr int32_t kScriptOnEnter = 0;
constexpr int32_t kScriptOnExit = 1;
constexpr int32_t kScriptOnEnterTransitionDidFinish = 2;
constexpr int32_t kScriptOnExitTransitionDidStart = 3;
constexpr int32_t kScriptCleanup = 4;

bool equalsWithinEpsilon(const Vec2& a, const Vec2& b)
{
    return std::fabs(a.x - b.x) < kMathEpsilon && std::fabs(a.y - b.y) < kMathEpsilon;
}

bool equalsWithinEpsilon(const Size& a, const Size& b)
{
    return std::fabs(a.width - b.width) < kMathEpsilon && std::fabs(a.height - b.height) < kMathEpsilon;
}

int64_t makeZKey(int localZOrder, uint32_t arrival)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(localZOrder)) << 32) | arrival);
}

} // namespace

uint32_t Node::s_globalOrderOfArrival = 0;
int Node::s_attachedNodeCount = 0;

// One compiled regular expression per part of a name pattern, made once per search.
struct Node::NamePattern
{
    std::vector<std::regex> parts;
};

Node::Node()
{
    _director = Director::getInstance();
    _scheduler = _director->getScheduler();
    _scheduler->retain();
    _actionManager = _director->getActionManager();
    _actionManager->retain();
    _eventDispatcher = _director->getEventDispatcher();
    _eventDispatcher->retain();
    if (ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine()) {
        _scriptType = scriptEngine->getScriptType();
    }
}

Node::~Node()
{
    if (_updateScriptHandler != 0) {
        if (ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine()) {
            scriptEngine->removeScriptHandler(_updateScriptHandler);
        }
    }
    if (_userObject != nullptr) {
        _userObject->release();
        _userObject = nullptr;
    }
    for (Node* child : _children) {
        child->_parent = nullptr;
    }
    removeAllComponents();
    delete _componentContainer;
    _componentContainer = nullptr;
    _actionManager->removeAllActionsFromTarget(this);
    _scheduler->unscheduleAllForTarget(this);
    _actionManager->release();
    _scheduler->release();
    _eventDispatcher->removeEventListenersForTarget(this, false);
    _eventDispatcher->release();
    delete[] _additionalTransform;
    if (_programState != nullptr) {
        _programState->release();
    }
    // The child list releases the children as it goes.
}

Node* Node::create()
{
    auto* node = new (std::nothrow) Node();
    if (node != nullptr && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool Node::init()
{
    return true;
}

int Node::getAttachedNodeCount()
{
    return s_attachedNodeCount;
}

std::string Node::getDescription() const
{
    return "<Node | Tag = " + std::to_string(_tag);
}

// ----- z order -----

void Node::updateOrderOfArrival()
{
    _localZOrderAndArrival = makeZKey(getLocalZOrder(), ++s_globalOrderOfArrival);
}

void Node::_setLocalZOrder(int localZOrder)
{
    _localZOrderAndArrival = makeZKey(localZOrder, getOrderOfArrival());
}

void Node::setLocalZOrder(int localZOrder)
{
    if (getLocalZOrder() == localZOrder) {
        return;
    }
    _setLocalZOrder(localZOrder);
    if (_parent != nullptr) {
        _parent->reorderChild(this, localZOrder);
    }
    _eventDispatcher->setDirtyForNode(this);
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (_globalZOrder != globalZOrder) {
        _globalZOrder = globalZOrder;
        _eventDispatcher->setDirtyForNode(this);
    }
}

// ----- scale, position, skew, anchor, size, visibility, rotation -----

void Node::setScaleX(float scaleX)
{
    if (_scaleX == scaleX) {
        return;
    }
    _scaleX = scaleX;
    raiseTransformFlags();
}

void Node::setScaleY(float scaleY)
{
    if (_scaleY == scaleY) {
        return;
    }
    _scaleY = scaleY;
    raiseTransformFlags();
}

void Node::setScaleZ(float scaleZ)
{
    if (_scaleZ == scaleZ) {
        return;
    }
    _scaleZ = scaleZ;
    raiseTransformFlags();
}

void Node::setScale(float scale)
{
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) {
        return;
    }
    _scaleX = _scaleY = _scaleZ = scale;
    raiseTransformFlags();
}

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY) {
        return;
    }
    _scaleX = scaleX;
    _scaleY = scaleY;
    raiseTransformFlags();
}

void Node::setPosition(const Vec2& position)
{
    setPosition(position.x, position.y);
}

void Node::setPositionNormalized(const Vec2& position)
{
    if (equalsWithinEpsilon(_normalizedPosition, position)) {
        return;
    }
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
    raiseTransformFlags();
}

void Node::setPosition(float x, float y)
{
    if (_position.x == x && _position.y == y) {
        return;
    }
    _position.x = x;
    _position.y = y;
    raiseTransformFlags();
    _usingNormalizedPosition = false;
}

void Node::getPosition(float* x, float* y) const
{
    *x = _position.x;
    *y = _position.y;
}

void Node::setPositionX(float x)
{
    setPosition(x, _position.y);
}

void Node::setPositionY(float y)
{
    setPosition(_position.x, y);
}

void Node::setPosition3D(const Vec3& position)
{
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

void Node::setPositionZ(float positionZ)
{
    if (_positionZ == positionZ) {
        return;
    }
    raiseTransformFlags();
    _positionZ = positionZ;
}

void Node::setSkewX(float skewX)
{
    if (_skewX == skewX) {
        return;
    }
    _skewX = skewX;
    raiseTransformFlags();
}

void Node::setSkewY(float skewY)
{
    if (_skewY == skewY) {
        return;
    }
    _skewY = skewY;
    raiseTransformFlags();
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (equalsWithinEpsilon(anchorPoint, _anchorPoint)) {
        return;
    }
    _anchorPoint = anchorPoint;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    raiseTransformFlags();
}

void Node::setContentSize(const Size& contentSize)
{
    if (equalsWithinEpsilon(contentSize, _contentSize)) {
        return;
    }
    _contentSize = contentSize;
    _anchorPointInPoints.set(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    _contentSizeDirty = true;
    raiseTransformFlags();
}

void Node::setVisible(bool visible)
{
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    if (_visible) {
        raiseTransformFlags();
    }
}

void Node::setRotation(float rotation)
{
    if (_rotationZ_X == rotation) {
        return;
    }
    _rotationZ_X = _rotationZ_Y = rotation;
    raiseTransformFlags();
    rebuildRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation)
{
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z) {
        return;
    }
    raiseTransformFlags();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ_X = _rotationZ_Y = rotation.z;
    rebuildRotationQuat();
}

void Node::setRotationQuat(const Quaternion& quat)
{
    _rotationQuat = quat;
    const float x = quat.x;
    const float y = quat.y;
    const float z = quat.z;
    const float w = quat.w;
    _rotationX = std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)) * kRadiansToDegrees;
    const float sinY = std::clamp(2.0f * (y * w - x * z), -1.0f, 1.0f);
    _rotationY = std::asin(sinY) * kRadiansToDegrees;
    _rotationZ_X = -std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (z * z + y * y)) * kRadiansToDegrees;
    _rotationZ_Y = _rotationZ_X;
    raiseTransformFlags();
}

void Node::setRotationSkewX(float rotationX)
{
    if (_rotationZ_X == rotationX) {
        return;
    }
    _rotationZ_X = rotationX;
    raiseTransformFlags();
    rebuildRotationQuat();
}

void Node::setRotationSkewY(float rotationY)
{
    if (_rotationZ_Y == rotationY) {
        return;
    }
    _rotationZ_Y = rotationY;
    raiseTransformFlags();
    rebuildRotationQuat();
}

void Node::rebuildRotationQuat()
{
    const float halfX = _rotationX * 0.5f * kDegreesToRadians;
    const float halfY = _rotationY * 0.5f * kDegreesToRadians;
    // With unequal rotation skews the Z part is applied by the transform's skew step instead.
    const float halfZ = _rotationZ_X == _rotationZ_Y ? -(_rotationZ_X * 0.5f) * kDegreesToRadians : 0.0f;
    const float sx = std::sin(halfX);
    const float cx = std::cos(halfX);
    const float sy = std::sin(halfY);
    const float cy = std::cos(halfY);
    const float sz = std::sin(halfZ);
    const float cz = std::cos(halfZ);
    _rotationQuat.x = cz * sx * cy - sz * cx * sy;
    _rotationQuat.y = cz * cx * sy + sz * sx * cy;
    _rotationQuat.z = sz * cx * cy - cz * sx * sy;
    _rotationQuat.w = cz * cx * cy + sz * sx * sy;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (ignore == _ignoreAnchorPointForPosition) {
        return;
    }
    _ignoreAnchorPointForPosition = ignore;
    raiseTransformFlags();
}

// ----- children -----

void Node::addChild(Node* child)
{
    if (child == nullptr) {
        log("Node::addChild: the child is null; not added");
        return;
    }
    addChild(child, child->getLocalZOrder(), child->_name);
}

void Node::addChild(Node* child, int localZOrder)
{
    if (child == nullptr) {
        log("Node::addChild: the child is null; not added");
        return;
    }
    addChild(child, localZOrder, child->_name);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

bool Node::isAncestorOrSelf(const Node* node) const
{
    for (const Node* up = this; up != nullptr; up = up->_parent) {
        if (up == node) {
            return true;
        }
    }
    return false;
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    if (child == nullptr || child->_parent != nullptr) {
        log("Node::addChild: the child is null or has a parent already; not added");
        return;
    }
    if (isAncestorOrSelf(child)) {
        log("Node::addChild: the child is this node or holds it; not added");
        return;
    }
    if (_children.empty()) {
        _children.reserve(kChildrenReserve);
    }
    _transformUpdated = true;
    _reorderChildDirty = true;
    _children.pushBack(child);
    child->_setLocalZOrder(localZOrder);
    if (setTag) {
        child->setTag(tag);
    } else {
        child->setName(name);
    }
    child->setParent(this);
    child->updateOrderOfArrival();
    // Entering runs user code (handlers, a trigger told at once of what the child's body overlaps) that may take
    // the child or this node out of the scene, so both are held; a child taken out meanwhile has exited already.
    const ScopedRetain holdThis(this);
    const ScopedRetain holdChild(child);
    if (_running) {
        child->onEnter();
        if (_running && _isTransitionFinished && child->_parent == this && child->_running) {
            child->onEnterTransitionDidFinish();
        }
    }
    if (_cascadeColorEnabled) {
        updateCascadeColor();
    }
    if (_cascadeOpacityEnabled) {
        updateCascadeOpacity();
    }
}

Node* Node::getChildByTag(int tag) const
{
    for (Node* child : _children) {
        if (child != nullptr && child->_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    const size_t hash = std::hash<std::string>{}(name);
    for (Node* child : _children) {
        if (child->_hashOfName == hash && child->_name == name) {
            return child;
        }
    }
    return nullptr;
}

bool Node::enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const
{
    bool recursive = false;
    std::string searchPattern = pattern;
    if (pattern.size() > 2) {
        if (pattern[0] == '/' && pattern[1] == '/') {
            recursive = true;
            searchPattern.erase(0, 2);
        }
        const size_t n = pattern.size();
        if (n >= 4 && pattern[n - 3] == '/' && pattern[n - 2] == '.' && pattern[n - 1] == '.') {
            searchPattern.erase(searchPattern.size() - 3);
            searchPattern.insert(0, "[[:alnum:]]+/");
        }
    }

    // Each part is compiled once here rather than once per child visited.
    NamePattern compiled;
    size_t start = 0;
    try {
        while (true) {
            const size_t slash = searchPattern.find('/', start);
            const std::string part =
                searchPattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            compiled.parts.emplace_back(part, std::regex::ECMAScript);
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
    } catch (const std::regex_error& error) {
        log("Node::enumerateChildren: \"%s\" is not a valid name pattern (%s)", pattern.c_str(), error.what());
        return false;
    }

    if (recursive) {
        enumerateRecursive(this, compiled, callback);
    } else {
        enumerateLevel(compiled, 0, callback);
    }
    return true;
}

bool Node::enumerateRecursive(const Node* node, const NamePattern& pattern,
                              const std::function<bool(Node*)>& callback) const
{
    if (node->enumerateLevel(pattern, 0, callback)) {
        return true;
    }
    // The callback may remove or add nodes anywhere: the children walked are those there were, held alive, less
    // those that left meanwhile.
    const Vector<Node*> held = node->_children;
    for (Node* child : held) {
        if (child->_parent == node && enumerateRecursive(child, pattern, callback)) {
            return true;
        }
    }
    return false;
}

bool Node::enumerateLevel(const NamePattern& pattern, size_t part, const std::function<bool(Node*)>& callback) const
{
    const bool hasRest = part + 1 < pattern.parts.size();
    // As above: a callback that removes the node it was given (or others) does not cut the walk short.
    const Vector<Node*> held = _children;
    for (Node* child : held) {
        if (child->_parent != this || !std::regex_match(child->_name, pattern.parts[part])) {
            continue;
        }
        if (hasRest) {
            if (child->enumerateLevel(pattern, part + 1, callback)) {
                return true;
            }
        } else if (callback(child)) {
            return true;
        }
    }
    return false;
}

void Node::setParent(Node* parent)
{
    _parent = parent;
    raiseTransformFlags();
}

void Node::removeFromParent()
{
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent != nullptr) {
        _parent->removeChild(this, cleanup);
    }
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (_children.empty()) {
        return;
    }
    const auto found = std::find(_children.begin(), _children.end(), child);
    if (found != _children.end()) {
        detachChild(child, static_cast<size_t>(found - _children.begin()), cleanup);
    }
}

void Node::runLeaving(Node* child, bool cleanup)
{
    child->_leavingParent = true;
    // A running child exits even when this node no longer runs: removed by a sibling's handler while this node's own
    // exit (or entry) walk is under way, it would otherwise stay running, off the stage.
    if (_running || child->_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    child->_leavingParent = false;
}

void Node::detachFrom(Vector<Node*>& list, Node* child, size_t index, bool cleanup)
{
    // The exit handlers may change the children (a physics contact listener run as the child's body leaves its
    // world, for one): the child is kept alive and found again before it is taken out. A child whose way out is
    // already under way (removed again from those handlers) is only taken out of the list: its exit and cleanup are
    // being run by the first removal. Those handlers may also take this node out of the scene: it is held too.
    const ScopedRetain holdThis(this);
    child->retain();
    // A child whose parent link is already cleared was let go by a removeAllChildren under way, which ran its exit.
    if (!child->_leavingParent && child->_parent == this) {
        runLeaving(child, cleanup);
    }
    if (index >= list.size() || list.at(index) != child) {
        const auto found = std::find(list.begin(), list.end(), child);
        index = found != list.end() ? static_cast<size_t>(found - list.begin()) : list.size();
    }
    if (index < list.size()) {
        // Only a link to this node is cleared: one let go of meanwhile may have been added to another parent.
        if (child->_parent == this) {
            child->setParent(nullptr);
        }
        list.erase(index);
    }
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    removeAllFrom(_children, cleanup);
}

void Node::removeAllFrom(Vector<Node*>& list, bool cleanup)
{
    if (list.empty()) {
        return;
    }
    // The exit handlers may change the children: a body leaving its world runs the separate listeners, which may add
    // a child to this node or remove one. The walk runs over the children there were when it began, held alive, with
    // the arrival key each had: a child that left meanwhile is skipped, and one added meanwhile (or added again) is
    // not one of those being removed and stays. They may also take this node out of the scene: it is held too.
    const ScopedRetain holdThis(this);
    const Vector<Node*> held = list;
    std::vector<int64_t> keys;
    keys.reserve(held.size());
    for (Node* child : held) {
        keys.push_back(child->_localZOrderAndArrival);
    }
    const auto stillHere = [this, &keys, &held](size_t i) {
        Node* child = held.at(i);
        return child->_parent == this && child->_localZOrderAndArrival == keys[i] && !child->_leavingParent;
    };
    std::unordered_set<Node*> leaving;
    leaving.reserve(held.size());
    for (size_t i = 0; i < held.size(); ++i) {
        if (!stillHere(i)) {
            continue;
        }
        Node* child = held.at(i);
        runLeaving(child, cleanup);
        // Its own handlers may have taken it out already.
        if (stillHere(i)) {
            child->setParent(nullptr);
            leaving.insert(child);
        }
    }
    // One pass: the entries of the children let go above leave the list, those added meanwhile stay in their order.
    // A child let go of and then added again to this node is an arrival: it keeps the entry it has, and only an older
    // entry of it goes. The held copy keeps the leaving children alive until this operation ends.
    std::unordered_map<Node*, int> entries;
    for (Node* child : list) {
        if (leaving.count(child) != 0) {
            ++entries[child];
        }
    }
    Vector<Node*> kept;
    kept.reserve(list.size());
    for (Node* child : list) {
        const auto found = leaving.find(child);
        if (found != leaving.end() && (child->_parent != this || entries[child] > 1)) {
            leaving.erase(found);
            continue;
        }
        kept.pushBack(child);
    }
    list = std::move(kept);
}

void Node::reorderChild(Node* child, int localZOrder)
{
    _reorderChildDirty = true;
    child->updateOrderOfArrival();
    child->_setLocalZOrder(localZOrder);
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    _children.sort([](const Node* a, const Node* b) { return a->_localZOrderAndArrival < b->_localZOrderAndArrival; });
    _reorderChildDirty = false;
    _eventDispatcher->setDirtyForNode(this);
}

void Node::setName(const std::string& name)
{
    _name = name;
    _hashOfName = std::hash<std::string>{}(name);
}

void Node::setUserObject(Ref* userObject)
{
    if (userObject != nullptr) {
        userObject->retain();
    }
    if (_userObject != nullptr) {
        _userObject->release();
    }
    _userObject = userObject;
}

// ----- life cycle -----

void Node::onEnter()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptOnEnter)) {
        return;
    }
    const bool counted = !_running;
    if (counted) {
        ++s_attachedNodeCount;
    }
    // Each step below runs user code (the handler, components such as a trigger told at once of what it overlaps,
    // the children's handlers) that may take this node off the stage: the removal runs its exit, after which it
    // neither counts nor goes on entering here. Added elsewhere meanwhile, it was entered again by that addition.
    const unsigned exitsAtEntry = _exits;
    const auto leftMeanwhile = [this, exitsAtEntry, counted] {
        if (_exits == exitsAtEntry) {
            return false;
        }
        if (counted) {
            --s_attachedNodeCount;
        }
        return true;
    };
    if (_onEnterCallback) {
        const std::function<void()> callback = _onEnterCallback;
        callback();
        if (leftMeanwhile()) {
            return;
        }
    }
    if (_componentContainer != nullptr && !_componentContainer->isEmpty()) {
        _componentContainer->onEnter();
        if (leftMeanwhile()) {
            return;
        }
    }
    _isTransitionFinished = false;
    // This node is not running yet, so a child added meanwhile is not entered by addChild: the walk enters it.
    walkChildren(&Node::onEnter, true);
    if (leftMeanwhile()) {
        return;
    }
    resume();
    _running = true;
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEventToScriptDirect(this, kScriptOnEnter);
    }
}

void Node::onEnterTransitionDidFinish()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptOnEnterTransitionDidFinish)) {
        return;
    }
    if (_onEnterTransitionDidFinishCallback) {
        const std::function<void()> callback = _onEnterTransitionDidFinishCallback;
        callback();
    }
    _isTransitionFinished = true;
    walkChildren(&Node::onEnterTransitionDidFinish, false);
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEventToScriptDirect(this, kScriptOnEnterTransitionDidFinish);
    }
}

void Node::onExitTransitionDidStart()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptOnExitTransitionDidStart)) {
        return;
    }
    if (_onExitTransitionDidStartCallback) {
        const std::function<void()> callback = _onExitTransitionDidStartCallback;
        callback();
    }
    walkChildren(&Node::onExitTransitionDidStart, false);
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEventToScriptDirect(this, kScriptOnExitTransitionDidStart);
    }
}

void Node::onExit()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptOnExit)) {
        return;
    }
    ++_exits;
    if (_running) {
        --s_attachedNodeCount;
    }
    if (_onExitCallback) {
        const std::function<void()> callback = _onExitCallback;
        callback();
    }
    if (_componentContainer != nullptr && !_componentContainer->isEmpty()) {
        _componentContainer->onExit();
    }
    pause();
    _running = false;
    // A child added meanwhile was never entered, so it does not exit.
    walkChildren(&Node::onExit, false);
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEventToScriptDirect(this, kScriptOnExit);
    }
}

void Node::cleanup()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptCleanup)) {
        return;
    }
    if (_scriptType == 1) {
        ScriptEngineManager::sendNodeEventToScriptDirect(this, kScriptCleanup);
    }
    stopAllActions();
    unscheduleAllCallbacks();
    walkChildren(&Node::cleanup, false);
}

void Node::walkList(const Vector<Node*>& list, void (Node::*step)(), bool arrivals)
{
    if (list.empty()) {
        return;
    }
    // A child whose removal is under way (this walk runs inside its exit handlers) is left to that removal, which runs
    // its exit and cleanup once. An entry walk stops when a child's handler takes this node off the stage: the exit
    // has dealt with the children.
    const unsigned exitsAtStart = _exits;
    const auto stopped = [this, arrivals, exitsAtStart] { return arrivals && _exits != exitsAtStart; };
    const Vector<Node*> held = list;
    for (Node* child : held) {
        if (stopped()) {
            return;
        }
        if (child->_parent == this && !child->_leavingParent) {
            (child->*step)();
        }
    }
    if (!arrivals) {
        return;
    }
    // Arrivals, and theirs in turn; the list compared first, so that a walk that changed nothing costs no more.
    std::vector<Node*> done(held.begin(), held.end());
    while (list.size() != done.size() || !std::equal(list.begin(), list.end(), done.begin())) {
        const std::unordered_set<Node*> seen(done.begin(), done.end());
        Vector<Node*> added;
        for (Node* child : list) {
            if (seen.count(child) == 0) {
                added.pushBack(child);
            }
        }
        if (added.empty()) {
            return;
        }
        for (Node* child : added) {
            if (stopped()) {
                return;
            }
            done.push_back(child);
            if (child->_parent == this && !child->_leavingParent) {
                (child->*step)();
            }
        }
    }
}

void Node::pause()
{
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this, false);
}

void Node::resume()
{
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this, false);
}

void Node::update(float delta)
{
    if (_updateScriptHandler != 0) {
        if (ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine()) {
            SchedulerScriptData data{_updateScriptHandler, delta, this};
            ScriptEvent event{ScriptEventType::SCHEDULE, &data};
            scriptEngine->sendEvent(&event);
        }
    }
    if (_componentContainer != nullptr && !_componentContainer->isEmpty()) {
        _componentContainer->visit(delta);
    }
}

// ----- scheduler hooks -----

void Node::scheduleUpdate()
{
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority)
{
    _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::scheduleUpdateWithScriptHandler(int handler, int priority)
{
    unscheduleUpdate();
    _updateScriptHandler = handler;
    _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate()
{
    _scheduler->unscheduleUpdate(this);
    if (_updateScriptHandler != 0) {
        if (ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine()) {
            scriptEngine->removeScriptHandler(_updateScriptHandler);
        }
        _updateScriptHandler = 0;
    }
}

void Node::schedule(ScheduleSelector selector)
{
    schedule(selector, 0.0f, Timer::REPEAT_FOREVER, 0.0f);
}

void Node::schedule(ScheduleSelector selector, float interval)
{
    schedule(selector, interval, Timer::REPEAT_FOREVER, 0.0f);
}

void Node::schedule(ScheduleSelector selector, float interval, unsigned int repeat, float delay)
{
    _scheduler->schedule(selector, this, interval, repeat, delay, !_running);
}

void Node::scheduleOnce(ScheduleSelector selector, float delay)
{
    schedule(selector, 0.0f, 0, delay);
}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key)
{
    _scheduler->schedule(callback, this, 0.0f, !_running, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key)
{
    _scheduler->schedule(callback, this, interval, !_running, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key)
{
    _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key)
{
    _scheduler->schedule(callback, this, 0.0f, 0, delay, !_running, key);
}

void Node::unschedule(ScheduleSelector selector)
{
    if (selector == nullptr) {
        return;
    }
    _scheduler->unschedule(selector, this);
}

void Node::unschedule(const std::string& key)
{
    _scheduler->unschedule(key, this);
}

bool Node::isScheduled(ScheduleSelector selector) const
{
    return _scheduler->isScheduled(selector, this);
}

bool Node::isScheduled(const std::string& key) const
{
    return _scheduler->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks()
{
    _scheduler->unscheduleAllForTarget(this);
}

// ----- action hooks -----

Action* Node::runAction(Action* action)
{
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions()
{
    _actionManager->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action)
{
    _actionManager->removeAction(action);
}

void Node::stopActionByTag(int tag)
{
    _actionManager->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag)
{
    _actionManager->removeAllActionsByTag(tag, this);
}

void Node::stopActionsByFlags(unsigned int flags)
{
    if (flags != 0) {
        _actionManager->removeActionsByFlags(flags, this);
    }
}

Action* Node::getActionByTag(int tag)
{
    return _actionManager->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const
{
    return static_cast<size_t>(_actionManager->getNumberOfRunningActionsInTarget(this));
}

size_t Node::getNumberOfRunningActionsByTag(int tag) const
{
    return static_cast<size_t>(_actionManager->getNumberOfRunningActionsByTag(this, tag));
}

// ----- collaborators -----

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == _eventDispatcher) {
        return;
    }
    _eventDispatcher->removeEventListenersForTarget(this, false);
    if (dispatcher != nullptr) {
        dispatcher->retain();
    }
    _eventDispatcher->release();
    _eventDispatcher = dispatcher;
}

void Node::setActionManager(ActionManager* actionManager)
{
    if (actionManager == _actionManager) {
        return;
    }
    _actionManager->removeAllActionsFromTarget(this);
    if (actionManager != nullptr) {
        actionManager->retain();
    }
    _actionManager->release();
    _actionManager = actionManager;
}

void Node::setScheduler(Scheduler* scheduler)
{
    if (scheduler == _scheduler) {
        return;
    }
    _scheduler->unscheduleAllForTarget(this);
    if (scheduler != nullptr) {
        scheduler->retain();
    }
    _scheduler->release();
    _scheduler = scheduler;
}

// ----- components -----

bool Node::addComponent(Component* component)
{
    if (_componentContainer == nullptr) {
        _componentContainer = new (std::nothrow) ComponentContainer(this);
        if (_componentContainer == nullptr) {
            log("Node::addComponent: out of memory");
            return false;
        }
    }
    // The per-frame update drives the components, so it is registered even when the add is refused.
    scheduleUpdate();
    return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name)
{
    return _componentContainer != nullptr && _componentContainer->remove(name);
}

bool Node::removeComponent(Component* component)
{
    return _componentContainer != nullptr && _componentContainer->remove(component);
}

void Node::removeAllComponents()
{
    if (_componentContainer != nullptr) {
        _componentContainer->removeAll();
    }
}

Component* Node::getComponent(const std::string& name)
{
    return _componentContainer != nullptr ? _componentContainer->get(name) : nullptr;
}

// ----- scene, bounding box, program state, camera mask -----

Scene* Node::getScene() const
{
    if (_parent == nullptr) {
        return nullptr;
    }
    const Node* root = _parent;
    while (root->_parent != nullptr) {
        root = root->_parent;
    }
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

Rect Node::getBoundingBox() const
{
    const Rect rect(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    return RectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

void Node::setProgramState(backend::ProgramState* programState)
{
    if (programState == _programState) {
        return;
    }
    if (_programState != nullptr) {
        _programState->release();
    }
    _programState = programState;
    if (_programState != nullptr) {
        _programState->retain();
    }
}

void Node::setCameraMask(unsigned short mask, bool applyChildren)
{
    _cameraMask = mask;
    if (applyChildren) {
        for (Node* child : _children) {
            child->setCameraMask(mask, applyChildren);
        }
    }
}

} // namespace engine
