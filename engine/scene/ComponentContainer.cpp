#include "engine/scene/ComponentContainer.h"

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

#include <vector>

namespace engine {

namespace {

// A component's update may add or remove components: the walks run over a held copy of the map's entries.
std::vector<Component*> snapshot(const std::unordered_map<std::string, Component*>& components)
{
    std::vector<Component*> held;
    held.reserve(components.size());
    for (const auto& entry : components) {
        entry.second->retain();
        held.push_back(entry.second);
    }
    return held;
}

void releaseAll(const std::vector<Component*>& held)
{
    for (Component* component : held) {
        component->release();
    }
}

} // namespace

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner)
{
    _components.max_load_factor(1.0f);
}

Component* ComponentContainer::get(const std::string& name) const
{
    const auto found = _components.find(name);
    return found != _components.end() ? found->second : nullptr;
}

bool ComponentContainer::add(Component* component)
{
    if (component == nullptr || _components.count(component->getName()) != 0) {
        return false;
    }
    _components.emplace(component->getName(), component);
    component->retain();
    component->setOwner(_owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name)
{
    const auto found = _components.find(name);
    if (found == _components.end()) {
        return false;
    }
    Component* component = found->second;
    _components.erase(found);
    // onRemove may run user code (a body leaving its world ends its contacts) that takes the owner out of the scene.
    const ScopedRetain hold(_owner);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

bool ComponentContainer::remove(Component* component)
{
    return component != nullptr && remove(component->getName());
}

void ComponentContainer::removeAll()
{
    if (_components.empty()) {
        return;
    }
    // Taken out of the map first, so a component's onRemove sees a consistent container.
    std::unordered_map<std::string, Component*> removed;
    removed.swap(_components);
    const ScopedRetain hold(_owner);
    for (auto& entry : removed) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        entry.second->release();
    }
    _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta)
{
    if (_components.empty()) {
        return;
    }
    _owner->retain();
    const std::vector<Component*> held = snapshot(_components);
    for (Component* component : held) {
        // One removed by an earlier component meanwhile is no longer this node's.
        if (component->getOwner() == _owner) {
            component->update(delta);
        }
    }
    releaseAll(held);
    _owner->release();
}

void ComponentContainer::onEnter()
{
    const std::vector<Component*> held = snapshot(_components);
    for (Component* component : held) {
        // One removed by an earlier component meanwhile is no longer this node's.
        if (component->getOwner() == _owner) {
            component->onEnter();
        }
    }
    releaseAll(held);
}

void ComponentContainer::onExit()
{
    const std::vector<Component*> held = snapshot(_components);
    for (Component* component : held) {
        // One removed by an earlier component meanwhile is no longer this node's.
        if (component->getOwner() == _owner) {
            component->onExit();
        }
    }
    releaseAll(held);
}

} // namespace engine
