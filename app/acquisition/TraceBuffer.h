// The samples of one trace kind (A, B, digital, math): completed frames, the running roll record, the frames
// held for display, and the vertex lists the scope screen derives from them.
#pragma once

#include <cstdint>
#include <vector>

// T is float (volts) for A, B and math, one byte for digital (bit n = line D(n+1)).
template <typename T> struct TraceBuffer
{
    // Completed frames, latest last.
    std::vector<std::vector<T>> frames;
    // One vertex list (x in points, y in volts) per entry of frames.
    std::vector<std::vector<float>> frameVertices;
    // Opacity of each drawn vertex list, 1.0 new, fading to 0 with persistence: one entry per entry of
    // frameVertices, or of displayVertices while the trace is shown in roll mode.
    std::vector<float> lives;
    std::vector<float> xyVertices;
    // The running roll record, oldest first, at most two screens.
    std::vector<T> rollSamples;
    std::vector<float> rollVertices;
    // Brightness of the roll trace, 1.0 full.
    float intensity = 1.0f;
    // Triggered roll records and frames held for display and persistence.
    std::vector<std::vector<T>> displayFrames;
    std::vector<std::vector<float>> displayVertices;
    // 1 = samples changed; the scope screen rebuilds its vertices.
    uint8_t dirty = 0;
    uint8_t traceFlag = 0;
    // Set when the trace leaves the screen.
    uint8_t clipped = 0;

    void clear()
    {
        frames.clear();
        frameVertices.clear();
        lives.clear();
        xyVertices.clear();
        rollSamples.clear();
        rollVertices.clear();
        displayFrames.clear();
        displayVertices.clear();
        intensity = 1.0f;
        dirty = 1;
        traceFlag = 0;
        clipped = 0;
    }
};
