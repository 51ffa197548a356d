#include "engine/base/EventTouch.h"

#include <cstddef>

namespace engine {

namespace {

// The most touches the window view tracks at once.
constexpr size_t kMostTouches = 15;

} // namespace

EventTouch::EventTouch() : Event(Type::TOUCH)
{
    _touches.reserve(kMostTouches);
}

EventTouch::~EventTouch() = default;

} // namespace engine
