// Ends the director that a test's real nodes made, so that nothing outlives the test.
#pragma once

#include "engine/base/Director.h"

namespace testsupport {

struct DirectorScope
{
    DirectorScope() = default;
    ~DirectorScope()
    {
        if (engine::Director* director = engine::Director::getInstanceIfMade()) {
            director->end();
            director->mainLoop();
        }
    }
    DirectorScope(const DirectorScope&) = delete;
    DirectorScope& operator=(const DirectorScope&) = delete;
};

} // namespace testsupport
