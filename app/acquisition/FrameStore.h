// Stores the samples of one decoded sample packet into the scope state: assembles first-generation frames, keeps
// completed frames, runs roll mode (decimation, software trigger, triggered records), measures, and writes the
// data-log rows.
#pragma once

#include "app/acquisition/ControlRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class ScopeState;

// One sample packet as the codec decoded it, with the display flags read when it arrived.
struct DecodedSamplePacket
{
    // One volt list per analog channel, one digital list (bit n = line D(n+1)).
    std::vector<std::vector<float>> analog;
    std::vector<std::vector<uint8_t>> digital;
    uint8_t frameIndex = 255;
    // Sequence number counted on past the 16-bit wrap; -1 when the packet has none.
    int32_t sequence = -1;
    bool roll = false;
    bool interpolated = false;
    bool autoTrigger = false;
    // The trigger status has just turned to waiting in roll mode with its trigger on: the roll records restart.
    bool clearRoll = false;
};

// Threads: runs on the thread of the inbound handler, under the control object's lock; storing also under the
// scope-state lock, writing the data log after it.
class FrameStore
{
public:
    FrameStore(ControlRecord& record, ScopeState& state, MicrosecondClock clock);

    // Stores the packet; true when a frame (or roll samples) went into the traces. The caller holds the
    // scope-state lock; the packet's lists may be taken over.
    // I/O thread or control thread
    bool storeLocked(DecodedSamplePacket& packet);
    // Writes the data-log text the latest storeLocked left: the caller has released the scope-state lock, so the
    // formatting and the file write do not hold up the scope screen; the control object's lock keeps the rows in
    // order and away from a close.
    // I/O thread or control thread
    void writeDataLog();
    // Whether the latest stored frame completes an armed single shot. The caller holds the scope-state lock.
    // I/O thread or control thread
    bool completesSingleShotLocked(bool roll) const;

private:
    // The packet's contribution to a complete frame in frameAnalog and frameDigital; false while none is complete.
    bool assembleFrame(DecodedSamplePacket& packet);
    // Turns a frame whose packets' samples were put at their places into the packets' samples in arrival order.
    void gatherInArrivalOrder();
    void storeFrame(bool interpolated);
    void storeRollSamples();
    // The trigger source among one packet's kept samples, with its settings read once.
    struct RollTriggerTest
    {
        bool analog = false;
        // The source's samples; none when the source is not among them.
        const float* values = nullptr;
        const uint8_t* lines = nullptr;
        size_t count = 0;
        float level = 0.0f;
        uint8_t rising = 0;
        uint8_t shiftA = 0;
        uint8_t shiftB = 0;
        uint8_t risingA = 0;
        uint8_t risingB = 0;
        int32_t combination = 0;
    };
    RollTriggerTest prepareTrigger(const std::vector<std::vector<float>>& analog,
                                   const std::vector<std::vector<uint8_t>>& digital) const;
    // The kept sample's trigger condition, updating the edge memory.
    bool evaluateTrigger(const RollTriggerTest& test, size_t k);
    // Takes what the data-log row needs while the traces are locked; the lines of a roll packet are made here.
    void stageDataLog(bool roll, int32_t sequence);
    std::string rollRowTime(size_t j, int32_t sequence, bool& wallClockFirst, int64_t nowMicroseconds);

    ControlRecord& _record;
    ScopeState& _state;
    MicrosecondClock _clock;
    // Of the latest roll packet: samples kept, and the seconds between kept samples (-1 without decimation).
    size_t _keptCount = 0;
    float _logPeriod = -1.0f;
    // The latest roll packet's kept samples; the lists keep their capacity from packet to packet.
    std::vector<std::vector<float>> _keptAnalog;
    std::vector<std::vector<uint8_t>> _keptDigital;

    // Data-log text staged under the scope-state lock: lines made there, and the latest frame of each trace
    // whose cells complete a frame row. The lists keep their capacity from frame to frame.
    struct StagedLog
    {
        std::string text;
        bool frameRow = false;
        bool hasA = false;
        bool hasB = false;
        bool hasDigital = false;
        size_t columns = 0;
        std::vector<float> a;
        std::vector<float> b;
        std::vector<uint8_t> digital;
    };
    StagedLog _log;
};
