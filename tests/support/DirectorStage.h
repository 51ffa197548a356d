// A director with recording fakes, a recording GPU backend and a 960 × 640 view, a journal of what it asks of them,
// purged at the end.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"

#include "support/FakeGLView.h"
#include "support/FakeNeighbourServices.h"
#include "support/RecordingBackend.h"
#include "support/RecordingScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

class DirectorStage : public ::testing::Test
{
protected:
    using Journal = std::vector<std::string>;

    void SetUp() override
    {
        // Textures as large as the built-in statistics digits can be made.
        services.deviceInfo.setLimits(16, 4096, 16, 4);
        restage();
    }

    void TearDown() override { purge(); }

    void makeDirector() { director = engine::Director::getInstance(); }

    // A fresh director with a fresh view of the given design size, for tables whose cases each need one.
    void restage(engine::Size designSize = {960.0f, 640.0f})
    {
        purge();
        makeDirector();
        view = FakeGLView::create(&journal, designSize);
        director->setOpenGLView(view);
        journal.clear();
    }

    // Ends the director and runs the step that destroys it; nothing when it is gone already.
    void purge()
    {
        if (director != nullptr) {
            director->end();
            director->mainLoop();
            director = nullptr;
        }
    }

    // Each announcement of the director is written as "event:<name>", with "(null)" after it when it carries no
    // user data and "(other)" when it carries something other than the director.
    void listenToAnnouncements()
    {
        const char* names[] = {
            engine::Director::EVENT_BEFORE_SET_NEXT_SCENE,
            engine::Director::EVENT_AFTER_SET_NEXT_SCENE,
            engine::Director::EVENT_AFTER_DRAW,
            engine::Director::EVENT_BEFORE_DRAW,
            engine::Director::EVENT_AFTER_VISIT,
            engine::Director::EVENT_BEFORE_UPDATE,
            engine::Director::EVENT_AFTER_UPDATE,
            engine::Director::EVENT_PROJECTION_CHANGED,
            engine::Director::EVENT_RESET,
        };
        for (const char* name : names) {
            director->getEventDispatcher()->addCustomEventListener(name, [this](engine::EventCustom* event) {
                std::string entry = "event:" + event->getEventName();
                if (event->getUserData() == nullptr) {
                    entry += "(null)";
                } else if (event->getUserData() != director) {
                    entry += "(other)";
                }
                journal.push_back(entry);
            });
        }
    }

    // Runs a scene and the frame that switches to it, then forgets what that frame did.
    RecordingScene* runScene(const std::string& name)
    {
        RecordingScene* scene = RecordingScene::create(name, &journal);
        director->runWithScene(scene);
        director->mainLoop();
        journal.clear();
        return scene;
    }

    // In this order, what the pool still holds at the end is released while the journal and the services exist.
    Journal journal;
    // The renderer's command buffer writes its calls into the journal too.
    RecordingDevice device{&journal};
    FakeNeighbourServices services{&journal};
    engine::AutoreleasePool pool;
    engine::Director* director = nullptr;
    FakeGLView* view = nullptr;
};

} // namespace testsupport
