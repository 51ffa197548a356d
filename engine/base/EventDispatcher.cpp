/*
 * Keeps a registry of event listeners grouped by listener ID and delivers each event to its group
 * in three bands: the negative fixed priorities in ascending order, then the listeners bound to
 * scene nodes with the node drawn last asked first, then the remaining fixed priorities. Sorting
 * is lazy: registrations, priority changes and dirty nodes only set per-ID sort flags, which
 * sortListeners acts on at the next dispatch of that ID, numbering nodes by a walk of the running
 * scene through EventSceneGraph. A depth counter marks running dispatches. While it is above zero,
 * new listeners wait in _pendingAdditions and removed ones stay in their lists with the registered
 * flag cleared, and applyPendingChanges purges and inserts them when the outermost dispatch ends.
 * Each registration holds one reference to its listener, given back through a ReleaseBatch only
 * after the lists and maps agree again, because a release can call back into the dispatcher.
 */
#include "engine/base/EventDispatcher.h"

#include "engine/base/Event.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerController.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventSceneGraph.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {

// Initial capacity of each listener list, made when a group gets its first listener of that kind;
// the lists still grow past it.
constexpr size_t kListReserve = 100;
// Initial capacity of the pending additions and removals, reserved once in the constructor.
constexpr size_t kPendingReserve = 50;

using ListenerList = std::vector<EventListener*>;

// Counts one dispatch for as long as it runs, on every way out, a callback's exception included.
class DispatchDepth
{
public:
    // The counter is the dispatcher's own, held by reference. A nested dispatch from inside a
    // callback raises it to 2 or more, which makes registration and removal defer their list
    // changes and makes applyPendingChanges hold off until the outermost dispatch.
    explicit DispatchDepth(int& depth) : _depth(depth) { ++_depth; }
    ~DispatchDepth() { --_depth; }

    // Not copyable, so each object decrements exactly once for its one increment.
    DispatchDepth(const DispatchDepth&) = delete;
    DispatchDepth& operator=(const DispatchDepth&) = delete;

private:
    int& _depth;
};

// Keeps the visiting camera set only while the scene-graph band of one walk runs.
class VisitingCamera
{
public:
    explicit VisitingCamera(EventSceneGraph* sceneGraph) : _sceneGraph(sceneGraph) {}
    // Clears the visiting camera on every way out of the band: after the last camera, on an early
    // return when a step stops the walk, or while a callback's exception unwinds.
    ~VisitingCamera() { _sceneGraph->setVisitingCamera(nullptr); }
    void set(Camera* camera) { _sceneGraph->setVisitingCamera(camera); }

    VisitingCamera(const VisitingCamera&) = delete;
    VisitingCamera& operator=(const VisitingCamera&) = delete;

private:
    EventSceneGraph* _sceneGraph;
};

bool contains(const ListenerList& list, const EventListener* listener)
{
    return std::find(list.begin(), list.end(), listener) != list.end();
}

// A listener is asked only when all three hold. The registered flag drops at removal while the
// entry may stay in its list until the outermost dispatch ends, so this check is what hides
// removed listeners from the walks.
bool isEligible(const EventListener* listener)
{
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

const std::string& listenerIDForEvent(Event* event)
{
    // Static, so the reference returned for a type outside the switch stays valid after the call.
    static const std::string none;
    switch (event->getType()) {
    case Event::Type::TOUCH:
        return EventListenerTouchOneByOne::LISTENER_ID;
    case Event::Type::KEYBOARD:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::ACCELERATION:
        return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::MOUSE:
        return EventListenerMouse::LISTENER_ID;
    case Event::Type::FOCUS:
        return EventListenerFocus::LISTENER_ID;
    case Event::Type::GAME_CONTROLLER:
        return EventListenerController::LISTENER_ID;
    case Event::Type::CUSTOM:
        // Custom events are grouped by their own name; the cast relies on a CUSTOM-typed event
        // being an EventCustom.
        return static_cast<EventCustom*>(event)->getEventName();
    }
    return none;
}

// Band 1, the negative fixed priorities. The boundary is re-read after every listener. Answers true when a step
// stopped the walk; leaves index where the band ended.
template <class Step> bool deliverNegativeBand(EventDispatcher::ListenerGroup* group, Step& step, size_t& index)
{
    ListenerList* fixed = group->getFixedPriorityListeners();
    // Without a fixed list, or with no negative priorities, index stays 0 and band 3 starts at the
    // head of the list.
    if (fixed == nullptr || fixed->empty() || group->getNegativePriorityCount() <= 0) {
        return false;
    }
    for (; static_cast<int64_t>(index) < group->getNegativePriorityCount(); ++index) {
        // Example: a boundary of 3 with 2 fixed listeners asks entries 0 and 1, index reaches 2,
        // the log fires and the band ends without stopping; the node band still runs, and band 3,
        // starting at 2, asks nobody.
        if (index >= fixed->size()) {
            log("EventDispatcher: negative priority boundary %lld is beyond the %zu fixed listeners",
                static_cast<long long>(group->getNegativePriorityCount()), fixed->size());
            return false;
        }
        EventListener* listener = (*fixed)[index];
        // A step answers true to end the whole walk, for a stopped event or a swallowed touch;
        // ineligible entries are skipped without a step.
        if (isEligible(listener) && step(listener)) {
            return true;
        }
    }
    return false;
}

// Band 3, the positive fixed priorities, from where band 1 ended to the size the list had when this band began.
template <class Step> bool deliverPositiveBand(EventDispatcher::ListenerGroup* group, Step& step, size_t index)
{
    ListenerList* fixed = group->getFixedPriorityListeners();
    if (fixed == nullptr) {
        return false;
    }
    // The end is fixed when the band starts, so entries appearing beyond it during the band are
    // not asked; the live size also bounds the index should the list get shorter.
    const size_t end = fixed->size();
    for (; index < end && index < fixed->size(); ++index) {
        EventListener* listener = (*fixed)[index];
        if (isEligible(listener) && step(listener)) {
            return true;
        }
    }
    return false;
}

// The three bands in order; the node listeners up to the one that was last when their band began.
template <class Step> void deliverInPriorityOrder(EventDispatcher::ListenerGroup* group, Step& step)
{
    // The index is shared between bands. Example: fixed priorities sorted as -7, -2, 1, 5 give a
    // boundary of 2; band 1 asks -7 and -2 and leaves index at 2, the node listeners follow, then
    // band 3 asks 1 and 5.
    size_t index = 0;
    if (deliverNegativeBand(group, step, index)) {
        return;
    }
    if (ListenerList* sceneGraph = group->getSceneGraphPriorityListeners()) {
        const size_t end = sceneGraph->size();
        for (size_t i = 0; i < end && i < sceneGraph->size(); ++i) {
            EventListener* listener = (*sceneGraph)[i];
            // Paused listeners, including those whose node was not running when they were
            // inserted, are passed over here.
            if (isEligible(listener) && step(listener)) {
                return;
            }
        }
    }
    deliverPositiveBand(group, step, index);
}

// As above, but the node listeners are asked once per visible camera that sees their node, last camera first, with
// that camera as the visiting one; only while a scene runs. Eligibility is judged once, when the band begins, while
// the node is read at each step, so a listener that has been removed (and unbound) is not asked.
template <class Step> void deliverInPriorityOrderPerCamera(EventDispatcher::ListenerGroup* group, Step& step)
{
    size_t index = 0;
    if (deliverNegativeBand(group, step, index)) {
        return;
    }
    EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
    ListenerList* sceneGraphListeners = group->getSceneGraphPriorityListeners();
    Scene* scene = sceneGraph->getRunningScene();
    // With no running scene the node band is skipped entirely and only the two fixed bands
    // deliver.
    if (sceneGraphListeners != nullptr && scene != nullptr) {
        // One copy serves every camera in the same order, whatever a nested dispatch does
        // meanwhile to the live list, a re-sort included.
        ListenerList snapshot;
        snapshot.reserve(sceneGraphListeners->size());
        for (EventListener* listener : *sceneGraphListeners) {
            if (isEligible(listener)) {
                snapshot.push_back(listener);
            }
        }
        // The cameras are iterated in reverse, so the last one in the scene's list is asked first.
        const std::vector<Camera*> cameras = sceneGraph->getCameras(scene);
        VisitingCamera visiting(sceneGraph);
        for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera) {
            if (!sceneGraph->isVisible(*camera)) {
                continue;
            }
            visiting.set(*camera);
            // A listener is asked for this camera only when its node's mask shares a bit with the
            // camera's flag. Example: mask 0b011 with flag 0b010 is asked; a node seen by two
            // visible cameras is asked once for each.
            const uint32_t cameraFlag = sceneGraph->getCameraFlag(*camera);
            for (EventListener* listener : snapshot) {
                Node* node = listener->getNode();
                if (node != nullptr && (sceneGraph->getCameraMask(node) & cameraFlag) != 0 && step(listener)) {
                    return;
                }
            }
        }
    }
    deliverPositiveBand(group, step, index);
}

} // namespace

// Releases listeners only after the registry is consistent again: a listener's destruction can destroy what its
// callbacks hold, nodes included, and those call back into the dispatcher.
class EventDispatcher::ReleaseBatch
{
public:
    ReleaseBatch() = default;
    ~ReleaseBatch()
    {
        // Each add stands for one release, so a listener added twice, as removeEventListener does
        // at depth 0, loses two references here. Releases run in add order when the batch leaves
        // scope, which each caller places after its lists and maps are updated.
        for (EventListener* listener : _listeners) {
            listener->release();
        }
    }
    void add(EventListener* listener) { _listeners.push_back(listener); }

    ReleaseBatch(const ReleaseBatch&) = delete;
    ReleaseBatch& operator=(const ReleaseBatch&) = delete;

private:
    ListenerList _listeners;
};

EventDispatcher::ListenerGroup::ListenerGroup() = default;

// Destroying a group frees its two lists but not the listeners in them; their references are given
// back separately, through a ReleaseBatch.
EventDispatcher::ListenerGroup::~ListenerGroup() = default;

void EventDispatcher::ListenerGroup::push_back(EventListener* listener)
{
    // Priority 0 marks a node listener and any other value a fixed one, which is why
    // addEventListenerWithFixedPriority refuses 0. Lists are made on demand; one freed by a purge
    // is made again here when next needed.
    auto& list = listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners;
    if (!list) {
        list = std::make_unique<ListenerList>();
        list->reserve(kListReserve);
    }
    list->push_back(listener);
}

bool EventDispatcher::ListenerGroup::empty() const
{
    // A group counts as empty when each list is absent or empty; removeEventListener and
    // applyPendingChanges erase groups by this test.
    return (!_fixedListeners || _fixedListeners->empty()) && (!_sceneGraphListeners || _sceneGraphListeners->empty());
}

void EventDispatcher::ListenerGroup::clearFixedListeners()
{
    _fixedListeners.reset();
}

void EventDispatcher::ListenerGroup::clearSceneGraphListeners()
{
    _sceneGraphListeners.reset();
}

// Listeners under these three IDs are kept by removeAllEventListeners; only the destructor clears
// the set.
EventDispatcher::EventDispatcher()
    : _internalCustomListenerIDs{"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"}
{
    _pendingAdditions.reserve(kPendingReserve);
    _pendingRemovals.reserve(kPendingReserve);
}

EventDispatcher::~EventDispatcher()
{
    // Nothing is spared at destruction.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
}

// Registration

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (listener == nullptr || node == nullptr) {
        log("EventDispatcher::addEventListenerWithSceneGraphPriority error: listener or node is nullptr");
        return;
    }
    // A listener cannot be registered twice while its flag is set; once removed, its flag is clear
    // and it may be added again.
    if (listener->isRegistered()) {
        log("EventDispatcher::addEventListenerWithSceneGraphPriority error: listener is registered already");
        return;
    }
    // A listener that checkAvailable rejects is dropped without a log line here.
    if (!listener->checkAvailable()) {
        return;
    }
    // The paused flag is left as it was here; insertListener sets it when the node is not running.
    listener->setNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    registerListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    // 0 is refused because it is the value that routes a listener to the node list.
    if (listener == nullptr || fixedPriority == 0) {
        log("EventDispatcher::addEventListenerWithFixedPriority error: listener is nullptr or priority is 0");
        return;
    }
    if (listener->isRegistered()) {
        log("EventDispatcher::addEventListenerWithFixedPriority error: listener is registered already");
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    // With no node, the listener stays out of the node map and the dispatch's current target is
    // null while it is called; it is unpaused, since no node's running state governs it.
    listener->setNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    listener->setPaused(false);
    registerListener(listener);
}

// The listener enters at fixed priority 1, so it is asked in band 3, after the node listeners of
// the same name. It is returned even when checkAvailable rejects it, then unregistered, and null
// when create gives null.
EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    if (listener != nullptr && listener->checkAvailable()) {
        listener->setNode(nullptr);
        listener->setFixedPriority(1);
        listener->setRegistered(true);
        listener->setPaused(false);
        registerListener(listener);
    }
    return listener;
}

void EventDispatcher::registerListener(EventListener* listener)
{
    // During a dispatch the listener waits in the pending additions so the lists being walked keep
    // their size; applyPendingChanges inserts it when the outermost dispatch ends.
    if (_dispatchDepth > 0) {
        _pendingAdditions.push_back(listener);
    } else {
        insertListener(listener);
    }
    // One reference per registration, in both branches: held by the pending list, then by the
    // group, and given back by the removal or purge that drops the entry.
    listener->retain();
}

void EventDispatcher::insertListener(EventListener* listener)
{
    const EventListener::ListenerID& listenerID = listener->getListenerID();
    // operator[] makes the map entry on the first sight of an ID; the group itself is made on the
    // next line.
    std::unique_ptr<ListenerGroup>& group = _listenerGroups[listenerID];
    if (!group) {
        group = std::make_unique<ListenerGroup>();
    }
    group->push_back(listener);
    // Every insertion marks its list for sorting; the sort runs only at the next dispatch of this
    // ID.
    if (listener->getFixedPriority() != 0) {
        requestSort(listenerID, FIXED);
        return;
    }
    requestSort(listenerID, SCENE_GRAPH);
    Node* node = listener->getNode();
    bindNode(listener, node);
    // A node outside the running scene starts paused; resumeEventListenersForTarget is what clears
    // the flag.
    if (!EventSceneGraph::getInstance()->isRunning(node)) {
        listener->setPaused(true);
    }
}

void EventDispatcher::bindNode(EventListener* listener, Node* node)
{
    // Listeners are kept per node in registration order. Pending additions are not bound until
    // inserted, which is why the per-node operations also scan _pendingAdditions.
    _nodeListeners[node].push_back(listener);
}

void EventDispatcher::unbindNode(EventListener* listener)
{
    // Must run before the listener's node is cleared, since the node is the key. An emptied entry
    // is dropped, so a node key exists only while the node has bound listeners, which
    // setDirtyForNode and assignNodePriorities test.
    auto entry = _nodeListeners.find(listener->getNode());
    if (entry == _nodeListeners.end()) {
        return;
    }
    ListenerList& listeners = entry->second;
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) {
        listeners.erase(found);
    }
    if (listeners.empty()) {
        _nodeListeners.erase(entry);
    }
}

// Removal

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (listener == nullptr) {
        return;
    }
    // A listener awaiting its purge sits in a list with its registered flag clear. When the flag is set again, it
    // was registered anew during the same dispatch: that registration is pending and is what gets removed.
    const bool awaitingPurge = contains(_pendingRemovals, listener);
    // Already unregistered and awaiting its purge: there is nothing left to do, and that purge
    // gives back the registration's reference.
    if (awaitingPurge && !listener->isRegistered()) {
        return;
    }

    if (!awaitingPurge) {
        // The node list of each group is searched before its fixed list, and the first match ends
        // the call.
        for (auto entry = _listenerGroups.begin(); entry != _listenerGroups.end(); ++entry) {
            ListenerGroup* group = entry->second.get();
            ListenerList* list = group->getSceneGraphPriorityListeners();
            uint32_t flag = SCENE_GRAPH;
            auto found = list != nullptr ? std::find(list->begin(), list->end(), listener) : ListenerList::iterator();
            if (list == nullptr || found == list->end()) {
                list = group->getFixedPriorityListeners();
                flag = FIXED;
                if (list == nullptr) {
                    continue;
                }
                found = std::find(list->begin(), list->end(), listener);
                if (found == list->end()) {
                    continue;
                }
            }

            // Alive until this operation is done with it, whatever its release below sets off.
            ReleaseBatch released;
            listener->retain();
            released.add(listener);

            listener->setRegistered(false);
            if (listener->getNode() != nullptr) {
                unbindNode(listener);
                listener->setNode(nullptr);
            }
            // At depth 0 the entry goes now and the second add gives back the registration's
            // reference, so the batch releases twice for one retain. During a dispatch the entry
            // stays, hidden by its cleared flag, and that reference goes when applyPendingChanges
            // purges it.
            if (_dispatchDepth == 0) {
                list->erase(found);
                released.add(listener);
            } else {
                _pendingRemovals.push_back(listener);
            }
            requestSort(listener->getListenerID(), flag);
            // The group can be empty here only when the entry was erased at depth 0; its sort
            // flags go with it.
            if (group->empty()) {
                _sortFlags.erase(listener->getListenerID());
                _listenerGroups.erase(entry);
            }
            return;
        }
    }

    // Reached when no group lists the listener, or when it was registered anew during this
    // dispatch. Its pending entry carries the registration's reference, released at once rather
    // than batched.
    auto pending = std::find(_pendingAdditions.begin(), _pendingAdditions.end(), listener);
    if (pending != _pendingAdditions.end()) {
        listener->setRegistered(false);
        _pendingAdditions.erase(pending);
        listener->release();
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr) {
        return;
    }
    // The node's sort number and dirty mark go first; the next node sort rebuilds numbers for
    // nodes still in the scene.
    _nodePriorities.erase(target);
    _dirtyNodes.erase(target);

    auto entry = _nodeListeners.find(target);
    if (entry != _nodeListeners.end()) {
        // A copy, held alive: each removal changes the node's entry and may release listeners of this same node.
        const ListenerList listeners = entry->second;
        for (EventListener* listener : listeners) {
            listener->retain();
        }
        ReleaseBatch released;
        // The batch's add balances the retain above and is released only after every removal has
        // run.
        for (EventListener* listener : listeners) {
            released.add(listener);
            removeEventListener(listener);
        }
    }

    {
        ReleaseBatch released;
        // Pending additions are found by scanning, since they are not bound yet; each gives back
        // its registration's reference when this block closes, before the children are visited.
        for (auto pending = _pendingAdditions.begin(); pending != _pendingAdditions.end();) {
            EventListener* listener = *pending;
            if (listener->getNode() != target) {
                ++pending;
                continue;
            }
            listener->setNode(nullptr);
            listener->setRegistered(false);
            released.add(listener);
            pending = _pendingAdditions.erase(pending);
        }
    }

    // Children are read through EventSceneGraph and each gets its own recursive call.
    if (recursive) {
        EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
        const size_t count = sceneGraph->getChildrenCount(target);
        for (size_t i = 0; i < count; ++i) {
            if (Node* child = sceneGraph->getChildAt(target, i)) {
                removeEventListenersForTarget(child, true);
            }
        }
    }
}

void EventDispatcher::removeEventListenersForListenerID(const EventListener::ListenerID& id)
{
    // The text may belong to one of the listeners released below.
    const EventListener::ListenerID listenerID = id;
    // Declared after the copy, the batch is destroyed first, so the copy still holds the ID while
    // listeners are released.
    ReleaseBatch released;

    auto entry = _listenerGroups.find(listenerID);
    if (entry != _listenerGroups.end()) {
        ListenerGroup* group = entry->second.get();
        auto removeAll = [&](ListenerList* list) {
            if (list == nullptr) {
                return;
            }
            for (EventListener* listener : *list) {
                listener->setRegistered(false);
                if (listener->getNode() != nullptr) {
                    unbindNode(listener);
                    listener->setNode(nullptr);
                }
                if (_dispatchDepth == 0) {
                    // Released now, so it must not be released again by a later purge.
                    auto pending = std::find(_pendingRemovals.begin(), _pendingRemovals.end(), listener);
                    if (pending != _pendingRemovals.end()) {
                        _pendingRemovals.erase(pending);
                    }
                    released.add(listener);
                } else if (!contains(_pendingRemovals, listener)) {
                    // Purged when the outermost dispatch ends, whatever it delivers: left in the list any longer,
                    // a stale entry would deliver twice to the same listener registered again meanwhile.
                    _pendingRemovals.push_back(listener);
                }
            }
            // At depth 0 the list is emptied after the loop that reads it, and the group is erased
            // below.
            if (_dispatchDepth == 0) {
                list->clear();
            }
        };
        removeAll(group->getSceneGraphPriorityListeners());
        removeAll(group->getFixedPriorityListeners());
        // Sort flags go at any depth. During a dispatch the group stays with its unregistered
        // entries until applyPendingChanges purges them and erases the emptied group.
        _sortFlags.erase(listenerID);
        if (_dispatchDepth == 0) {
            _listenerGroups.erase(entry);
        }
    }

    // Pending additions of this ID were never inserted; each is unregistered and gives back its
    // reference through the batch.
    for (auto pending = _pendingAdditions.begin(); pending != _pendingAdditions.end();) {
        EventListener* listener = *pending;
        if (listener->getListenerID() != listenerID) {
            ++pending;
            continue;
        }
        listener->setRegistered(false);
        released.add(listener);
        pending = _pendingAdditions.erase(pending);
    }
}

void EventDispatcher::removeEventListenersForType(EventListener::Type listenerType)
{
    // Only the five types below map to an ID; any other type falls to default and removes nothing.
    // Custom listeners are removed by name through removeCustomEventListeners.
    switch (listenerType) {
    case EventListener::Type::TOUCH_ONE_BY_ONE:
        removeEventListenersForListenerID(EventListenerTouchOneByOne::LISTENER_ID);
        break;
    case EventListener::Type::TOUCH_ALL_AT_ONCE:
        removeEventListenersForListenerID(EventListenerTouchAllAtOnce::LISTENER_ID);
        break;
    case EventListener::Type::KEYBOARD:
        removeEventListenersForListenerID(EventListenerKeyboard::LISTENER_ID);
        break;
    case EventListener::Type::MOUSE:
        removeEventListenersForListenerID(EventListenerMouse::LISTENER_ID);
        break;
    case EventListener::Type::ACCELERATION:
        removeEventListenersForListenerID(EventListenerAcceleration::LISTENER_ID);
        break;
    default:
        break;
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& customEventName)
{
    removeEventListenersForListenerID(customEventName);
}

void EventDispatcher::removeAllEventListeners()
{
    // IDs are collected first and removed afterwards, because each removal erases entries of
    // _listenerGroups and _pendingAdditions that a direct loop would still be iterating.
    std::vector<EventListener::ListenerID> listenerIDs;
    auto collect = [&](const EventListener::ListenerID& listenerID) {
        // Skipping the internal IDs leaves their listeners registered; the duplicate check lets an
        // ID found both in a group and among pending additions be removed once.
        if (_internalCustomListenerIDs.count(listenerID) == 0 &&
            std::find(listenerIDs.begin(), listenerIDs.end(), listenerID) == listenerIDs.end()) {
            listenerIDs.push_back(listenerID);
        }
    };
    for (const auto& entry : _listenerGroups) {
        collect(entry.first);
    }
    // Listeners registered during a dispatch go too, even those of an ID that has no group yet.
    for (EventListener* listener : _pendingAdditions) {
        collect(listener->getListenerID());
    }
    for (const auto& listenerID : listenerIDs) {
        removeEventListenersForListenerID(listenerID);
    }
}

// Pause, resume and priorities

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr) {
        return;
    }
    // Only listeners bound to the node, and pending ones naming it, are paused; fixed-priority
    // listeners have no node and keep running.
    auto entry = _nodeListeners.find(target);
    if (entry != _nodeListeners.end()) {
        for (EventListener* listener : entry->second) {
            listener->setPaused(true);
        }
    }
    for (EventListener* listener : _pendingAdditions) {
        if (listener->getNode() == target) {
            listener->setPaused(true);
        }
    }
    if (recursive) {
        EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
        const size_t count = sceneGraph->getChildrenCount(target);
        for (size_t i = 0; i < count; ++i) {
            if (Node* child = sceneGraph->getChildAt(target, i)) {
                pauseEventListenersForTarget(child, true);
            }
        }
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    if (target == nullptr) {
        return;
    }
    auto entry = _nodeListeners.find(target);
    if (entry != _nodeListeners.end()) {
        for (EventListener* listener : entry->second) {
            listener->setPaused(false);
        }
    }
    for (EventListener* listener : _pendingAdditions) {
        if (listener->getNode() == target) {
            listener->setPaused(false);
        }
    }
    // setDirtyForNode walks the whole subtree by itself, whatever recursive says, so every
    // descendant's listeners get a fresh node sort at the next dispatch.
    setDirtyForNode(target);
    if (recursive) {
        EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
        const size_t count = sceneGraph->getChildrenCount(target);
        for (size_t i = 0; i < count; ++i) {
            if (Node* child = sceneGraph->getChildAt(target, i)) {
                resumeEventListenersForTarget(child, true);
            }
        }
    }
}

void EventDispatcher::changeFixedPriority(EventListener* listener, int fixedPriority)
{
    if (listener == nullptr) {
        return;
    }
    // Only fixed lists are searched, so a node listener or a pending addition keeps its priority.
    // Any new value is stored and the entry stays in its fixed list; an unchanged value requests
    // no sort.
    for (const auto& entry : _listenerGroups) {
        ListenerList* fixed = entry.second->getFixedPriorityListeners();
        if (fixed == nullptr || !contains(*fixed, listener)) {
            continue;
        }
        if (listener->getFixedPriority() != fixedPriority) {
            listener->setFixedPriority(fixedPriority);
            // The new order and the negative boundary take effect at the next dispatch of that ID.
            requestSort(listener->getListenerID(), FIXED);
        }
        return;
    }
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const
{
    // True while a group exists for the ID; during a dispatch a group may hold only unregistered
    // entries until its purge.
    return getListenerGroup(listenerID) != nullptr;
}

EventDispatcher::ListenerGroup* EventDispatcher::getListenerGroup(const EventListener::ListenerID& listenerID) const
{
    auto entry = _listenerGroups.find(listenerID);
    return entry != _listenerGroups.end() ? entry->second.get() : nullptr;
}

// Sorting

void EventDispatcher::requestSort(const EventListener::ListenerID& listenerID, uint32_t flags)
{
    // Flags accumulate by bitwise or, so FIXED followed by SCENE_GRAPH asks for both sorts;
    // operator[] starts a new ID at zero.
    _sortFlags[listenerID] |= flags;
}

void EventDispatcher::setDirtyForNode(Node* node)
{
    if (node == nullptr) {
        return;
    }
    // Only nodes with bound listeners are recorded, but the descent goes on through nodes without
    // any, since their descendants may have some.
    if (_nodeListeners.count(node) != 0) {
        _dirtyNodes.insert(node);
    }
    EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
    const size_t count = sceneGraph->getChildrenCount(node);
    for (size_t i = 0; i < count; ++i) {
        if (Node* child = sceneGraph->getChildAt(node, i)) {
            setDirtyForNode(child);
        }
    }
}

void EventDispatcher::flushDirtyNodes()
{
    if (_dirtyNodes.empty()) {
        return;
    }
    // Each dirty node becomes a node-sort request for the IDs of its listeners; dispatchEvent runs
    // this before each delivery, so the sort picks up node changes made since the last dispatch.
    for (Node* node : _dirtyNodes) {
        auto entry = _nodeListeners.find(node);
        if (entry == _nodeListeners.end()) {
            continue;
        }
        for (EventListener* listener : entry->second) {
            requestSort(listener->getListenerID(), SCENE_GRAPH);
        }
    }
    _dirtyNodes.clear();
}

void EventDispatcher::sortListeners(const EventListener::ListenerID& listenerID)
{
    auto entry = _sortFlags.find(listenerID);
    if (entry == _sortFlags.end() || entry->second == 0) {
        return;
    }
    const uint32_t flags = entry->second;
    // The flags are cleared before sorting; when there is no scene, only the node bit is set again
    // below, since the fixed sort has already run.
    entry->second = 0;
    if ((flags & FIXED) != 0) {
        sortFixedPriorityListeners(listenerID);
    }
    if ((flags & SCENE_GRAPH) != 0) {
        EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
        if (Scene* scene = sceneGraph->getRunningScene()) {
            sortSceneGraphListeners(listenerID, sceneGraph->getSceneRoot(scene));
        } else {
            // Retried at the first dispatch after a scene runs.
            _sortFlags[listenerID] = SCENE_GRAPH;
        }
    }
}

void EventDispatcher::sortFixedPriorityListeners(const EventListener::ListenerID& listenerID)
{
    ListenerGroup* group = getListenerGroup(listenerID);
    if (group == nullptr || group->_fixedListeners == nullptr) {
        return;
    }
    ListenerList& fixed = *group->_fixedListeners;
    // Ascending, and stable, so equal priorities keep their registration order.
    std::stable_sort(fixed.begin(), fixed.end(), [](const EventListener* a, const EventListener* b) {
        return a->getFixedPriority() < b->getFixedPriority();
    });
    auto firstNonNegative = std::find_if(
        fixed.begin(), fixed.end(), [](const EventListener* listener) { return listener->getFixedPriority() >= 0; });
    // The boundary is the first non-negative position. Example: priorities 5, -2, 1, -7 sort to
    // -7, -2, 1, 5 and give 2; with all negative, find_if reaches the end and the boundary is the
    // list size.
    group->_negativePriorityCount = firstNonNegative - fixed.begin();
}

void EventDispatcher::sortSceneGraphListeners(const EventListener::ListenerID& listenerID, Node* root)
{
    ListenerGroup* group = getListenerGroup(listenerID);
    if (group == nullptr || group->_sceneGraphListeners == nullptr) {
        return;
    }
    // Numbers are rebuilt from scratch for the running scene on each sort; the map is shared by
    // all IDs, so it holds the numbers of the latest sort of any ID.
    _nodePriorityCounter = 0;
    _nodePriorities.clear();
    assignNodePriorities(root, true);

    // Nodes outside the running scene have no number and count as 0, after every node inside it.
    ListenerList& sceneGraph = *group->_sceneGraphListeners;
    std::vector<std::pair<int, EventListener*>> ranked;
    ranked.reserve(sceneGraph.size());
    for (EventListener* listener : sceneGraph) {
        auto number = _nodePriorities.find(listener->getNode());
        ranked.emplace_back(number != _nodePriorities.end() ? number->second : 0, listener);
    }
    // Descending, so the highest number, the node drawn last, is asked first; stable, so one
    // node's listeners keep their registration order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < ranked.size(); ++i) {
        sceneGraph[i] = ranked[i].second;
    }
}

void EventDispatcher::assignNodePriorities(Node* node, bool isRoot)
{
    if (node == nullptr) {
        return;
    }
    EventSceneGraph* sceneGraph = EventSceneGraph::getInstance();
    // Children are sorted first so their index order follows local z, which the split at the first
    // non-negative child relies on.
    sceneGraph->sortAllChildren(node);
    const size_t count = sceneGraph->getChildrenCount(node);
    const bool hasListeners = _nodeListeners.count(node) != 0;

    if (count > 0) {
        // Drawing order: children of negative local z, the node itself, then the other children.
        size_t i = 0;
        for (; i < count; ++i) {
            Node* child = sceneGraph->getChildAt(node, i);
            // A null child also ends the negative run; the second loop skips nulls.
            if (child == nullptr || sceneGraph->getLocalZOrder(child) >= 0) {
                break;
            }
            assignNodePriorities(child, false);
        }
        if (hasListeners) {
            // Nodes with listeners enter the bucket of their global z, in drawing order within
            // each bucket.
            _globalZNodes[sceneGraph->getGlobalZOrder(node)].push_back(node);
        }
        for (; i < count; ++i) {
            if (Node* child = sceneGraph->getChildAt(node, i)) {
                assignNodePriorities(child, false);
            }
        }
    } else if (hasListeners) {
        _globalZNodes[sceneGraph->getGlobalZOrder(node)].push_back(node);
    }

    // Only the root call numbers nodes, after the whole traversal has filled the buckets.
    if (!isRoot) {
        return;
    }
    std::vector<float> globalZOrders;
    globalZOrders.reserve(_globalZNodes.size());
    for (const auto& bucket : _globalZNodes) {
        globalZOrders.push_back(bucket.first);
    }
    // Keys are sorted ascending, so lower global z gets lower numbers. Example: a root with global
    // z 0, child A of local z -1 and child B of local z 1, both global z 0, give A 1, root 2, B 3,
    // asked B, root, A; with A at global z 5, root gets 1, B 2, A 3, and A is asked first.
    std::stable_sort(globalZOrders.begin(), globalZOrders.end());
    for (float globalZOrder : globalZOrders) {
        for (Node* bucketNode : _globalZNodes[globalZOrder]) {
            _nodePriorities[bucketNode] = ++_nodePriorityCounter;
        }
    }
    // Emptied so the next sort starts with no buckets.
    _globalZNodes.clear();
}

// Dispatch

void EventDispatcher::dispatchEvent(Event* event)
{
    // A disabled dispatcher drops the event before anything else, the dirty-node flush included.
    if (!_isEnabled || event == nullptr) {
        return;
    }
    // Run before the depth rises; it only adds sort requests.
    flushDirtyNodes();
    // The counter drops on every exit, the early touch return included.
    DispatchDepth depth(_dispatchDepth);

    // Touch events go their own way, which sorts both touch groups and applies pending changes
    // itself.
    if (event->getType() == Event::Type::TOUCH) {
        deliverTouches(static_cast<EventTouch*>(event));
        return;
    }

    const std::string& listenerID = listenerIDForEvent(event);
    // The sort runs here, just before the walk, and only for this event's ID.
    sortListeners(listenerID);
    if (ListenerGroup* group = getListenerGroup(listenerID)) {
        // The step sets the target to the listener's node, null for fixed listeners, and reports
        // whether the callback stopped the event, which ends the walk.
        auto step = [event](EventListener* listener) {
            event->setCurrentTarget(listener->getNode());
            if (listener->_eventCallback) {
                listener->_eventCallback(event);
            }
            return event->isStopped();
        };
        // Mouse events follow the camera rules; every other type walks the plain band order.
        if (event->getType() == Event::Type::MOUSE) {
            deliverInPriorityOrderPerCamera(group, step);
        } else {
            deliverInPriorityOrder(group, step);
        }
    }
    // Runs even when no group matched, and acts only when this dispatch is the outermost one.
    applyPendingChanges(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData)
{
    // The event lives on this call's stack and is gone once the call returns; the user data is
    // only passed through.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    // Unlike dispatchEvent, this entry does not check the enabled flag or flush dirty nodes before
    // delivering.
    if (event == nullptr) {
        return;
    }
    // Entered directly, the touch path still counts as a dispatch, so that what its callbacks add and remove waits.
    DispatchDepth depth(_dispatchDepth);
    deliverTouches(event);
}

void EventDispatcher::deliverTouches(EventTouch* event)
{
    // Both touch IDs are sorted, since one touch event feeds both kinds of listener.
    sortListeners(EventListenerTouchOneByOne::LISTENER_ID);
    sortListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    ListenerGroup* oneByOneGroup = getListenerGroup(EventListenerTouchOneByOne::LISTENER_ID);
    ListenerGroup* allAtOnceGroup = getListenerGroup(EventListenerTouchAllAtOnce::LISTENER_ID);
    if (oneByOneGroup == nullptr && allAtOnceGroup == nullptr) {
        return;
    }
    // Swallowing removes a touch from remainingTouches only when an all-at-once group exists to
    // receive the rest.
    const bool bothKindsPresent = oneByOneGroup != nullptr && allAtOnceGroup != nullptr;

    // The event's own list is walked as it was when the dispatch began; the working copy loses swallowed touches.
    const std::vector<Touch*> touches = event->getTouches();
    std::vector<Touch*> remainingTouches = touches;
    // The cursor is the current touch's index in remainingTouches and advances only when the touch
    // stays there. Example: touches t0, t1, t2 with t1 swallowed: the cursor goes from 0 to 1
    // after t0, stays at 1 as t1 is erased, and t2 then sits at 1; the all-at-once listeners get
    // t0 and t2.
    size_t cursor = 0;

    if (oneByOneGroup != nullptr) {
        for (Touch* touch : touches) {
            bool swallowed = false;
            auto claim = [&](EventListener* base) {
                // Unregistered entries can reach this step, because the per-camera snapshot judged
                // eligibility when the band began; a listener of the wrong type is passed over.
                if (!base->isRegistered() || base->getType() != EventListener::Type::TOUCH_ONE_BY_ONE) {
                    return false;
                }
                auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
                event->setCurrentTarget(listener->getNode());

                bool claimed = false;
                auto& claimedTouches = listener->_claimedTouches;
                const auto eventCode = event->getEventCode();
                // At BEGAN each one-by-one listener is offered the touch in turn until one
                // swallows it; a true answer claims it, recorded only if the handler left the
                // listener registered.
                if (eventCode == EventTouch::EventCode::BEGAN) {
                    // Handlers run through copies: one may clear or replace itself while it runs.
                    if (const auto began = listener->onTouchBegan) {
                        claimed = began(touch, event);
                        if (claimed && listener->isRegistered()) {
                            claimedTouches.push_back(touch);
                        }
                    }
                } else if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end()) {
                    claimed = true;
                    const std::function<void(Touch*, Event*)>* callback = nullptr;
                    switch (eventCode) {
                    case EventTouch::EventCode::MOVED:
                        callback = &listener->onTouchMoved;
                        break;
                    case EventTouch::EventCode::ENDED:
                        callback = &listener->onTouchEnded;
                        break;
                    case EventTouch::EventCode::CANCELLED:
                        callback = &listener->onTouchCancelled;
                        break;
                    default:
                        break;
                    }
                    if (callback != nullptr && *callback) {
                        const std::function<void(Touch*, Event*)> handler = *callback;
                        handler(touch, event);
                    }
                    // ENDED or CANCELLED ends the claim, so this listener is not handed that touch
                    // again.
                    const bool ends =
                        eventCode == EventTouch::EventCode::ENDED || eventCode == EventTouch::EventCode::CANCELLED;
                    if (ends && listener->isRegistered()) {
                        auto held = std::find(claimedTouches.begin(), claimedTouches.end(), touch);
                        if (held != claimedTouches.end()) {
                            claimedTouches.erase(held);
                        }
                    }
                }

                // A stopped event applies pending changes at once, in an outermost dispatch only,
                // and ends the walk; deliverTouches then returns, skipping the all-at-once phase.
                // The walk returns right after this step, so the lists purged here are not read
                // again.
                if (event->isStopped()) {
                    applyPendingChanges(event);
                    return true;
                }
                // A swallowing listener that claimed the touch ends that touch's walk even with no
                // all-at-once group; a claim without swallowing lets later listeners claim the
                // same touch.
                if (claimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    if (bothKindsPresent) {
                        if (cursor < remainingTouches.size()) {
                            remainingTouches.erase(remainingTouches.begin() + static_cast<std::ptrdiff_t>(cursor));
                        }
                        swallowed = true;
                    }
                    return true;
                }
                return false;
            };
            // One full walk per touch, in the order the event listed them.
            deliverInPriorityOrderPerCamera(oneByOneGroup, claim);
            if (event->isStopped()) {
                return;
            }
            if (!swallowed) {
                ++cursor;
            }
        }
    }

    // All-at-once listeners get one call with the unswallowed touches, and none at all when every
    // touch was swallowed.
    if (allAtOnceGroup != nullptr && !remainingTouches.empty()) {
        auto deliverAll = [&](EventListener* base) {
            if (!base->isRegistered() || base->getType() != EventListener::Type::TOUCH_ALL_AT_ONCE) {
                return false;
            }
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            event->setCurrentTarget(listener->getNode());
            const std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
            switch (event->getEventCode()) {
            case EventTouch::EventCode::BEGAN:
                callback = &listener->onTouchesBegan;
                break;
            case EventTouch::EventCode::MOVED:
                callback = &listener->onTouchesMoved;
                break;
            case EventTouch::EventCode::ENDED:
                callback = &listener->onTouchesEnded;
                break;
            case EventTouch::EventCode::CANCELLED:
                callback = &listener->onTouchesCancelled;
                break;
            default:
                break;
            }
            if (callback != nullptr && *callback) {
                // Called through a copy for the same reason as the one-by-one handlers above.
                const std::function<void(const std::vector<Touch*>&, Event*)> handler = *callback;
                handler(remainingTouches, event);
            }
            if (event->isStopped()) {
                applyPendingChanges(event);
                return true;
            }
            return false;
        };
        deliverInPriorityOrderPerCamera(allAtOnceGroup, deliverAll);
        if (event->isStopped()) {
            return;
        }
    }

    // Reached only when nothing stopped the event; the stopped paths applied their changes inside
    // the walk.
    applyPendingChanges(event);
}

// End of the outermost dispatch

void EventDispatcher::applyPendingChanges(Event* event)
{
    // Depth 1 means the dispatch that called this is the outermost one; nested dispatches leave
    // their changes to it.
    if (_dispatchDepth > 1) {
        return;
    }
    // The batch releases only when this function returns, after the purges, the group cleanup and
    // the insertions have left the registry consistent.
    ReleaseBatch released;
    // Touch events purge both touch groups and other events purge their own ID; entries removed
    // under other IDs wait in _pendingRemovals, handled below.
    if (event->getType() == Event::Type::TOUCH) {
        purgeUnregisteredListeners(EventListenerTouchOneByOne::LISTENER_ID, released);
        purgeUnregisteredListeners(EventListenerTouchAllAtOnce::LISTENER_ID, released);
    } else {
        purgeUnregisteredListeners(listenerIDForEvent(event), released);
    }
    // Removals before additions: a listener removed and registered again meanwhile leaves its old entry here, and
    // only that entry may go.
    purgePendingRemovals(released);

    // Emptied groups are erased with their sort flags before insertion, so a pending listener of
    // such an ID gets a fresh group.
    for (auto entry = _listenerGroups.begin(); entry != _listenerGroups.end();) {
        if (entry->second->empty()) {
            _sortFlags.erase(entry->first);
            entry = _listenerGroups.erase(entry);
        } else {
            ++entry;
        }
    }

    // The references the pending listeners carry now belong to their groups.
    for (EventListener* listener : _pendingAdditions) {
        insertListener(listener);
    }
    _pendingAdditions.clear();
}

void EventDispatcher::purgeUnregisteredListeners(const EventListener::ListenerID& listenerID, ReleaseBatch& released)
{
    ListenerGroup* group = getListenerGroup(listenerID);
    if (group == nullptr) {
        return;
    }
    auto purge = [&](ListenerList* list) {
        bool purged = false;
        if (list == nullptr) {
            return purged;
        }
        // Each unregistered entry leaves its list; a listener registered anew has its flag set
        // again, so its stale entry stays for purgePendingRemovals.
        for (auto it = list->begin(); it != list->end();) {
            EventListener* listener = *it;
            if (listener->isRegistered()) {
                ++it;
                continue;
            }
            it = list->erase(it);
            // Dropping its pending-removal entry keeps purgePendingRemovals from giving back the
            // same reference a second time.
            auto pending = std::find(_pendingRemovals.begin(), _pendingRemovals.end(), listener);
            if (pending != _pendingRemovals.end()) {
                _pendingRemovals.erase(pending);
            }
            released.add(listener);
            purged = true;
        }
        return purged;
    };
    purge(group->getSceneGraphPriorityListeners());
    if (purge(group->getFixedPriorityListeners())) {
        // Keeps the negative-priority boundary in step with the shorter list.
        requestSort(listenerID, FIXED);
    }
    // Emptied lists are freed so that empty() sees the group as empty and push_back makes them
    // again when needed.
    if (group->_sceneGraphListeners && group->_sceneGraphListeners->empty()) {
        group->clearSceneGraphListeners();
    }
    if (group->_fixedListeners && group->_fixedListeners->empty()) {
        group->clearFixedListeners();
    }
}

void EventDispatcher::purgePendingRemovals(ReleaseBatch& released)
{
    if (_pendingRemovals.empty()) {
        return;
    }
    // Swapped out, so the member list is empty from here on.
    ListenerList removals;
    removals.swap(_pendingRemovals);
    for (EventListener* listener : removals) {
        ListenerGroup* group = getListenerGroup(listener->getListenerID());
        // With no group for the ID there is no list to search, and only the reference is given
        // back.
        if (group == nullptr) {
            released.add(listener);
            continue;
        }
        bool found = false;
        // Only the first matching entry is erased, node list first; with a new registration still
        // pending, the entry found here is the stale one.
        if (ListenerList* sceneGraph = group->getSceneGraphPriorityListeners()) {
            auto it = std::find(sceneGraph->begin(), sceneGraph->end(), listener);
            if (it != sceneGraph->end()) {
                sceneGraph->erase(it);
                found = true;
                if (sceneGraph->empty()) {
                    group->clearSceneGraphListeners();
                }
            }
        }
        if (!found) {
            if (ListenerList* fixed = group->getFixedPriorityListeners()) {
                auto it = std::find(fixed->begin(), fixed->end(), listener);
                if (it != fixed->end()) {
                    fixed->erase(it);
                    found = true;
                    // A shorter fixed list needs its negative boundary recomputed at the next
                    // dispatch.
                    requestSort(listener->getListenerID(), FIXED);
                    if (fixed->empty()) {
                        group->clearFixedListeners();
                    }
                }
            }
        }
        // One release per listed removal, whether or not an entry was found in a list.
        released.add(listener);
    }
}

} // namespace engine
