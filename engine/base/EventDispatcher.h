// The registry of event listeners by listener ID, and the deliverer of events to them in priority order.
#pragma once

#include "engine/base/EventListener.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;

// Main thread only. Callbacks may register, remove, pause and resume listeners and dispatch further events while a
// dispatch runs; additions and removals then wait for the outermost dispatch to end, so that the lists being walked
// never grow or shrink underneath it.
class EventDispatcher : public Ref
{
public:
    // The listeners of one listener ID: those with a fixed priority and those bound to nodes.
    class ListenerGroup
    {
    public:
        ListenerGroup();
        ~ListenerGroup();

        // Appends to the fixed list for a non-zero fixed priority, else to the scene-graph list.
        void push_back(EventListener* listener);
        // Both lists absent or empty.
        bool empty() const;
        // Clearing a list deletes it.
        void clearFixedListeners();
        void clearSceneGraphListeners();

        // Sorted by fixed priority, ascending; null until the first insertion.
        std::vector<EventListener*>* getFixedPriorityListeners() const { return _fixedListeners.get(); }
        // Sorted by node priority, top-most node first; null until the first insertion.
        std::vector<EventListener*>* getSceneGraphPriorityListeners() const { return _sceneGraphListeners.get(); }
        // How many leading entries of the sorted fixed list have a priority below 0.
        int64_t getNegativePriorityCount() const { return _negativePriorityCount; }

        ListenerGroup(const ListenerGroup&) = delete;
        ListenerGroup& operator=(const ListenerGroup&) = delete;

    private:
        friend class EventDispatcher;

        std::unique_ptr<std::vector<EventListener*>> _fixedListeners;
        std::unique_ptr<std::vector<EventListener*>> _sceneGraphListeners;
        int64_t _negativePriorityCount = 0;
    };

    // Created with dispatching off.
    EventDispatcher();
    // Releases every listener, the internal custom ones too.
    ~EventDispatcher() override;

    // Binds the listener to the node: it is delivered in the node's drawing order and paused while the node is not
    // running. An unavailable listener is refused without a word.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Registers the listener with a non-zero fixed priority: below 0 before the node listeners, above 0 after them.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Creates a custom listener and registers it at fixed priority 1; answers it (autoreleased) even when refused.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);
    // Null, never registered and already removed listeners are ignored.
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForListenerID(const EventListener::ListenerID& listenerID);
    // Touch one-by-one, touch all-at-once, keyboard, mouse and acceleration only; any other type removes nothing.
    void removeEventListenersForType(EventListener::Type listenerType);
    void removeCustomEventListeners(const std::string& customEventName);
    // Spares "event_come_to_foreground", "event_come_to_background" and "event_renderer_recreated".
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    // Also flags the node for re-sorting.
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    // For a listener already in a fixed list; anything else is ignored.
    void changeFixedPriority(EventListener* listener, int fixedPriority);
    // While off, dispatches are dropped; registration and removal still work.
    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }
    // Whether a group exists for the ID.
    bool hasEventListener(const EventListener::ListenerID& listenerID) const;
    ListenerGroup* getListenerGroup(const EventListener::ListenerID& listenerID) const;
    // Flags the node and its descendants for re-sorting before the next dispatch.
    void setDirtyForNode(Node* node);
    // Brings the ID's lists into priority order when they are flagged.
    void sortListeners(const EventListener::ListenerID& listenerID);

    // Delivers the event to the listeners of its ID: negative fixed priorities, then node listeners (top-most node
    // first; touches and mouse events once per visible camera, last camera first), then positive fixed priorities.
    // A listener that stops the event ends its delivery.
    void dispatchEvent(Event* event);
    // Builds a custom event of that name with the user data, dispatches it and destroys it.
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);
    // Touches go to one-by-one listeners touch by touch, then the touches that no swallowing listener claimed go to
    // the all-at-once listeners.
    void dispatchTouchEvent(EventTouch* event);

    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

private:
    enum SortFlag : uint32_t {
        FIXED = 1,
        SCENE_GRAPH = 2,
    };

    class ReleaseBatch;

    void registerListener(EventListener* listener);
    void insertListener(EventListener* listener);
    void bindNode(EventListener* listener, Node* node);
    void unbindNode(EventListener* listener);
    void requestSort(const EventListener::ListenerID& listenerID, uint32_t flags);
    void flushDirtyNodes();
    void sortFixedPriorityListeners(const EventListener::ListenerID& listenerID);
    void sortSceneGraphListeners(const EventListener::ListenerID& listenerID, Node* root);
    void assignNodePriorities(Node* node, bool isRoot);
    void deliverTouches(EventTouch* event);
    void applyPendingChanges(Event* event);
    void purgeUnregisteredListeners(const EventListener::ListenerID& listenerID, ReleaseBatch& released);
    void purgePendingRemovals(ReleaseBatch& released);

    std::unordered_map<EventListener::ListenerID, std::unique_ptr<ListenerGroup>> _listenerGroups;
    std::unordered_map<EventListener::ListenerID, uint32_t> _sortFlags;
    std::unordered_map<Node*, std::vector<EventListener*>> _nodeListeners;
    std::unordered_map<Node*, int> _nodePriorities;
    std::unordered_map<float, std::vector<Node*>> _globalZNodes;
    std::vector<EventListener*> _pendingAdditions;
    std::vector<EventListener*> _pendingRemovals;
    std::set<Node*> _dirtyNodes;
    int _dispatchDepth = 0;
    bool _isEnabled = false;
    int _nodePriorityCounter = 0;
    std::set<std::string> _internalCustomListenerIDs;
};

} // namespace engine
