// A named piece of behaviour attached to a node: told when it is added, removed, entered and exited, updated every
// frame while attached.
#pragma once

#include "engine/base/Ref.h"

#include <string>

namespace engine {

class Node;

// Main thread only.
class Component : public Ref
{
public:
    static Component* create();

    virtual bool init();
    // Stored only; a disabled component is still updated.
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // Renaming an attached component does not move it in its owner's container.
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    virtual void setOwner(Node* owner) { _owner = owner; }
    Node* getOwner() const { return _owner; }

    virtual void update(float delta);
    virtual bool serialize(void* data);
    virtual void onEnter();
    virtual void onExit();
    virtual void onAdd();
    virtual void onRemove();

protected:
    Component();
    ~Component() override = default;

    // Offers the action to a script engine of type 2.
    void sendScriptEvent(int action);

    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int _scriptType = 0;
};

} // namespace engine
