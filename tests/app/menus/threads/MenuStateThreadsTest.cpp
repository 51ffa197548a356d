// The instrument menus change the scope state on the main thread while the device side reads it under the state
// lock on its own thread: every write of the menus takes the same lock.
#include "app/acquisition/PollingLockGuard.h"
#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/MeasureMenu.h"

#include "../MenusStage.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using menustest::ended;
using Id = AnalogChannelMenu::ButtonId;

class MenuStateThreads : public menustest::MenusStage
{
};

TEST_F(MenuStateThreads, MenuWritesAndDeviceReadsShareTheStateLock)
{
    state->connected.store(1);
    state->mathChannel.useScalar = 1;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> unterminated{0};
    // The device side: builds its configuration from the settings and the math trace, under the lock.
    std::thread deviceSide([&] {
        while (!stop.load()) {
            PollingLockGuard<std::mutex> lock(state->stateMutex);
            int sum = state->channelA.enabled + state->channelB.enabled + state->channelA.probe[1] +
                      state->channelB.coupling[1] + state->mathChannel.enabled + state->mathChannel.mathFunction +
                      state->mathChannel.mathOperator + state->mathChannel.useScalar + state->common.selectedChannel +
                      state->digitalChannels[2].enabled + state->common.measurementSlots[0].kind +
                      static_cast<int>(state->traceMath.frames.size()) + static_cast<int>(state->mathChannel.scalar);
            if (std::memchr(state->channelA.label, 0, sizeof(state->channelA.label)) == nullptr ||
                std::memchr(state->digitalChannels[1].label, 0, sizeof(state->digitalChannels[1].label)) == nullptr) {
                unterminated.fetch_add(1);
            }
            reads.fetch_add(sum >= -1000 ? 1 : 0);
        }
    });
    while (reads.load() == 0) {
        std::this_thread::yield();
    }

    auto* analog = AnalogChannelMenu::create();
    auto* digital = DigitalChannelMenu::create();
    auto* measure = MeasureMenu::create();
    ASSERT_TRUE(analog != nullptr && digital != nullptr && measure != nullptr);
    scene->addChild(analog);
    const Id buttons[] = {Id::ChannelAOff, Id::ChannelAOn,  Id::ProbeA10x, Id::ProbeA1x,   Id::CouplingAC,
                          Id::CouplingDC,  Id::ChannelBOff, Id::MathOn,    Id::ChannelBOn, Id::MathOff};
    // The constant's picker is the one the menu feeds from now on.
    analog->onButtonTouch(analog->getButton(Id::SourceBButton), ended);
    PickerViewMenu* picker = PickerViewMenu::create();
    // Each round waits for the device side to read again, so that its reads go on between the menus' writes
    // however the threads are scheduled; only a hung thread takes seconds.
    const auto readAgain = [&reads](int seen) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (reads.load() == seen && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return reads.load() != seen;
    };
    int stalledIn = -1;
    for (int round = 0; round < 40 && stalledIn < 0; ++round) {
        const int readBefore = reads.load();
        for (Id id : buttons) {
            analog->onButtonTouch(analog->getButton(id), ended);
        }
        analog->setChannelLabel(0, round % 2 == 0 ? std::string(200, 'a') : "Input");
        digital->setChannelLabel(1, std::string(130, 'd'));
        digital->onButtonTouch(digital->getButton(2, DigitalChannelMenu::OffButton), ended);
        digital->onButtonTouch(digital->getButton(2, DigitalChannelMenu::OnButton), ended);
        // A math picker that closes on the constant: the value and the cleared trace.
        picker->selectRows({1, static_cast<uint32_t>(round), 50, 1});
        analog->didChangeSelection(picker);
        MeasureMenu::setSlotKind(0, round % 30);
        MeasureMenu::setSlotChannel(0, round % 2);
        if (!readAgain(readBefore)) {
            stalledIn = round;
        }
    }
    stop.store(true);
    deviceSide.join();
    EXPECT_EQ(stalledIn, -1) << "the device side stopped reading";
    EXPECT_EQ(unterminated.load(), 0);
    EXPECT_EQ(state->common.measurementSlots[0].kind, 39 % 30);
}

} // namespace
