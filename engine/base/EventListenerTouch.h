// The two touch listeners: one-by-one, which claims single touches, and all-at-once, which gets the remaining touches.
#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Touch;

class EventListenerTouchOneByOne : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchOneByOne* create();
    bool init();
    ~EventListenerTouchOneByOne() override;

    // Whether a touch this listener claims is hidden from the listeners after it.
    void setSwallowTouches(bool needSwallow) { _swallowTouches = needSwallow; }
    bool isSwallowTouches() const { return _swallowTouches; }

    // Needs onTouchBegan: only a began answer of true claims a touch.
    bool checkAvailable() const override;
    // Copies the callbacks, the claimed touches and the swallow flag.
    EventListenerTouchOneByOne* clone() override;

    // Answers whether the listener claims the touch for its later phases.
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

protected:
    EventListenerTouchOneByOne();

private:
    friend class EventDispatcher;

    // Not retained; grows at began, shrinks at ended and cancelled.
    std::vector<Touch*> _claimedTouches;
    bool _swallowTouches = false;
};

class EventListenerTouchAllAtOnce : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchAllAtOnce* create();
    bool init();
    ~EventListenerTouchAllAtOnce() override;

    // Needs at least one of the four callbacks.
    bool checkAvailable() const override;
    EventListenerTouchAllAtOnce* clone() override;

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

protected:
    EventListenerTouchAllAtOnce();
};

} // namespace engine
