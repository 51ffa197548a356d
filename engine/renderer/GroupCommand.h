// A command that stands for a nested render queue, and the allocator of those queues' ids.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/RenderCommand.h"

#include <vector>

namespace engine {

class Renderer;

// The renderer owns the one instance. Queue 0 is the main queue and is never handed out.
class GroupCommandManager : public Ref
{
public:
    explicit GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}

    bool init() { return true; }
    // The most recently released id, or a new render queue of the renderer.
    int getGroupID();
    void releaseGroupID(int groupID);

private:
    Renderer* _renderer;
    std::vector<int> _unusedIDs;
};

// Holds its render-queue id from construction to destruction; the owner pushes the id on the renderer's group
// stack after queueing the command, lets its children queue theirs, and pops it.
class GroupCommand : public RenderCommand
{
public:
    // Takes its id from the director's renderer.
    GroupCommand();
    // Takes its id from the given renderer, for renderers that are not the director's.
    explicit GroupCommand(Renderer* renderer);
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;

    void init(float globalOrder);
    int getRenderQueueID() const { return _renderQueueID; }

private:
    GroupCommandManager* _manager = nullptr;
    int _renderQueueID = 0;
};

} // namespace engine
