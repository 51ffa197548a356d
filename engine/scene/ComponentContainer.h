// The components of one node by name; the node creates it on its first component.
#pragma once

#include <string>
#include <unordered_map>

namespace engine {

class Component;
class Node;

// Walks follow the map's own order: no order among components is defined.
class ComponentContainer
{
public:
    explicit ComponentContainer(Node* owner);
    // Frees the map without releasing the components: the owner empties it first.
    ~ComponentContainer() = default;

    Component* get(const std::string& name) const;
    // False, leaving the component untouched, when the name is taken.
    bool add(Component* component);
    bool remove(const std::string& name);
    bool remove(Component* component);
    // Also ends the owner's per-frame update.
    void removeAll();
    // Updates every component; the owner is held for the walk.
    void visit(float delta);
    void onEnter();
    void onExit();
    bool isEmpty() const { return _components.empty(); }

    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

private:
    std::unordered_map<std::string, Component*> _components;
    Node* _owner;
};

} // namespace engine
