// A running scene of real nodes with an enabled event dispatcher, and listeners that write what they receive into a
// journal.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"

#include "support/DirectorScope.h"
#include "support/StageSceneGraph.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Journal = std::vector<std::string>;

// Members are destroyed in reverse: the scene's handles first, then the pool, whose draining destroys the nodes
// (they remove their listeners from the dispatcher), then the dispatcher, the bridge and the director.
struct EventStage
{
    EventStage()
    {
        dispatcher.setEnabled(true);
        graph.runScene(&scene);
    }

    DirectorScope director;
    StageSceneGraph graph;
    engine::EventDispatcher dispatcher;
    engine::AutoreleasePool pool;
    StageScene scene{&dispatcher};
};

// A keyboard listener that writes its name on each key press.
inline engine::EventListenerKeyboard* keyListener(Journal& journal, std::string name)
{
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyPressed = [&journal, name = std::move(name)](engine::EventKeyboard::KeyCode, engine::Event*) {
        journal.push_back(name);
    };
    return listener;
}

inline void pressKey(engine::EventDispatcher& dispatcher)
{
    engine::EventKeyboard event(engine::EventKeyboard::KeyCode::KEY_A, true);
    dispatcher.dispatchEvent(&event);
}

} // namespace testsupport
