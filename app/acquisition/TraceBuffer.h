// The samples of one trace kind (A, B, digital, math): completed frames, the running roll record, the frames
// held for display, and the vertex lists the scope screen derives from them.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// A number for a vertex list just made, never given to another list in this run (0 stands for none), so that the
// screen can know a list it has seen without reading its vertices. Lists are made on the thread that converts the
// frames; the counter is shared by every buffer, so that a buffer cleared or copied over gives no number twice.
inline uint64_t newVertexListMark()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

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
    // The mark of each list of frameVertices and of displayVertices (newVertexListMark): a list is never changed
    // once made, so the same mark stands for the same vertices. Lists made or removed without their marks leave the
    // two lengths different, and the marks are then not used (marksOf).
    std::vector<uint64_t> frameMarks;
    std::vector<uint64_t> displayMarks;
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
        frameMarks.clear();
        displayMarks.clear();
        intensity = 1.0f;
        dirty = 1;
        traceFlag = 0;
        clipped = 0;
    }

    // Adds a list at the newest end of frameVertices or displayVertices, with a mark of its own.
    void addFrameVertices(std::vector<float> list)
    {
        frameVertices.push_back(std::move(list));
        frameMarks.push_back(newVertexListMark());
    }
    void addDisplayVertices(std::vector<float> list)
    {
        displayVertices.push_back(std::move(list));
        displayMarks.push_back(newVertexListMark());
    }

    // The marks of displayVertices (display) or frameVertices, one per list; null when they do not follow the lists.
    const uint64_t* marksOf(bool display) const
    {
        const std::vector<uint64_t>& marks = display ? displayMarks : frameMarks;
        const size_t lists = display ? displayVertices.size() : frameVertices.size();
        return marks.size() == lists && !marks.empty() ? marks.data() : nullptr;
    }
};
