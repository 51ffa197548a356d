// The window stage (support/WindowStage.h) with a running empty scene on a dark blue clear, shown whole (ShowAll),
// for the widget and menu tests that add their nodes to it and check frames by pixel.
#pragma once

#include "engine/scene/Scene.h"

// Kept for the backend and GLFW headers that tests of this stage have always had through it.
#include "engine/renderer/backend/metal/MetalBackendStage.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace uitest {

using qelt::test::applicationView;
using qelt::test::Capture;
using qelt::test::Pixel;

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

inline int distance(const Pixel& a, const Pixel& b)
{
    return qelt::test::colourDistance(a, b);
}

// One design point a pixel, 960 x 640, y up.
class UiWindowStage : public qelt::test::WindowStage
{
protected:
    static constexpr Pixel kClear{0, 0, 64, 255};

    UiWindowStage() : WindowStage(engine::ResolutionPolicy::ShowAll, kClear) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        if (!HasFatalFailure()) {
            scene = runEmptyScene();
        }
    }

    Capture step(float seconds = 1.0f / 60.0f) { return frame(seconds); }

    // The pixel at a design point (y up).
    static Pixel atPoint(const Capture& capture, int x, int y) { return at(capture, x, y); }

    struct PixelCase
    {
        const char* name;
        int x, y;
        Pixel expected;
    };

    static void expectPixels(const Capture& capture, const PixelCase* cases, size_t count, int tolerance = 2)
    {
        for (size_t i = 0; i < count; ++i) {
            const PixelCase& c = cases[i];
            SCOPED_TRACE(c.name);
            const Pixel got = atPoint(capture, c.x, c.y);
            EXPECT_LE(distance(got, c.expected), tolerance)
                << got << " instead of " << c.expected << " at (" << c.x << ", " << c.y << ")";
        }
    }

    engine::Scene* scene = nullptr;
};

} // namespace uitest
