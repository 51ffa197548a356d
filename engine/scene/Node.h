// The base of everything on screen: a reference-counted tree member with z order, life cycle, transforms and colour.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Vector.h"
#include "engine/util/AffineTransform.h"
#include "engine/util/Color.h"
#include "engine/util/Mat4.h"
#include "engine/util/Quaternion.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"
#include "engine/util/Vec3.h"
#include "engine/util/Vec4.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class PhysicsBody;
class Renderer;
class Scene;
class Touch;

namespace backend {
class ProgramState;
}

// Main thread only.
class Node : public Ref
{
public:
    static constexpr int INVALID_TAG = -1;

    // Visit flags handed from parent to child.
    enum : uint32_t {
        FLAGS_TRANSFORM_DIRTY = 1,
        FLAGS_CONTENT_SIZE_DIRTY = 2,
        FLAGS_RENDER_AS_3D = 8,
        FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
    };

    static Node* create();
    // Nodes whose running flag is set, process-wide.
    static int getAttachedNodeCount();

    virtual std::string getDescription() const;

    // Z order.
    virtual void setLocalZOrder(int localZOrder);
    // Stores the local z order only; the parent's list is not re-sorted.
    virtual void _setLocalZOrder(int localZOrder);
    virtual int getLocalZOrder() const { return static_cast<int>(_localZOrderAndArrival >> 32); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }
    // The sort key: local z order in the high half, order of arrival in the low half.
    int64_t getLocalZOrderAndArrival() const { return _localZOrderAndArrival; }
    uint32_t getOrderOfArrival() const { return static_cast<uint32_t>(_localZOrderAndArrival); }
    // Gives the node the next number of the process-wide arrival counter.
    void updateOrderOfArrival();

    // Scale.
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }
    virtual void setScale(float scaleX, float scaleY);

    // Position.
    virtual void setPosition(const Vec2& position);
    virtual void setPositionNormalized(const Vec2& position);
    virtual void setNormalizedPosition(const Vec2& position) { setPositionNormalized(position); }
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getPositionNormalized() const { return _normalizedPosition; }
    virtual const Vec2& getNormalizedPosition() const { return getPositionNormalized(); }
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return {_position.x, _position.y, _positionZ}; }
    virtual void setPositionZ(float positionZ);
    virtual float getPositionZ() const { return _positionZ; }

    // Skew, anchor, content size.
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }

    // Visibility.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    // Rotation, degrees.
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationZ_X; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return {_rotationX, _rotationY, _rotationZ_X}; }
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual float getRotationSkewX() const { return _rotationZ_X; }
    virtual void setRotationSkewY(float rotationY);
    virtual float getRotationSkewY() const { return _rotationZ_Y; }

    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // Children. The child must not be null and must not have a parent.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Calls the callback with every node the pattern names, until it answers true. The pattern is a chain of
    // regular expressions joined by "/", matched against whole names; a leading "//" searches at every depth, a
    // trailing "/.." searches the children named by the rest under any child with a letters-and-digits name.
    // False, with a log line, when a part of the pattern is not a valid regular expression.
    virtual bool enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual size_t getChildrenCount() const { return _children.size(); }
    virtual void setParent(Node* parent);
    virtual const Node* getParent() const { return _parent; }
    virtual Node* getParent() { return _parent; }

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // The child must be one of this node's children.
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();

    // Tag, name, user data.
    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual const std::string& getName() const { return _name; }
    virtual void setName(const std::string& name);
    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() { return _userObject; }
    virtual const Ref* getUserObject() const { return _userObject; }
    virtual void setUserObject(Ref* userObject);
    virtual bool isRunning() const { return _running; }

    // Life cycle; subclasses call the base version.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();

    // Drawing and visiting.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visit();
    // The root when it is a scene, else null; a node without a parent (a scene included) gets null.
    virtual Scene* getScene() const;
    virtual Rect getBoundingBox() const;

    // Collaborators.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    virtual Action* runAction(Action* action);
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }

    virtual void resume();
    virtual void pause();
    virtual void update(float delta);
    virtual void updateTransform();

    // Transforms.
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;

    // Components.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual bool removeComponent(Component* component);
    virtual void removeAllComponents();
    Component* getComponent(const std::string& name);

    // Opacity and colour.
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);
    unsigned short getCameraMask() const { return _cameraMask; }
    virtual void setProgramState(backend::ProgramState* programState);
    virtual backend::ProgramState* getProgramState() const { return _programState; }

    // Additional transform, applied after the node's own: null removes it.
    void setAdditionalTransform(const Mat4* additionalTransform);
    void setAdditionalTransform(const Mat4& additionalTransform);
    void setAdditionalTransform(const AffineTransform& additionalTransform);

    // Conversions between world (scene) space and this node's space.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAnchored(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAnchored(const Vec2& nodePoint) const;
    Vec2 convertToWindowSpace(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAnchored(Touch* touch) const;

    // Whether the camera of the pass being drawn (if any) draws this node.
    bool isVisitableByVisitingCamera() const;
    // Parent transform × local transform.
    Mat4 transform(const Mat4& parentTransform);
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    // Scheduler hooks; every registration starts paused while the node is not running.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void scheduleUpdateWithScriptHandler(int handler, int priority);
    void unscheduleUpdate();
    void schedule(ScheduleSelector selector);
    void schedule(ScheduleSelector selector, float interval);
    void schedule(ScheduleSelector selector, float interval, unsigned int repeat, float delay);
    void scheduleOnce(ScheduleSelector selector, float delay);
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(ScheduleSelector selector);
    void unschedule(const std::string& key);
    bool isScheduled(ScheduleSelector selector) const;
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();

    // Action hooks.
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    void stopActionsByFlags(unsigned int flags);
    Action* getActionByTag(int tag);
    size_t getNumberOfRunningActions() const;
    size_t getNumberOfRunningActionsByTag(int tag) const;

    // Owned by value, set only by the node's owner.
    void setOnEnterCallback(const std::function<void()>& callback) { _onEnterCallback = callback; }
    void setOnExitCallback(const std::function<void()>& callback) { _onExitCallback = callback; }
    void setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback)
    {
        _onEnterTransitionDidFinishCallback = callback;
    }
    void setOnExitTransitionDidStartCallback(const std::function<void()>& callback)
    {
        _onExitTransitionDidStartCallback = callback;
    }

    // Set by the 2D physics body attached to this node; not retained.
    PhysicsBody* getPhysicsBody() const { return _physicsBody; }
    void setPhysicsBody(PhysicsBody* body) { _physicsBody = body; }

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

protected:
    Node();
    ~Node() override;

    virtual bool init();

    // Sorts the children, visits those behind the node (local z below 0), draws the node when drawSelf is set,
    // then visits the rest: the order every container keeps.
    void visitChildrenAroundDraw(Renderer* renderer, uint32_t flags, bool drawSelf);

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Pushes the displayed colour and opacity into the node's own drawing; nothing in Node.
    virtual void updateColor() {}

    // Model-view refresh of a visit; returns the flags handed to the children.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    // Whether node is this one or one of its ancestors: such a child would make the tree a loop, which every walk
    // of it (visits, cleanup, transforms) would follow for ever.
    bool isAncestorOrSelf(const Node* node) const;
    void detachChild(Node* child, size_t index, bool cleanup) { detachFrom(_children, child, index, cleanup); }
    // The same on another list of this node's children (the protected ones): the child at the index (found again
    // when its handlers moved it), its exit and cleanup run once however often it is removed meanwhile.
    void detachFrom(Vector<Node*>& list, Node* child, size_t index, bool cleanup);
    // Removes every child of the list as removeAllChildrenWithCleanup does.
    void removeAllFrom(Vector<Node*>& list, bool cleanup);
    // Runs a child's way out (exit handlers, cleanup), marked as leaving so that a removal asked for meanwhile only
    // takes it out of the list.
    void runLeaving(Node* child, bool cleanup);
    // Runs the life-cycle step on every child there is when the walk begins, each held alive while it runs; a child
    // that leaves meanwhile (an exit handler or a contact listener run by the step removes it) is skipped. With
    // arrivals, the children added during the walk get the step too, once each, after the others.
    void walkChildren(void (Node::*step)(), bool arrivals) { walkList(_children, step, arrivals); }
    void walkList(const Vector<Node*>& list, void (Node::*step)(), bool arrivals);
    // Raises transform dirty, inverse dirty and transform updated.
    void raiseTransformFlags()
    {
        _transformDirty = true;
        _inverseDirty = true;
        _transformUpdated = true;
    }
    void rebuildRotationQuat();

    // Finds the children named by pre-compiled pattern parts, one level per part.
    struct NamePattern;
    bool enumerateLevel(const NamePattern& pattern, size_t part, const std::function<bool(Node*)>& callback) const;
    bool enumerateRecursive(const Node* node, const NamePattern& pattern,
                            const std::function<bool(Node*)>& callback) const;

    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    Quaternion _rotationQuat;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    Vec2 _position;
    float _positionZ = 0.0f;
    Vec2 _normalizedPosition;
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    Vec2 _anchorPointInPoints;
    Vec2 _anchorPoint;
    Size _contentSize;
    bool _contentSizeDirty = true;
    Mat4 _modelViewTransform;
    mutable Mat4 _transform;
    mutable bool _transformDirty = true;
    mutable Mat4 _inverse;
    mutable bool _inverseDirty = true;
    // [0] the additional transform, [1] the transform without it.
    Mat4* _additionalTransform = nullptr;
    mutable bool _transformUpdated = true;
    int64_t _localZOrderAndArrival = 0;
    float _globalZOrder = 0.0f;
    Vector<Node*> _children;
    Node* _parent = nullptr;
    Director* _director = nullptr;
    int _tag = INVALID_TAG;
    std::string _name;
    size_t _hashOfName = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    bool _running = false;
    bool _visible = true;
    bool _ignoreAnchorPointForPosition = false;
    bool _reorderChildDirty = false;
    // Set while the parent runs this node's exit and cleanup on its way out (removeChild, removeAllChildren): a
    // removal asked for meanwhile, from those very handlers, only takes it out of the list and does not exit it twice.
    bool _leavingParent = false;
    // Exits run so far, so that an entry can tell whether the handlers it ran took this node off the stage.
    unsigned _exits = 0;
    bool _isTransitionFinished = false;
    int _updateScriptHandler = 0;
    int _scriptType = 0;
    ComponentContainer* _componentContainer = nullptr;
    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor{255, 255, 255};
    Color3B _realColor{255, 255, 255};
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    unsigned short _cameraMask = 1;
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::function<void()> _onEnterTransitionDidFinishCallback;
    std::function<void()> _onExitTransitionDidStartCallback;
    backend::ProgramState* _programState = nullptr;
    PhysicsBody* _physicsBody = nullptr;

private:
    static uint32_t s_globalOrderOfArrival;
    static int s_attachedNodeCount;
};

// Whether the ray through a window point (y from the bottom) seen by the camera meets the rectangle, given in the
// node space that the world-to-node matrix leads to. The edges count as inside; the hit point goes to hitPoint.
bool isScreenPointInRect(const Vec2& point, const Camera* camera, const Mat4& worldToNode, const Rect& rect,
                         Vec3* hitPoint);

} // namespace engine
