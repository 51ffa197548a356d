// The one instrument state shared by the device side and the user interface: setting records, device tables,
// trace buffers, measurements and the run-time flags, with the mutex that guards traces and measurements.
#pragma once

#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/MeasurementResults.h"
#include "app/acquisition/ScopeSettings.h"
#include "app/acquisition/TraceBuffer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Threads: the setting records are edited on the main thread; the device side reads them while it builds packets.
// Whoever changes them, or reads them off the main thread, holds stateMutex (lockState). deviceInfo is replaced
// by the device side when a device is identified, so every reader holds stateMutex, the main thread too.
// The trace buffers and measurement blocks are only touched under stateMutex. The run-time flags are atomics.
class ScopeState
{
public:
    // Created on first use (the launch handler calls it on the main thread before any other thread exists) and
    // never destroyed.
    static ScopeState* getInstance();

    // Every field to its value after construction, then the factory defaults. Tests build their own states.
    ScopeState();
    ScopeState(const ScopeState&) = delete;
    ScopeState& operator=(const ScopeState&) = delete;

    // Factory defaults of the flags and setting records; the device, traces, measurements, appSettings,
    // configNames and run-time flags are left alone.
    void resetToDefaults();
    // The caller holds stateMutex.
    void resetTraces();
    float getTimePerDivision() const;
    float getVoltsPerDivisionA() const;
    float getVoltsPerDivisionB() const;
    bool isRollMode() const;
    bool isInterpolatedTimebase() const;
    bool incrementTimebaseIndex();
    bool decrementTimebaseIndex();
    bool incrementRangeIndexA();
    bool decrementRangeIndexA();
    bool incrementRangeIndexB();
    bool decrementRangeIndexB();
    // The displayed variants scale a trace with the settings under which it was acquired: they read the
    // captured indexes while heldTraceCaptured or liveSettingsCaptured is set.
    bool isDisplayedRollMode() const;
    bool isDisplayedInterpolated() const;
    float getDisplayedTimePerDivision() const;
    float getDisplayedVoltsPerDivisionA() const;
    // The caller holds stateMutex.
    void resetTracesAB();
    bool isHeldTraceCaptured() const;
    void selectFirstVisibleChannel();
    // Measures the latest frame of A and B into values 0-14 of both blocks. The caller holds stateMutex.
    void computeFrameMeasurements();
    // Measures the latest displayed trace between the two vertical cursors into values 15-29 of both blocks.
    // Main thread; the caller holds stateMutex.
    void computeCursorMeasurements(float horizontalScale, float horizontalOffset, float width);

    // Settings persistence in the user-defaults store (ScopePersistence.cpp). Configuration loads and saves of
    // slots 0-3 are made with stateMutex held by the caller, except at launch, before any other thread exists.
    bool loadConfiguration(int32_t slot);
    bool saveConfiguration(int32_t slot);
    bool loadConfigurationNames();
    bool saveConfigurationNames();
    bool loadAppSettings();
    bool saveAppSettings();
    void resetAppSettings();

    // stateMutex is never waited on while blocked: holders poll a try-lock and sleep 100 µs between attempts.
    void lockState();
    void unlockState();

    // Bit set: 1 crosshairs, 2 major tics, 4 minor tics, 8 major grid, 16 minor grid.
    int32_t graticuleFlags = 31;
    // Bit set: 1 alert on startup, 2 alert on disconnect.
    int32_t alertFlags = 3;
    DeviceInfo deviceInfo;
    AnalogChannelSettings channelA;
    AnalogChannelSettings channelB;
    TraceBuffer<float> traceA;
    TraceBuffer<float> traceB;
    DigitalChannelSettings digitalChannels[4];
    TraceBuffer<uint8_t> traceDigital;
    MathChannelSettings mathChannel;
    TraceBuffer<float> traceMath;
    MeasurementResults measurementsA;
    MeasurementResults measurementsB;
    CursorSettings cursors;
    // Where the selected trace crosses the two vertical cursors, written by the waveform layer while it draws that
    // trace (main thread): sample index (-1 before any), vertex count, value (volts, or the digital level 0 to 10)
    // and height in layer points.
    int32_t cursorSampleIndex[2] = {-1, -1};
    int32_t cursorVertexCount = 0;
    float cursorTraceValues[2] = {};
    float cursorTraceY[2] = {};
    DemoSettings demo;
    CommonSettings common;
    AppSettings appSettings;
    // Names of configuration slots 1 to 3; element 0 names slot 1 (main thread).
    std::vector<std::string> configNames;
    std::atomic<uint8_t> gestureActive{0};
    // Layout index 0-3 of the menu-bar and layout tables.
    std::atomic<int32_t> screenLayout{0};
    std::atomic<uint8_t> connected{0};
    // 0 triggered, 1 trigger timed out, 2 waiting.
    std::atomic<int32_t> acquisitionStatus{2};
    // 0 off, 1 start requested, 2 logging, 3 stop requested.
    std::atomic<int32_t> dataLogState{0};
    // 0 running, 1 stopped, 2 single shot armed, 3 single shot done.
    std::atomic<int32_t> runMode{0};
    std::atomic<uint8_t> liveSettingsCaptured{0};
    std::atomic<uint8_t> heldTraceCaptured{0};
    std::atomic<float> capturedTriggerDelay{0.0f};
    std::atomic<int32_t> capturedRangeIndexA{-1};
    std::atomic<int32_t> capturedRangeIndexB{-1};
    std::atomic<int32_t> capturedTimebaseIndex{-1};
    // Gesture working state of the scope screen (main thread).
    float gestureStartTriggerDelay = 0.0f;
    int32_t gestureStartRangeIndexB = -1;
    int32_t gestureStartRangeIndexA = -1;
    int32_t gestureStartTimebaseIndex = -1;
    // The delay and scales chosen on the scope screen since a held trace was captured, -1 when unset (main thread).
    float displayTriggerDelay = 0.0f;
    int32_t displayRangeIndexA = -1;
    int32_t displayRangeIndexB = -1;
    int32_t displayTimebaseIndex = -1;
    std::atomic<uint8_t> inBackground{0};
    std::atomic<uint8_t> menuBarRefreshRequest{0};
    std::atomic<uint8_t> showConnectingPopover{0};
    std::atomic<uint8_t> relayoutRequest{1};
    std::atomic<uint8_t> manyTouchesEnded{0};
    std::mutex stateMutex;

private:
    bool settingsCaptured() const;
    int32_t displayedTimebaseIndex() const;
    int32_t displayedRangeIndexA() const;
    float timePerDivisionAt(int32_t index) const;
    bool rollModeAt(int32_t timebaseIndex) const;
    bool interpolatedAt(int32_t timebaseIndex) const;
};

// Reads table[index] with the index clamped into the table (below 0 reads the first entry, past the end the
// last); an empty table reads 0.
float readClampedTable(const std::vector<float>& table, int32_t index);
