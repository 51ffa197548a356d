/*
 * Drives an accessory through identification, configuration and acquisition from its own control
 * thread, which runs one step of a state machine per tick under _controlMutex. Callers on other
 * threads only post Requests under _requestMutex, and applyRequests applies them at the start of
 * the next tick. The link callbacks update the shared ControlRecord under the same control lock,
 * and received bytes go to the InboundPacketHandler, which shares the record, the scope state and
 * the clock. With no device open the machine keeps running: a demo codec supplies the identity
 * packet and synthesizes sample packets through the same receive path.
 */
#include "app/acquisition/AccessoryCommunicationDelegate.h"

#include "app/acquisition/AccessoryCommunication.h"
#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DataLogFile.h"
#include "app/acquisition/Formatting.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/QuorvaAccessoryDevice.h"
#include "app/acquisition/ScopeState.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

// Tags of queued commands.
constexpr int32_t identifyTag = 1;
// Tags tell didWritePacket which kind of command a result belongs to.
constexpr int32_t commandTag = 2;
constexpr int32_t acquisitionTag = 3;

// The demo clock wraps after this many seconds of signal.
constexpr double demoPhaseWrap = 5.0;

bool defaultSend(AccessoryCommunication* comm, uint8_t* data, uint32_t length, int32_t tag)
{
    // Hands the buffer over with freeAfterSend set, so after the write the link frees it with
    // std::free. If the link refuses it, the buffer stays with the caller, and queuePacket frees
    // it.
    return comm != nullptr && comm->sendPacket(data, length, tag, true);
}

} // namespace

AccessoryCommunicationDelegate::AccessoryCommunicationDelegate() : AccessoryCommunicationDelegate(Environment()) {}

// Each unset environment field falls back to the global ScopeState, currentTimeMicroseconds or
// defaultSend. _handler keeps references to *_record, _state and _clock, so it relies on those
// members being declared, and so initialised, before it.
AccessoryCommunicationDelegate::AccessoryCommunicationDelegate(Environment environment)
    : _state(environment.state != nullptr ? *environment.state : *ScopeState::getInstance()),
      _clock(environment.clock ? std::move(environment.clock) : MicrosecondClock(currentTimeMicroseconds)),
      _sender(environment.sender ? std::move(environment.sender) : PacketSender(defaultSend)),
      _vendorId(environment.vendorId), _record(std::make_unique<ControlRecord>()),
      _handler(std::make_unique<InboundPacketHandler>(*_record, _state, _clock))
{
    // The control thread starts only when the environment asks for it; otherwise start must be
    // called.
    if (environment.startThread) {
        start();
    }
}

AccessoryCommunicationDelegate::~AccessoryCommunicationDelegate()
{
    // stop only sets the flag and joins, so the thread finishes its current tick first.
    stop();
}

void AccessoryCommunicationDelegate::setState(int32_t state)
{
    // Posted, not applied: the control thread changes the state at its next tick.
    postRequest({Request::SetState, state});
}

void AccessoryCommunicationDelegate::stopAcquisition()
{
    postRequest({Request::Stop});
}

void AccessoryCommunicationDelegate::startAcquisition(bool sendConfig, bool clear)
{
    // first carries sendConfig and second carries clear, the same fields Reconfigure uses.
    postRequest({Request::Start, 0, sendConfig, clear});
}

void AccessoryCommunicationDelegate::requestReconfigure(bool resend, bool clear)
{
    postRequest({Request::Reconfigure, 0, resend, clear});
}

void AccessoryCommunicationDelegate::sendJtagToggle()
{
    PollingLockGuard lock(_controlMutex);
    ControlRecord& record = *_record;
    // The toggle is dropped, not kept for later, before identification or while no real device is
    // held.
    if (record.identified.load(std::memory_order_relaxed) == 0 || record.codec == nullptr || record.device == nullptr) {
        return;
    }
    const AccessoryProtocol& codec = *record.codec;
    queuePacket(codec.getJtagTogglePacketSize(), commandTag,
                [&codec](uint8_t* buffer, size_t capacity) { return codec.buildJtagTogglePacket(buffer, capacity); });
}

std::string AccessoryCommunicationDelegate::getDeviceInfoText()
{
    PollingLockGuard lock(_controlMutex);
    // Empty until a codec has been chosen.
    return _record->codec != nullptr ? _record->codec->getDeviceInfoText() : std::string();
}

bool AccessoryCommunicationDelegate::shouldConnect(AccessoryCommunication* /*comm*/, QuorvaAccessoryDevice* device)
{
    // While in the background, nothing is accepted, so the link keeps scanning but opens no
    // device.
    if (device == nullptr || _state.inBackground.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    // An accessory-class device is accepted without the vendor and product check.
    if (device->isAccessory()) {
        return true;
    }
    // A vendor id of 0 is the build without one: no USB device is ours.
    return _vendorId != 0 && device->getVendorId() == _vendorId && device->getProductId() == accessoryProductId;
}

void AccessoryCommunicationDelegate::didConnect(AccessoryCommunication* comm, QuorvaAccessoryDevice* device)
{
    {
        PollingLockGuard lock(_controlMutex);
        ControlRecord& record = *_record;
        record.comm = comm;
        record.device = device;
        // Mirrors the held device in an atomic, so hasDevice can answer without taking the control
        // lock.
        _deviceHeld.store(device != nullptr ? 1 : 0, std::memory_order_relaxed);
        record.uartFraming = 0;
        if (device != nullptr && device->isAccessory()) {
            // uartFraming becomes 1 when any advertised protocol string matches; every other
            // device keeps 0.
            for (const std::string& protocol : device->getProtocolStrings()) {
                if (protocol == accessoryProtocolIdentifier) {
                    record.uartFraming = 1;
                }
            }
        }
        record.resetStream();
        // The demo device's identity ends here; requests wait for the new device's.
        record.identified.store(0, std::memory_order_relaxed);
        // The state is controlIdentify times uartFraming: controlIdentify with UART framing,
        // otherwise 0.
        record.state.store(controlIdentify * record.uartFraming, std::memory_order_relaxed);
    }
    // These are atomics and are set after the control lock is released.
    _state.connected.store(1, std::memory_order_relaxed);
    _state.showConnectingPopover.store(1, std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::openFailed(AccessoryCommunication* /*comm*/, QuorvaAccessoryDevice* /*device*/,
                                                int32_t code)
{
    // Nothing was held: resetting the machine here would restart the demo device on every retry of the open.
    engine::log("AccessoryCommunicationDelegate::openFailed: cannot open the accessory (error %d); the demo device "
                "keeps running",
                code);
}

void AccessoryCommunicationDelegate::didDisconnect(AccessoryCommunication* /*comm*/, QuorvaAccessoryDevice* /*device*/,
                                                   int32_t /*code*/)
{
    {
        PollingLockGuard lock(_controlMutex);
        // forgetDevice expects the control lock to be held.
        forgetDevice();
    }
    _state.connected.store(0, std::memory_order_relaxed);
    _state.showConnectingPopover.store(0, std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::forgetDevice()
{
    ControlRecord& record = *_record;
    record.comm = nullptr;
    record.device = nullptr;
    _deviceHeld.store(0, std::memory_order_relaxed);
    record.resetStream();
    record.identified.store(0, std::memory_order_relaxed);
    // With comm and device null, the next ticks find no open device, so identification falls back
    // to the demo device.
    record.state.store(controlIdentify, std::memory_order_relaxed);
    record.logStartMs = 0;
    {
        // Rows already received were written under the control lock held here; closing flushes them.
        PollingLockGuard lock(_state.stateMutex);
        DataLogFile::getInstance()->close();
    }
    // The log of the lost device has ended: the menu must not go on showing it as running.
    for (int32_t logging : {2, 3}) {
        // Only the values 2 and 3 are reset to 0; any other value stays. logging is the loop's own
        // copy, so a failed exchange that overwrites it does no harm.
        _state.dataLogState.compare_exchange_strong(logging, 0, std::memory_order_relaxed);
    }
}

void AccessoryCommunicationDelegate::didReceiveData(AccessoryCommunication* /*comm*/, QuorvaAccessoryDevice* /*device*/,
                                                    const uint8_t* bytes, int32_t count)
{
    PollingLockGuard lock(_controlMutex);
    // The demo path also calls this, passing null for the link and the device.
    _handler->receive(bytes, count);
}

void AccessoryCommunicationDelegate::start()
{
    uint8_t idle = 0;
    // The exchange succeeds for only one caller, so concurrent starts create one thread.
    if (!_running.compare_exchange_strong(idle, 1)) {
        return;
    }
    _stopRequested.store(0);
    try {
        _thread = std::thread(&AccessoryCommunicationDelegate::threadEntry, this);
    } catch (const std::system_error& error) {
        _running.store(0);
        engine::log("AccessoryCommunicationDelegate::start: cannot create the control thread: %s", error.what());
    }
}

void AccessoryCommunicationDelegate::stop()
{
    // No check of _running: stop may be called more than once or before start, and joins only a
    // thread that exists.
    _stopRequested.store(1);
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool AccessoryCommunicationDelegate::hasDevice() const
{
    return _deviceHeld.load(std::memory_order_relaxed) != 0;
}

int32_t AccessoryCommunicationDelegate::getState() const
{
    return _record->state.load(std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::setConnected(bool connected)
{
    _state.connected.store(connected ? 1 : 0, std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::closeDataLog()
{
    PollingLockGuard control(_controlMutex);
    _record->logStartMs = 0;
    PollingLockGuard state(_state.stateMutex);
    DataLogFile::getInstance()->close();
}

void AccessoryCommunicationDelegate::setCountdown(int32_t ticks)
{
    PollingLockGuard lock(_controlMutex);
    _record->countdown = ticks;
}

bool AccessoryCommunicationDelegate::stepCountdown(bool decrement)
{
    PollingLockGuard lock(_controlMutex);
    if (decrement && _record->countdown > 0) {
        _record->countdown -= 1;
    }
    return _record->countdown == 0;
}

void AccessoryCommunicationDelegate::threadEntry()
{
    while (_stopRequested.load() == 0) {
        // Each tick is padded to tickMilliseconds from its start. For example, with a 10 ms tick
        // and a 3 ms pass, the thread sleeps 7 ms; a pass longer than a tick is followed by the
        // next pass at once.
        const int64_t start = nowMilliseconds();
        runStateMachine();
        const int64_t now = nowMilliseconds();
        if (now < start + tickMilliseconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(start + tickMilliseconds - now));
        }
    }
    _running.store(0);
}

void AccessoryCommunicationDelegate::runStateMachine()
{
    PollingLockGuard lock(_controlMutex);
    ControlRecord& record = *_record;
    // Requests are applied first, so a state set from outside is acted on in the same tick.
    applyRequests();
    const bool deviceOpen = record.comm != nullptr && record.device != nullptr;
    // Any state at or past controlIdentified without an identity goes back to identify; the
    // comparison relies on the order of the control constants.
    if (record.identified.load(std::memory_order_relaxed) == 0 &&
        record.state.load(std::memory_order_relaxed) >= controlIdentified) {
        record.state.store(controlIdentify, std::memory_order_relaxed);
    }

    switch (record.state.load(std::memory_order_relaxed)) {
    case controlReset:
        record.identified.store(0, std::memory_order_relaxed);
        // The settle countdown has to run out before identification begins again.
        setCountdown(ControlRecord::settleTicks);
        record.state.store(controlSettle, std::memory_order_relaxed);
        break;
    case controlSettle:
        if (stepCountdown(true)) {
            record.state.store(controlIdentifyAgain, std::memory_order_relaxed);
        }
        break;
    case controlIdentifyAgain:
        record.state.store(controlIdentify, std::memory_order_relaxed);
        break;
    case controlIdentify:
        identify(deviceOpen);
        break;
    case controlWaitInformation:
        if (!deviceOpen) {
            // Each tick spent waiting without a device feeds the demo identity packet to the
            // handler.
            identifyDemoDevice();
        }
        // Counts down the replyTimeoutTicks set by identify; at 0 with no identity, the request is
        // sent again.
        if (record.identified.load(std::memory_order_relaxed) == 0 && stepCountdown(true)) {
            // The identify request is repeated until the device answers.
            record.state.store(controlIdentify, std::memory_order_relaxed);
        }
        break;
    case controlIdentified: {
        record.identified.store(1, std::memory_order_relaxed);
        record.clearTraces = 1;
        record.state.store(controlConfigure, std::memory_order_relaxed);
        {
            PollingLockGuard state(_state.stateMutex);
            const int32_t channels = _state.deviceInfo.analogChannelCount;
            if (channels <= _state.common.triggerSource) {
                // Clamps the trigger source to the last analog channel. For example, 2 channels
                // and triggerSource 3 give 1, and 0 channels give 0.
                _state.common.triggerSource = static_cast<uint8_t>(std::max(channels - 1, 0));
            }
        }
        _state.showConnectingPopover.store(0, std::memory_order_relaxed);
        break;
    }
    case controlConfigure:
        configure(deviceOpen);
        break;
    case controlWaitConfigAck:
        // Counts down replyTimeoutTicks set by configure.
        if (stepCountdown(true)) {
            // The configuration is sent again until the device acknowledges it.
            record.state.store(controlConfigure, std::memory_order_relaxed);
        }
        break;
    case controlStartAcquisition:
        startAcquiring();
        break;
    case controlAcquire:
        acquire(deviceOpen);
        break;
    case controlStop:
        stopAcquiring(deviceOpen);
        break;
    case controlStopped:
        resumeAfterStop();
        break;
    // States without a case here, such as controlStreaming and controlWaitStopAck, are left
    // unchanged on this tick.
    default:
        break;
    }
}

void AccessoryCommunicationDelegate::postRequest(const Request& request)
{
    // A separate mutex, so posting never waits for a tick that holds the control lock.
    PollingLockGuard lock(_requestMutex);
    _requests.push_back(request);
}

void AccessoryCommunicationDelegate::applyRequests()
{
    std::vector<Request> requests;
    {
        PollingLockGuard lock(_requestMutex);
        // Swapped out under the lock and applied afterwards, in the order they were posted.
        requests.swap(_requests);
    }
    ControlRecord& record = *_record;
    for (const Request& request : requests) {
        if (request.kind == Request::SetState) {
            record.state.store(request.value, std::memory_order_relaxed);
            // Setting a state at or before controlWaitInformation also clears the identity.
            if (request.value <= controlWaitInformation) {
                record.identified.store(0, std::memory_order_relaxed);
            }
            continue;
        }
        // While identifying, the device gets the current settings with its first configuration anyway.
        if (record.identified.load(std::memory_order_relaxed) == 0 ||
            record.state.load(std::memory_order_relaxed) == controlIdentified) {
            continue;
        }
        switch (request.kind) {
        case Request::Stop:
            record.reconfigurePending = 0;
            record.state.store(controlStop, std::memory_order_relaxed);
            break;
        case Request::Start:
            if (request.first) {
                // The clear flag is OR'd in, so a later request without a clear does not cancel an
                // earlier one.
                record.clearTraces |= request.second ? 1 : 0;
                record.state.store(controlConfigure, std::memory_order_relaxed);
            } else {
                record.state.store(controlAcquire, std::memory_order_relaxed);
            }
            break;
        case Request::Reconfigure:
            record.reconfigurePending = 1;
            if (request.first) {
                record.resendConfig = 1;
                record.clearTraces |= request.second ? 1 : 0;
            }
            // A reconfigure always passes through a stop; resumeAfterStop then chooses to
            // configure or to acquire.
            record.state.store(controlStop, std::memory_order_relaxed);
            break;
        case Request::SetState:
            break;
        }
    }
}

void AccessoryCommunicationDelegate::identify(bool deviceOpen)
{
    ControlRecord& record = *_record;
    record.identified.store(0, std::memory_order_relaxed);
    if (deviceOpen) {
        const bool uart = record.uartFraming != 0;
        // Each framing uses its own fixed identify request. The builder copies exactly size bytes
        // into a buffer allocated at that size.
        static const uint8_t uartRequest[] = {kPacketSync, 0x03, 0x03};
        static const uint8_t usbRequest[] = {kPacketSync, 0x03, 0x04, 0x00};
        const uint8_t* request = uart ? uartRequest : usbRequest;
        const int32_t size = uart ? sizeof(uartRequest) : sizeof(usbRequest);
        queuePacket(size, identifyTag, [request, size](uint8_t* buffer, size_t) {
            std::memcpy(buffer, request, static_cast<size_t>(size));
            return size;
        });
    }
    // The count restarts with each identification; startAcquiring increments it.
    record.acquisitionCount = 0;
    record.countdown = ControlRecord::replyTimeoutTicks;
    record.state.store(controlWaitInformation, std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::identifyDemoDevice()
{
    uint8_t generation;
    {
        PollingLockGuard lock(_state.stateMutex);
        // Read under stateMutex, since the generation lives in the shared scope state.
        generation = _state.demo.demoGeneration;
    }
    std::unique_ptr<AccessoryProtocol> codec;
    if (generation == 1) {
        codec = std::make_unique<AccessoryProtocolQelt2>();
        _record->uartFraming = 0;
    } else if (generation == 0) {
        codec = std::make_unique<AccessoryProtocolQelt>();
        _record->uartFraming = 1;
    } else {
        // Any other generation gets no demo identity, and the wait simply times out and repeats.
        return;
    }
    // A negative packet size becomes an empty buffer, and the copy then yields no packet.
    std::vector<uint8_t> packet(static_cast<size_t>(std::max(codec->getDemoInfoPacketSize(), 0)));
    const int32_t length = codec->copyDemoInfoPacket(packet.data(), packet.size());
    if (length > 0) {
        // Passed with no link or device, so the demo identity goes through the same handler as a
        // real reply.
        didReceiveData(nullptr, nullptr, packet.data(), length);
    }
}

void AccessoryCommunicationDelegate::configure(bool deviceOpen)
{
    ControlRecord& record = *_record;
    record.framesSinceStart = 0;
    if (record.codec == nullptr) {
        // Without a codec there is nothing to configure, so identification is done again.
        record.state.store(controlIdentify, std::memory_order_relaxed);
        return;
    }
    if (!deviceOpen) {
        // The demo device reads the settings itself.
        record.resendConfig = 0;
        record.state.store(controlStartAcquisition, std::memory_order_relaxed);
        return;
    }
    AccessoryProtocol& codec = *record.codec;
    const bool queued =
        queuePacket(codec.getConfigPacketSize(), commandTag, [this, &codec](uint8_t* buffer, size_t capacity) {
            PollingLockGuard lock(_state.stateMutex);
            return codec.buildConfigPacket(buffer, capacity, &_state);
        });
    // If queueing fails, resendConfig and the state stay as they are, so the next tick tries
    // again.
    if (!queued) {
        return;
    }
    record.resendConfig = 0;
    if (codec.expectsConfigAck()) {
        record.countdown = ControlRecord::replyTimeoutTicks;
        record.state.store(controlWaitConfigAck, std::memory_order_relaxed);
    } else {
        record.state.store(controlStartAcquisition, std::memory_order_relaxed);
    }
}

void AccessoryCommunicationDelegate::startAcquiring()
{
    ControlRecord& record = *_record;
    // A new acquisition resets the sequence tracking and the demo clock, and requests a new log
    // header.
    record.logHeaderPending = 1;
    record.acquisitionCount += 1;
    record.state.store(controlAcquire, std::memory_order_relaxed);
    record.demoPhase = 0.0f;
    record.demoPacketCounter = 0;
    record.lastSequence = -1;
    record.firstSequence = -1;
    record.firstSequenceTime = 0;
    // Traces are cleared only when a request asked for it; otherwise new frames continue the old
    // traces.
    if (record.clearTraces != 0) {
        record.frameAnalog.clear();
        record.frameDigital.clear();
        record.frameIndexes.clear();
        record.decimationCountdown = 0;
        {
            PollingLockGuard lock(_state.stateMutex);
            _state.resetTraces();
        }
        record.clearTraces = 0;
    }
    _state.liveSettingsCaptured.store(0, std::memory_order_relaxed);
    _state.acquisitionStatus.store(2, std::memory_order_relaxed);
    record.acquisitionStartMs = nowMilliseconds();
    record.framesSinceStart = 0;
    record.triggerState = rollTriggerIdle;
}

void AccessoryCommunicationDelegate::acquire(bool deviceOpen)
{
    ControlRecord& record = *_record;
    if (record.codec == nullptr) {
        return;
    }
    const int32_t runMode = _state.runMode.load(std::memory_order_relaxed);
    // Run modes 1 and 3 lead to a stop; 0 and 2 acquire; any other value waits here without
    // sending.
    if (runMode == 1 || runMode == 3) {
        record.state.store(controlStop, std::memory_order_relaxed);
        return;
    }
    if (runMode != 0 && runMode != 2) {
        return;
    }
    if (record.resendConfig != 0) {
        // A stop came between a settings change and its configuration: the device gets it before acquiring.
        record.state.store(controlConfigure, std::memory_order_relaxed);
        return;
    }
    if (!deviceOpen) {
        // Without a device, one synthesized packet is delivered per tick instead of an acquire
        // command.
        synthesizeDemoPacket();
        return;
    }
    const AccessoryProtocol& codec = *record.codec;
    queuePacket(codec.getAcquirePacketSize(), acquisitionTag,
                [&codec](uint8_t* buffer, size_t capacity) { return codec.buildAcquirePacket(buffer, capacity); });
    // The first generation is asked for every frame; the second streams until stopped.
    record.state.store(codec.isPolled() ? controlAcquire : controlStreaming, std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::synthesizeDemoPacket()
{
    ControlRecord& record = *_record;
    const AccessoryProtocol& codec = *record.codec;
    std::vector<uint8_t> packet(static_cast<size_t>(std::max(codec.getDemoSamplePacketSize(), 0)));
    int32_t length;
    bool roll;
    double interval;
    {
        PollingLockGuard lock(_state.stateMutex);
        length = codec.synthesizeDemoSamplePacket(packet.data(), packet.size(), &_state, record.demoPacketCounter,
                                                  record.demoPhase);
        roll = _state.isRollMode();
        interval = _state.deviceInfo.packetInterval;
    }
    // The interval is stored as a float (0.1 s is 0.1000000015 s): taken to the microsecond, a signal with a whole
    // number of periods per frame keeps its phase from frame to frame.
    interval = std::round(interval * 1e6) / 1e6;
    // In roll mode, the counter stays 0 and the phase grows by one interval per packet.
    if (roll) {
        record.demoPacketCounter = 0;
        record.demoPhase += interval;
    } else {
        const int32_t packetsPerFrame = std::max(codec.getPacketsPerFrame(), 1);
        // For example, with 4 packets per frame and an interval of 0.1, the counter goes 1, 2, 3,
        // 0, and at 0 the phase grows by 0.4.
        record.demoPacketCounter = static_cast<uint8_t>((record.demoPacketCounter + 1) % packetsPerFrame);
        if (record.demoPacketCounter == 0) {
            record.demoPhase += static_cast<double>(packetsPerFrame) * interval;
        }
    }
    // Wraps the phase so it stays small; for example, 5.3 becomes 0.3.
    if (record.demoPhase > demoPhaseWrap) {
        record.demoPhase = std::fmod(record.demoPhase, demoPhaseWrap);
    }
    if (length > 0) {
        didReceiveData(nullptr, nullptr, packet.data(), length);
    }
}

void AccessoryCommunicationDelegate::stopAcquiring(bool deviceOpen)
{
    ControlRecord& record = *_record;
    // Without a device, without a codec, or with a polled codec, no stop packet is sent, and the
    // state moves straight to stopped.
    if (!deviceOpen || record.codec == nullptr || record.codec->isPolled()) {
        record.state.store(controlStopped, std::memory_order_relaxed);
        return;
    }
    const AccessoryProtocol& codec = *record.codec;
    queuePacket(codec.getStopPacketSize(), acquisitionTag,
                [&codec](uint8_t* buffer, size_t capacity) { return codec.buildStopPacket(buffer, capacity); });
    // Depending on the codec, either waits for the stop acknowledgement or is stopped right away.
    record.state.store(codec.expectsStopAck() ? controlWaitStopAck : controlStopped, std::memory_order_relaxed);
}

void AccessoryCommunicationDelegate::resumeAfterStop()
{
    ControlRecord& record = *_record;
    // Without a pending reconfigure the machine stays stopped until a request moves it.
    if (record.reconfigurePending == 0) {
        return;
    }
    record.state.store(record.resendConfig != 0 ? controlConfigure : controlAcquire, std::memory_order_relaxed);
    record.reconfigurePending = 0;
}

bool AccessoryCommunicationDelegate::queuePacket(int32_t size, int32_t tag,
                                                 const std::function<int32_t(uint8_t*, size_t)>& builder)
{
    // A codec that reports no size queues nothing.
    if (size <= 0) {
        return false;
    }
    auto* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (data == nullptr) {
        engine::log("AccessoryCommunicationDelegate::queuePacket: cannot allocate %d bytes", size);
        return false;
    }
    const int32_t length = builder(data, static_cast<size_t>(size));
    // The builder may return fewer bytes than size. If it returns nothing, or the sender refuses
    // the buffer, the buffer is freed here; on success the link owns it.
    if (length <= 0 || !_sender(_record->comm, data, static_cast<uint32_t>(length), tag)) {
        std::free(data);
        return false;
    }
    return true;
}

int64_t AccessoryCommunicationDelegate::nowMilliseconds() const
{
    // Converts the injected microsecond clock to milliseconds, so tick timing and
    // acquisitionStartMs follow the same clock as the handler.
    return microsecondsToMilliseconds(_clock());
}
