// Runs the actions of every node: one record per node with actions, stepped once per frame from the scheduler.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Vector.h"

#include <cstdint>

namespace engine {

class Action;
class Node;
struct ActionTargetRecord;

// Main thread only. Every operation may be called from inside an action's step during the update.
class ActionManager : public Ref
{
public:
    ActionManager() = default;
    ~ActionManager() override;

    // Appends the action to the target's list and starts it; a record made by this call starts paused when asked.
    virtual void addAction(Action* action, Node* target, bool paused);
    virtual void removeAllActions();
    virtual void removeAllActionsFromTarget(Node* target);
    // Looks the action up through its original target.
    virtual void removeAction(Action* action);
    // The first action with the tag whose original target is the target.
    virtual void removeActionByTag(int tag, Node* target);
    virtual void removeAllActionsByTag(int tag, Node* target);
    // Nothing when the flags are 0.
    virtual void removeActionsByFlags(unsigned int flags, Node* target);
    // The first action of the target's list with the tag, whatever its original target.
    virtual Action* getActionByTag(int tag, const Node* target) const;
    virtual int64_t getNumberOfRunningActionsInTarget(const Node* target) const;
    virtual int64_t getNumberOfRunningActions() const;
    virtual int64_t getNumberOfRunningActionsByTag(const Node* target, int tag) const;
    // Nothing for a target without actions; the request is not remembered.
    virtual void pauseTarget(Node* target);
    virtual void resumeTarget(Node* target);
    // Pauses every running target and answers them.
    virtual Vector<Node*> pauseAllRunningActions();
    virtual void resumeTargets(const Vector<Node*>& targets);
    // Steps every action of every unpaused target and drops the finished ones.
    virtual void update(float dt);

    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

protected:
    // A walk over the records that survives the deletion of the record it is about to visit.
    struct Cursor
    {
        ActionTargetRecord* next = nullptr;
        Cursor* outer = nullptr;
    };

    ActionTargetRecord* findRecord(const Node* target) const;
    // False, with a log line, when the list cannot grow.
    bool reserveActionSlot(ActionTargetRecord* record);
    void removeActionAtIndex(int64_t index, ActionTargetRecord* record);
    void deleteTargetRecord(ActionTargetRecord* record);
    void removeMatching(Node* target, bool firstOnly, bool (*matches)(const Action*, const Node*, uint64_t),
                        uint64_t key);
    void beginWalk(Cursor& cursor);
    void endWalk(Cursor& cursor);

    // The records in the order they were made.
    ActionTargetRecord* _targets = nullptr;
    ActionTargetRecord* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    // The innermost walk in progress, linked to the walks around it.
    Cursor* _walks = nullptr;
};

} // namespace engine
