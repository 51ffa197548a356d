/*
 * Holds the single scope state and turns its timebase and range indices into per-division values
 * from the device tables. Indices change one step at a time and never leave their table, and every
 * read clamps the index again, so a stored index past a table's end still reads that end. The
 * displayed accessors use the captured atomic indices while a held trace or live settings are
 * captured, and the current common settings otherwise. Access to the state is guarded by lockState
 * and unlockState.
 */
#include "app/acquisition/ScopeState.h"

#include <chrono>
#include <thread>

namespace {

// Callers rule out an empty table first; with size 0 this would return -1. Example: index 25 in a
// 20-entry table gives 19.
int32_t clampIndex(int32_t index, size_t size)
{
    if (index < 0) {
        return 0;
    }
    if (static_cast<size_t>(index) >= size) {
        return static_cast<int32_t>(size) - 1;
    }
    return index;
}

// Checks only the next neighbour, so callers pass +1 or -1. At either end, or on an empty table,
// it returns false and leaves index unchanged: index 19 of 20 with +1 is refused. The 64-bit sum
// keeps index + 1 from overflowing at the largest int32_t.
bool stepIndex(int32_t& index, size_t tableSize, int step)
{
    if (tableSize == 0) {
        return false;
    }
    if (step > 0 && static_cast<int64_t>(index) + 1 >= static_cast<int64_t>(tableSize)) {
        return false;
    }
    if (step < 0 && index <= 0) {
        return false;
    }
    index += step;
    return true;
}

} // namespace

// An empty table reads as 0, so every accessor built on this still returns a number before any
// device tables are filled.
float readClampedTable(const std::vector<float>& table, int32_t index)
{
    if (table.empty()) {
        return 0.0f;
    }
    return table[static_cast<size_t>(clampIndex(index, table.size()))];
}

ScopeState* ScopeState::getInstance()
{
    // Deliberately never freed: threads that outlive main's return may still read it.
    static ScopeState* instance = new ScopeState();
    return instance;
}

ScopeState::ScopeState()
{
    // A fresh instance starts from factory settings; stored configurations are loaded over them
    // only by a later loadConfiguration.
    resetToDefaults();
}

void ScopeState::resetToDefaults()
{
    graticuleFlags = 31;
    alertFlags = 3;
    channelA = AnalogChannelSettings::factoryDefaults(0);
    channelB = AnalogChannelSettings::factoryDefaults(1);
    for (int line = 0; line < 4; ++line) {
        digitalChannels[line] = DigitalChannelSettings::factoryDefaults(line);
    }
    mathChannel = MathChannelSettings::factoryDefaults();
    cursors = CursorSettings::factoryDefaults();
    demo = DemoSettings::factoryDefaults();
    common = CommonSettings::factoryDefaults();
    // A relaxed store: readers of relayoutRequest get no ordering guarantee for the fields
    // assigned above.
    relayoutRequest.store(1, std::memory_order_relaxed);
}

void ScopeState::resetTraces()
{
    traceA.clear();
    traceB.clear();
    measurementsA.setAllNaN();
    measurementsB.setAllNaN();
    traceDigital.clear();
    traceMath.clear();
}

float ScopeState::getTimePerDivision() const
{
    return timePerDivisionAt(common.timebaseIndex);
}

float ScopeState::getVoltsPerDivisionA() const
{
    return readClampedTable(deviceInfo.voltsPerDivisionTable, common.rangeIndexA);
}

float ScopeState::getVoltsPerDivisionB() const
{
    return readClampedTable(deviceInfo.voltsPerDivisionTable, common.rangeIndexB);
}

bool ScopeState::isRollMode() const
{
    return rollModeAt(common.timebaseIndex);
}

bool ScopeState::isInterpolatedTimebase() const
{
    return interpolatedAt(common.timebaseIndex);
}

// The result tells whether the index moved; at the last table entry it stays put and answers
// false.
bool ScopeState::incrementTimebaseIndex()
{
    return stepIndex(common.timebaseIndex, deviceInfo.timePerDivisionTable.size(), +1);
}

bool ScopeState::decrementTimebaseIndex()
{
    return stepIndex(common.timebaseIndex, deviceInfo.timePerDivisionTable.size(), -1);
}

bool ScopeState::incrementRangeIndexA()
{
    return stepIndex(common.rangeIndexA, deviceInfo.voltsPerDivisionTable.size(), +1);
}

bool ScopeState::decrementRangeIndexA()
{
    return stepIndex(common.rangeIndexA, deviceInfo.voltsPerDivisionTable.size(), -1);
}

bool ScopeState::incrementRangeIndexB()
{
    return stepIndex(common.rangeIndexB, deviceInfo.voltsPerDivisionTable.size(), +1);
}

bool ScopeState::decrementRangeIndexB()
{
    return stepIndex(common.rangeIndexB, deviceInfo.voltsPerDivisionTable.size(), -1);
}

// Displayed variants read the captured index, so they follow the captured settings while a held
// trace or live settings are captured.
bool ScopeState::isDisplayedRollMode() const
{
    return rollModeAt(displayedTimebaseIndex());
}

bool ScopeState::isDisplayedInterpolated() const
{
    return interpolatedAt(displayedTimebaseIndex());
}

float ScopeState::getDisplayedTimePerDivision() const
{
    return timePerDivisionAt(displayedTimebaseIndex());
}

float ScopeState::getDisplayedVoltsPerDivisionA() const
{
    return readClampedTable(deviceInfo.voltsPerDivisionTable, displayedRangeIndexA());
}

// Unlike resetTraces, this keeps the digital and math traces.
void ScopeState::resetTracesAB()
{
    traceA.clear();
    traceB.clear();
    measurementsA.setAllNaN();
    measurementsB.setAllNaN();
}

bool ScopeState::isHeldTraceCaptured() const
{
    return heldTraceCaptured.load(std::memory_order_relaxed) != 0;
}

// Picks in a fixed order: A as 0, B as 1, D1 to D4 as 2 to 5, math as 6, and -1 when nothing is
// enabled. With only D3 and math enabled it selects 4.
void ScopeState::selectFirstVisibleChannel()
{
    int32_t selected = -1;
    if (channelA.enabled) {
        selected = 0;
    } else if (channelB.enabled) {
        selected = 1;
    } else {
        for (int line = 0; line < 4 && selected < 0; ++line) {
            if (digitalChannels[line].enabled) {
                selected = 2 + line;
            }
        }
        if (selected < 0 && mathChannel.enabled) {
            selected = 6;
        }
    }
    common.selectedChannel = selected;
}

// Polls try_lock and sleeps 100 microseconds between attempts instead of blocking; each call must
// be matched by unlockState.
void ScopeState::lockState()
{
    while (!stateMutex.try_lock()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void ScopeState::unlockState()
{
    stateMutex.unlock();
}

bool ScopeState::settingsCaptured() const
{
    return heldTraceCaptured.load(std::memory_order_relaxed) != 0 ||
           liveSettingsCaptured.load(std::memory_order_relaxed) != 0;
}

int32_t ScopeState::displayedTimebaseIndex() const
{
    return settingsCaptured() ? capturedTimebaseIndex.load(std::memory_order_relaxed) : common.timebaseIndex;
}

int32_t ScopeState::displayedRangeIndexA() const
{
    return settingsCaptured() ? capturedRangeIndexA.load(std::memory_order_relaxed) : common.rangeIndexA;
}

float ScopeState::timePerDivisionAt(int32_t index) const
{
    return readClampedTable(deviceInfo.timePerDivisionTable, index);
}

// A negative threshold turns roll mode off. Indices below the threshold roll: with threshold 10,
// index -3 clamps to 0 and rolls.
bool ScopeState::rollModeAt(int32_t timebaseIndex) const
{
    const std::vector<float>& table = deviceInfo.timePerDivisionTable;
    if (table.empty() || deviceInfo.rollThresholdIndex < 0) {
        return false;
    }
    return clampIndex(timebaseIndex, table.size()) < deviceInfo.rollThresholdIndex;
}

// Indices at or above the threshold interpolate; a negative threshold turns interpolation off.
bool ScopeState::interpolatedAt(int32_t timebaseIndex) const
{
    const std::vector<float>& table = deviceInfo.timePerDivisionTable;
    if (table.empty() || deviceInfo.interpolationThresholdIndex < 0) {
        return false;
    }
    return clampIndex(timebaseIndex, table.size()) >= deviceInfo.interpolationThresholdIndex;
}
