// The window stage for tests driven by real X mouse events (xdotool): the window found and focused, frames pumped
// until a condition holds, and design points turned into the window's own coordinates.
#pragma once

#include "engine/ui/window/UiWindowStage.h"

#include "support/ShellCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

namespace uitest {

using testsupport::runCommand;

class XInputWindowStage : public UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (runCommand("command -v xdotool").empty()) {
            GTEST_SKIP() << "needs xdotool to send X events";
        }
        // This program's window, not one of another test program on the same display.
        windowId = runCommand("xdotool search --pid " + std::to_string(::getpid()) + " --name '^Qelt$' | head -n 1");
        if (windowId.empty()) {
            windowId = runCommand("xdotool search --name '^Qelt$' | head -n 1");
        }
        ASSERT_FALSE(windowId.empty()) << "the application window is not on the X display";
        runCommand("xdotool windowfocus --sync " + windowId);
    }

    // Frames until the condition holds, at most 400 of them; whether it held.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        for (int frame = 0; frame < 400; ++frame) {
            step();
            if (condition()) {
                return true;
            }
        }
        return false;
    }

    // The xdotool move to a design point, in the window's own coordinates (y down).
    std::string at(int x, int y) const
    {
        return "mousemove --window " + windowId + " " + std::to_string(x) + " " + std::to_string(kHeight - y);
    }

    void clickAt(int x, int y) { runCommand("xdotool " + at(x, y) + " click 1"); }
    void clickAt(engine::Vec2 point) { clickAt(static_cast<int>(point.x), static_cast<int>(point.y)); }

    std::string windowId;
};

} // namespace uitest
