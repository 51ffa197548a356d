// The device thread replaces the device tables whenever an accessory is identified, under the scope-state lock;
// the control thread reads the trigger and output settings under the same lock. The running scope screen's status
// texts, tooltips, touch drags and settings writes must take that lock too, or a read hits freed tables.
#include "app/acquisition/ControlRecord.h"
#include "support/SourceTree.h"
#include "app/acquisition/InboundPacketHandler.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/main/MainScene.h"
#include "app/menus/SettingsMenu.h"
#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontAtlasCache.h"

#include "support/AcqTestPackets.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class MainSceneDeviceTables : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        searchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        state.resetToDefaults();
        state.screenLayout = 3;
        state.alertFlags = 0;
        state.cursors.cursorsOn = 1;
        state.cursors.cursorVertical = 1;
        state.deviceInfo = DeviceInfo();
        state.deviceInfo.timePerDivisionTable = {1e-3f, 1e-4f, 1e-5f};
        state.deviceInfo.voltsPerDivisionTable = {2.0f, 1.0f, 0.1f};
    }

    void TearDown() override
    {
        purge();
        engine::FontAtlasCache::purgeCachedData();
        engine::FileUtils::getInstance()->setSearchPaths(searchPaths);
        state.resetToDefaults();
        state.deviceInfo = DeviceInfo();
    }

    // A drag of one finger from a point of the window (y up) by (dx, dy) points, as the touch layer's dispatcher
    // delivers it; whether the layer took it.
    static bool drag(UIAndTouchLayer* layer, engine::Vec2 at, engine::Vec2 by)
    {
        const float height = engine::Director::getInstance()->getWinSize().height;
        engine::Touch touch;
        touch.setTouchInfo(0, at.x, height - at.y);
        if (!layer->onTouchBegan(&touch, nullptr)) {
            return false;
        }
        touch.setTouchInfo(0, at.x + by.x, height - (at.y + by.y));
        layer->onTouchMoved(&touch, nullptr);
        layer->onTouchEnded(&touch, nullptr);
        return true;
    }

    static engine::Vec2 centreOf(engine::Node* node)
    {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(size.width / 2.0f, size.height / 2.0f));
    }

    ScopeState& state = *ScopeState::getInstance();
    std::vector<std::string> searchPaths;
};

TEST_F(MainSceneDeviceTables, IdentifiedAgainAndAgainWhileTheScreenReadsAndTheSettingsChange)
{
    MainScene* scene = MainScene::create(&state);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    // First- and second-generation information packets in turn: each identification swaps tables of other sizes.
    constexpr int kScreenRounds = 40;
    std::atomic<bool> screenDone{false};
    std::atomic<int> identifications{0};
    std::atomic<int> controlReads{0};
    // Only a hung thread takes this long to come round once.
    const auto patience = std::chrono::seconds(30);
    std::thread deviceSide([this, &screenDone, &identifications] {
        ControlRecord record;
        InboundPacketHandler handler(record, state, [] { return int64_t{0}; });
        const std::vector<uint8_t> packets[] = {acqtest::makeQeltInfoPacket(acqtest::kDemo1),
                                                acqtest::makeQelt2InfoPacket(8, acqtest::kDemo2A, acqtest::kDemo2B)};
        for (int round = 0; !screenDone.load(); ++round) {
            record.codec.reset();
            record.state.store(controlWaitInformation);
            const std::vector<uint8_t>& packet = packets[round % 2];
            handler.receive(packet.data(), static_cast<int32_t>(packet.size()));
            identifications.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // The control thread builds its configuration from what the screen and the settings write.
    std::atomic<float> lastLevel{0.0f};
    std::thread controlSide([this, &screenDone, &lastLevel, &controlReads] {
        while (!screenDone.load()) {
            {
                PollingLockGuard lock(state.stateMutex);
                lastLevel.store(state.common.analogTriggers[0].triggerLevel + state.common.triggerDelay +
                                static_cast<float>(state.common.output1kHz + state.common.drawStyle) +
                                state.common.persistenceTime + static_cast<float>(state.deviceInfo.samplesPerFrame));
            }
            controlReads.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // However the round ends (a failed assertion too), the other threads stop before what they use goes.
    struct StopTogether
    {
        std::atomic<bool>& done;
        std::thread& first;
        std::thread& second;
        ~StopTogether()
        {
            done.store(true);
            for (std::thread* thread : {&first, &second}) {
                if (thread->joinable()) {
                    thread->join();
                }
            }
        }
    } stopTogether{screenDone, deviceSide, controlSide};
    // Each round waits until both other threads have come round again since it began, so that identifications
    // and reads go on between the screen's rounds however the machine schedules the threads.
    const auto cameRound = [&patience](const std::atomic<int>& count, int seen) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (count.load() == seen) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    };

    int levelDrags = 0;
    int delayDrags = 0;
    for (int round = 0; round < kScreenRounds; ++round) {
        const int identifiedBefore = identifications.load();
        const int readBefore = controlReads.load();
        director->mainLoop(1.0f / 60.0f);
        scene->updateStatusTexts();
        scene->layoutStatusTexts(1.0f);
        if (round % 8 == 0) {
            scene->showTooltips(0);
        }
        // The screen layers are made again when the layout changes: the touch layer is looked up every round.
        UIAndTouchLayer* touchLayer = scene->getTouchLayer();
        ASSERT_NE(touchLayer, nullptr);
        const float sign = round % 2 == 0 ? 1.0f : -1.0f;
        ASSERT_NE(touchLayer->getLevelBubble(0), nullptr);
        levelDrags += drag(touchLayer, centreOf(touchLayer->getLevelBubble(0)), {0.0f, 10.0f * sign}) ? 1 : 0;
        // Sideways across the traces: the trigger delay follows.
        const float delayBefore = state.common.triggerDelay;
        drag(touchLayer, centreOf(touchLayer) + engine::Vec2(0.0f, -40.0f), {20.0f * sign, 0.0f});
        delayDrags += state.common.triggerDelay != delayBefore ? 1 : 0;
        SettingsMenu::setOutput1kHzEnabled(round % 2 == 0);
        SettingsMenu::setDotsMode(round % 2);
        SettingsMenu::setPersistenceTime(0.5f + static_cast<float>(round % 4));
        ASSERT_TRUE(cameRound(identifications, identifiedBefore)) << "the device thread hung in round " << round;
        ASSERT_TRUE(cameRound(controlReads, readBefore)) << "the control thread hung in round " << round;
    }
    screenDone.store(true);
    deviceSide.join();
    controlSide.join();
    director->mainLoop(1.0f / 60.0f);

    EXPECT_GE(identifications.load(), kScreenRounds);
    EXPECT_GT(levelDrags, 0) << "the trigger level was dragged while the tables changed";
    EXPECT_GT(delayDrags, 0) << "the trigger delay was dragged while the tables changed";
}

// The data race itself shows only under ThreadSanitizer; in any build the status texts must wait for a holder of
// the lock before they read the tables.
TEST_F(MainSceneDeviceTables, StatusTextsWaitForTheStateLock)
{
    MainScene* scene = MainScene::create(&state);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);
    // Once written, the texts stay as they are: the call below has nothing to do but read.
    scene->updateStatusTexts();

    std::atomic<bool> held{false};
    std::atomic<bool> returned{false};
    bool returnedWhileHeld = true;
    std::thread holder([this, &held, &returned, &returnedWhileHeld] {
        state.stateMutex.lock();
        held.store(true);
        // Far longer than the call takes, so that one which does not wait has returned by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        returnedWhileHeld = returned.load();
        state.stateMutex.unlock();
    });
    while (!held.load()) {
        std::this_thread::yield();
    }
    scene->updateStatusTexts();
    returned.store(true);
    holder.join();
    EXPECT_FALSE(returnedWhileHeld) << "the status texts read the device tables while another thread held the lock";
}

} // namespace
