// A running scene on a 960 × 640 director whose search paths hold the menu images, a throw-away home for the
// settings store, and a way to run the actions and timers of a stretch of time.
#pragma once

#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/shell/MenuController.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/Scheduler.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"

#include "engine/ui/WidgetStage.h"
#include "support/TempHome.h"

namespace shelltest {

class MenuStage : public uitest::WidgetStage
{
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        state = ScopeState::getInstance();
        savedLayout = state->screenLayout.load();
        state->screenLayout.store(3);
        state->runMode.store(0);
        state->connected.store(0);
    }

    void TearDown() override
    {
        auto* controller = MenuController::getInstance();
        MenuController::removeAllMenus();
        controller->setParentNode(nullptr);
        controller->setMenuFactory({});
        controller->setAcquisitionControl(nullptr);
        controller->setMenuBarHost(nullptr);
        state->screenLayout.store(savedLayout);
        // The font caches outlive directors: they are emptied once no label uses them.
        scene->removeAllChildren();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        WidgetStage::TearDown();
        engine::FontFreeType::shutdownFreeType();
    }

    // Runs the scheduler (timers) and the actions for the given time, in steps of at most 0.1 s.
    void advance(float seconds)
    {
        while (seconds > 0.0f) {
            const float step = seconds < 0.1f ? seconds : 0.1f;
            director->getScheduler()->update(step);
            seconds -= step;
        }
    }

    qelt::test::TempHome home;
    ScopeState* state = nullptr;
    int32_t savedLayout = 0;
};

} // namespace shelltest
