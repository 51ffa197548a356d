#include "app/screen/TracePersistence.h"

#include "app/acquisition/ScopeState.h"

#include <algorithm>

namespace {

// Added to a persistence time shorter than one frame of packets.
constexpr float kShortestFadeMargin = 0.00001f;

// How the older and the newest lists of one buffer age this frame.
enum class Ageing : uint8_t {
    Fade,
    Hold,
    Renew,
    Expire,
};

template <typename T> void alignLivesOf(TraceBuffer<T>& trace, bool roll)
{
    const size_t arrays = roll ? trace.displayVertices.size() : trace.frameVertices.size();
    trace.lives.resize(arrays, 1.0f);
}

template <typename T> void eraseFront(std::vector<T>& list, size_t count)
{
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size())));
}

// Ages every life (the newest by `newest`, the others by `older`) and removes the lists 0..e, e being the highest
// index whose life had already run out.
template <typename T> void ageLives(TraceBuffer<T>& trace, bool roll, float d, Ageing older, Ageing newest)
{
    alignLivesOf(trace, roll);
    auto age = [d](float life, Ageing how) {
        switch (how) {
        case Ageing::Fade: return life - d;
        case Ageing::Renew: return 1.0f;
        case Ageing::Expire: return 0.0f;
        case Ageing::Hold: break;
        }
        return life;
    };
    const size_t count = trace.lives.size();
    size_t expired = 0;
    for (size_t i = 0; i < count; ++i) {
        float& life = trace.lives[i];
        if (life <= 0.0f) {
            expired = i + 1;
        }
        life = i + 1 == count ? age(life, newest) : age(life, older);
    }
    if (expired == 0) {
        return;
    }
    if (roll) {
        eraseFront(trace.displayFrames, expired);
        eraseFront(trace.displayVertices, expired);
        eraseFront(trace.displayMarks, expired);
    } else {
        eraseFront(trace.frames, expired);
        eraseFront(trace.frameVertices, expired);
        eraseFront(trace.frameMarks, expired);
    }
    eraseFront(trace.lives, expired);
}

} // namespace

float persistenceDecrement(float persistenceTime, uint8_t packetsPerFrame, float packetInterval, float dt)
{
    const float framePackets = static_cast<float>(packetsPerFrame) * packetInterval;
    const float seconds = persistenceTime >= framePackets ? persistenceTime : framePackets + kShortestFadeMargin;
    return dt / seconds;
}

void alignLives(TraceBuffer<float>& trace, bool roll)
{
    alignLivesOf(trace, roll);
}

void alignLives(TraceBuffer<uint8_t>& trace, bool roll)
{
    alignLivesOf(trace, roll);
}

void fadeTraces(ScopeState& state, float dt)
{
    const CommonSettings& common = state.common;
    const float d =
        persistenceDecrement(common.persistenceTime, state.deviceInfo.packetsPerFrame, state.deviceInfo.packetInterval, dt);
    if (!state.isDisplayedRollMode()) {
        // The newest list stays at full life while it is the newest.
        ageLives(state.traceA, false, d, Ageing::Fade, Ageing::Renew);
        ageLives(state.traceB, false, d, Ageing::Fade, Ageing::Renew);
        ageLives(state.traceDigital, false, d, common.digitalPersistence != 0 ? Ageing::Fade : Ageing::Expire,
                 Ageing::Renew);
        ageLives(state.traceMath, false, d, Ageing::Fade, Ageing::Renew);
        return;
    }

    const float g = dt / kRollFadeInSeconds;
    const bool triggerInRoll = common.triggerInRoll != 0;
    const bool autoTrigger = common.triggerAuto != 0;
    const bool freeRunning = autoTrigger && state.acquisitionStatus.load(std::memory_order_relaxed) == 1;
    const bool xy = common.displayMode == 1;
    // Completed sweeps: without trigger-in-roll or while free running every sweep fades, the newest too; otherwise
    // the newest stays at full life. With trigger-in-roll, the XY view's digital sweeps do not fade.
    const Ageing older = Ageing::Fade;
    const Ageing newest = !triggerInRoll || freeRunning ? Ageing::Fade : Ageing::Renew;
    const Ageing digitalOlder = triggerInRoll && xy ? Ageing::Hold : older;
    const Ageing digitalNewest = triggerInRoll && xy && freeRunning ? Ageing::Hold : newest;

    auto runningOpacity = [&](auto& trace, bool digital) {
        if (!triggerInRoll) {
            trace.intensity = digital ? 1.0f : std::min(1.0f, trace.intensity + g);
        } else if (autoTrigger && trace.displayFrames.empty()) {
            trace.intensity = 1.0f;
        } else if (trace.intensity > 0.0f) {
            trace.intensity = std::max(0.0f, trace.intensity - d);
        }
    };

    ageLives(state.traceA, true, d, older, newest);
    ageLives(state.traceB, true, d, older, newest);
    runningOpacity(state.traceA, false);
    runningOpacity(state.traceB, false);
    ageLives(state.traceDigital, true, d, digitalOlder, digitalNewest);
    runningOpacity(state.traceDigital, true);
    ageLives(state.traceMath, true, d, older, newest);
    runningOpacity(state.traceMath, false);
}
