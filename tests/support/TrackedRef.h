// A reference-counted test object that reports its own destruction.
#pragma once

#include "engine/base/Ref.h"

#include <functional>
#include <utility>

namespace testsupport {

// Reports its destruction through a flag or a callback, whichever its constructor was given; built
// with neither, it reports nothing.
class TrackedRef : public engine::Ref
{
public:
    TrackedRef() = default;
    explicit TrackedRef(bool* destroyed) : _destroyed(destroyed) {}
    explicit TrackedRef(std::function<void()> onDestroy) : _onDestroy(std::move(onDestroy)) {}

    ~TrackedRef() override
    {
        // A null pointer means no flag was given; a given flag must outlive this object.
        if (_destroyed != nullptr) {
            *_destroyed = true;
        }
        if (_onDestroy) {
            _onDestroy();
        }
    }

private:
    bool* _destroyed = nullptr;
    std::function<void()> _onDestroy;
};

} // namespace testsupport
