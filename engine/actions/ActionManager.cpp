#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/util/refArray.h"

#include <cstdlib>

// A record that cannot be linked for lack of memory is reported by the add, not by ending the program.
#define HASH_NONFATAL_OOM 1
#include <uthash.h>

namespace engine {

// One per node with actions; zero-filled from the C heap.
struct ActionTargetRecord
{
    // The node's actions in the order added; each occurrence holds a retain.
    refArray* actions;
    // Retained for as long as the record exists.
    Node* target;
    int actionIndex;
    Action* currentAction;
    // The current action left the list during its own step and is kept by one extra retain.
    bool currentActionSalvaged;
    bool paused;
    UT_hash_handle hh;
};

namespace {

constexpr int64_t kFirstListCapacity = 4;

bool hasTag(const Action* action, const Node* target, uint64_t tag)
{
    return action->getTag() == static_cast<int>(static_cast<int64_t>(tag)) && action->getOriginalTarget() == target;
}

bool sharesFlags(const Action* action, const Node* target, uint64_t flags)
{
    return (action->getFlags() & static_cast<unsigned int>(flags)) != 0 && action->getOriginalTarget() == target;
}

} // namespace

ActionManager::~ActionManager()
{
    removeAllActions();
}

ActionTargetRecord* ActionManager::findRecord(const Node* target) const
{
    ActionTargetRecord* record = nullptr;
    if (target != nullptr) {
        HASH_FIND_PTR(_targets, &target, record);
    }
    return record;
}

void ActionManager::beginWalk(Cursor& cursor)
{
    cursor.outer = _walks;
    _walks = &cursor;
}

void ActionManager::endWalk(Cursor& cursor)
{
    _walks = cursor.outer;
}

bool ActionManager::reserveActionSlot(ActionTargetRecord* record)
{
    if (record->actions == nullptr) {
        record->actions = refArrayNew(kFirstListCapacity);
        if (record->actions == nullptr) {
            log("ActionManager::addAction error: no memory for the action list");
            return false;
        }
    } else if (record->actions->num == record->actions->max && !refArrayDoubleCapacity(record->actions)) {
        log("ActionManager::addAction error: no memory to grow the action list");
        return false;
    }
    return true;
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (action == nullptr || target == nullptr) {
        return;
    }
    ActionTargetRecord* record = findRecord(target);
    bool made = false;
    if (record == nullptr) {
        record = static_cast<ActionTargetRecord*>(std::calloc(1, sizeof(ActionTargetRecord)));
        if (record == nullptr) {
            log("ActionManager::addAction error: no memory for a target record");
            return;
        }
        record->paused = paused;
        record->target = target;
        HASH_ADD_PTR(_targets, target, record);
        if (record->hh.tbl == nullptr) {
            log("ActionManager::addAction error: no memory for the target table");
            std::free(record);
            return;
        }
        target->retain();
        made = true;
    }
    if (!reserveActionSlot(record)) {
        // A record never stays without actions outside the update.
        if (made && record != _currentTarget) {
            deleteTargetRecord(record);
        }
        return;
    }
    refArrayAppendObject(record->actions, action);
    action->startWithTarget(target);
}

void ActionManager::removeActionAtIndex(int64_t index, ActionTargetRecord* record)
{
    Action* action = static_cast<Action*>(record->actions->arr[index]);
    if (action == record->currentAction && !record->currentActionSalvaged) {
        record->currentAction->retain();
        record->currentActionSalvaged = true;
    }
    refArrayRemoveObjectAtIndex(record->actions, index, true);
    // The update's loop must next visit the action that moved into the gap.
    if (record->actionIndex >= index) {
        record->actionIndex--;
    }
    if (record->actions->num == 0) {
        if (_currentTarget == record) {
            _currentTargetSalvaged = true;
        } else {
            deleteTargetRecord(record);
        }
    }
}

void ActionManager::deleteTargetRecord(ActionTargetRecord* record)
{
    // Walks that were about to visit this record go on with the one after it.
    for (Cursor* cursor = _walks; cursor != nullptr; cursor = cursor->outer) {
        if (cursor->next == record) {
            cursor->next = static_cast<ActionTargetRecord*>(record->hh.next);
        }
    }
    refArrayFree(record->actions);
    HASH_DEL(_targets, record);
    // Last: the node may go with this release, and whatever its destruction does finds no record of it.
    Node* target = record->target;
    target->release();
    std::free(record);
}

void ActionManager::removeAllActions()
{
    Cursor cursor;
    beginWalk(cursor);
    for (ActionTargetRecord* record = _targets; record != nullptr; record = cursor.next) {
        cursor.next = static_cast<ActionTargetRecord*>(record->hh.next);
        removeAllActionsFromTarget(record->target);
    }
    endWalk(cursor);
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    ActionTargetRecord* record = findRecord(target);
    if (record == nullptr) {
        return;
    }
    if (record->currentAction != nullptr && !record->currentActionSalvaged &&
        refArrayContainsObject(record->actions, record->currentAction)) {
        record->currentAction->retain();
        record->currentActionSalvaged = true;
    }
    refArrayRemoveAllObjects(record->actions);
    if (_currentTarget == record) {
        _currentTargetSalvaged = true;
    } else {
        deleteTargetRecord(record);
    }
}

void ActionManager::removeAction(Action* action)
{
    if (action == nullptr) {
        return;
    }
    ActionTargetRecord* record = findRecord(action->getOriginalTarget());
    if (record == nullptr) {
        return;
    }
    const int64_t index = refArrayGetIndexOfObject(record->actions, action);
    if (index != kArrayIndexNotFound) {
        removeActionAtIndex(index, record);
    }
}

void ActionManager::removeMatching(Node* target, bool firstOnly,
                                   bool (*matches)(const Action*, const Node*, uint64_t), uint64_t key)
{
    ActionTargetRecord* record = findRecord(target);
    if (record == nullptr) {
        return;
    }
    for (int64_t i = 0; i < record->actions->num;) {
        if (!matches(static_cast<Action*>(record->actions->arr[i]), target, key)) {
            ++i;
            continue;
        }
        // The removal of the last action may delete the record.
        const bool last = record->actions->num == 1;
        removeActionAtIndex(i, record);
        if (firstOnly || last) {
            return;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    removeMatching(target, true, hasTag, static_cast<uint64_t>(static_cast<int64_t>(tag)));
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    removeMatching(target, false, hasTag, static_cast<uint64_t>(static_cast<int64_t>(tag)));
}

void ActionManager::removeActionsByFlags(unsigned int flags, Node* target)
{
    if (flags == 0) {
        return;
    }
    removeMatching(target, false, sharesFlags, flags);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    ActionTargetRecord* record = findRecord(target);
    if (record == nullptr) {
        return nullptr;
    }
    for (int64_t i = 0; i < record->actions->num; ++i) {
        auto* action = static_cast<Action*>(record->actions->arr[i]);
        if (action->getTag() == tag) {
            return action;
        }
    }
    return nullptr;
}

int64_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    ActionTargetRecord* record = findRecord(target);
    return record != nullptr ? record->actions->num : 0;
}

int64_t ActionManager::getNumberOfRunningActions() const
{
    int64_t count = 0;
    for (ActionTargetRecord* record = _targets; record != nullptr;
         record = static_cast<ActionTargetRecord*>(record->hh.next)) {
        count += record->actions->num;
    }
    return count;
}

int64_t ActionManager::getNumberOfRunningActionsByTag(const Node* target, int tag) const
{
    ActionTargetRecord* record = findRecord(target);
    if (record == nullptr) {
        return 0;
    }
    int64_t count = 0;
    for (int64_t i = 0; i < record->actions->num; ++i) {
        if (static_cast<Action*>(record->actions->arr[i])->getTag() == tag) {
            ++count;
        }
    }
    return count;
}

void ActionManager::pauseTarget(Node* target)
{
    if (ActionTargetRecord* record = findRecord(target)) {
        record->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target)
{
    if (ActionTargetRecord* record = findRecord(target)) {
        record->paused = false;
    }
}

Vector<Node*> ActionManager::pauseAllRunningActions()
{
    Vector<Node*> paused;
    for (ActionTargetRecord* record = _targets; record != nullptr;
         record = static_cast<ActionTargetRecord*>(record->hh.next)) {
        if (!record->paused) {
            record->paused = true;
            paused.pushBack(record->target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targets)
{
    for (Node* target : targets) {
        resumeTarget(target);
    }
}

void ActionManager::update(float dt)
{
    Cursor cursor;
    beginWalk(cursor);
    for (ActionTargetRecord* record = _targets; record != nullptr; record = cursor.next) {
        _currentTarget = record;
        _currentTargetSalvaged = false;
        if (!record->paused) {
            // The length is read again on every pass: actions may be added or removed by the steps.
            for (record->actionIndex = 0; record->actionIndex < record->actions->num; record->actionIndex++) {
                auto* action = static_cast<Action*>(record->actions->arr[record->actionIndex]);
                record->currentAction = action;
                if (action == nullptr) {
                    continue;
                }
                record->currentActionSalvaged = false;
                action->step(dt);
                if (record->currentActionSalvaged) {
                    // Removed during its own step: the salvage retain kept it alive until now.
                    action->release();
                } else if (action->isDone()) {
                    action->stop();
                    record->currentAction = nullptr;
                    if (record->currentActionSalvaged) {
                        // Its stop removed it already; only the salvage retain is left to drop.
                        record->currentActionSalvaged = false;
                        action->release();
                    } else {
                        removeAction(action);
                    }
                }
                record->currentAction = nullptr;
            }
        }
        // Taken only now, so that a record deleted by the steps is not visited and one added by them is.
        cursor.next = static_cast<ActionTargetRecord*>(record->hh.next);
        if (_currentTargetSalvaged && record->actions->num == 0) {
            deleteTargetRecord(record);
        } else if (record->target->getReferenceCount() == 1) {
            // Nobody but this record holds the node: it goes, with the actions it still has, unstopped.
            deleteTargetRecord(record);
        }
    }
    endWalk(cursor);
    _currentTarget = nullptr;
}

} // namespace engine
