// A running scene on a director with a 960 × 640 view, the shell's pictures written into a temporary folder on the
// search path, screen layout 3, and one finger to press with.
#pragma once

#include "app/acquisition/ScopeState.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"

#include "support/TextureCacheStage.h"

#include <memory>

namespace shelltest {

using engine::Size;
using engine::Vec2;

class ShellStage : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        for (const char* name : {"AlertViewBackground.png", "AlertViewSpotlight.png", "ButtonUnselected.png",
                                 "ButtonSelected.png", "AlertButtonUnselected.png", "AlertButtonSelected.png",
                                 "ConnectionPopoverBackground.png"}) {
            writePng(name, 24, 24, 90);
        }
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(home.path(), true);
        savedLayout = ScopeState::getInstance()->screenLayout.load();
        ScopeState::getInstance()->screenLayout = 3;
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
        finger = std::make_unique<engine::Touch>();
    }

    // The font caches outlive directors: they are emptied once no label uses them.
    void TearDown() override
    {
        ScopeState::getInstance()->screenLayout = savedLayout;
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        TextureCacheStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // One phase of the finger at a world point (y up).
    void touch(engine::EventTouch::EventCode code, Vec2 point)
    {
        finger->setTouchInfo(0, point.x, 640.0f - point.y);
        engine::EventTouch event;
        event.setEventCode(code);
        event.setTouches({finger.get()});
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    void tap(Vec2 point)
    {
        touch(engine::EventTouch::EventCode::BEGAN, point);
        touch(engine::EventTouch::EventCode::ENDED, point);
    }

    engine::Scene* scene = nullptr;
    std::unique_ptr<engine::Touch> finger;
    int savedLayout = 0;
    std::vector<std::string> savedSearchPaths;
};

} // namespace shelltest
