// The working record of the device control object: state machine, receive buffer, current codec, frame assembly
// and the roll-mode trigger. Only the control thread and the inbound handler touch it, one at a time.
#pragma once

#include "app/acquisition/AccessoryProtocol.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AccessoryCommunication;
class QuorvaAccessoryDevice;

// The time in microseconds since the Unix epoch. The control object reads every time through one, so that tests
// can drive it with their own.
using MicrosecondClock = std::function<int64_t()>;

// States of the control machine.
enum ControlState : int32_t {
    controlReset = 0,
    controlSettle = 1,
    controlIdentifyAgain = 2,
    controlIdentify = 3,
    controlWaitInformation = 4,
    controlIdentified = 5,
    controlConfigure = 6,
    controlWaitConfigAck = 7,
    controlStartAcquisition = 8,
    controlAcquire = 9,
    controlStreaming = 10,
    controlNoAction = 11,
    controlStop = 12,
    controlWaitStopAck = 13,
    controlStopped = 14,
};

// States of the roll-mode software trigger.
enum RollTriggerState : int32_t {
    rollTriggerIdle = 0,
    rollTriggerArmed = 1,
    rollTriggerFired = 2,
};

// Threads: every field is used under the control object's lock. state and identified are also read without it
// (getState, the request filter), hence atomic.
struct ControlRecord
{
    static constexpr size_t initialReceiveCapacity = 1000;
    // Ticks of the settle delay, and of the waits for an information packet or an acknowledgement.
    static constexpr int32_t settleTicks = 5;
    static constexpr int32_t replyTimeoutTicks = 50;

    int32_t triggerState = rollTriggerIdle;
    AccessoryCommunication* comm = nullptr;
    QuorvaAccessoryDevice* device = nullptr;
    std::atomic<int32_t> state{controlWaitInformation};
    uint8_t uartFraming = 0;
    std::atomic<uint8_t> identified{0};
    int32_t countdown = 0;
    uint8_t reconfigurePending = 0;
    // Set while the device still lacks the settings of a reconfigure request; cleared only when a configuration
    // packet is built, so that a stop or a finished single shot never drops it.
    uint8_t resendConfig = 0;
    uint8_t clearTraces = 0;
    int32_t framesSinceStart = 0;
    int64_t acquisitionStartMs = 0;
    // Holds rxLength bytes; its size is the capacity, which only grows.
    std::vector<uint8_t> rxBuffer = std::vector<uint8_t>(initialReceiveCapacity);
    size_t rxLength = 0;
    int32_t acquisitionCount = 0;
    uint8_t rxReset = 0;
    std::unique_ptr<AccessoryProtocol> codec;
    std::vector<std::vector<float>> frameAnalog;
    std::vector<std::vector<uint8_t>> frameDigital;
    std::vector<uint8_t> frameIndexes;
    // How the partial frame is held: each packet's samples at their places in the frame (framePlaced, while the
    // packets so far carry the lists of the frame's first packet, of the lengths below), or in arrival order.
    uint8_t framePlaced = 0;
    uint8_t framePacketHasAnalog = 0;
    uint8_t framePacketHasDigital = 0;
    size_t framePacketAnalogCount = 0;
    size_t framePacketDigitalCount = 0;
    int32_t decimationCountdown = 0;
    uint8_t logHeaderPending = 0;
    int64_t logStartMs = 0;
    // The demo clock in seconds, in double so that a trace triggered on a fast signal keeps its phase.
    double demoPhase = 0.0;
    uint8_t demoPacketCounter = 0;
    int32_t triggerDelaySamples = 0;
    int32_t holdoffSamples = 0;
    int32_t postTriggerCountdown = 0;
    int32_t holdoffCountdown = 0;
    uint8_t sequenceArmed = 0;
    uint8_t lastLevelAbove = 1;
    uint8_t lastDigitalA = 0;
    uint8_t lastDigitalB = 0;
    // Packet sequence numbers, counted on past the 16-bit wrap of the device's counter; -1 before the first.
    int32_t lastSequence = -1;
    int32_t firstSequence = -1;
    int64_t firstSequenceTime = 0;

    // Forgets the partial frame and the sequence numbers: done when a device comes or goes.
    void resetStream()
    {
        rxReset = 1;
        frameAnalog.clear();
        frameDigital.clear();
        frameIndexes.clear();
        decimationCountdown = 0;
        lastSequence = -1;
        firstSequence = -1;
        firstSequenceTime = 0;
    }
};
