// Persistence of the drawn traces: every stored vertex list carries a life that starts at 1, is drawn as its opacity
// and falls once per drawn frame until the list is removed; the running roll sweep fades in and out on its own. The
// waveform layer advances them at the end of each draw, under the scope-state mutex.
#pragma once

#include "app/acquisition/TraceBuffer.h"

#include <cstdint>

class ScopeState;

// Seconds in which a faded-out running roll sweep regains full opacity.
constexpr float kRollFadeInSeconds = 0.2f;

// Life lost per frame of dt seconds: dt ÷ T, where T is the persistence time, but at least one frame's worth of
// packets (packetsPerFrame × packetInterval, plus 0.00001 s when the persistence time is shorter).
float persistenceDecrement(float persistenceTime, uint8_t packetsPerFrame, float packetInterval, float dt);

// Makes the life list as long as the list of vertex lists that is drawn (displayVertices in roll mode,
// frameVertices otherwise): missing lives are 1.0, extra ones are dropped.
void alignLives(TraceBuffer<float>& trace, bool roll);
void alignLives(TraceBuffer<uint8_t>& trace, bool roll);

// One drawn frame of dt seconds: ages the lives of A, B, digital and math, removes every list older than or as old
// as the newest one whose life had run out before this frame, and advances the running sweeps' opacity in roll mode.
// The caller holds the scope-state mutex.
void fadeTraces(ScopeState& state, float dt);
