// The window stage (support/WindowStage.h) with a running empty scene on a dark blue clear, shown whole (ShowAll),
// for the widget and menu tests that add their nodes to it and check frames by pixel.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"

// Kept for the backend and GLFW headers that tests of this stage have always had through it.
#include "engine/renderer/backend/metal/MetalBackendStage.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace uitest {

using qelt::test::applicationView;
using qelt::test::Capture;
using qelt::test::Pixel;

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

// The bundled bold Roboto copied beside the test program, so that text does not depend on the machine's fonts.
inline std::string robotoBold()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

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

// The stage for tests that draw text: the font caches outlive directors, so they are emptied after each test once
// no label uses them.
class UiTextWindowStage : public UiWindowStage
{
protected:
    void TearDown() override
    {
        if (scene != nullptr) {
            scene->removeAllChildren();
        }
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        UiWindowStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
    }
};

} // namespace uitest
