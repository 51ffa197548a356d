// The control thread reads the settings while it builds packets: the trigger and demo menus write them under the
// state lock, so a reader holding that lock never meets a torn or racing write.
#include "app/acquisition/PollingLockGuard.h"
#include "app/menus/DemoMenu.h"
#include "app/menus/SettingsMenu.h"
#include "app/menus/TriggerMenu.h"

#include "../MenuStageWithControl.h"

#include <atomic>
#include <thread>

namespace {

using Phase = engine::ui::Widget::TouchEventType;

class MenuSettingsLock : public menutest::MenuStageWithControl
{
protected:
    // A reader that, like the control thread, takes the lock and looks until it sees what it waits for.
    template <typename Seen> std::thread reader(Seen seen)
    {
        return std::thread([this, seen] {
            for (;;) {
                {
                    PollingLockGuard<std::mutex> lock(state->stateMutex);
                    if (seen(*state)) {
                        return;
                    }
                }
                // Leaves the lock free between looks, as the control thread does between packets.
                std::this_thread::yield();
            }
        });
    }
};

TEST_F(MenuSettingsLock, DialledDemoAndTriggerValuesAreWrittenUnderTheLock)
{
    std::thread demoReader = reader([](const ScopeState& s) { return s.demo.generators[1].amplitude == 1.25f; });
    auto* demo = open<DemoMenu>(5);
    ASSERT_NE(demo, nullptr);
    demo->buttonAction(DemoMenu::AmplitudeBRow, Phase::ENDED);
    dialAndClose({0, 1, 25, 1});
    demoReader.join();

    MenuController::removeAllMenus();
    std::thread triggerReader = reader([](const ScopeState& s) {
        return s.common.triggerDelay == -1.0f && s.common.triggerAuto == 0 && s.common.triggerSource == 1;
    });
    auto* trigger = open<TriggerMenu>(4);
    ASSERT_NE(trigger, nullptr);
    trigger->buttonAction(TriggerMenu::NormalButton, Phase::ENDED);
    trigger->buttonAction(TriggerMenu::SourceBButton, Phase::ENDED);
    trigger->buttonAction(TriggerMenu::DelayButton, Phase::ENDED);
    dialAndClose({0, 1, 0, 3});
    triggerReader.join();
    EXPECT_EQ(control.calls.size(), 4u);
}

TEST_F(MenuSettingsLock, SettingsMenuWritesTheOutputAndDrawSettingsUnderTheLock)
{
    // The control thread builds the configuration from the 1 kHz output; the trace drawing reads the rest.
    std::thread settingsReader = reader([](const ScopeState& s) {
        return s.common.output1kHz == 1 && s.common.drawStyle == 1 && s.common.displayMode == 1 &&
               s.common.persistenceTime == 2.5f && s.common.digitalPersistence == 1;
    });
    SettingsMenu::setOutput1kHzEnabled(true);
    SettingsMenu::setDotsMode(1);
    SettingsMenu::setDisplayMode(1);
    SettingsMenu::setPersistenceTime(2.5f);
    SettingsMenu::setPersistenceEnabled(true);
    settingsReader.join();
}

} // namespace
