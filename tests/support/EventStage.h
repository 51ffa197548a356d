// A running scene with an enabled event dispatcher, and listeners that write what they receive into a journal.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"

#include "support/FakeSceneGraph.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using Journal = std::vector<std::string>;

// Members are destroyed in reverse: the scene's nodes go first and remove their listeners, then the dispatcher,
// then the bridge, and the pool drains what was autoreleased last.
struct EventStage
{
    EventStage()
    {
        dispatcher.setEnabled(true);
        graph.runScene(&scene);
    }

    engine::AutoreleasePool pool;
    FakeSceneGraph graph;
    engine::EventDispatcher dispatcher;
    FakeScene scene{&dispatcher};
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
