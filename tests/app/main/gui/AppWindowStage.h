// The window stage (support/WindowStage.h) as the application draws: no-border policy, the bundle's resources found
// from the source tree; each test starts its scene with runScene.
#pragma once

#include "engine/platform/FileUtils.h"
#include "support/SourceTree.h"

// Kept for the backend and GLFW headers that tests of this stage have always had through it.
#include "engine/renderer/backend/metal/MetalBackendStage.h"
#include "support/WindowStage.h"

#include <algorithm>
#include <string>
#include <vector>

namespace apptest {

using qelt::test::applicationView;
using qelt::test::Capture;
using qelt::test::Pixel;

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

inline int brightness(const Pixel& p)
{
    return std::max({p.r, p.g, p.b});
}

class AppWindowStage : public qelt::test::WindowStage
{
protected:
    AppWindowStage() : WindowStage(engine::ResolutionPolicy::NoBorder) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
    }

    void TearDown() override
    {
        WindowStage::TearDown();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    void run(float seconds, float dt = 1.0f / 60.0f) { runFor(seconds, dt); }

private:
    std::vector<std::string> savedSearchPaths;
};

} // namespace apptest
